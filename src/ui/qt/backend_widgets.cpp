/*
 * Draws and feeds the Qt side of windows. VisualWidget turns mouse input into posted window
 * messages in logical pixels and asks the backend to paint it, while ControlProcedure hands
 * control messages to the current backend. MessageBoxPanel and ScrollIndicator keep the values
 * from their set methods and draw them at the next paint. ScaledControlStyle fits Qt's measures to
 * the scaled control fonts and marks focused read-only boxes, and FocusHub reports focus to the
 * backend and repaints widgets when it changes.
 */
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QWheelEvent>
#include <algorithm>

#include "ui/qt/backend_internal.h"
#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_dc.h"

namespace vastren::backend {

namespace {

void FillWithBackground(QWidget& widget) {
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(PhoneScreen::kClientBackground));
    widget.setPalette(palette);
}

// Packs x into the low word and y into the high word. Each is cut to 16 bits, so a negative
// coordinate such as -1 travels as 0xFFFF and has to be read back as a signed value.
LPARAM PointParam(const QPoint& at) {
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
}

}  // namespace

LRESULT ControlProcedure::operator()(HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) const {
    // The backend is looked up for each message, so one that arrives while none is current is
    // answered with 0.
    QtBackend* backend = QtBackend::Current();
    return backend ? backend->ControlMessage(kind, window, message, wParam, lParam) : 0;
}

// The comparison is exact, including case. "BUTTON" gives CheckBox whatever the button's style is,
// since only the name is known here.
ControlKind KindOfClass(std::u16string_view name) {
    if (name == u"EDIT") {
        return ControlKind::Edit;
    }
    if (name == u"SCROLLBAR") {
        return ControlKind::ScrollBar;
    }
    if (name == u"STATIC") {
        return ControlKind::Static;
    }
    if (name == u"BUTTON") {
        return ControlKind::CheckBox;
    }
    return ControlKind::None;
}

QRect Scaled(const RECT& r, int scale) {
    return QRect(r.left * scale, r.top * scale, std::max(0, r.width()) * scale,
                 std::max(0, r.height()) * scale);
}

HWND HandleOf(const QObject* object) {
    return HWND(object ? object->property(kHandleProperty).toUInt() : 0u);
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
        // 0 stands for a key without a counterpart; callers have to test for it.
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
    // replace works in place, so it runs on a copy and the caller's text stays as it was.
    return FromQString(multiLine ? QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))
                                 : text);
}

QString FromWindowText(const std::u16string& text, bool multiLine) {
    QString s = ToQString(text);
    return multiLine ? s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")) : s;
}

// ---- a framework window's widget ----

VisualWidget::VisualWidget(QtBackend& backend, HWND window, QWidget* parent)
    : QWidget(parent), backend_(backend), window_(window) {
    FillWithBackground(*this);
}

namespace {

// How wide a read-only box's focus frame is: a logical pixel at the scale of its font.
int FocusFrameWidth(const QWidget& widget) {
    // 24 pixels give a frame of 2. The lower bound of 1 covers fonts under 12 pixels, and fonts
    // set in points, whose pixelSize is -1.
    return std::max(widget.font().pixelSize() / kDefaultControlFont, 1);
}

}  // namespace

int ScaledControlStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                    const QWidget* widget) const {
    // -1 means no widget; a font sized in points reports the same. Both skip the font-based
    // measures below and get the base style's values.
    const int font = widget ? widget->font().pixelSize() : -1;
    // Room inside the frame of a text box for its focus frame, which the text area would
    // cover otherwise.
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QPlainTextEdit*>(widget)) {
        return std::max(QProxyStyle::pixelMetric(metric, option, widget), FocusFrameWidth(*widget));
    }
    // Multiplying before dividing keeps the precision in whole numbers: a 24 pixel font gives a 22
    // pixel box.
    if (font > 0 && (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)) {
        // A little under the font's size: about the height of a capital letter and its gap.
        return std::max(font * 11 / 12, 1);
    }
    if (font > 0 && metric == PM_CheckBoxLabelSpacing) {
        // The base spacing is taken as fitting a 12 pixel font and grows with the font: 6 becomes
        // 12 at 24 pixels.
        return QProxyStyle::pixelMetric(metric, option, widget) * font / kDefaultControlFont;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize ScaledControlStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                           const QSize& size, const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The cast gives null for a null widget as well as for other widgets, so only items of a
    // PhoneMenu are narrowed. Their height stays as the base style computed it.
    if (const auto* menu = dynamic_cast<const PhoneMenu*>(widget); menu && type == CT_MenuItem) {
        result.setWidth(std::min(result.width(), menu->itemWidthLimit()));
    }
    return result;
}

void ScaledControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                       QPainter* painter, const QWidget* widget) const {
    // The base style draws first; otherwise its frame would cover the focus frame.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const auto* line = qobject_cast<const QLineEdit*>(widget);
    const auto* text = qobject_cast<const QPlainTextEdit*>(widget);
    const bool readOnly = (line && line->isReadOnly()) || (text && text->isReadOnly());
    // A null widget makes both casts null and readOnly false, so the test stops before it reaches
    // hasFocus.
    if (!readOnly || !widget->hasFocus() || (element != PE_Frame && element != PE_FrameLineEdit)) {
        return;
    }
    // A read-only box has no caret, so its frame shows where the focus is.
    const int width = FocusFrameWidth(*widget);
    painter->save();
    painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), width));
    painter->setBrush(Qt::NoBrush);
    // A pen is centred on the line it draws. Moving the rectangle in by half the width keeps the
    // whole stroke inside: a 2 pixel pen moves in by 1.
    const qreal inset = width / 2.0;
    painter->drawRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset));
    painter->restore();
}

