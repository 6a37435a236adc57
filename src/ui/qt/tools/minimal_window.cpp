// The yardstick for the client's start-up, memory and idle CPU: the smallest Qt Widgets
// program that shows a window of the phone screen's size and paints it.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class Screen : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(235, 245, 255));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("minimal"));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Screen screen;
    screen.setWindowTitle(QStringLiteral("minimal"));
    screen.setFixedSize(352, 440);
    screen.show();
    return QApplication::exec();
}
