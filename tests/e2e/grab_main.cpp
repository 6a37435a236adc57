// vastren-e2e-grab OUT.png [WINDOW]: saves the X screen, or one window given by its id,
// as a PNG; the end-to-end tests keep these next to their logs.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: vastren-e2e-grab OUT.png [WINDOW]\n", stderr);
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
