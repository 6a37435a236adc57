// Soft-key bars, their command numbers and the string table of their labels, as data
// a backend builds bars from. Each bar names a menu of the same number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "winsys/win_types.h"

namespace vastren {

// Menu-bar resources.
constexpr int IDR_MAIN_MENUBAR = 1532;
constexpr int IDR_CHAT_MENUBAR = 1534;
constexpr int IDR_USERINFO_MENUBAR = 1536;
constexpr int IDR_OKCANCEL_MENUBAR = 1538;
constexpr int IDR_WARNING_MENUBAR = 1539;

// Soft-key commands.
constexpr UINT IDM_QUIT = 2000;
constexpr UINT IDM_BACK = 2001;
constexpr UINT IDM_OK = 2002;
constexpr UINT IDM_CANCEL = 2003;
constexpr UINT IDM_SAVE = 2004;
constexpr UINT IDM_HIDE = 2005;
// The drop-down "Menu" buttons carry this internal command.
constexpr UINT IDM_MENU_BUTTON = 999;
// Menu commands run from 41001 to 41033; group items start here.
constexpr UINT IDM_FIRST_MENU_COMMAND = 41001;
constexpr UINT IDM_LAST_MENU_COMMAND = 41033;
constexpr UINT IDM_SEARCH = 41020;
constexpr UINT IDM_FIRST_GROUP = 63500;

// String table entries.
constexpr int IDS_APP_NAME = 1;
constexpr int IDS_APP_NAME_CAPS = 2;
constexpr int IDS_QUIT = 4000;
constexpr int IDS_MENU = 4001;
constexpr int IDS_BACK = 4002;
constexpr int IDS_OK = 4003;
constexpr int IDS_CANCEL = 4004;
constexpr int IDS_SAVE = 4005;
constexpr int IDS_HIDE = 4006;

struct SoftKeyButton {
    UINT command = 0;
    int labelString = 0;
    // A drop-down button opens this item of the bar's menu instead of a command.
    std::optional<uint16_t> subMenu;
};

struct SoftKeyBar {
    int id = 0;
    SoftKeyButton left;
    SoftKeyButton right;
};

// The bar of a resource number, or none.
std::optional<SoftKeyBar> FindSoftKeyBar(int id);

// The bar in the shell's menu-bar resource words: menu number, button count, then per
// button image, command, state, style, label string, 0, submenu index. Empty if unknown.
std::vector<uint16_t> SoftKeyBarResourceWords(int id);

// A string table entry; empty for an unknown number.
std::u16string_view LoadResourceString(int id);

}  // namespace vastren
