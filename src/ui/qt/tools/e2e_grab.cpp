// vastren-e2e-grab OUT.png [WINDOW]: saves the X screen, or one window given by its id,
// as a PNG; the end-to-end tests keep these next to their logs.
// vastren-e2e-grab --ppm IN.png OUT.ppm: writes the picture's pixels as a binary PPM,
// which the tests read back without an image library of their own.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int ToPpm(const char* in, const char* out) {
    const QImage image = QImage(QString::fromLocal8Bit(in)).convertToFormat(QImage::Format_RGB888);
    if (image.isNull()) {
        std::fputs("vastren-e2e-grab: cannot read the picture\n", stderr);
        return 1;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << "P6\n" << image.width() << ' ' << image.height() << "\n255\n";
    const auto rowBytes = static_cast<std::streamsize>(image.width()) * 3;
    for (int y = 0; y < image.height() && file; ++y) {
        file.write(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    }
    if (!file.flush()) {
        std::fputs("vastren-e2e-grab: cannot write the pixels\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--ppm") == 0) {
        return ToPpm(argv[2], argv[3]);
    }
    if (argc < 2 || argc > 3) {
        std::fputs("usage: vastren-e2e-grab OUT.png [WINDOW] | --ppm IN.png OUT.ppm\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fputs("vastren-e2e-grab: no screen\n", stderr);
        return 1;
    }
    const WId window = argc == 3 ? static_cast<WId>(std::strtoull(argv[2], nullptr, 10)) : 0;
    const QPixmap picture = screen->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fputs("vastren-e2e-grab: cannot grab or save\n", stderr);
        return 1;
    }
    return 0;
}
