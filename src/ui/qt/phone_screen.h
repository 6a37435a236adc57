// The desktop window's content: the phone's 176 x 220 screen, scaled, with the title bar
// on top, the client area where top-level windows show and the soft-key bar below.
#pragma once

#include <QFontMetrics>
#include <QWidget>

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

// A title that fits width: elided at its end, except that a last part in brackets, the
// state of what the window shows ("Ann (typing...)"), stays whole and the part before it
// is elided.
QString ElideTitle(const QFontMetrics& metrics, const QString& title, int width);

}  // namespace vastren
