/*
 * Describes the program's dialogs as compile-time tables and looks them up by number. Each dialog
 * has its own array of controls, and kDialogs ties these arrays to ids, captions and fonts through
 * non-owning spans. A caller finds a template first and then passes it to FindControl to reach a
 * single control. The tables are constant and live for the whole run, so pointers and spans into
 * them stay valid.
 */
#include "resources/dialogs.h"

#include <algorithm>
#include <array>

namespace vastren::resources {
namespace {

using namespace style;

// Check boxes are placed in dialog coordinates, not relative to their group box: the Chat box
// spans y 40 to 80, and its last check box runs from 68 to 78.
constexpr std::array kSettingsControls{
    DialogControl{ControlKind::GroupBox, kNoControlId, u"General", kNone, 0, 0, 96, 40},
    DialogControl{ControlKind::CheckBox, ctl::kShowOffline, u"Show offline contacts", kNone, 4, 8,
                  88, 10},
    DialogControl{ControlKind::CheckBox, ctl::kSound, u"New message sound", kNone, 4, 18, 88, 10},
    DialogControl{ControlKind::CheckBox, ctl::kVibration, u"Vibration", kNone, 4, 28, 88, 10},
    DialogControl{ControlKind::GroupBox, kNoControlId, u"Chat", kNone, 0, 40, 96, 40},
    DialogControl{ControlKind::CheckBox, ctl::kShowDateTime, u"Show date/time", kNone, 4, 48, 88,
                  10},
    DialogControl{ControlKind::CheckBox, ctl::kShowNames, u"Show names", kNone, 4, 58, 88, 10},
    DialogControl{ControlKind::CheckBox, ctl::kSendingAck, u"Sending ack", kNone, 4, 68, 88, 10},
};

constexpr std::array kAccountControls{
    DialogControl{ControlKind::Label, kNoControlId, u"UIN", kNone, 4, 0, 92, 8},
    DialogControl{ControlKind::Edit, ctl::kUin, {}, kDigitsOnly | kAutoHScroll, 4, 8, 92, 12},
    DialogControl{ControlKind::Label, kNoControlId, u"Password", kNone, 4, 24, 92, 8},
    DialogControl{ControlKind::Edit, ctl::kPassword, {}, kPassword | kAutoHScroll, 4, 32, 92, 12},
};

constexpr std::array kGroupNameControls{
    DialogControl{ControlKind::Label, kNoControlId, u"Group name", kNone, 4, 0, 92, 8},
    DialogControl{ControlKind::Edit, ctl::kGroupName, {}, kAutoHScroll, 4, 8, 92, 12},
};

constexpr std::array kDialogs{
    DialogTemplate{kSettingsDialogId, u"UI Settings", u"System", 8, true, kSettingsControls},
    DialogTemplate{kAccountDialogId, u"Account", u"System", 8, true, kAccountControls},
    DialogTemplate{kGroupNameDialogId, u"Group", u"System", 8, true, kGroupNameControls},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    const auto it = std::ranges::find(kDialogs, id, &DialogTemplate::id);
    return it == kDialogs.end() ? nullptr : &*it;
}

std::span<const DialogTemplate> AllDialogTemplates() {
    return kDialogs;
}

const DialogControl* FindControl(const DialogTemplate& dialog, int id) {
    // The labels and group boxes here share kNoControlId, so without this check a search for it
    // would return the first of them, such as the General box of the settings dialog.
    if (id == kNoControlId) {
        return nullptr;
    }
    const auto it = std::ranges::find(dialog.controls, id, &DialogControl::id);
    return it == dialog.controls.end() ? nullptr : &*it;
}

std::u16string_view ControlClassName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label:
            return u"STATIC";
        case ControlKind::Edit:
            return u"EDIT";
        case ControlKind::GroupBox:
        case ControlKind::CheckBox:
            return u"BUTTON";
    }
    // Reached only by a value outside the enumeration; the result is then an empty view.
    return {};
}

}  // namespace vastren::resources
