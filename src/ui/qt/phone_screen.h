// The desktop window's content: the phone's 176 x 220 screen, scaled, with the title bar
// on top, the client area where top-level windows show and the soft-key bar below.
#pragma once

#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace vastren {

class QtBackend;

class PhoneScreen : public QWidget {
public:
    static constexpr int kWidth = 176;
    static constexpr int kHeight = 220;
    static constexpr int kTitleHeight = 18;
    static constexpr int kClientTop = kTitleHeight;
    static constexpr int kClientHeight = 182;
    static constexpr int kSoftKeyTop = kClientTop + kClientHeight;
    static constexpr int kSoftKeyHeight = 20;

    // The chrome's colours.
    static constexpr QRgb kTitleBackground = 0xFF1E4C8C;
    static constexpr QRgb kTitleText = 0xFFFFFFFF;
    static constexpr QRgb kSoftKeyBackground = 0xFF22262E;
    static constexpr QRgb kSoftKeyText = 0xFFFFFFFF;
    static constexpr QRgb kClientBackground = 0xFFEBF5FF;

    PhoneScreen(QtBackend& backend, int scale);
    ~PhoneScreen() override;

    int scale() const { return scale_; }
    // Where top-level windows are placed.
    QWidget& client() { return *client_; }
    // The label areas of the soft keys, in screen pixels.
    QRect softKeyRect(int index) const;
    QRect titleRect() const;
    // Where popup menus may show, in global pixels: the client area and the soft-key bar.
    QRect menuArea() const;
    // The global y just below the client area, where menus prefer to end.
    int menuBottom() const;
    // Moves the screen's content sideways by that many logical pixels (0: at rest).
    void setShake(int pixels);
    int shake() const { return shake_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QtBackend& backend_;
    int scale_;
    int shake_ = 0;
    QWidget* client_;  // owned as a child
};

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

// A title that fits width: elided at its end, except that a last part in brackets, the
// state of what the window shows ("Ann (typing...)"), stays whole and the part before it
// is elided.
QString ElideTitle(const QFontMetrics& metrics, const QString& title, int width);

}  // namespace vastren
