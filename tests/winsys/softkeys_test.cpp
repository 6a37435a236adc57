/*
 * Pins the soft-key bars and the string table to exact numbers, so a changed command, label or
 * layout fails here. The tests look bars up by number, turn label numbers into text with
 * LoadResourceString, and compare the flat word list of a bar, all without a WindowSystem.
 */
#include <gtest/gtest.h>

#include <vector>

#include "winsys/softkeys.h"

namespace vastren {
namespace {

TEST(SoftKeysTest, BarsHaveTheirCommandsAndLabels) {
    struct Row {
        int bar;
        UINT left;
        std::u16string_view leftLabel;
        UINT right;
        std::u16string_view rightLabel;
        bool rightIsMenu;
    };
    const Row rows[] = {
        {1532, 2000, u"Quit", 999, u"Menu", true}, {1534, 2001, u"Back", 999, u"Menu", true},
        {1536, 2004, u"Save", 999, u"Menu", true}, {1538, 2002, u"OK", 2003, u"Cancel", false},
        {1539, 2002, u"OK", 2005, u"Hide", false},
    };
    for (const Row& row : rows) {
        const auto bar = FindSoftKeyBar(row.bar);
        // An unknown number gives an empty result, so the test must stop here before bar is
        // dereferenced below.
        ASSERT_TRUE(bar) << row.bar;
        EXPECT_EQ(bar->left.command, row.left);
        EXPECT_EQ(LoadResourceString(bar->left.labelString), row.leftLabel);
        EXPECT_FALSE(bar->left.subMenu);
        EXPECT_EQ(bar->right.command, row.right);
        EXPECT_EQ(LoadResourceString(bar->right.labelString), row.rightLabel);
        EXPECT_EQ(bar->right.subMenu.has_value(), row.rightIsMenu);
    }
    // 1533 lies between two known bars: the lookup needs an exact match.
    EXPECT_FALSE(FindSoftKeyBar(1533));
    EXPECT_FALSE(FindSoftKeyBar(0));
}

TEST(SoftKeysTest, ResourceWordsFollowTheShellFormat) {
    // The list starts with the bar's number and contains both commands, here 2000 and 999. It ends
    // in 1 for this bar, whose right key has a menu, and in 0xFFFF for bar 1539, which has none.
    EXPECT_EQ(SoftKeyBarResourceWords(1532),
              (std::vector<uint16_t>{1532, 2, 0xFFFE, 2000, 4, 0x10, 4000, 0, 0xFFFF, 0xFFFE, 999,
                                     4, 0x18, 4001, 0, 1}));
    EXPECT_EQ(SoftKeyBarResourceWords(1539),
              (std::vector<uint16_t>{1539, 2, 0xFFFE, 2002, 4, 0x10, 4003, 0, 0xFFFF, 0xFFFE, 2005,
                                     4, 0x10, 4006, 0, 0xFFFF}));
    EXPECT_TRUE(SoftKeyBarResourceWords(42).empty());
}

TEST(SoftKeysTest, StringTable) {
    EXPECT_EQ(LoadResourceString(1), u"Vastren");
    EXPECT_EQ(LoadResourceString(2), u"VASTREN");
    EXPECT_TRUE(LoadResourceString(3).empty());
    EXPECT_TRUE(LoadResourceString(-1).empty());
}

}  // namespace
}  // namespace vastren
