/*
 * Translates between the window system's types and Qt's: rectangles, handles, fonts, keys and
 * window text. The functions keep no state of their own; SystemOf and HandleOf look things up, and
 * the rest compute from their arguments, apart from FillWithBackground, which changes the widget
 * it is given.
 */
#include "ui/qt/backend_support.h"

#include <QPalette>
#include <algorithm>

#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_dc.h"

namespace vastren::backend {

WindowSystem* SystemOf(const IWindowBackend& backend) {
    WindowSystem* system = WindowSystem::Current();
    // The addresses are compared, so the result is null both when no system is installed and when
    // another backend drives it.
    return system && &system->backend() == &backend ? system : nullptr;
}

QRect Scaled(const RECT& r, int scale) {
    // The position is scaled as it is, but a negative size becomes 0: left 10 and width -6 at
    // scale 2 give x 20, width 0.
    return QRect(r.left * scale, r.top * scale, std::max(0, r.width()) * scale,
                 std::max(0, r.height()) * scale);
}

HWND HandleOf(const QObject* object) {
    // A missing property reads as 0, so unmarked objects and null give the same empty handle.
    return HWND(object ? object->property(kHandleProperty).toUInt() : 0u);
}

QFont ScaledFont(const HFONT& font, int scale) {
    QFont f = font ? ToQFont(*font) : DefaultFont();
    // A height of 0 or less falls back to 12, which at scale 2 makes 24 pixels.
    f.setPixelSize((font && font->height() > 0 ? font->height() : kDefaultControlFont) * scale);
    return f;
}

void FillWithBackground(QWidget& widget) {
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(PhoneScreen::kClientBackground));
    widget.setPalette(palette);
}

QString MenuText(const std::u16string& text) {
    return ToQString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

int QtKeyOf(WPARAM key) {
    switch (key) {
        case VK_LEFT:
            return Qt::Key_Left;
        case VK_RIGHT:
            return Qt::Key_Right;
        case VK_UP:
            return Qt::Key_Up;
        case VK_DOWN:
            return Qt::Key_Down;
        case VK_BACK:
            return Qt::Key_Backspace;
        case VK_RETURN:
            return Qt::Key_Return;
        default:
            return 0;
    }
}

std::optional<WPARAM> VirtualKeyOf(int key) {
    switch (key) {
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Down:
            return VK_DOWN;
        // Both Enter keys become VK_RETURN, so QtKeyOf can only give back Key_Return.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Backspace:
            return VK_BACK;
        default:
            return std::nullopt;
    }
}

std::u16string ToWindowText(const QString& text, bool multiLine) {
    return FromQString(multiLine ? QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))
                                 : text);
}

QString FromWindowText(const std::u16string& text, bool multiLine) {
    QString s = ToQString(text);
    return multiLine ? s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")) : s;
}

}  // namespace vastren::backend
