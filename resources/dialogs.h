// Dialog templates: caption, font and controls, positions and sizes in dialog units.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vastren::resources {

enum class ControlKind { Label, Edit, GroupBox, CheckBox };

// Style bits of a control, beyond what its kind implies.
namespace style {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kDigitsOnly = 1u << 0;   // edit accepts digits only
inline constexpr std::uint32_t kPassword = 1u << 1;     // edit hides its characters
inline constexpr std::uint32_t kAutoHScroll = 1u << 2;  // edit scrolls horizontally
}  // namespace style

inline constexpr int kNoControlId = -1;

struct DialogControl {
    ControlKind kind = ControlKind::Label;
    int id = kNoControlId;
    std::u16string_view text;
    std::uint32_t style = style::kNone;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct DialogTemplate {
    int id = 0;
    std::u16string_view caption;
    std::u16string_view fontFace;
    int fontPointSize = 0;
    bool fullScreen = false;  // the shell stretches the dialog over the screen
    std::span<const DialogControl> controls;
};

inline constexpr int kSettingsDialogId = 1000;
inline constexpr int kAccountDialogId = 1010;
inline constexpr int kGroupNameDialogId = 1020;

namespace ctl {
inline constexpr int kShowOffline = 1002;
inline constexpr int kSound = 1003;
inline constexpr int kVibration = 1004;
inline constexpr int kShowDateTime = 1005;
inline constexpr int kShowNames = 1006;
inline constexpr int kSendingAck = 1007;
inline constexpr int kUin = 1011;
inline constexpr int kPassword = 1012;
inline constexpr int kGroupName = 1021;
}  // namespace ctl

// Null when no template of that number exists.
const DialogTemplate* FindDialogTemplate(int id);
std::span<const DialogTemplate> AllDialogTemplates();

// The control with that id, or null (labels and group boxes have none).
const DialogControl* FindControl(const DialogTemplate& dialog, int id);

// The platform's window class of a control kind ("STATIC", "EDIT", "BUTTON").
std::u16string_view ControlClassName(ControlKind kind);

}  // namespace vastren::resources
