/*
 * Holds the program's menus as nested compile-time tables and searches them. Popups refer to their
 * items by non-owning spans, so every submenu array stands before the menu that uses it, and
 * kMenus lists the finished trees by id. Callers get a tree from FindMenu and then look either for
 * a command number, wherever it is nested, or for a popup by its position. The tables are
 * constant, so entries that a window adds at run time do not show up in these searches.
 */
#include "resources/menus.h"

#include <algorithm>
#include <array>

namespace vastren::resources {
namespace {

// Only the kind, number, text and grayed flag matter for a command; its item span stays empty.
constexpr MenuItem Command(int command, std::u16string_view text, bool grayed = false) {
    return MenuItem{MenuItemKind::Command, command, text, grayed, false, {}};
}

// The span must refer to an array that outlives the item, as the constants here do. The command
// number 0 is a filler that FindIn never compares, because it checks the kind first.
constexpr MenuItem Popup(std::u16string_view text, std::span<const MenuItem> items) {
    return MenuItem{MenuItemKind::Popup, 0, text, false, false, items};
}

constexpr MenuItem Separator() {
    return MenuItem{MenuItemKind::Separator, 0, {}, false, false, {}};
}

// Main window, bar 1532. The group submenus are rebuilt from the contact list, so their
// placeholders never show.
constexpr std::array kMoveToGroup{Command(cmd::kMoveToGroupPlaceholder, u"Temporary")};

constexpr std::array kUser{
    Command(cmd::kChat, u"Chat"),
    Command(cmd::kInfo, u"Info"),
    Popup(u"Move to group", kMoveToGroup),
    Command(cmd::kRequestAuth, u"Request auth"),
    Command(cmd::kAuthorize, u"Authorize"),
    Command(cmd::kDelete, u"Delete"),
    Command(cmd::kRepairHistory, u"Repair history"),
    Separator(),
    Command(cmd::kFindUser, u"Find user..."),
};

// Network is grayed, but it remains an ordinary command that FindMenuCommand can find.
constexpr std::array kConfiguration{
    Command(cmd::kAccount, u"Account"),
    Command(cmd::kNetwork, u"Network", true),
    Command(cmd::kInterface, u"Interface"),
};

constexpr std::array kStatus{
    Command(cmd::kStatusOnline, u"Online"),
    Command(cmd::kStatusAway, u"Away"),
    Command(cmd::kStatusNotAvailable, u"N/A"),
    Command(cmd::kStatusOccupied, u"Occupied"),
    Command(cmd::kStatusDnd, u"DND"),
    Command(cmd::kStatusFreeForChat, u"Free for chat"),
    Command(cmd::kStatusInvisible, u"Invisible"),
    Command(cmd::kStatusOffline, u"Offline"),
};

// Filled from the contact list's groups when the popup opens.
constexpr std::array kRenameGroup{Command(cmd::kRenameGroupPlaceholder, u"Temporary")};
constexpr std::array kDeleteGroup{Command(cmd::kDeleteGroupPlaceholder, u"Temporary")};

// The order is part of the interface for FindPopup, which addresses submenus by index: inserting
// an entry ahead of Rename group would shift the positions of both popups.
constexpr std::array kGroups{
    Command(cmd::kNewGroup, u"New group..."),
    Popup(u"Rename group", kRenameGroup),
    Popup(u"Delete group", kDeleteGroup),
};

// Status stays last and User first, where the keys find them.
constexpr std::array kMainMenuPopup{
    Popup(u"User", kUser),
    Popup(u"Configuration", kConfiguration),
    Command(cmd::kAbout, u"About..."),
    Popup(u"Groups", kGroups),
    Popup(u"Status", kStatus),
};

// Top-level item 0 stands for the left soft key, item 1 is what "Menu" opens.
constexpr std::array kMainMenu{
    Command(cmd::kQuit, u"Quit"),
    Popup(u"Menu", kMainMenuPopup),
};

// Chat window, bar 1534.
constexpr std::array kSmile{
    Command(41023, u":-)"), Command(41024, u";-)"),  Command(41025, u":-P"),
    Command(41026, u":-D"), Command(41027, u":-("),  Command(41028, u":'("),
    Command(41029, u":-*"), Command(41030, u"O:-)"), Command(41031, u":-\\"),
};

constexpr std::array kChatMenuPopup{
    Popup(u"Smile", kSmile),
    Command(cmd::kClose, u"Close"),
};

// Same layout as the main menu: a command at index 0 and the popup at index 1, so the path {1}
// opens the popup in either bar.
constexpr std::array kChatMenu{
    Command(cmd::kBack, u"Back"),
    Popup(u"Menu", kChatMenuPopup),
};

// User info window, bar 1536. The group submenu's placeholder is replaced at run time.
constexpr std::array kInfoGroups{Command(cmd::kInfoGroupPlaceholder, u"Temporary")};

constexpr std::array kUserInfoMenuPopup{
    Command(cmd::kRefresh, u"Refresh"),
    Popup(u"Move to group", kInfoGroups),
    Command(cmd::kInfoCancel, u"Cancel"),
};

constexpr std::array kUserInfoMenu{
    Command(cmd::kSave, u"Save"),
    Popup(u"Menu", kUserInfoMenuPopup),
};

// Bars without a popup still name a menu; its items mirror the two keys.
constexpr std::array kDialogMenu{
    Command(cmd::kOk, u"OK"),
    Command(cmd::kCancel, u"Cancel"),
};

constexpr std::array kWarningMenu{
    Command(cmd::kOk, u"OK"),
    Command(cmd::kHide, u"Hide"),
};

constexpr std::array kMenus{
    MenuResource{kMainMenuId, kMainMenu},         MenuResource{kChatMenuId, kChatMenu},
    MenuResource{kUserInfoMenuId, kUserInfoMenu}, MenuResource{kDialogMenuId, kDialogMenu},
    MenuResource{kWarningMenuId, kWarningMenu},
};

// Searches depth first in display order and returns the first match, so a number used twice in one
// menu would yield the earlier item. A popup's contents are searched before its later siblings.
// Popups and separators are never returned themselves, not even for command 0.
const MenuItem* FindIn(std::span<const MenuItem> items, int command) {
    for (const MenuItem& item : items) {
        if (item.kind == MenuItemKind::Command && item.command == command) {
            return &item;
        }
        if (item.kind == MenuItemKind::Popup) {
            if (const MenuItem* found = FindIn(item.items, command)) {
                return found;
            }
        }
    }
    return nullptr;
}

}  // namespace

const MenuResource* FindMenu(int id) {
    const auto it = std::ranges::find(kMenus, id, &MenuResource::id);
    return it == kMenus.end() ? nullptr : &*it;
}

std::span<const MenuResource> AllMenus() {
    return kMenus;
}

// Works for entries at any depth, including grayed ones and the group placeholders. A result
// points into the static tables and needs no release.
const MenuItem* FindMenuCommand(const MenuResource& menu, int command) {
    return FindIn(menu.items, command);
}

// Each index selects a popup within the items of the one before. In the main menu {1, 4} goes
// through Menu to Status, while {1, 2} gives null because About is a command. An empty path also
// gives null, as the bar itself is no popup.
const MenuItem* FindPopup(const MenuResource& menu, std::span<const int> path) {
    std::span<const MenuItem> items = menu.items;
    const MenuItem* popup = nullptr;
    for (const int index : path) {
        // The negative test must come first, since the cast would turn -1 into a huge index; the
        // size test must in turn precede the element access.
        if (index < 0 || static_cast<std::size_t>(index) >= items.size() ||
            items[static_cast<std::size_t>(index)].kind != MenuItemKind::Popup) {
            return nullptr;
        }
        popup = &items[static_cast<std::size_t>(index)];
        items = popup->items;
    }
    return popup;
}

}  // namespace vastren::resources
