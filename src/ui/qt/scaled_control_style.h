// The application's style with what the phone screen needs of its controls: check box
// indicators sized from the box's own font, so that they grow with the scale as its text
// does; menu items no wider than the phone's menus; read-only text boxes that show focus.
#pragma once

#include <QProxyStyle>

namespace vastren::backend {

class ScaledControlStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

}  // namespace vastren::backend
