/*
 * Checks the fixed dialog tables against what the code that shows them relies on. Each test
 * fetches a template by number and then goes through its controls or looks one up by its id. Which
 * group a check box belongs to and which label names a field is worked out from the rectangles
 * alone, so moving a control in a table can break a test even when its id and text are unchanged.
 */
#include "resources/dialogs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vastren::resources {
namespace {

// Edges may touch: an outer box at x 2 with width 90 still contains a control that ends at 92.
// Sizes are added to positions, so right and bottom are the first units outside.
bool Contains(const DialogControl& outer, const DialogControl& inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

TEST(DialogTemplates, AllExistWithCaptionAndFont) {
    const std::pair<int, std::u16string_view> expected[] = {
        {1000, u"UI Settings"}, {1010, u"Account"}, {1020, u"Group"}};
    // The loop finds just missing dialogs; the count is what catches an extra one.
    EXPECT_EQ(AllDialogTemplates().size(), std::size(expected));
    for (const auto& [id, caption] : expected) {
        const DialogTemplate* dialog = FindDialogTemplate(id);
        ASSERT_NE(dialog, nullptr) << id;
        EXPECT_EQ(std::u16string(dialog->caption), std::u16string(caption));
        EXPECT_EQ(std::u16string(dialog->fontFace), u"System");
        EXPECT_EQ(dialog->fontPointSize, 8);
        EXPECT_TRUE(dialog->fullScreen);
    }
    // 1001 lies between two existing numbers, so the lookup must match exactly and not settle for
    // the nearest.
    EXPECT_EQ(FindDialogTemplate(1001), nullptr);
}

TEST(DialogTemplates, ControlIdsAreUniqueAndControlsAreSane) {
    for (const DialogTemplate& dialog : AllDialogTemplates()) {
        SCOPED_TRACE(dialog.id);
        // Made anew for each dialog, because ids need to be unique only within their own dialog.
        std::set<int> ids;
        for (const DialogControl& control : dialog.controls) {
            EXPECT_GT(control.width, 0);
            EXPECT_GT(control.height, 0);
            EXPECT_GE(control.x, 0);
            EXPECT_GE(control.y, 0);
            EXPECT_LE(control.x + control.width, 96) << "wider than the screen in dialog units";
            // The rule holds both ways: edits and check boxes must have an id so that their
            // contents can be reached, and labels and group boxes must not have one.
            const bool interactive =
                control.kind == ControlKind::Edit || control.kind == ControlKind::CheckBox;
            EXPECT_EQ(interactive, control.id != kNoControlId);
            if (control.id != kNoControlId) {
                EXPECT_TRUE(ids.insert(control.id).second) << "duplicate " << control.id;
                // Compares addresses, so the lookup must return the entry in the table itself.
                // With two equal ids, the later control would fail here as well.
                EXPECT_EQ(FindControl(dialog, control.id), &control);
            }
            // An edit starts out empty, while any other kind needs a text, since a label or box
            // without one would show nothing.
            EXPECT_EQ(control.kind == ControlKind::Edit, control.text.empty());
        }
    }
}

// The settings dialog reads each switch from its own box; a box under the wrong group or
// with the wrong id would show or store the wrong setting.
TEST(DialogTemplates, SettingsCheckBoxesSitInTheirGroups) {
    const DialogTemplate& dialog = *FindDialogTemplate(kSettingsDialogId);
    const struct {
        int id;
        std::u16string_view text;
        std::u16string_view group;
    } expected[] = {
        {ctl::kShowOffline, u"Show offline contacts", u"General"},
        {ctl::kSound, u"New message sound", u"General"},
        {ctl::kVibration, u"Vibration", u"General"},
        {ctl::kShowDateTime, u"Show date/time", u"Chat"},
        {ctl::kShowNames, u"Show names", u"Chat"},
        {ctl::kSendingAck, u"Sending ack", u"Chat"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const DialogControl* box = FindControl(dialog, e.id);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->kind, ControlKind::CheckBox);
        EXPECT_EQ(std::u16string(box->text), std::u16string(e.text));
        // Exactly one group may contain the box. Zero means it lies outside or sticks out over an
        // edge, and two means that groups overlap.
        int groups = 0;
        for (const DialogControl& group : dialog.controls) {
            if (group.kind == ControlKind::GroupBox && Contains(group, *box)) {
                ++groups;
                EXPECT_EQ(std::u16string(group.text), std::u16string(e.group));
            }
        }
        EXPECT_EQ(groups, 1);
    }
}

TEST(DialogTemplates, AccountFieldsHaveTheirInputStylesAndLabelsAbove) {
    const DialogTemplate& dialog = *FindDialogTemplate(kAccountDialogId);
    const DialogControl* uin = FindControl(dialog, ctl::kUin);
    const DialogControl* password = FindControl(dialog, ctl::kPassword);
    ASSERT_NE(uin, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(uin->kind, ControlKind::Edit);
    EXPECT_EQ(password->kind, ControlKind::Edit);
    // The styles are compared as a whole, so an extra flag fails like a missing one. Digits only
    // belongs to the UIN and must not reach the password field.
    EXPECT_EQ(uin->style, style::kDigitsOnly | style::kAutoHScroll);
    EXPECT_EQ(password->style, style::kPassword | style::kAutoHScroll);

    // A label counts as above when it shares the left edge and its bottom meets the field's top,
    // such as y 4 with height 8 over a field at y 12. Even one unit of gap gives the empty string,
    // which then fails the comparison. The return type is spelled out so that the empty braces
    // compile.
    const auto labelAbove = [&](const DialogControl& edit) -> std::u16string {
        for (const DialogControl& c : dialog.controls) {
            if (c.kind == ControlKind::Label && c.x == edit.x && c.y + c.height == edit.y) {
                return std::u16string(c.text);
            }
        }
        return {};
    };
    EXPECT_EQ(labelAbove(*uin), u"UIN");
    EXPECT_EQ(labelAbove(*password), u"Password");
}

// On Windows, check boxes and group boxes are both of class BUTTON and differ by style alone, so
// the class name can't be mapped back to a kind.
TEST(DialogTemplates, ControlKindsMapToPlatformClasses) {
    EXPECT_EQ(ControlClassName(ControlKind::Label), u"STATIC");
    EXPECT_EQ(ControlClassName(ControlKind::Edit), u"EDIT");
    EXPECT_EQ(ControlClassName(ControlKind::CheckBox), u"BUTTON");
    EXPECT_EQ(ControlClassName(ControlKind::GroupBox), u"BUTTON");
}

}  // namespace
}  // namespace vastren::resources
