// Writes one of the program's icons as a PNG file, for the desktop's launcher.
// Usage: render_icon OUT.png [SIZE] [ID]
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "resources/icons.h"

namespace {

// A whole decimal number, or -1: neither a size nor an icon id is negative.
int Number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= 0 && value <= 0x7FFF ? static_cast<int>(value)
                                                                        : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: render_icon OUT.png [SIZE] [ID]\n", stderr);
        return 2;
    }
    const int size = argc > 2 ? Number(argv[2]) : 48;
    const int id = argc > 3 ? Number(argv[3]) : vastren::resources::icon::kProgram;
    const vastren::resources::IconImage icon = vastren::resources::RenderIcon(id, size);
    if (icon.width == 0) {
        std::fputs("render_icon: no such icon or size\n", stderr);
        return 1;
    }
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            image.setPixel(x, y, icon.Pixel(x, y));
        }
    }
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
