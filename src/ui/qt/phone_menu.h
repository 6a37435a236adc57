// The phone's popup menus: kept inside the phone screen's menu area, with a window of
// their items when they are taller than it.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QRect>
#include <vector>

#include "ui/qt/phone_screen.h"

namespace vastren {

// A popup menu kept inside the phone screen: wherever Qt would open it (a submenu goes
// to the right of its parent), it is moved into the screen's menu area before it maps.
// A menu taller than the area shows a window of its items that follows the selection;
// Qt's own scrolling measures against the desktop, not the phone screen.
class PhoneMenu : public QMenu {
public:
    PhoneMenu(PhoneScreen& screen, QWidget* parent);

    // The window of items shown, as positions in actions(); all of them when not scrolling.
    int firstShown() const { return first_; }
    int lastShown() const { return last_; }
    // The column at the right edge where the scroll marks go, beside the items; empty
    // when the menu does not scroll.
    QRect markColumn() const;
    // The widest an item may be for the menu to fit the phone's menu area.
    int itemWidthLimit() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool selectable(const QAction& action) const;
    // Where Up or Down moves the selection to, over all items; -1 for nowhere.
    int nextSelection(bool down) const;
    // Shows the items from first on, as many as fit.
    void showFrom(int first);
    // Shows the items up to last, as many as fit.
    void showUpTo(int last);
    // Shows the window's items and hides the others, then places the menu; keepFirst
    // says which end stays should fewer items fit.
    void applyWindow(bool keepFirst);
    void setWindow();
    void place();
    int markSize() const;

    QPointer<PhoneScreen> screen_;
    std::vector<int> heights_;  // of each item with all shown, 0 for none
    std::vector<bool> selectable_;
    int frame_ = 0;  // the menu's height beyond its items
    int first_ = 0;
    int last_ = -1;
    bool scrolling_ = false;
};

// Where a menu of that geometry goes: within area, over its parent at the right edge
// when it would stick out there, moved up to end at preferredBottom when it would stick
// out below, never taller or wider than area.
QRect PlaceMenu(const QRect& wanted, const QRect& area, int preferredBottom);

}  // namespace vastren
