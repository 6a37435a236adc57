// Menu resources of the soft-key bars: the popups, commands and initial item states.
#pragma once

#include <span>
#include <string_view>

namespace vastren::resources {

enum class MenuItemKind { Command, Popup, Separator };

struct MenuItem {
    MenuItemKind kind = MenuItemKind::Command;
    int command = 0;  // 0 for popups and separators
    std::u16string_view text;
    bool grayed = false;
    bool checked = false;
    std::span<const MenuItem> items;  // the popup's own items
};

struct MenuResource {
    int id = 0;
    std::span<const MenuItem> items;  // top level; a bar's "Menu" key opens one of them by index
};

// Command numbers shared by the menus and the soft-key bars.
namespace cmd {
inline constexpr int kQuit = 2000;
inline constexpr int kBack = 2001;
inline constexpr int kOk = 2002;
inline constexpr int kCancel = 2003;
inline constexpr int kSave = 2004;
inline constexpr int kHide = 2005;
inline constexpr int kFirstSoftKey = 2000;
inline constexpr int kLastSoftKey = 2005;

inline constexpr int kChat = 41001;
inline constexpr int kInfo = 41002;
inline constexpr int kMoveToGroupPlaceholder = 41003;
inline constexpr int kRequestAuth = 41004;
inline constexpr int kAuthorize = 41005;
inline constexpr int kDelete = 41006;
inline constexpr int kRepairHistory = 41007;
inline constexpr int kFindUser = 41008;
inline constexpr int kAccount = 41009;
inline constexpr int kNetwork = 41010;
inline constexpr int kInterface = 41011;
inline constexpr int kStatusOnline = 41012;
inline constexpr int kStatusAway = 41013;
inline constexpr int kStatusNotAvailable = 41014;
inline constexpr int kStatusOccupied = 41015;
inline constexpr int kStatusDnd = 41016;
inline constexpr int kStatusFreeForChat = 41017;
inline constexpr int kStatusInvisible = 41018;
inline constexpr int kStatusOffline = 41019;
inline constexpr int kRefresh = 41020;
inline constexpr int kInfoGroupPlaceholder = 41021;
inline constexpr int kInfoCancel = 41022;
inline constexpr int kFirstSmile = 41023;
inline constexpr int kLastSmile = 41031;
inline constexpr int kClose = 41032;
inline constexpr int kAbout = 41033;
inline constexpr int kNewGroup = 41034;
inline constexpr int kRenameGroupPlaceholder = 41035;
inline constexpr int kDeleteGroupPlaceholder = 41036;
inline constexpr int kFirstMenuCommand = 41001;
inline constexpr int kLastMenuCommand = 41036;

// Group items are added at run time from this number up; every one listed can be chosen.
inline constexpr int kFirstGroup = 63500;
inline constexpr int kLastSelectableGroup = 63599;
// The "Rename group" and "Delete group" submenus, one item per group, likewise.
inline constexpr int kFirstRenameGroup = 63600;
inline constexpr int kLastRenameGroup = 63699;
inline constexpr int kFirstDeleteGroup = 63700;
inline constexpr int kLastDeleteGroup = 63799;
}  // namespace cmd

inline constexpr int kMainMenuId = 1532;
inline constexpr int kChatMenuId = 1534;
inline constexpr int kUserInfoMenuId = 1536;
inline constexpr int kDialogMenuId = 1538;
inline constexpr int kWarningMenuId = 1539;

// Null when no menu of that number exists.
const MenuResource* FindMenu(int id);
std::span<const MenuResource> AllMenus();

// The item of a command anywhere in the menu's popups, or null.
const MenuItem* FindMenuCommand(const MenuResource& menu, int command);

// The popup reached by following item indices from the top level, or null when a step is
// missing or not a popup.
const MenuItem* FindPopup(const MenuResource& menu, std::span<const int> path);

}  // namespace vastren::resources
