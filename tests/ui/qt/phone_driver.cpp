/*
 * Puts the Qt backend behind an interface of plain types: calls go down to QtBackend and its
 * screen, and QRect, QImage, QMenu and QString results are copied into Area, ScreenImage,
 * MenuItemView and UTF-16 strings. PhoneDriver owns the window system, which owns the backend, and
 * the helpers reach the backend through Backend(). A QApplication must exist before a driver is
 * made; the environment registered here provides one when main has not. Input is sent
 * synchronously, while queued work needs one of the pumping methods.
 */
#include "ui/qt/phone_driver.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "ui/qt/phone_screen.h"
#include "ui/qt/pump.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_dc.h"

namespace vastren::testing {

// The header repeats these numbers because it may not include Qt headers; a change on one side
// alone stops the build.
static_assert(phone::kClientTop == PhoneScreen::kClientTop);
static_assert(phone::kSoftKeyTop == PhoneScreen::kSoftKeyTop);

namespace {

QtBackend& Backend(WindowSystem& system) {
    // The cast is unchecked; it holds because the PhoneDriver constructor always installs a
    // QtBackend.
    return static_cast<QtBackend&>(system.backend());
}

int QtKey(PhoneKey key) {
    switch (key) {
        case PhoneKey::Left:
            return Qt::Key_Left;
        case PhoneKey::Right:
            return Qt::Key_Right;
        case PhoneKey::Up:
            return Qt::Key_Up;
        case PhoneKey::Down:
            return Qt::Key_Down;
        case PhoneKey::Return:
            return Qt::Key_Return;
        case PhoneKey::Backspace:
            return Qt::Key_Backspace;
        case PhoneKey::Escape:
            return Qt::Key_Escape;
        case PhoneKey::F1:
            return Qt::Key_F1;
        case PhoneKey::F2:
            return Qt::Key_F2;
    }
    return 0;
}

// As the desktop delivers a key: to the focused widget of the phone screen, else the screen.
void SendKey(QtBackend& qt, int key, const QString& text) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &qt.screen()) {
        target = &qt.screen();
    }
    // Both events go to the target chosen above, even if the press moves the focus. sendEvent
    // returns only when the press is handled, so a press that opens a modal loop holds back its
    // release until that loop ends.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Copies the menu and, by recursion, its submenus. Separators are left out, so positions here need
// not match those in the QMenu.
std::vector<MenuItemView> ItemsOf(const QMenu& menu) {
    std::vector<MenuItemView> items;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            continue;
        }
        MenuItemView item;
        item.text = FromQString(action->text());
        item.enabled = action->isEnabled();
        item.checked = action->isChecked();
        if (const QMenu* sub = action->menu()) {
            item.submenu = ItemsOf(*sub);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// The first action with exactly this text wins; whether it is enabled is not considered.
QAction* ActionNamed(const QMenu& menu, const std::u16string& text) {
    for (QAction* action : menu.actions()) {
        if (FromQString(action->text()) == text) {
            return action;
        }
    }
    return nullptr;
}

Area AreaOf(const QRect& r) {
    return Area(r.x(), r.y(), r.width(), r.height());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) {
        // A window without a widget leaves the count at 0.
        if (widget) {
            widget->installEventFilter(this);
        }
    }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // False lets the widget still receive the event, so counting does not change what is
        // painted.
        return false;
    }
};

// Test programs whose main made no application get one before the first test; it goes
// before exit, while Qt's own objects still exist.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_.emplace(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to argc and argv, so they are members that outlive app_, which
    // is declared last and destroyed first.
    int argc_ = 1;
    char name_[8] = "test_ui";
    char* argv_[2] = {name_, nullptr};
    std::optional<ApplicationScope> app_;
};

// GoogleTest takes ownership of the environment it is given.
[[maybe_unused]] ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

ApplicationScope::ApplicationScope(int& argc, char** argv) {
    // app_ stays empty here, so the end of this scope leaves the existing application alone.
    if (QCoreApplication::instance()) {
        return;
    }
    // Qt picks its platform while the application is constructed, so the variable has to be set
    // before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    app_ = std::make_unique<QApplication>(argc, argv);
}

// Defined here because deleting the QApplication needs its full type, which the header only
// declares.
ApplicationScope::~ApplicationScope() = default;

Area Area::intersected(const Area& other) const {
    // (0, 0, 10, 10) and (5, 5, 10, 10) give (5, 5, 5, 5); areas that do not overlap give an empty
    // one.
    return AreaOf(QRect(x, y, w, h).intersected(QRect(other.x, other.y, other.w, other.h)));
}

ScreenImage::ScreenImage(int width, int height, std::vector<Rgb> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

Rgb ScreenImage::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return 0;
    }
    // Pixels lie row by row, so the vector must hold width times height entries: in a 352 wide
    // image, (5, 2) is entry 2 * 352 + 5 = 709.
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

