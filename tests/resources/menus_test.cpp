/*
 * Checks the menu tables, which are trees: a popup holds further items, and commands and
 * separators are the leaves. Two recursive helpers walk a tree, one gathering its command numbers
 * and the other checking the form of each item. The tests then make sure that numbers don't clash
 * and that each item sits at its expected place. Places are given as paths of indexes from the top
 * level, so inserting or moving an item breaks the entries after it.
 */
#include "resources/menus.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vastren::resources {
namespace {

// Walks depth first, so numbers come out in menu order, and popups and separators add none of
// their own. It appends without clearing, so each caller starts with an empty vector.
void CollectCommands(std::span<const MenuItem> items, std::vector<int>& out) {
    for (const MenuItem& item : items) {
        if (item.kind == MenuItemKind::Command) {
            out.push_back(item.command);
        } else if (item.kind == MenuItemKind::Popup) {
            CollectCommands(item.items, out);
        }
    }
}

// Goes down into each popup, so the rules hold at any depth. A command has a text and no items, a
// popup has both but the number 0, and a separator has neither number nor text.
void CheckItemShapes(std::span<const MenuItem> items) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItemKind::Command:
                EXPECT_FALSE(item.text.empty()) << item.command;
                EXPECT_TRUE(item.items.empty()) << item.command;
                break;
            case MenuItemKind::Popup:
                EXPECT_EQ(item.command, 0);
                EXPECT_FALSE(item.text.empty());
                EXPECT_FALSE(item.items.empty()) << "empty popup";
                CheckItemShapes(item.items);
                break;
            case MenuItemKind::Separator:
                EXPECT_EQ(item.command, 0);
                EXPECT_TRUE(item.text.empty());
                break;
        }
    }
}

TEST(Menus, ItemsAreWellFormed) {
    for (const MenuResource& menu : AllMenus()) {
        SCOPED_TRACE(menu.id);
        CheckItemShapes(menu.items);
    }
}

TEST(Menus, CommandNumbersAreUniqueWithinAMenuAndInTheirRanges) {
    for (const MenuResource& menu : AllMenus()) {
        SCOPED_TRACE(menu.id);
        // Top-level commands stand for the soft keys; popup items are menu commands.
        for (const MenuItem& item : menu.items) {
            if (item.kind == MenuItemKind::Command) {
                EXPECT_GE(item.command, cmd::kFirstSoftKey);
                EXPECT_LE(item.command, cmd::kLastSoftKey);
            }
        }
        std::vector<int> all;
        CollectCommands(menu.items, all);
        std::map<int, int> seen;
        for (const int command : all) {
            // A number not seen before starts at zero and becomes 1 here. A second use makes it 2
            // and fails.
            EXPECT_EQ(++seen[command], 1) << "duplicate " << command;
        }
        for (const MenuItem& item : menu.items) {
            if (item.kind != MenuItemKind::Popup) {
                continue;
            }
            std::vector<int> inner;
            CollectCommands(item.items, inner);
            // The numbers come from the whole subtree, so a soft key number hidden in a nested
            // popup is caught too.
            for (const int command : inner) {
                EXPECT_GE(command, cmd::kFirstMenuCommand) << command;
                EXPECT_LE(command, cmd::kLastMenuCommand) << command;
            }
        }
    }
}

// Every menu command is numbered once across all menus, with none left out.
TEST(Menus, MenuCommandsCoverTheirRangeExactlyOnce) {
    // One map for all menus, unlike the check within a single menu, so a number used in two menus
    // is counted twice.
    std::map<int, int> seen;
    for (const MenuResource& menu : AllMenus()) {
        std::vector<int> all;
        CollectCommands(menu.items, all);
        for (const int command : all) {
            // Numbers below the range are left out, as they would spoil the size check at the end.
            if (command >= cmd::kFirstMenuCommand) {
                ++seen[command];
            }
        }
    }
    // Looking up a missing number adds it with a count of zero, which fails at once.
    for (int command = cmd::kFirstMenuCommand; command <= cmd::kLastMenuCommand; ++command) {
        EXPECT_EQ(seen[command], 1) << command;
    }
    // By now the loop has put each number of the range in the map, so the size can be wrong only
    // through a number above the last one.
    EXPECT_EQ(seen.size(),
              static_cast<std::size_t>(cmd::kLastMenuCommand - cmd::kFirstMenuCommand + 1));
}

// One expected entry, found by walking popupPath and then taking the item at position.
struct ExpectedItem {
    int menu;
    std::vector<int> popupPath;  // from the top level to the popup holding the item
    // Separators count too: in the User popup, Find user is at 8 because a separator takes 7.
    int position;
    int command;  // 0 for a popup
    std::u16string_view text;
};

