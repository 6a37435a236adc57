/*
 * Turns key presses, soft keys and menu choices into messages for framework windows. Keys and
 * soft-key clicks queue in input_, and handleInput offers each one first to an open message box,
 * then to the soft keys, then to Back, and last to the focused window. A soft key acts through the
 * bar of the top window: it posts its command or opens a popup built from the menu table. Commands
 * are posted, but WM_INITMENUPOPUP is sent, because the owner must finish changing the items
 * before they are read.
 */
#include "ui/qt/qt_backend.h"

#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

#include "resources/softkeys.h"
#include "resources/strings.h"
#include "ui/qt/backend_internal.h"
#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_dc.h"

namespace vastren {

using namespace backend;

// ---- soft-key bars ----

HWND QtBackend::CreateMenuBar(HWND owner, int resourceId) {
    WindowSystem* sys = system();
    const resources::SoftKeyBar* resource = resources::FindSoftKeyBar(resourceId);
    if (!sys || !resource || !sys->IsWindow(owner)) {
        return nullptr;
    }
    registerClasses();
    WindowCreateInfo info;
    info.className = kMenuBarClass;
    info.parent = owner;
    // The window serves as handle and message target only; labels, commands and the menu live in
    // its bars_ record.
    info.messageOnly = true;
    const HWND bar = sys->CreateWindow(info);
    if (!bar) {
        return nullptr;
    }
    SoftKeyBar record;
    record.owner = owner;
    // The bar owns this menu; menuBarMessage destroys it when the bar's window is destroyed.
    record.menu = menus_.Load(resource->menuId);
    for (size_t i = 0; i < record.keys.size(); ++i) {
        const resources::SoftKeyButton& button = resource->buttons[i];
        record.keys[i].command = static_cast<UINT>(button.command);
        record.keys[i].label = resources::LoadString(button.labelStringId);
        record.keys[i].dropDown = button.dropDown;
        record.keys[i].submenuIndex = button.submenuIndex;
    }
    bars_[bar] = std::move(record);
    updateChrome();
    return bar;
}

LRESULT QtBackend::menuBarMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        if (const auto it = bars_.find(window); it != bars_.end()) {
            menus_.Destroy(it->second.menu);
            bars_.erase(it);
            updateChrome();
        }
        return 0;
    }
    // A close request is swallowed, as default handling could destroy the bar while its owner
    // still needs it.
    if (WindowSystem* sys = system(); sys && message != WM_CLOSE) {
        return sys->DefWindowProc(window, message, wParam, lParam);
    }
    return 0;
}

const QtBackend::SoftKeyBar* QtBackend::barOf(HWND owner) const {
    if (!owner) {
        return nullptr;
    }
    // The returned pointer refers into bars_, so it must not be kept past the removal of the bar.
    for (const auto& [handle, bar] : bars_) {
        if (bar.owner == owner) {
            return &bar;
        }
    }
    return nullptr;
}

HMENU QtBackend::GetMenuBarMenu(HWND menuBar) {
    const auto it = bars_.find(menuBar);
    return it == bars_.end() ? HMENU() : it->second.menu;
}

bool QtBackend::SetMenuBarButtonText(HWND menuBar, UINT command, const std::u16string& text) {
    const auto it = bars_.find(menuBar);
    if (it == bars_.end()) {
        return false;
    }
    for (SoftKey& key : it->second.keys) {
        // A drop-down key opens a menu instead of sending its command, so it is passed over even
        // if the number matches.
        if (!key.dropDown && key.command == command) {
            key.label = text;
            updateChrome();
            return true;
        }
    }
    return false;
}

bool QtBackend::OverrideBackKey(HWND menuBar) {
    const auto it = bars_.find(menuBar);
    if (it == bars_.end()) {
        return false;
    }
    // From now on backKey sends WM_HOTKEY to the owner instead of an Escape key press to the
    // focused window.
    it->second.backOverride = true;
    return true;
}

void QtBackend::ForwardBackKey(HWND focus) {
    if (focus) {
        // In a text box this arrives at editKey as Backspace and deletes a character, which is how
        // an overridden Back key can still edit.
        PostMessage(focus, WM_KEYDOWN, VK_BACK, 0);
    }
}

// ---- keys ----

