/*
 * Keeps every soft-key bar in two forms, as structured buttons and as the flat 16-bit words of the
 * shell, and finds either by bar number. FindSoftKeyBar and SoftKeyBarWords search separate
 * tables, while EncodeSoftKeyBar computes the second form from the first. Nothing here ties the
 * tables together, so a changed button has to be edited in both for them to agree. The tables are
 * constants, so the pointers and spans handed out stay valid for the whole run.
 */
#include "resources/softkeys.h"

#include <algorithm>

#include "resources/menus.h"
#include "resources/strings.h"

namespace vastren::resources {
namespace {

// A plain key opens nothing; its index of -1 becomes 0xFFFF when encoded.
constexpr SoftKeyButton Key(int command, int label) {
    return {command, label, false, -1};
}
// Every drop-down key carries the same command, so the command alone does not tell which bar was
// pressed.
constexpr SoftKeyButton MenuKey() {
    return {kMenuButtonCommand, str::kMenu, true, 1};
}

constexpr std::array kBars{
    SoftKeyBar{kMainBarId, kMainMenuId, {Key(cmd::kQuit, str::kQuit), MenuKey()}},
    SoftKeyBar{kChatBarId, kChatMenuId, {Key(cmd::kBack, str::kBack), MenuKey()}},
    SoftKeyBar{kUserInfoBarId, kUserInfoMenuId, {Key(cmd::kSave, str::kSave), MenuKey()}},
    SoftKeyBar{
        kDialogBarId, kDialogMenuId, {Key(cmd::kOk, str::kOk), Key(cmd::kCancel, str::kCancel)}},
    SoftKeyBar{
        kWarningBarId, kWarningMenuId, {Key(cmd::kOk, str::kOk), Key(cmd::kHide, str::kHide)}},
};

// The bars in the shell's word format: per button image, command, state, style, label,
// 0 and submenu index.
// clang-format off
constexpr std::uint16_t kMainWords[] = {
    1532, 2,
    0xFFFE, 2000, 4, 0x10, 4000, 0, 0xFFFF,
    0xFFFE,  999, 4, 0x18, 4001, 0, 1,
};
// Read in order, the first button is no image, command 2001, enabled, auto-size, label 4002
// ("Back"), 0, no submenu. With the two leading words a bar takes 2 + 2 * 7 = 16 words.
constexpr std::uint16_t kChatWords[] = {
    1534, 2,
    0xFFFE, 2001, 4, 0x10, 4002, 0, 0xFFFF,
    0xFFFE,  999, 4, 0x18, 4001, 0, 1,
};
constexpr std::uint16_t kUserInfoWords[] = {
    1536, 2,
    0xFFFE, 2004, 4, 0x10, 4005, 0, 0xFFFF,
    0xFFFE,  999, 4, 0x18, 4001, 0, 1,
};
constexpr std::uint16_t kDialogWords[] = {
    1538, 2,
    0xFFFE, 2002, 4, 0x10, 4003, 0, 0xFFFF,
    0xFFFE, 2003, 4, 0x10, 4004, 0, 0xFFFF,
};
constexpr std::uint16_t kWarningWords[] = {
    1539, 2,
    0xFFFE, 2002, 4, 0x10, 4003, 0, 0xFFFF,
    0xFFFE, 2005, 4, 0x10, 4006, 0, 0xFFFF,
};
// clang-format on

struct BarWords {
    int id;
    std::span<const std::uint16_t> words;
};

// Entries are matched by number, so their order is free.
constexpr std::array kBarWords{
    BarWords{kMainBarId, kMainWords},         BarWords{kChatBarId, kChatWords},
    BarWords{kUserInfoBarId, kUserInfoWords}, BarWords{kDialogBarId, kDialogWords},
    BarWords{kWarningBarId, kWarningWords},
};

}  // namespace

const SoftKeyBar* FindSoftKeyBar(int id) {
    const auto it = std::ranges::find(kBars, id, &SoftKeyBar::id);
    return it == kBars.end() ? nullptr : &*it;
}

std::span<const SoftKeyBar> AllSoftKeyBars() {
    return kBars;
}

std::span<const std::uint16_t> SoftKeyBarWords(int id) {
    const auto it = std::ranges::find(kBarWords, id, &BarWords::id);
    return it == kBarWords.end() ? std::span<const std::uint16_t>{} : it->words;
}

std::vector<std::uint16_t> EncodeSoftKeyBar(const SoftKeyBar& bar) {
    std::vector<std::uint16_t> words{static_cast<std::uint16_t>(bar.menuId),
                                     static_cast<std::uint16_t>(bar.buttons.size())};
    for (const SoftKeyButton& button : bar.buttons) {
        // Any negative index means no submenu, not just -1.
        const std::uint16_t submenu = button.submenuIndex < 0
                                          ? kSoftKeyNoSubmenu
                                          : static_cast<std::uint16_t>(button.submenuIndex);
        // The order of these seven values is the format itself. The menu key gives 0xFFFE, 999, 4,
        // 0x18, 4001, 0, 1. The casts keep only the low 16 bits, so commands and labels must stay
        // below 65536.
        words.insert(words.end(),
                     {kSoftKeyNoImage, static_cast<std::uint16_t>(button.command), kSoftKeyEnabled,
                      button.dropDown ? kSoftKeyDropDown : kSoftKeyAutoSize,
                      static_cast<std::uint16_t>(button.labelStringId), 0, submenu});
    }
    return words;
}

}  // namespace vastren::resources