void VisualWidget::paintEvent(QPaintEvent* event) {
    backend_.PaintVisual(window_, *this, event->rect());
}

void VisualWidget::mousePressEvent(QMouseEvent* event) {
    post(WM_LBUTTONDOWN, event->position().toPoint());
}

void VisualWidget::mouseReleaseEvent(QMouseEvent* event) {
    post(WM_LBUTTONUP, event->position().toPoint());
}

void VisualWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so the
    // window gets WM_LBUTTONDBLCLK in place of a second WM_LBUTTONDOWN.
    post(WM_LBUTTONDBLCLK, event->position().toPoint());
}

void VisualWidget::wheelEvent(QWheelEvent* event) {
    const QPoint at = event->position().toPoint() / backend_.scale();
    // The clamp comes before the narrowing, so a large turn can't change its sign. A delta of -120
    // ends up as 0xFF88 in the high word; the low word, for key states, stays 0.
    const auto delta = static_cast<int16_t>(std::clamp(event->angleDelta().y(), -32768, 32767));
    PostMessage(window_, WM_MOUSEWHEEL, MAKELONG(0, static_cast<WORD>(delta)), PointParam(at));
}

void VisualWidget::post(UINT message, const QPoint& at) {
    PostMessage(window_, message, 0, PointParam(at / backend_.scale()));
}

// ---- the message box ----

MessageBoxPanel::MessageBoxPanel(QWidget* parent, int scale) : QWidget(parent), scale_(scale) {
    FillWithBackground(*this);
    // The panel starts hidden, and set doesn't show it, so the owner has to.
    hide();
}

void MessageBoxPanel::set(const std::u16string& text, UINT type) {
    text_ = ToQString(text);
    // Keeps only the icon bits of the type: 0x34 becomes 0x30, and the button choice in the low
    // bits is dropped.
    icon_ = type & 0xF0;
    update();
}

namespace {

constexpr int kSignSize = 20;

struct Sign {
    char16_t glyph = 0;
    QColor color;
};

// A glyph of 0 means no sign, and paintEvent then gives the text the full width.
Sign SignOf(UINT icon) {
    switch (icon) {
        case MB_ICONQUESTION:
            return {u'?', QColor(0, 80, 180)};
        case MB_ICONINFORMATION:
            return {u'i', QColor(0, 80, 180)};
        case MB_ICONWARNING:
            return {u'!', QColor(220, 140, 0)};
        case MB_ICONERROR:
            return {u'\u00D7', QColor(200, 0, 0)};
        default:
            return {};
    }
}

}  // namespace

void MessageBoxPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // From here on all measures are logical pixels, the font size included.
    p.scale(scale_, scale_);
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    int left = kBoxMargin;
    if (const Sign sign = SignOf(icon_); sign.glyph) {
        const QRect circle(kBoxMargin, kBoxMargin, kSignSize, kSignSize);
        p.setPen(Qt::NoPen);
        p.setBrush(sign.color);
        p.drawEllipse(circle);
        QFont bold = font;
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(Qt::white);
        p.drawText(circle, Qt::AlignCenter, QString(QChar(sign.glyph)));
        // The text moves right by the sign and one more margin, so it stands beside the circle.
        left += kSignSize + kBoxMargin;
    }
    p.setFont(font);
    p.setPen(Qt::black);
    const QRect area(left, kBoxMargin, PhoneScreen::kWidth - left - kBoxMargin,
                     PhoneScreen::kClientHeight - 2 * kBoxMargin);
    // drawText may run past its rectangle when the text is too long; the clip cuts it off at the
    // margin.
    p.setClipRect(area);
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, text_);
}

// ---- the scroll indicator ----

ScrollIndicator::ScrollIndicator(QWidget* parent) : QWidget(parent) {
    // It paints all of itself; otherwise each repaint of it would repaint the list below
    // it, whose paint repaints the indicator again.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A high below low counts as an empty range at low, which also keeps the bounds of clamp in order:
// set(5, 2, 9) stores 5, 5 and 5.
void ScrollIndicator::set(int low, int high, int pos) {
    low_ = low;
    high_ = std::max(low, high);
    pos_ = std::clamp(pos, low_, high_);
    update();
}

void ScrollIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(205, 215, 230));
    const int h = height();
    // Widened first, because the distance between two ints may not fit an int.
    const long long span = static_cast<long long>(high_) - low_;
    // The thumb takes one part in span + 1 of the height but is at least twice as long as it is
    // wide. With height 100, width 4 and range 0 to 9 it is 10 long, and position 9 puts its top
    // at 90, flush with the end. With range 0 to 99 the share of 1 is raised to 8. The inner min
    // keeps that lower bound within a very short bar.
    const int thumb = std::clamp(static_cast<int>(h / (span + 1)), std::min(h, width() * 2), h);
    const int top =
        span > 0 ? static_cast<int>((h - thumb) * (static_cast<long long>(pos_) - low_) / span) : 0;
    p.fillRect(QRect(0, top, width(), thumb), QColor(64, 96, 160));
}

// ---- focus ----

bool FocusHub::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Widgets that carry no window handle are passed over here but still repainted below.
        if (const HWND window = HandleOf(watched)) {
            backend_.OnWidgetFocused(window);
        }
    }
    // The frame shows the focus too, and not every widget repaints it on its own.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            widget->update();
        }
    }
    // False lets the event go on to the widget, which needs it for its own focus handling.
    return false;
}

}  // namespace vastren::backend
