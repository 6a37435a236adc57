#include "ui/qt/scaled_control_style.h"

#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <algorithm>

#include "ui/qt/backend_support.h"
#include "ui/qt/phone_menu.h"
#include "ui/qt/phone_screen.h"

namespace vastren::backend {

namespace {

// How wide a read-only box's focus frame is: a logical pixel at the scale of its font.
int FocusFrameWidth(const QWidget& widget) {
    return std::max(widget.font().pixelSize() / kDefaultControlFont, 1);
}

}  // namespace

int ScaledControlStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                    const QWidget* widget) const {
    const int font = widget ? widget->font().pixelSize() : -1;
    // Room inside the frame of a text box for its focus frame, which the text area would
    // cover otherwise.
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QPlainTextEdit*>(widget)) {
        return std::max(QProxyStyle::pixelMetric(metric, option, widget), FocusFrameWidth(*widget));
    }
    if (font > 0 && (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)) {
        // A little under the font's size: about the height of a capital letter and its gap.
        return std::max(font * 11 / 12, 1);
    }
    if (font > 0 && metric == PM_CheckBoxLabelSpacing) {
        return QProxyStyle::pixelMetric(metric, option, widget) * font / kDefaultControlFont;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize ScaledControlStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                           const QSize& size, const QWidget* widget) const {
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (const auto* menu = dynamic_cast<const PhoneMenu*>(widget); menu && type == CT_MenuItem) {
        result.setWidth(std::min(result.width(), menu->itemWidthLimit()));
    }
    return result;
}

void ScaledControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                       QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const auto* line = qobject_cast<const QLineEdit*>(widget);
    const auto* text = qobject_cast<const QPlainTextEdit*>(widget);
    const bool readOnly = (line && line->isReadOnly()) || (text && text->isReadOnly());
    if (!readOnly || !widget->hasFocus() || (element != PE_Frame && element != PE_FrameLineEdit)) {
        return;
    }
    // A read-only box has no caret, so its frame shows where the focus is.
    const int width = FocusFrameWidth(*widget);
    painter->save();
    painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), width));
    painter->setBrush(Qt::NoBrush);
    const qreal inset = width / 2.0;
    painter->drawRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset));
    painter->restore();
}

}  // namespace vastren::backend
