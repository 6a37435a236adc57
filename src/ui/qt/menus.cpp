/*
 * Keeps every menu as a list of items in one map from handle to list, and carries out the menu
 * calls on it. A popup is not stored inside its parent: the parent's item holds only its handle,
 * so each step down a menu tree is another lookup in the map. Find is the common way to an item,
 * by position or by command, and most of the functions at the end are a Find followed by a small
 * read or change. They work on whatever table CurrentMenuTable gives, and answer with a failure or
 * empty value when there is none or the item is not found.
 */
#include "ui/qt/menus.h"

#include <functional>
#include <span>

#include "resources/menus.h"

namespace vastren {

namespace {

// A plain command gets no kind bit, and that absence is how Find and GetMenuItemID tell it from a
// popup or separator.
UINT ResourceFlags(const resources::MenuItem& item) {
    UINT flags = item.grayed ? MF_GRAYED : MF_ENABLED;
    if (item.checked) {
        flags |= MF_CHECKED;
    }
    switch (item.kind) {
        case resources::MenuItemKind::Popup:
            return flags | MF_POPUP;
        case resources::MenuItemKind::Separator:
            return flags | MF_SEPARATOR;
        case resources::MenuItemKind::Command:
            return flags;
    }
    return flags;
}

// The state bits an item may keep; Insert drops lookup bits such as MF_BYPOSITION, so they never
// reach the stored flags.
constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED;

}  // namespace

HMENU MenuTable::Create() {
    do {
        // Zero is skipped because it stands for no menu, and numbers still in use are skipped in
        // case the counter has wrapped round.
        ++next_;
    } while (next_ == 0 || menus_.contains(HMENU(next_)));
    const HMENU menu(next_);
    // The lookup itself adds an empty list, which makes the handle valid for Insert straight away.
    menus_[menu];
    return menu;
}

HMENU MenuTable::Load(int resourceId) {
    const resources::MenuResource* resource = resources::FindMenu(resourceId);
    if (!resource) {
        return nullptr;
    }
    // A std::function rather than a plain lambda, so that the body can call itself by name for
    // nested popups.
    std::function<HMENU(std::span<const resources::MenuItem>)> load =
        [&](std::span<const resources::MenuItem> items) {
            const HMENU menu = Create();
            for (const resources::MenuItem& item : items) {
                const UINT flags = ResourceFlags(item);
                UINT_PTR idOrPopup = static_cast<UINT_PTR>(item.command);
                if (item.kind == resources::MenuItemKind::Popup) {
                    // The popup is built completely before its item goes in, since Insert refuses
                    // a popup handle the table does not know.
                    idOrPopup = MenuToParam(load(item.items));
                }
                Insert(menu, std::nullopt, flags, idOrPopup, item.text);
            }
            return menu;
        };
    return load(resource->items);
}

bool MenuTable::Destroy(HMENU menu) {
    const auto it = menus_.find(menu);
    if (it == menus_.end()) {
        return false;
    }
    // The list is taken out and the entry erased before going down into the popups, so nothing the
    // recursion reaches can find this menu again, and no iterator is held while the map changes.
    const std::vector<Item> items = std::move(it->second);
    menus_.erase(it);
    for (const Item& item : items) {
        if (item.popup) {
            Destroy(item.popup);
        }
    }
    return true;
}

const std::vector<MenuTable::Item>* MenuTable::Items(HMENU menu) const {
    const auto it = menus_.find(menu);
    return it == menus_.end() ? nullptr : &it->second;
}

// By position, looks in this menu alone; by command, tries this menu's own items first and then
// each popup in order, depth first. So with command 7 both here and in a popup, the one here wins.
// The holder receives the menu the item was found in, which may be a popup far below. The pointer
// returned goes into that menu's list and is good only until items are inserted or removed there.
MenuTable::Item* MenuTable::Find(HMENU menu, UINT item, UINT flags, HMENU* holder) {
    const auto it = menus_.find(menu);
    if (it == menus_.end()) {
        return nullptr;
    }
    std::vector<Item>& items = it->second;
    if (flags & MF_BYPOSITION) {
        if (item >= items.size()) {
            return nullptr;
        }
        if (holder) {
            *holder = menu;
        }
        return &items[item];
    }
    for (Item& entry : items) {
        // Popups and separators have no command of their own, so they must not match, even when 0
        // is searched for.
        if (!(entry.flags & (MF_POPUP | MF_SEPARATOR)) && entry.command == item) {
            if (holder) {
                *holder = menu;
            }
            return &entry;
        }
    }
    // Copies of the handles: searching may not change the table, but keep it simple.
    std::vector<HMENU> popups;
    for (const Item& entry : items) {
        if (entry.popup) {
            popups.push_back(entry.popup);
        }
    }
    for (HMENU popup : popups) {
        if (popup == menu) {
            continue;
        }
        if (Item* found = Find(popup, item, flags, holder)) {
            return found;
        }
    }
    return nullptr;
}

bool MenuTable::Insert(HMENU menu, std::optional<size_t> position, UINT flags, UINT_PTR idOrPopup,
                       std::u16string_view text) {
    const auto it = menus_.find(menu);
    if (it == menus_.end()) {
        return false;
    }
    Item item;
    item.flags = flags & (kStateFlags | MF_POPUP | MF_SEPARATOR);
    item.text = std::u16string(text);
    if (flags & MF_POPUP) {
        const HMENU popup = ParamToMenu(idOrPopup);
        // A popup holds its own menu; a loop would never end when searched.
        if (!menus_.contains(popup) || popup == menu) {
            return false;
        }
        item.popup = popup;
    } else if (!(flags & MF_SEPARATOR)) {
        item.command = static_cast<UINT>(idOrPopup);
    }
    std::vector<Item>& items = it->second;
    // A position past the end appends: with 3 items, position 10 becomes 3. No position appends
    // too.
    const size_t at = position ? std::min(*position, items.size()) : items.size();
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return true;
}

bool MenuTable::Delete(HMENU menu, UINT item, UINT flags, bool destroyPopup) {
    HMENU holder;
    const Item* found = Find(menu, item, flags, &holder);
    if (!found) {
        return false;
    }
    // The item is erased from the menu that holds it, which need not be the one the caller named.
    std::vector<Item>& items = menus_[holder];
    const auto index = found - items.data();
    // Copied before the erase, after which the found pointer no longer refers to this item.
    const HMENU popup = found->popup;
    items.erase(items.begin() + index);
    if (destroyPopup && popup) {
        Destroy(popup);
    }
    return true;
}

// ---- the functions on the installed table ----

HMENU CreatePopupMenu() {
    MenuTable* t = CurrentMenuTable();
    return t ? t->Create() : HMENU();
}

bool DestroyMenu(HMENU menu) {
    MenuTable* t = CurrentMenuTable();
    return t && t->Destroy(menu);
}

bool IsMenu(HMENU menu) {
    const MenuTable* t = CurrentMenuTable();
    return t && t->IsMenu(menu);
}

bool AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, std::u16string_view text) {
    MenuTable* t = CurrentMenuTable();
    return t && t->Insert(menu, std::nullopt, flags, idOrPopup, text);
}