HWND QtBackend::keyTarget() const {
    const HWND top = TopWindow();
    const WindowSystem* sys = system();
    if (!sys || !top) {
        return top;
    }
    const HWND focus = sys->GetFocus();
    // A focus left in a window behind the top one does not count; the top window gets the key
    // itself.
    return focus && topLevelOf(focus) == top ? focus : top;
}

// Input waits in its own queue and is taken one event at a time between drains, so
// each key goes where the ones before it left the focus, and a key pressed while an
// earlier one opens a message box answers that box.
bool QtBackend::OnKey(const QKeyEvent& event) {
    input_.push_back(Input{event.key(), FromQString(event.text())});
    Wake();
    return true;
}

void QtBackend::ClickSoftKey(int index) {
    // A click becomes the matching function key, so clicks and key presses share one queue and
    // keep their order.
    input_.push_back(Input{index == 0 ? Qt::Key_F1 : Qt::Key_F2, {}});
    Wake();
}

void QtBackend::handleInput(const Input& input) {
    const int key = input.key;
    if (!boxes_.empty()) {
        if (key == Qt::Key_F1 || key == Qt::Key_Return || key == Qt::Key_Enter) {
            answerMessageBox(0);
        } else if (key == Qt::Key_F2 || key == Qt::Key_Escape) {
            // On a box with a single button the second key and Escape press that button, so the
            // box can still be dismissed.
            answerMessageBox(boxes_.back()->labels[1].empty() ? 0 : 1);
        }
        // Other keys are dropped while a box is open, so that nothing is typed into the window
        // behind it.
        return;
    }
    if (key == Qt::Key_F1 || key == Qt::Key_F2) {
        PressSoftKey(key == Qt::Key_F1 ? 0 : 1);
        return;
    }
    if (key == Qt::Key_Escape) {
        backKey();
        return;
    }
    const HWND target = keyTarget();
    // A key with a virtual code is posted as a key press only; its text is not posted too, or
    // Enter could act twice.
    if (const std::optional<WPARAM> vk = VirtualKeyOf(key)) {
        if (target) {
            PostMessage(target, WM_KEYDOWN, *vk, 1);
        }
        return;
    }
    // A character outside the basic plane goes out as two WM_CHAR messages, which editChar joins
    // again.
    for (const char16_t ch : input.text) {
        if (target && ch >= 0x20 && ch != 0x7F) {
            PostMessage(target, WM_CHAR, ch, 1);
        }
    }
}

void QtBackend::backKey() {
    const HWND top = TopWindow();
    const SoftKeyBar* bar = barOf(top);
    if (bar && bar->backOverride) {
        // WM_HOTKEY carries the modifiers in the low word and the key in the high word, so this
        // reads as Escape with no modifiers.
        PostMessage(top, WM_HOTKEY, 0, static_cast<LPARAM>(MAKELONG(0, VK_ESCAPE)));
    } else if (const HWND target = keyTarget()) {
        PostMessage(target, WM_KEYDOWN, VK_ESCAPE, 1);
    }
}

void QtBackend::PressSoftKey(int index) {
    if (index < 0 || index > 1) {
        return;
    }
    if (!boxes_.empty()) {
        answerMessageBox(index);
        return;
    }
    const SoftKeyBar* bar = barOf(TopWindow());
    if (!bar) {
        return;
    }
    const SoftKey& key = bar->keys[static_cast<size_t>(index)];
    // A drop-down key opens its popup even if it has a command too; a key with neither does
    // nothing.
    if (key.dropDown) {
        openMenu(*bar, key.submenuIndex);
    } else if (key.command != 0) {
        PostMessage(bar->owner, WM_COMMAND, MAKELONG(static_cast<WORD>(key.command), 0), 0);
    }
}

// ---- menus ----

