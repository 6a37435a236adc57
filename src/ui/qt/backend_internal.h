// Inside the Qt backend: the widgets of framework windows and the helpers its parts
// share. Only the backend's own files include this.
#pragma once

#include <QObject>
#include <QProxyStyle>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "ui/qt/qt_backend.h"

namespace vastren::backend {

inline const std::u16string kDialogClass = u"VastrenDialog";
inline const std::u16string kMenuBarClass = u"VastrenMenuBar";
inline constexpr const char* kHandleProperty = "vastrenWindow";
inline constexpr int kDefaultControlFont = 12;
inline constexpr int kBoxMargin = 6;
inline constexpr int kShakeInterval = 40;  // ms between moves while vibrating
inline constexpr int kShakePixels = 2;

// The procedure of a control class; its kind tells the backend what the window is.
struct ControlProcedure {
    ControlKind kind;
    LRESULT operator()(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;
};

ControlKind KindOfClass(std::u16string_view name);
QRect Scaled(const RECT& r, int scale);
HWND HandleOf(const QObject* object);
// Menu texts are literal; Qt would read "&" as a shortcut mark.
QString MenuText(const std::u16string& text);
int QtKeyOf(WPARAM key);
std::optional<WPARAM> VirtualKeyOf(int key);
// Multi-line boxes keep CR LF in their window text and plain line ends in Qt.
std::u16string ToWindowText(const QString& text, bool multiLine);
QString FromWindowText(const std::u16string& text, bool multiLine);

// A framework window's visible part: painted through WM_PAINT, mouse input posted.
class VisualWidget : public QWidget {
public:
    VisualWidget(QtBackend& backend, HWND window, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void post(UINT message, const QPoint& at);

    QtBackend& backend_;
    HWND window_;
};

// Over the client area while a message box runs: its sign and its text, word-wrapped
// and clipped.
class MessageBoxPanel : public QWidget {
public:
    MessageBoxPanel(QWidget* parent, int scale);
    void set(const std::u16string& text, UINT type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int scale_;
    QString text_;
    UINT icon_ = 0;
};

// The thin vertical scroll bar of the lists: an indicator the list moves, with a thumb
// whose place shows the position in the range.
class ScrollIndicator : public QWidget {
public:
    explicit ScrollIndicator(QWidget* parent);
    void set(int low, int high, int pos);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int low_ = 0;
    int high_ = 100;
    int pos_ = 0;
};

// Focus changes made by the mouse reach the framework.
// The application's style with what the phone screen needs of its controls: check box
// indicators sized from the box's own font, so that they grow with the scale as its text
// does; menu items no wider than the phone's menus; read-only text boxes that show focus.
class ScaledControlStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

class FocusHub : public QObject {
public:
    explicit FocusHub(QtBackend& backend) : backend_(backend) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QtBackend& backend_;
};

}  // namespace vastren::backend
