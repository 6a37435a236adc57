/*
 * Draws the sign and text of a message box in unscaled phone coordinates. set() stores the text
 * and the icon bits and asks for a repaint, and paintEvent() works from those two alone. The
 * widget starts hidden and set() does not show it, so that is left to the caller.
 */
#include "ui/qt/message_box_panel.h"

#include <QPainter>

#include "ui/qt/backend_support.h"
#include "ui/qt/controls.h"
#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_dc.h"

namespace vastren::backend {

namespace {

constexpr int kBoxMargin = 6;
constexpr int kSignSize = 20;

struct Sign {
    char16_t glyph = 0;
    QColor color;
};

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
        // The null glyph makes paintEvent() skip the sign and give its room to the text.
        default:
            return {};
    }
}

}  // namespace

MessageBoxPanel::MessageBoxPanel(QWidget* parent, int scale) : QWidget(parent), scale_(scale) {
    FillWithBackground(*this);
    hide();
}

void MessageBoxPanel::set(const std::u16string& text, UINT type) {
    text_ = ToQString(text);
    // Drops the button choice in the lowest hex digit, so that SignOf() can compare the rest
    // directly: 0x34 becomes 0x30.
    icon_ = type & 0xF0;
    update();
}

void MessageBoxPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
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
        // With a sign the text starts at 6 + 20 + 6 = 32, without one at 6.
        left += kSignSize + kBoxMargin;
    }
    p.setFont(font);
    p.setPen(Qt::black);
    const QRect area(left, kBoxMargin, PhoneScreen::kWidth - left - kBoxMargin,
                     PhoneScreen::kClientHeight - 2 * kBoxMargin);
    p.setClipRect(area);
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, text_);
}

}  // namespace vastren::backend