void QtBackend::fillMenu(QMenu& menu, HMENU handle, HWND owner) {
    // clear() removes the actions but not the submenu widgets, which are children of the menu and
    // would pile up with each refill.
    for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
    }
    menu.clear();
    menu.setFont(scaledFont(nullptr));
    const std::vector<MenuTable::Item>* items = menus_.Items(handle);
    if (!items) {
        return;
    }
    // A copy: the owner may change the menus while one of them opens.
    const std::vector<MenuTable::Item> entries = *items;
    for (size_t position = 0; position < entries.size(); ++position) {
        const MenuTable::Item& item = entries[position];
        const bool enabled = (item.flags & (MF_GRAYED | MF_DISABLED)) == 0;
        if (item.flags & MF_SEPARATOR) {
            menu.addSeparator();
        } else if (item.flags & MF_POPUP) {
            auto* sub = new PhoneMenu(*screen_, &menu);
            sub->setStyle(controlStyle_.get());
            sub->setTitle(MenuText(item.text));
            menu.addMenu(sub);
            const HMENU popup = item.popup;
            // The position counts separators too, since it is the index in the menu table.
            const auto where = static_cast<WORD>(position);
            // Filled now only to learn whether it has entries; it is filled again each time it
            // opens.
            fillMenu(*sub, popup, owner);
            // An empty popup would open unseen and take the next Back press for itself.
            sub->setEnabled(enabled && !sub->actions().isEmpty());
            QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub, popup, owner, where] {
                // Sent, not posted: the owner updates its items during this call and the refill on
                // the next line shows them.
                SendMessage(owner, WM_INITMENUPOPUP, MenuToParam(popup), MAKELONG(where, 0));
                fillMenu(*sub, popup, owner);
            });
        } else {
            QAction* action = menu.addAction(MenuText(item.text));
            action->setEnabled(enabled);
            // Only checked items are made checkable, so the others show no empty mark. Choosing
            // one does not change the table; that is left to the owner.
            if (item.flags & MF_CHECKED) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            const auto command = static_cast<WORD>(item.command);
            QObject::connect(action, &QAction::triggered, &menu, [owner, command] {
                // Posted, so the command runs from the message queue and not inside Qt's signal
                // while the menu is still closing.
                PostMessage(owner, WM_COMMAND, MAKELONG(command, 0), 0);
            });
        }
    }
}

void QtBackend::openMenu(const SoftKeyBar& bar, int index) {
    const HMENU popup = GetPopupAt(bar.menu, index);
    if (!popup) {
        return;
    }
    if (openMenu_) {
        openMenu_->close();
    }
    // Copied first, because the owner may replace or destroy its bar while handling the message
    // below; bar is not used after it.
    const HWND owner = bar.owner;
    SendMessage(owner, WM_INITMENUPOPUP, MenuToParam(popup), MAKELONG(static_cast<WORD>(index), 0));
    auto* menu = new PhoneMenu(*screen_, screen_.get());
    menu->setStyle(controlStyle_.get());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Filled before sizeHint is asked, as the size depends on the entries.
    fillMenu(*menu, popup, owner);
    const QSize size = menu->sizeHint();
    // Places the menu at the right edge, with its bottom on the top of the soft keys. On a screen
    // 480 wide a menu of 200 starts at 280; one of 500 would start at -20 and is moved to 0, so
    // that its beginning stays visible.
    const QPoint corner(screen_->width() - size.width(),
                        PhoneScreen::kSoftKeyTop * scale_ - size.height());
    menu->popup(screen_->mapToGlobal(QPoint(std::max(corner.x(), 0), std::max(corner.y(), 0))));
    openMenu_ = menu;
}

HMENU QtBackend::GetSubMenu(HMENU menu, int position) {
    return GetPopupAt(menu, position);
}

uintptr_t QtBackend::GetMenuItemData(HMENU menu, UINT command) {
    // The qualified name is needed because this member hides the free function of the same name.
    return vastren::GetMenuItemData(menu, command, MF_BYCOMMAND);
}

bool QtBackend::SetMenuItemText(HMENU menu, int position, const std::u16string& text) {
    // Tested before the cast, which would turn -1 into a huge unsigned position.
    return position >= 0 && SetMenuString(menu, static_cast<UINT>(position), MF_BYPOSITION, text);
}

bool QtBackend::SetMenuCommandText(HMENU menu, UINT command, const std::u16string& text) {
    return SetMenuString(menu, command, MF_BYCOMMAND, text);
}

MenuTable* CurrentMenuTable() {
    QtBackend* backend = QtBackend::Current();
    // Null while no backend exists, so callers must check before using the table.
    return backend ? &backend->menus() : nullptr;
}

}  // namespace vastren
