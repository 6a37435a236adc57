/*
 * Keeps a popup inside the phone screen's menu area and, when its items are too tall for it, shows
 * a run of them by hiding the rest. showEvent() measures the items, showFrom() or showUpTo()
 * chooses the range first_ to last_, and applyWindow() applies it and places the menu.
 * keyPressEvent() shifts the range before QMenu handles the key, so the item to be selected is
 * visible by then. heights_ and selectable_ are indexed like actions(), so they fit only while the
 * actions stay as they were at showing.
 */
#include "ui/qt/phone_menu.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <algorithm>
#include <limits>

namespace vastren {

// Later corrections win over earlier ones, so the top left corner stays inside. With an area of
// rows 0 to 299 and preferredBottom 280, a menu 150 high wanted at 200 moves to 130 and ends at
// 279. One 290 high would land at -10, so it goes to 0 and ends at 289, past the preferred bottom
// but within the area.
QRect PlaceMenu(const QRect& wanted, const QRect& area, int preferredBottom) {
    QRect placed(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    if (placed.right() > area.right()) {
        placed.moveRight(area.right());
    }
    if (placed.left() < area.left()) {
        placed.moveLeft(area.left());
    }
    // Up to end above the soft keys; if that is not room enough, from the top down.
    if (placed.bottom() >= preferredBottom) {
        placed.moveBottom(preferredBottom - 1);
    }
    if (placed.top() < area.top()) {
        placed.moveTop(area.top());
    }
    return placed;
}

PhoneMenu::PhoneMenu(PhoneScreen& screen, QWidget* parent) : QMenu(parent), screen_(&screen) {}

// The show event comes before the window maps, so the menu never flashes outside.
void PhoneMenu::showEvent(QShowEvent* event) {
    if (screen_) {
        // An earlier showing may have left items hidden, and hidden ones have no geometry to
        // measure.
        const QList<QAction*> items = actions();
        for (QAction* action : items) {
            action->setVisible(true);
        }
        heights_.clear();
        selectable_.clear();
        int total = 0;  // of one column
        for (QAction* action : items) {
            heights_.push_back(actionGeometry(action).height());
            total += heights_.back();
            // Hidden actions count as disabled, so this is taken while all show.
            selectable_.push_back(selectable(*action));
        }
        // Not from the size hint: a menu taller than the desktop lays out in columns.
        const int margins = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this) +
                            style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this);
        frame_ = 2 * margins + contentsMargins().top() + contentsMargins().bottom();
        scrolling_ = total + frame_ > screen_->menuArea().height();
        // The scroll marks get a column of their own to the right of the items.
        QMargins room = contentsMargins();
        // A mark is two mark sizes wide, so three leave half a size free on either side. The 0
        // takes back the room from an earlier showing that scrolled.
        room.setRight(scrolling_ ? 3 * markSize() : 0);
        setContentsMargins(room);
        showFrom(0);
    }
    QMenu::showEvent(event);
}

// Separators never count; disabled items do where the style lets the selection rest on them.
bool PhoneMenu::selectable(const QAction& action) const {
    return !action.isSeparator() &&
           (action.isEnabled() ||
            style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, this));
}

// The same walk as the menu's own, but over the hidden items too.
int PhoneMenu::nextSelection(bool down) const {
    const QList<QAction*> items = actions();
    const auto count = static_cast<int>(items.size());
    const int current = static_cast<int>(items.indexOf(activeAction()));
    const bool wrap = style()->styleHint(QStyle::SH_Menu_SelectionWrap, nullptr, this);
    const int step = down ? 1 : -1;
    int at = current < 0 ? (down ? 0 : count - 1) : current + step;
    for (int visited = 0; visited < count; ++visited, at += step) {
        if (at < 0 || at >= count) {
            // With no selection the walk began at one end, so running off the other means that
            // every item was tried.
            if (!wrap || current < 0) {
                return -1;
            }
            at = down ? 0 : count - 1;
        }
        // Back at the selected item after wrapping: there is no other to move to.
        if (at == current) {
            return -1;
        }
        if (at < static_cast<int>(selectable_.size()) && selectable_[at]) {
            return at;
        }
    }
    return -1;
}

void PhoneMenu::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (scrolling_ && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const int next = nextSelection(key == Qt::Key_Down);
        // Wrapping needs no case of its own: Down from the last item gives 0, which lies before
        // the window, and Up from the first gives a position after it. A result of -1 fails both
        // tests.
        if (next >= 0 && next < first_) {
            showFrom(next);
        } else if (next > last_) {
            showUpTo(next);
        }
    }
    QMenu::keyPressEvent(event);
}