// Positions matter: the windows reach popups and items by index.
const std::vector<ExpectedItem>& ExpectedItems() {
    // Built once, on the first call, so the returned reference stays valid for the whole run. To
    // read a path, take {1, 0, 2} in menu 1532: top-level item 1, then User at 0, then Move to
    // group at 2, whose first item is command 41003. Position 7 of User is absent here because an
    // entry can describe just a command or a popup.
    static const std::vector<ExpectedItem> items{
        {1532, {1}, 0, 0, u"User"},
        {1532, {1}, 1, 0, u"Configuration"},
        {1532, {1}, 2, cmd::kAbout, u"About..."},
        {1532, {1}, 3, 0, u"Groups"},
        {1532, {1}, 4, 0, u"Status"},
        {1532, {1, 0}, 0, 41001, u"Chat"},
        {1532, {1, 0}, 1, 41002, u"Info"},
        {1532, {1, 0}, 2, 0, u"Move to group"},
        {1532, {1, 0}, 3, 41004, u"Request auth"},
        {1532, {1, 0}, 4, 41005, u"Authorize"},
        {1532, {1, 0}, 5, 41006, u"Delete"},
        {1532, {1, 0}, 6, 41007, u"Repair history"},
        {1532, {1, 0}, 8, 41008, u"Find user..."},
        {1532, {1, 0, 2}, 0, 41003, u"Temporary"},
        {1532, {1, 3}, 0, 41034, u"New group..."},
        {1532, {1, 3}, 1, 0, u"Rename group"},
        {1532, {1, 3}, 2, 0, u"Delete group"},
        {1532, {1, 3, 1}, 0, 41035, u"Temporary"},
        {1532, {1, 3, 2}, 0, 41036, u"Temporary"},
        {1532, {1, 1}, 0, 41009, u"Account"},
        {1532, {1, 1}, 1, 41010, u"Network"},
        {1532, {1, 1}, 2, 41011, u"Interface"},
        {1532, {1, 4}, 0, 41012, u"Online"},
        {1532, {1, 4}, 1, 41013, u"Away"},
        {1532, {1, 4}, 2, 41014, u"N/A"},
        {1532, {1, 4}, 3, 41015, u"Occupied"},
        {1532, {1, 4}, 4, 41016, u"DND"},
        {1532, {1, 4}, 5, 41017, u"Free for chat"},
        {1532, {1, 4}, 6, 41018, u"Invisible"},
        {1532, {1, 4}, 7, 41019, u"Offline"},
        {1534, {1}, 0, 0, u"Smile"},
        {1534, {1}, 1, 41032, u"Close"},
        {1534, {1, 0}, 0, 41023, u":-)"},
        {1534, {1, 0}, 1, 41024, u";-)"},
        {1534, {1, 0}, 2, 41025, u":-P"},
        {1534, {1, 0}, 3, 41026, u":-D"},
        {1534, {1, 0}, 4, 41027, u":-("},
        {1534, {1, 0}, 5, 41028, u":'("},
        {1534, {1, 0}, 6, 41029, u":-*"},
        {1534, {1, 0}, 7, 41030, u"O:-)"},
        {1534, {1, 0}, 8, 41031, u":-\\"},
        {1536, {1}, 0, 41020, u"Refresh"},
        {1536, {1}, 1, 0, u"Move to group"},
        {1536, {1}, 2, 41022, u"Cancel"},
        {1536, {1, 1}, 0, 41021, u"Temporary"},
    };
    return items;
}

TEST(Menus, ItemsSitAtTheirPositionsWithTheirCommandsAndTexts) {
    for (const ExpectedItem& expected : ExpectedItems()) {
        // Narrows each UTF-16 unit to a char, which keeps the texts readable because they are all
        // plain ASCII.
        SCOPED_TRACE(std::string(expected.text.begin(), expected.text.end()));
        const MenuResource* menu = FindMenu(expected.menu);
        ASSERT_NE(menu, nullptr);
        const MenuItem* popup = FindPopup(*menu, expected.popupPath);
        ASSERT_NE(popup, nullptr);
        // Stops the test before an index past the end is used. It is fatal because the line below
        // does no check of its own.
        ASSERT_LT(static_cast<std::size_t>(expected.position), popup->items.size());
        const MenuItem& item = popup->items[static_cast<std::size_t>(expected.position)];
        // 0 is free to mark a popup because no command listed here uses it.
        EXPECT_EQ(item.kind, expected.command == 0 ? MenuItemKind::Popup : MenuItemKind::Command);
        EXPECT_EQ(item.command, expected.command);
        EXPECT_EQ(std::u16string(item.text), std::u16string(expected.text));
    }
}

TEST(Menus, UserPopupHasASeparatorBeforeFindUser) {
    const int path[] = {1, 0};
    const MenuItem* user = FindPopup(*FindMenu(kMainMenuId), path);
    ASSERT_NE(user, nullptr);
    // Nine items make index 7 valid below, and they also show that nothing follows Find user at 8.
    ASSERT_EQ(user->items.size(), 9u);
    EXPECT_EQ(user->items[7].kind, MenuItemKind::Separator);
}

TEST(Menus, OnlyNetworkStartsGrayedAndNothingChecked) {
    for (const MenuResource& menu : AllMenus()) {
        std::vector<int> all;
        CollectCommands(menu.items, all);
        for (const int command : all) {
            const MenuItem* item = FindMenuCommand(menu, command);
            ASSERT_NE(item, nullptr);
            // Comparing two truth values checks both directions: Network must be grayed and no
            // other command may be.
            EXPECT_EQ(item->grayed, command == cmd::kNetwork) << command;
            EXPECT_FALSE(item->checked) << command;
        }
    }
}

TEST(Menus, LookupsRejectWhatIsNotThere) {
    // 1533 falls between two existing menus, so only an exact number may match.
    EXPECT_EQ(FindMenu(1533), nullptr);
    const MenuResource& main = *FindMenu(kMainMenuId);
    // 41020 exists, but in menu 1536, so a search must stay inside the menu it was given.
    EXPECT_EQ(FindMenuCommand(main, 41020), nullptr);
    // 41003 sits three popups deep, which shows that the search goes down through nested popups.
    EXPECT_NE(FindMenuCommand(main, 41003), nullptr);
    // Index 2 under item 1 is About, a command. A path has to end at a popup, so this gives null
    // although the item exists.
    const int notAPopup[] = {1, 2};
    // Past the end of the top level, where the lookup must give null and not read beyond the
    // items.
    const int outOfRange[] = {5};
    EXPECT_EQ(FindPopup(main, notAPopup), nullptr);
    EXPECT_EQ(FindPopup(main, outOfRange), nullptr);
}

}  // namespace
}  // namespace vastren::resources