bool InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup,
                std::u16string_view text) {
    MenuTable* t = CurrentMenuTable();
    if (!t) {
        return false;
    }
    std::optional<size_t> at;
    if (flags & MF_BYPOSITION) {
        at = position;
    } else {
        // Before the item of that command, in the menu that holds it.
        HMENU holder;
        const MenuTable::Item* found = t->Find(menu, position, MF_BYCOMMAND, &holder);
        if (!found) {
            return false;
        }
        // The pointer's distance from the start of the list is its index: the third item gives 2,
        // and the new item takes 2 while the old one moves to 3. The index counts in the holder's
        // list, so the insert must go to that menu as well.
        at = static_cast<size_t>(found - t->Items(holder)->data());
        menu = holder;
    }
    return t->Insert(menu, at, flags & ~MF_BYPOSITION, idOrPopup, text);
}

bool DeleteMenu(HMENU menu, UINT item, UINT flags) {
    MenuTable* t = CurrentMenuTable();
    return t && t->Delete(menu, item, flags, true);
}

// Unlike DeleteMenu, leaves the item's popup in the table, so its handle stays valid and can be
// inserted elsewhere or destroyed later.
bool RemoveMenu(HMENU menu, UINT item, UINT flags) {
    MenuTable* t = CurrentMenuTable();
    return t && t->Delete(menu, item, flags, false);
}

