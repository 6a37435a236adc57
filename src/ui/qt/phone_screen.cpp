/*
 * Paints the phone's title and soft-key bars around a child widget that holds the client area, and
 * turns clicks, key presses and the closing of the window into calls on the backend. No title or
 * label is kept here: each paint fetches them from the backend, so a change shows once an update
 * is requested. The layout constants are logical pixels; painting scales the painter, while the
 * child widget and the rectangle helpers multiply by scale_ themselves. Keys are caught by a
 * filter on the whole application, because the focus rests with widgets inside the screen and not
 * with the screen itself.
 */
#include "ui/qt/phone_screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "resources/icons.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_dc.h"

namespace vastren {

namespace {

constexpr int kLabelMargin = 5;
constexpr int kChromeFontHeight = 12;

QFont ChromeFont(bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // The size is in logical pixels, as the painter is already scaled: at scale 2 the text comes
    // out 24 pixels high.
    font.setPixelSize(kChromeFontHeight);
    font.setBold(bold);
    return font;
}

// One line, clipped to its area, so hostile titles stay in their bar.
void DrawLine(QPainter& p, const QRect& area, const QString& text, Qt::Alignment align) {
    p.save();
    p.setClipRect(area);
    p.drawText(area, static_cast<int>(align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    p.restore();
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        const resources::IconImage image = resources::RenderIcon(resources::icon::kProgram, size);
        QImage pixels(image.width, image.height, QImage::Format_ARGB32);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                pixels.setPixel(x, y, image.Pixel(x, y));
            }
        }
        icon.addPixmap(QPixmap::fromImage(pixels));
    }
    return icon;
}

}  // namespace

QString ElideTitle(const QFontMetrics& metrics, const QString& title, int width) {
    if (metrics.horizontalAdvance(title) <= width) {
        return title;
    }
    // For "Ann (typing...)" open is 3, so the state keeps its leading space and the name is "Ann".
    // A title that starts with " (" has no name to shorten and is elided as a whole.
    const qsizetype open = title.lastIndexOf(QStringLiteral(" ("));
    if (open > 0 && title.endsWith(QLatin1Char(')'))) {
        const QString state = title.mid(open);
        const int room = width - metrics.horizontalAdvance(state);
        const QString name = metrics.elidedText(title.left(open), Qt::ElideRight, room);
        // When the state alone fills the width, room is zero or negative and the whole title is
        // elided at its end instead.
        if (room > 0 && !name.isEmpty()) {
            return name + state;
        }
    }
    return metrics.elidedText(title, Qt::ElideRight, width);
}

// A scale below 1 counts as 1, so the screen cannot shrink to nothing. At scale 2 the fixed size
// is 352 x 440.
PhoneScreen::PhoneScreen(QtBackend& backend, int scale)
    : backend_(backend), scale_(std::max(scale, 1)), client_(new QWidget(this)) {
    setFixedSize(kWidth * scale_, kHeight * scale_);
    setWindowTitle(QStringLiteral("Vastren"));
    setWindowIcon(ProgramIcon());
    // Clicks on the chrome leave the focus where it is (a text box keeps its caret).
    setFocusPolicy(Qt::NoFocus);
    client_->setGeometry(0, kClientTop * scale_, kWidth * scale_, kClientHeight * scale_);
    // A child widget does not fill its own background by default; without this the black from
    // paintEvent would show through.
    client_->setAutoFillBackground(true);
    QPalette palette = client_->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kClientBackground));
    client_->setPalette(palette);
    qApp->installEventFilter(this);
}

PhoneScreen::~PhoneScreen() {
    qApp->removeEventFilter(this);
}

// Index 0 is the left half and any other value the right one. At scale 2, index 1 gives x 176, y
// 400 and 176 x 40 in widget pixels, the unit of mouse positions and of update().
QRect PhoneScreen::softKeyRect(int index) const {
    const int half = kWidth / 2;
    return QRect((index == 0 ? 0 : half) * scale_, kSoftKeyTop * scale_, half * scale_,
                 kSoftKeyHeight * scale_);
}

QRect PhoneScreen::titleRect() const {
    return QRect(0, 0, kWidth * scale_, kTitleHeight * scale_);
}