void PhoneMenu::showFrom(int first) {
    const int room = screen_ ? screen_->menuArea().height() - frame_ : 0;
    const auto count = static_cast<int>(heights_.size());
    first_ = std::clamp(first, 0, std::max(count - 1, 0));
    last_ = first_;
    int used = count > 0 ? heights_[first_] : 0;
    // The first item is taken even if it alone is too tall. With room for 100 and items of 30,
    // starting at 2, the sum goes 30, 60, 90 and stops before 120, so items 2 to 4 show.
    while (scrolling_ && last_ + 1 < count && used + heights_[last_ + 1] <= room) {
        used += heights_[++last_];
    }
    if (!scrolling_) {
        // For an empty menu this gives -1, a range without items.
        last_ = count - 1;
    }
    applyWindow(true);
}

// Fills the window upwards from its last item. Unlike showFrom() it does not clamp, so last must
// be a valid position in heights_, as the results of nextSelection() other than -1 are.
void PhoneMenu::showUpTo(int last) {
    const int room = screen_ ? screen_->menuArea().height() - frame_ : 0;
    last_ = last;
    first_ = last;
    int used = heights_[first_];
    while (first_ > 0 && used + heights_[first_ - 1] <= room) {
        used += heights_[--first_];
    }
    applyWindow(false);
}

void PhoneMenu::applyWindow(bool keepFirst) {
    setWindow();
    // Should the items measure more once fewer show, trim the far end of the window.
    while (scrolling_ && screen_ && first_ < last_ &&
           sizeHint().height() > screen_->menuArea().height()) {
        // The end that stays is the one the caller asked for, which on a key press is the item
        // about to be selected. The loop condition leaves at least one item.
        keepFirst ? --last_ : ++first_;
        setWindow();
    }
    place();
}

void PhoneMenu::setWindow() {
    const QList<QAction*> items = actions();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const bool shown = i >= first_ && i <= last_;
        if (items[i]->isVisible() != shown) {
            items[i]->setVisible(shown);
        }
    }
}

void PhoneMenu::place() {
    // The QPointer becomes null when the screen is destroyed.
    if (!screen_) {
        return;
    }
    // The first time this is where Qt wanted the menu; after that it is the place given before, so
    // a scrolling menu keeps its corner unless its new size pushes it.
    const QRect wanted(geometry().topLeft(), sizeHint());
    const QRect placed = PlaceMenu(wanted, screen_->menuArea(), screen_->menuBottom());
    if (placed != geometry()) {
        setGeometry(placed);
    }
}

int PhoneMenu::itemWidthLimit() const {
    if (!screen_) {
        return std::numeric_limits<int>::max();
    }
    const int panel = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    const int margin = style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this);
    const int frame =
        style()->sizeFromContents(QStyle::CT_Menu, nullptr, QSize(0, 0), this).width();
    const QMargins room = contentsMargins();
    // For example, an area 240 wide with panel 1, margin 2, frame 4 and 12 for the marks leaves
    // 240 - 6 - 4 - 12 = 218. The lower bound keeps the limit positive on a very narrow area.
    return std::max(
        screen_->menuArea().width() - 2 * (panel + margin) - frame - room.left() - room.right(), 1);
}

int PhoneMenu::markSize() const {
    return std::max(fontMetrics().height() / 3, 3);
}

QRect PhoneMenu::markColumn() const {
    if (!scrolling_) {
        return {};
    }
    const int panel = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    const int room = contentsMargins().right();
    return QRect(width() - panel - room, panel, room, height() - 2 * panel);
}

// Marks in their column at the right edge tell that there are more items above or below.
void PhoneMenu::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    if (!scrolling_) {
        return;
    }
    const int size = markSize();
    const int x = markColumn().center().x();
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::WindowText));
    // The tip is one mark size below the top edge and the base two; the lower mark mirrors this
    // from the bottom.
    if (first_ > 0) {
        const QPoint top(x, size);
        p.drawPolygon(QPolygon({top, top + QPoint(-size, size), top + QPoint(size, size)}));
    }
    if (last_ + 1 < static_cast<int>(heights_.size())) {
        const QPoint bottom(x, height() - size);
        p.drawPolygon(
            QPolygon({bottom, bottom + QPoint(-size, -size), bottom + QPoint(size, -size)}));
    }
}

}  // namespace vastren