int GetMenuItemCount(HMENU menu) {
    const MenuTable* t = CurrentMenuTable();
    const auto* items = t ? t->Items(menu) : nullptr;
    // An empty menu gives 0, an unknown one -1.
    return items ? static_cast<int>(items->size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    MenuTable* t = CurrentMenuTable();
    const MenuTable::Item* item =
        t && position >= 0 ? t->Find(menu, static_cast<UINT>(position), MF_BYPOSITION) : nullptr;
    if (!item || (item->flags & (MF_POPUP | MF_SEPARATOR))) {
        return kNoMenuItem;
    }
    return item->command;
}

HMENU GetPopupAt(HMENU menu, int position) {
    MenuTable* t = CurrentMenuTable();
    const MenuTable::Item* item =
        t && position >= 0 ? t->Find(menu, static_cast<UINT>(position), MF_BYPOSITION) : nullptr;
    // Null also for an item that is no popup, which MenuPopups::Open takes as nothing to open.
    return item ? item->popup : HMENU();
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuTable* t = CurrentMenuTable();
    MenuTable::Item* found = t ? t->Find(menu, item, flags) : nullptr;
    if (!found) {
        return kNoMenuItem;
    }
    const UINT previous = found->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together and the rest kept: a grayed, checked item given neither bit
    // becomes enabled and stays checked, and MF_GRAYED is returned.
    found->flags =
        (found->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuTable* t = CurrentMenuTable();
    MenuTable::Item* found = t ? t->Find(menu, item, flags) : nullptr;
    if (!found) {
        return kNoMenuItem;
    }
    const UINT previous = found->flags & MF_CHECKED;
    found->flags = (found->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuTable* t = CurrentMenuTable();
    const MenuTable::Item* found = t ? t->Find(menu, item, flags) : nullptr;
    // These are the stored flags whole, kind bits included, so callers should test single bits
    // rather than compare the value.
    return found ? found->flags : kNoMenuItem;
}

std::u16string GetMenuString(HMENU menu, UINT item, UINT flags) {
    MenuTable* t = CurrentMenuTable();
    const MenuTable::Item* found = t ? t->Find(menu, item, flags) : nullptr;
    return found ? found->text : std::u16string();
}

bool SetMenuString(HMENU menu, UINT item, UINT flags, std::u16string_view text) {
    MenuTable* t = CurrentMenuTable();
    MenuTable::Item* found = t ? t->Find(menu, item, flags) : nullptr;
    if (!found) {
        return false;
    }
    found->text = std::u16string(text);
    return true;
}

bool SetMenuItemData(HMENU menu, UINT item, UINT flags, uintptr_t data) {
    MenuTable* t = CurrentMenuTable();
    MenuTable::Item* found = t ? t->Find(menu, item, flags) : nullptr;
    if (!found) {
        return false;
    }
    found->data = data;
    return true;
}

// A result of 0 can mean either no such item or an item whose data is 0.
uintptr_t GetMenuItemData(HMENU menu, UINT item, UINT flags) {
    MenuTable* t = CurrentMenuTable();
    const MenuTable::Item* found = t ? t->Find(menu, item, flags) : nullptr;
    return found ? found->data : 0;
}

}  // namespace vastren