bool ScreenImage::save(const std::string& path) const {
    QImage image(width_, height_, QImage::Format_RGB32);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // Rgb carries no alpha, so the opaque byte is added for QImage.
            image.setPixel(x, y, 0xFF000000u | pixel(x, y));
        }
    }
    return image.save(QString::fromStdString(path));
}

PhoneDriver::PhoneDriver(int scale, IClock* clock)
    : system_(std::make_unique<WindowSystem>(std::make_unique<QtBackend>(scale), clock)) {
    Backend(*system_).screen().show();
}

PhoneDriver::~PhoneDriver() = default;

void PhoneDriver::Key(PhoneKey key) {
    SendKey(Backend(*system_), QtKey(key), {});
}

void PhoneDriver::Type(std::u16string_view text) {
    for (const char16_t ch : text) {
        // The key code is 0 and only the text counts. A character outside the basic plane arrives
        // as two events, one per surrogate.
        SendKey(Backend(*system_), 0, QString(QChar(ch)));
    }
}

void PhoneDriver::PressSoftKey(int index) {
    Backend(*system_).PressSoftKey(index);
}

void PhoneDriver::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PhoneDriver::Pump() {
    PumpUntilIdle(*system_);
}

bool PhoneDriver::PumpUntil(const std::function<bool()>& condition) {
    // The pauses alone add up to 2000 * 5 ms = 10 s before it gives up. The condition is asked
    // again on return, so it must bear repeated calls.
    for (int i = 0; i < 2000 && !condition(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(5);
    }
    return condition();
}

void PhoneDriver::RunSoon(std::function<void()> work) {
    // Whatever the work captures by reference must live until the loop has run it.
    QTimer::singleShot(0, std::move(work));
}

PhoneChrome PhoneDriver::chrome() const {
    const QtBackend::Chrome chrome = Backend(*system_).chrome();
    return PhoneChrome{chrome.title, chrome.labels};
}

HWND PhoneDriver::TopWindow() const {
    return Backend(*system_).TopWindow();
}

bool PhoneDriver::MessageBoxShown() const {
    return Backend(*system_).MessageBoxShown();
}

std::u16string PhoneDriver::MessageBoxText() const {
    return Backend(*system_).MessageBoxText();
}

ScreenImage PhoneDriver::Grab() const {
    const QImage image =
        Backend(*system_).screen().grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // QImage sets the alpha byte on each pixel; the mask removes it so that values compare
            // equal to MakeRgb's.
            pixels.push_back(image.pixel(x, y) & 0xFFFFFFu);
        }
    }
    return ScreenImage(image.width(), image.height(), std::move(pixels));
}

void PhoneDriver::PaintScreen() {
    Backend(*system_).screen().grab();
}

std::optional<std::vector<MenuItemView>> PhoneDriver::OpenMenu() const {
    const QMenu* menu = Backend(*system_).OpenMenu();
    if (!menu) {
        return std::nullopt;
    }
    return ItemsOf(*menu);
}

bool PhoneDriver::ChooseMenuItem(const std::vector<std::u16string>& path) {
    const QMenu* menu = Backend(*system_).OpenMenu();
    QAction* action = nullptr;
    for (const std::u16string& text : path) {
        // Each text is looked up in the menu the previous one opened. A path that goes on past an
        // item without a submenu finds a null menu and fails.
        action = menu ? ActionNamed(*menu, text) : nullptr;
        if (!action) {
            return false;
        }
        menu = action->menu();
    }
    // Reached with no action only when the path is empty.
    if (!action) {
        return false;
    }
    action->trigger();
    return true;
}

void PhoneDriver::CloseMenu() {
    Backend(*system_).CloseMenu();
}

int PhoneDriver::PaintsDuring(HWND window, int rounds) {
    const PaintCounter counter(Backend(*system_).WidgetOf(window));
    for (int round = 0; round < rounds; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return counter.paints;
}

std::optional<TextBoxView> PhoneDriver::TextBoxOnScreen(HWND window) const {
    QtBackend& qt = Backend(*system_);
    // The cast gives null both for a missing widget and for one of another class.
    const auto* edit = qobject_cast<const QPlainTextEdit*>(qt.WidgetOf(window));
    if (!edit || !edit->isVisible()) {
        return std::nullopt;
    }
    const QWidget& screen = qt.screen();
    // cursorRect is relative to the viewport, not to the edit's frame, so the caret is mapped from
    // the viewport and the box from the edit itself.
    const QRect caret(edit->viewport()->mapTo(&screen, edit->cursorRect().topLeft()),
                      edit->cursorRect().size());
    const QRect box(edit->mapTo(&screen, QPoint(0, 0)), edit->size());
    return TextBoxView{AreaOf(box), AreaOf(caret)};
}

}  // namespace vastren::testing