QRect PhoneScreen::menuArea() const {
    return QRect(mapToGlobal(QPoint(0, kClientTop * scale_)),
                 QSize(kWidth * scale_, (kClientHeight + kSoftKeyHeight) * scale_));
}

int PhoneScreen::menuBottom() const {
    return mapToGlobal(QPoint(0, kSoftKeyTop * scale_)).y();
}

// The client area is a real widget and has to be moved, while the bars are only painted and need a
// repaint to follow it.
void PhoneScreen::setShake(int pixels) {
    shake_ = pixels;
    client_->move(shake_ * scale_, kClientTop * scale_);
    update();
}

void PhoneScreen::paintEvent(QPaintEvent*) {
    const QtBackend::Chrome chrome = backend_.chrome();
    QPainter p(this);
    // Filled before the painter is scaled and shifted, so the strip that a shake uncovers at the
    // side is black.
    p.fillRect(rect(), Qt::black);
    p.scale(scale_, scale_);
    // Coming after the scale, the shift counts logical pixels: a shake of 3 at scale 2 moves the
    // bars by 6, just as setShake moves the client area.
    p.translate(shake_, 0);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    p.fillRect(QRect(0, 0, kWidth, kTitleHeight), QColor::fromRgb(kTitleBackground));
    p.setPen(QColor::fromRgb(kTitleText));
    p.setFont(ChromeFont(true));
    const QRect titleArea(kLabelMargin, 0, kWidth - 2 * kLabelMargin, kTitleHeight);
    DrawLine(p, titleArea,
             ElideTitle(QFontMetrics(p.font()), ToQString(chrome.title), titleArea.width()),
             Qt::AlignLeft);

    p.fillRect(QRect(0, kSoftKeyTop, kWidth, kSoftKeyHeight), QColor::fromRgb(kSoftKeyBackground));
    p.setPen(QColor::fromRgb(kSoftKeyText));
    p.setFont(ChromeFont(false));
    const int half = kWidth / 2;
    const QFontMetrics labels(p.font());
    // 88 - 5 = 83: the left label runs from 5 to 88, the right one from 88 to 171, so both keep
    // the margin to the outer edge.
    const int labelWidth = half - kLabelMargin;
    DrawLine(p, QRect(kLabelMargin, kSoftKeyTop, labelWidth, kSoftKeyHeight),
             labels.elidedText(ToQString(chrome.labels[0]), Qt::ElideRight, labelWidth),
             Qt::AlignLeft);
    DrawLine(p, QRect(half, kSoftKeyTop, labelWidth, kSoftKeyHeight),
             labels.elidedText(ToQString(chrome.labels[1]), Qt::ElideRight, labelWidth),
             Qt::AlignRight);
}

void PhoneScreen::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    for (int index = 0; index < 2; ++index) {
        if (softKeyRect(index).contains(at)) {
            backend_.ClickSoftKey(index);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// Closing the desktop window asks the program to quit, as its Quit key would.
void PhoneScreen::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open, as RequestQuit at most posts a message that is
    // handled after this returns.
    event->ignore();
    backend_.RequestQuit();
}

// Keys for anything on the phone screen go through the window framework's queue.
bool PhoneScreen::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // While the backend is replaying, key events go straight to their widget and not into the
    // input queue.
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || backend_.Replaying()) {
        return false;
    }
    // Qt offers a key to the native window object before the widget. That object is no QWidget, so
    // it passes here and the press is queued once.
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) {
        return false;
    }
    // A soft key pressed while a menu is open closes it, as the phone does.
    if (widget->window() != this) {
        const auto key = static_cast<const QKeyEvent&>(*event).key();
        if (qobject_cast<const QMenu*>(widget->window()) &&
            (key == Qt::Key_F1 || key == Qt::Key_F2)) {
            if (type == QEvent::KeyPress) {
                backend_.CloseMenu();
            }
            // The release is swallowed along with the press, so the menu sees neither.
            return true;
        }
        return false;
    }
    // Only presses are queued; a release ends here and does not reach the widget.
    if (type == QEvent::KeyRelease) {
        return true;
    }
    return backend_.OnKey(static_cast<const QKeyEvent&>(*event));
}

}  // namespace vastren
