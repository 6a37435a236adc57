// The process's menus and the popup that opens from a drop-down soft key: the owner gets
// WM_INITMENUPOPUP before each popup opens, and a chosen item posts its WM_COMMAND.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QStyle>

#include "ui/qt/menus.h"

namespace vastren {
class PhoneScreen;
}

namespace vastren::backend {

class MenuPopups {
public:
    MenuPopups(PhoneScreen& screen, QStyle& style);
    ~MenuPopups();
    MenuPopups(const MenuPopups&) = delete;
    MenuPopups& operator=(const MenuPopups&) = delete;

    MenuTable& Table() { return menus_; }
    // Opens the popup at that position of the bar's menu, above the soft-key bar at the
    // right edge; the one open before closes.
    void Open(HMENU barMenu, int position, HWND owner);
    void Close();
    QMenu* Current() const { return open_.data(); }

private:
    void fill(QMenu& menu, HMENU handle, HWND owner);

    PhoneScreen& screen_;
    QStyle& style_;
    MenuTable menus_;
    QPointer<QMenu> open_;
};

}  // namespace vastren::backend
