/*
 * Builds Qt menus out of the menu table's items and turns what the user picks into messages for
 * the owner window. Open lets the owner update its menu first, then fill makes an action for each
 * item and calls itself for the submenus, which are filled again each time they are about to show.
 * Data flows one way, from table to widgets, so a change made to the table shows only after the
 * next fill.
 */
#include "ui/qt/menu_popups.h"

#include <algorithm>

#include "ui/qt/backend_support.h"
#include "ui/qt/phone_menu.h"
#include "ui/qt/phone_screen.h"
#include "winsys/window_system.h"

namespace vastren::backend {

MenuPopups::MenuPopups(PhoneScreen& screen, QStyle& style) : screen_(screen), style_(style) {}

MenuPopups::~MenuPopups() {
    Close();
}

void MenuPopups::Close() {
    if (open_) {
        open_->close();
    }
}

void MenuPopups::fill(QMenu& menu, HMENU handle, HWND owner) {
    // clear() removes the actions but not the submenu widgets parented to this menu, which would
    // pile up at each refill.
    for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
    }
    menu.clear();
    menu.setFont(ScaledFont(nullptr, screen_.scale()));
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
            auto* sub = new PhoneMenu(screen_, &menu);
            sub->setStyle(&style_);
            sub->setTitle(MenuText(item.text));
            menu.addMenu(sub);
            const HMENU popup = item.popup;
            const auto where = static_cast<WORD>(position);
            // Filled now so the emptiness test below has something to count, and again on
            // aboutToShow, once the owner has answered the message.
            fill(*sub, popup, owner);
            // An empty popup would open unseen and take the next Back press for itself.
            sub->setEnabled(enabled && !sub->actions().isEmpty());
            QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub, popup, owner, where] {
                SendMessage(owner, WM_INITMENUPOPUP, MenuToParam(popup), MAKELONG(where, 0));
                fill(*sub, popup, owner);
            });
        } else {
            QAction* action = menu.addAction(MenuText(item.text));
            action->setEnabled(enabled);
            if (item.flags & MF_CHECKED) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            const auto command = static_cast<WORD>(item.command);
            QObject::connect(action, &QAction::triggered, &menu, [owner, command] {
                PostMessage(owner, WM_COMMAND, MAKELONG(command, 0), 0);
            });
        }
    }
}

void MenuPopups::Open(HMENU barMenu, int position, HWND owner) {
    // Looked up before Close, so a position without a popup leaves the open menu alone.
    const HMENU popup = GetPopupAt(barMenu, position);
    if (!popup) {
        return;
    }
    Close();
    // Sent, not posted: the owner must finish its changes before fill reads the table.
    SendMessage(owner, WM_INITMENUPOPUP, MenuToParam(popup),
                MAKELONG(static_cast<WORD>(position), 0));
    auto* menu = new PhoneMenu(screen_, &screen_);
    menu->setStyle(&style_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fill(*menu, popup, owner);
    const QSize size = menu->sizeHint();
    const int scale = screen_.scale();
    // On a screen 480 wide, a menu 200 wide starts at x 280; one 500 wide would start at -20 and
    // is held at 0.
    const QPoint corner(screen_.width() - size.width(),
                        PhoneScreen::kSoftKeyTop * scale - size.height());
    menu->popup(screen_.mapToGlobal(QPoint(std::max(corner.x(), 0), std::max(corner.y(), 0))));
    open_ = menu;
}

}  // namespace vastren::backend
