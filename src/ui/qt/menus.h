// Menus: the popups behind the "Menu" soft key, loaded from the menu resources and
// changed by the windows before they open (gray, checked, item data, texts, rebuilt
// submenus). No Qt here; the backend turns a popup into a Qt menu when it opens, after
// sending the owner WM_INITMENUPOPUP (handle id in the first parameter, position of the
// popup in its parent in the low word of the second).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "winsys/win_types.h"

namespace vastren {

// Item flags, for the item functions below.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
// What the item functions return for an item that is not there.
constexpr UINT kNoMenuItem = 0xFFFFFFFF;

// The menus of the process, by handle. Items found "by command" are searched for in
// the submenus too. The backend owns one; the functions below reach it.
class MenuTable {
public:
    struct Item {
        UINT flags = MF_STRING;  // MF_GRAYED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
        UINT command = 0;
        std::u16string text;
        uintptr_t data = 0;
        HMENU popup;
    };

    HMENU Create();
    // A menu resource as a menu with its popups; null when there is no such resource.
    HMENU Load(int resourceId);
    // Destroys the menu and its popups.
    bool Destroy(HMENU menu);
    bool IsMenu(HMENU menu) const { return menus_.contains(menu); }

    // The items of a menu, or null.
    const std::vector<Item>* Items(HMENU menu) const;
    // The item, and the menu that holds it, or nulls.
    Item* Find(HMENU menu, UINT item, UINT flags, HMENU* holder = nullptr);

    bool Insert(HMENU menu, std::optional<size_t> position, UINT flags, UINT_PTR idOrPopup,
                std::u16string_view text);
    // Delete destroys a popup item's menu, Remove keeps it.
    bool Delete(HMENU menu, UINT item, UINT flags, bool destroyPopup);

private:
    std::map<HMENU, std::vector<Item>> menus_;
    uint32_t next_ = 0;
};

// The installed Qt backend's table, or null.
MenuTable* CurrentMenuTable();

// On the installed Qt backend's table; they fail softly without one.
HMENU CreatePopupMenu();
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);
// idOrPopup is the command, or the id of the popup's handle with MF_POPUP.
bool AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, std::u16string_view text = {});
bool InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup,
                std::u16string_view text = {});
bool DeleteMenu(HMENU menu, UINT item, UINT flags);
bool RemoveMenu(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
// The command at a position; kNoMenuItem for popups, separators and missing items.
UINT GetMenuItemID(HMENU menu, int position);
// GetSubMenu and GetMenuItemData by command come with the framework (window_base.h).
// Previous MF_GRAYED / MF_CHECKED state, or kNoMenuItem.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The item's flags, or kNoMenuItem.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
std::u16string GetMenuString(HMENU menu, UINT item, UINT flags);
bool SetMenuString(HMENU menu, UINT item, UINT flags, std::u16string_view text);
bool SetMenuItemData(HMENU menu, UINT item, UINT flags, uintptr_t data);
uintptr_t GetMenuItemData(HMENU menu, UINT item, UINT flags);
// The popup at a position, or null.
HMENU GetPopupAt(HMENU menu, int position);
// Handle ids travel in WPARAM (WM_INITMENUPOPUP) and in AppendMenu's idOrPopup.
inline UINT_PTR MenuToParam(HMENU menu) {
    return menu.id();
}
inline HMENU ParamToMenu(UINT_PTR param) {
    return HMENU(static_cast<uint32_t>(param));
}

}  // namespace vastren
