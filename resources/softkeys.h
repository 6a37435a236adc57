// Soft-key bars: each names a menu of its own number and two buttons, left first.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vastren::resources {

struct SoftKeyButton {
    int command = 0;        // kMenuButtonCommand for a drop-down button
    int labelStringId = 0;  // entry of the string table
    bool dropDown = false;
    int submenuIndex = -1;  // top-level item of the bar's menu that the button opens, or -1
};

struct SoftKeyBar {
    int id = 0;
    int menuId = 0;
    std::array<SoftKeyButton, 2> buttons;
};

// Fields of the shell's menu-bar resource words.
inline constexpr int kMenuButtonCommand = 999;
inline constexpr std::uint16_t kSoftKeyNoImage = 0xFFFE;
inline constexpr std::uint16_t kSoftKeyEnabled = 4;
inline constexpr std::uint16_t kSoftKeyAutoSize = 0x10;
inline constexpr std::uint16_t kSoftKeyDropDown = 0x18;
inline constexpr std::uint16_t kSoftKeyNoSubmenu = 0xFFFF;
inline constexpr std::size_t kSoftKeyWordsPerButton = 7;

inline constexpr int kMainBarId = 1532;
inline constexpr int kChatBarId = 1534;
inline constexpr int kUserInfoBarId = 1536;
inline constexpr int kDialogBarId = 1538;
inline constexpr int kWarningBarId = 1539;

// Null when no bar of that number exists.
const SoftKeyBar* FindSoftKeyBar(int id);
std::span<const SoftKeyBar> AllSoftKeyBars();

// The bar as the shell's resource stores it: menu number, button count, then seven words
// per button. Empty when no bar of that number exists.
std::span<const std::uint16_t> SoftKeyBarWords(int id);

// Builds the words of a structured bar, the inverse of reading them.
std::vector<std::uint16_t> EncodeSoftKeyBar(const SoftKeyBar& bar);

}  // namespace vastren::resources
