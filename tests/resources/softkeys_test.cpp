/*
 * Checks the soft-key bar table against the other places that describe the same keys: a literal
 * list of commands and labels, the menu resources, and the word list from which a bar can be read
 * back. Labels are looked up in the string table, so a bar that names the wrong string id fails
 * even when its commands are right. The last two tests pin the string table itself and what a
 * missing id gives. The tests share only constant data and can run in any order.
 */
#include "resources/softkeys.h"

#include <gtest/gtest.h>

#include <string>

#include "resources/menus.h"
#include "resources/strings.h"

namespace vastren::resources {
namespace {

// The labels are held as text and not as string ids, so a wrong id in a bar and a wrong text in
// the string table both show up as a mismatch.
struct ExpectedBar {
    int id;
    int leftCommand;
    std::u16string_view leftLabel;
    int rightCommand;
    std::u16string_view rightLabel;
};

// The keys each window relies on: its command handler switches on these numbers.
constexpr ExpectedBar kExpectedBars[] = {
    {1532, 2000, u"Quit", kMenuButtonCommand, u"Menu"},
    {1534, 2001, u"Back", kMenuButtonCommand, u"Menu"},
    {1536, 2004, u"Save", kMenuButtonCommand, u"Menu"},
    {1538, 2002, u"OK", 2003, u"Cancel"},
    {1539, 2002, u"OK", 2005, u"Hide"},
};

TEST(SoftKeyBars, EveryBarHasItsCommandsAndLabelsFromTheStringTable) {
    // The loop below looks up listed bars only; this count is what catches a bar added to the
    // table but not to the list above.
    EXPECT_EQ(AllSoftKeyBars().size(), std::size(kExpectedBars));
    for (const ExpectedBar& expected : kExpectedBars) {
        SCOPED_TRACE(expected.id);
        const SoftKeyBar* bar = FindSoftKeyBar(expected.id);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->buttons[0].command, expected.leftCommand);
        EXPECT_EQ(bar->buttons[1].command, expected.rightCommand);
        const auto left = FindString(bar->buttons[0].labelStringId);
        const auto right = FindString(bar->buttons[1].labelStringId);
        ASSERT_TRUE(left.has_value());
        ASSERT_TRUE(right.has_value());
        EXPECT_EQ(std::u16string(*left), std::u16string(expected.leftLabel));
        EXPECT_EQ(std::u16string(*right), std::u16string(expected.rightLabel));
    }
    // 1533 lies between the ids 1532 and 1534, so a lookup that settled for a neighbouring bar
    // would fail here.
    EXPECT_EQ(FindSoftKeyBar(1533), nullptr);
}

TEST(SoftKeyBars, CommandsAreInTheSoftKeyRangeOrTheMenuButton) {
    for (const SoftKeyBar& bar : AllSoftKeyBars()) {
        for (const SoftKeyButton& button : bar.buttons) {
            SCOPED_TRACE(bar.id);
            if (button.dropDown) {
                EXPECT_EQ(button.command, kMenuButtonCommand);
            } else {
                // Both ends of the range are allowed values.
                EXPECT_GE(button.command, cmd::kFirstSoftKey);
                EXPECT_LE(button.command, cmd::kLastSoftKey);
            }
        }
    }
}

// A drop-down key must open a popup of the bar's menu; a plain key's slot in the menu
// carries the key's own command.
TEST(SoftKeyBars, EveryBarNamesItsMenuAndOpensAPopupOfIt) {
    for (const SoftKeyBar& bar : AllSoftKeyBars()) {
        SCOPED_TRACE(bar.id);
        EXPECT_EQ(bar.menuId, bar.id);
        const MenuResource* menu = FindMenu(bar.menuId);
        ASSERT_NE(menu, nullptr);
        // The index i serves both the menu items and the buttons below, so the counts must agree
        // before the loop starts.
        ASSERT_EQ(menu->items.size(), bar.buttons.size());
        for (std::size_t i = 0; i < bar.buttons.size(); ++i) {
            const SoftKeyButton& button = bar.buttons[i];
            // Ties the flag to the index in both directions: a plain key must have a negative
            // index, and a drop-down key one that can be followed.
            EXPECT_EQ(button.dropDown, button.submenuIndex >= 0);
            if (button.dropDown) {
                // A path of one step names a popup directly under the menu's top level.
                const int path[] = {button.submenuIndex};
                const MenuItem* popup = FindPopup(*menu, path);
                ASSERT_NE(popup, nullptr);
                EXPECT_FALSE(popup->items.empty());
                EXPECT_EQ(std::u16string(popup->text), LoadString(button.labelStringId));
            } else {
                EXPECT_EQ(menu->items[i].kind, MenuItemKind::Command);
                EXPECT_EQ(menu->items[i].command, button.command);
                EXPECT_EQ(std::u16string(menu->items[i].text), LoadString(button.labelStringId));
            }
        }
    }
}

// Reads the words the way the shell does, independently of the encoder.
TEST(SoftKeyBars, WordListFollowsTheShellFormatAndMatchesTheTable) {
    for (const SoftKeyBar& bar : AllSoftKeyBars()) {
        SCOPED_TRACE(bar.id);
        const auto words = SoftKeyBarWords(bar.id);
        // Two leading words are followed by one run of equal length for each button, so button 0
        // starts at word 2 and button 1 at word 2 + kSoftKeyWordsPerButton. The fixed indexes
        // below rely on this length.
        ASSERT_EQ(words.size(), 2 + 2 * kSoftKeyWordsPerButton);
        EXPECT_EQ(words[0], bar.menuId);
        EXPECT_EQ(words[1], 2);
        for (std::size_t b = 0; b < 2; ++b) {
            const auto button =
                words.subspan(2 + b * kSoftKeyWordsPerButton, kSoftKeyWordsPerButton);
            const bool dropDown = button[3] == 0x18;
            EXPECT_EQ(button[0], 0xFFFE) << "image";
            EXPECT_EQ(button[1], bar.buttons[b].command);
            EXPECT_EQ(button[2], 4) << "state";
            EXPECT_TRUE(button[3] == 0x10 || dropDown) << "style " << button[3];
            EXPECT_EQ(dropDown, bar.buttons[b].dropDown);
            EXPECT_EQ(button[4], bar.buttons[b].labelStringId);
            EXPECT_TRUE(FindString(button[4]).has_value());
            EXPECT_EQ(button[5], 0);
            EXPECT_EQ(button[6], dropDown ? 1 : 0xFFFF) << "submenu";
            EXPECT_EQ(dropDown, button[1] == kMenuButtonCommand);
        }
        // A span has no equality operator, so the words are copied into a vector to be compared
        // with the encoder's result.
        const std::vector<std::uint16_t> stored(words.begin(), words.end());
        EXPECT_EQ(EncodeSoftKeyBar(bar), stored);
    }
    EXPECT_TRUE(SoftKeyBarWords(1537).empty());
}

TEST(StringTable, HoldsTheProgramNamesAndEveryLabel) {
    const std::pair<int, std::u16string_view> expected[] = {
        {1, u"Vastren"}, {2, u"VASTREN"},   {4000, u"Quit"}, {4001, u"Menu"}, {4002, u"Back"},
        {4003, u"OK"},   {4004, u"Cancel"}, {4005, u"Save"}, {4006, u"Hide"},
    };
    // The loop cannot notice an extra entry, so the number of strings is compared as well.
    EXPECT_EQ(AllStrings().size(), std::size(expected));
    for (const auto& [id, text] : expected) {
        EXPECT_EQ(LoadString(id), std::u16string(text)) << id;
    }
}

TEST(StringTable, MissingEntryIsAbsentAndLoadsEmpty) {
    // 3 falls in the gap after the program names and 4007 is one past the last label. LoadString
    // turns a missing entry into empty text, so a caller that must tell the two apart needs
    // FindString.
    EXPECT_FALSE(FindString(3).has_value());
    EXPECT_FALSE(FindString(4007).has_value());
    EXPECT_EQ(LoadString(4007), u"");
}

}  // namespace
}  // namespace vastren::resources
