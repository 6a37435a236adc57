#include "screen_image.h"

#include <QColor>
#include <QImage>
#include <QString>

namespace vastren::e2e {

int CountPixels(const std::string& pngPath, const Area& area, const ColourTest& test) {
    const QImage image(QString::fromStdString(pngPath));
    if (image.isNull()) {
        return -1;
    }
    int count = 0;
    for (int y = area.y; y < area.y + area.height && y < image.height(); ++y) {
        for (int x = area.x; x < area.x + area.width && x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += test(qRed(pixel), qGreen(pixel), qBlue(pixel)) ? 1 : 0;
        }
    }
    return count;
}

bool Greenish(int red, int green, int blue) {
    // Margins wide enough that the pale background and anti-aliased edges never pass.
    return green > red + 60 && green > blue + 60;
}

}  // namespace vastren::e2e
