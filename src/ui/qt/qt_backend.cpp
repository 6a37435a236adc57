#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "resources/dialogs.h"
#include "resources/menus.h"
#include "resources/softkeys.h"
#include "resources/strings.h"
#include "ui/framework/window_base.h"
#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_dc.h"

namespace vastren {

namespace {

const std::u16string kDialogClass = u"VastrenDialog";
const std::u16string kMenuBarClass = u"VastrenMenuBar";
const char* const kHandleProperty = "vastrenWindow";
constexpr int kDefaultControlFont = 12;
constexpr int kBoxMargin = 6;
constexpr int kShakeInterval = 40;  // ms between moves while vibrating
constexpr int kShakePixels = 2;

// The procedure of a control class; its kind tells the backend what the window is.
struct ControlProcedure {
    ControlKind kind;
    LRESULT operator()(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
        QtBackend* backend = QtBackend::Current();
        return backend ? backend->ControlMessage(kind, window, message, wParam, lParam) : 0;
    }
};

ControlKind KindOfClass(std::u16string_view name) {
    if (name == u"EDIT") {
        return ControlKind::Edit;
    }
    if (name == u"SCROLLBAR") {
        return ControlKind::ScrollBar;
    }
    if (name == u"STATIC") {
        return ControlKind::Static;
    }
    if (name == u"BUTTON") {
        return ControlKind::CheckBox;
    }
    return ControlKind::None;
}

QRect Scaled(const RECT& r, int scale) {
    return QRect(r.left * scale, r.top * scale, std::max(0, r.width()) * scale,
                 std::max(0, r.height()) * scale);
}

HWND HandleOf(const QObject* object) {
    return HWND(object ? object->property(kHandleProperty).toUInt() : 0u);
}

// Menu texts are literal; Qt would read "&" as a shortcut mark.
QString MenuText(const std::u16string& text) {
    return ToQString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

int QtKeyOf(WPARAM key) {
    switch (key) {
        case VK_LEFT:
            return Qt::Key_Left;
        case VK_RIGHT:
            return Qt::Key_Right;
        case VK_UP:
            return Qt::Key_Up;
        case VK_DOWN:
            return Qt::Key_Down;
        case VK_BACK:
            return Qt::Key_Backspace;
        case VK_RETURN:
            return Qt::Key_Return;
        default:
            return 0;
    }
}

std::optional<WPARAM> VirtualKeyOf(int key) {
    switch (key) {
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Backspace:
            return VK_BACK;
        default:
            return std::nullopt;
    }
}

std::u16string ToWindowText(const QString& text, bool multiLine) {
    return FromQString(multiLine ? QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))
                                 : text);
}

QString FromWindowText(const std::u16string& text, bool multiLine) {
    QString s = ToQString(text);
    return multiLine ? s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")) : s;
}

// A framework window's visible part: painted through WM_PAINT, mouse input posted.
class VisualWidget : public QWidget {
public:
    VisualWidget(QtBackend& backend, HWND window, QWidget* parent)
        : QWidget(parent), backend_(backend), window_(window) {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(PhoneScreen::kClientBackground));
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        backend_.PaintVisual(window_, *this, event->rect());
    }
    void mousePressEvent(QMouseEvent* event) override { post(WM_LBUTTONDOWN, 0, *event); }
    void mouseReleaseEvent(QMouseEvent* event) override { post(WM_LBUTTONUP, 0, *event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { post(WM_LBUTTONDBLCLK, 0, *event); }
    void wheelEvent(QWheelEvent* event) override {
        const QPoint at = event->position().toPoint() / backend_.scale();
        const auto delta = static_cast<int16_t>(std::clamp(event->angleDelta().y(), -32768, 32767));
        PostMessage(
            window_, WM_MOUSEWHEEL, MAKELONG(0, static_cast<WORD>(delta)),
            static_cast<LPARAM>(MAKELONG(static_cast<WORD>(at.x()), static_cast<WORD>(at.y()))));
    }

private:
    void post(UINT message, WPARAM wParam, const QMouseEvent& event) {
        const QPoint at = event.position().toPoint() / backend_.scale();
        PostMessage(
            window_, message, wParam,
            static_cast<LPARAM>(MAKELONG(static_cast<WORD>(at.x()), static_cast<WORD>(at.y()))));
    }

    QtBackend& backend_;
    HWND window_;
};

// Over the client area while a message box runs: its sign and its text, word-wrapped
// and clipped.
class MessageBoxPanel : public QWidget {
public:
    MessageBoxPanel(QWidget* parent, int scale) : QWidget(parent), scale_(scale) {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(PhoneScreen::kClientBackground));
        setPalette(palette);
        hide();
    }
    void set(const std::u16string& text, UINT type) {
        text_ = ToQString(text);
        icon_ = type & 0xF0;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.scale(scale_, scale_);
        p.setRenderHint(QPainter::Antialiasing, true);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        int left = kBoxMargin;
        if (const auto sign = Sign(); sign.glyph) {
            const QRect circle(kBoxMargin, kBoxMargin, kSignSize, kSignSize);
            p.setPen(Qt::NoPen);
            p.setBrush(sign.color);
            p.drawEllipse(circle);
            QFont bold = font;
            bold.setBold(true);
            p.setFont(bold);
            p.setPen(Qt::white);
            p.drawText(circle, Qt::AlignCenter, QString(QChar(sign.glyph)));
            left += kSignSize + kBoxMargin;
        }
        p.setFont(font);
        p.setPen(Qt::black);
        const QRect area(left, kBoxMargin, PhoneScreen::kWidth - left - kBoxMargin,
                         PhoneScreen::kClientHeight - 2 * kBoxMargin);
        p.setClipRect(area);
        p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, text_);
    }

private:
    static constexpr int kSignSize = 20;
    struct SignStyle {
        char16_t glyph = 0;
        QColor color;
    };
    SignStyle Sign() const {
        switch (icon_) {
            case MB_ICONQUESTION:
                return {u'?', QColor(0, 80, 180)};
            case MB_ICONINFORMATION:
                return {u'i', QColor(0, 80, 180)};
            case MB_ICONWARNING:
                return {u'!', QColor(220, 140, 0)};
            case MB_ICONERROR:
                return {u'\u00D7', QColor(200, 0, 0)};
            default:
                return {};
        }
    }

    int scale_;
    QString text_;
    UINT icon_ = 0;
};

// The thin vertical scroll bar of the lists: an indicator the list moves, with a thumb
// whose place shows the position in the range.
class ScrollIndicator : public QWidget {
public:
    explicit ScrollIndicator(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(int low, int high, int pos) {
        low_ = low;
        high_ = std::max(low, high);
        pos_ = std::clamp(pos, low_, high_);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(205, 215, 230));
        const int h = height();
        const long long span = static_cast<long long>(high_) - low_;
        const int thumb = std::clamp(static_cast<int>(h / (span + 1)), std::min(h, width() * 2), h);
        const int top =
            span > 0 ? static_cast<int>((h - thumb) * (static_cast<long long>(pos_) - low_) / span)
                     : 0;
        p.fillRect(QRect(0, top, width(), thumb), QColor(64, 96, 160));
    }

private:
    int low_ = 0;
    int high_ = 100;
    int pos_ = 0;
};

// Focus changes made by the mouse reach the framework.
class FocusHub : public QObject {
public:
    explicit FocusHub(QtBackend& backend) : backend_(backend) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            if (const HWND window = HandleOf(watched)) {
                backend_.OnWidgetFocused(window);
            }
        }
        return false;
    }

private:
    QtBackend& backend_;
};

}  // namespace

RECT DialogUnitsToPixels(int x, int y, int width, int height) {
    const auto horizontal = [](int units) { return (units * 11 + 3) / 6; };
    return RECT{horizontal(x), y * 2, horizontal(x + width), (y + height) * 2};
}

// ---- set-up ----

QtBackend::QtBackend(int scale)
    : scale_(std::clamp(scale, 1, 8)),
      hub_(std::make_unique<FocusHub>(*this)),
      screen_(std::make_unique<PhoneScreen>(*this, scale_)) {
    boxPanel_ = new MessageBoxPanel(&screen_->client(), scale_);
    boxPanel_->setGeometry(screen_->client().rect());
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, hub_.get(), [this] { drain(); });
    shake_.setInterval(kShakeInterval);
    QObject::connect(&shake_, &QTimer::timeout, hub_.get(), [this] {
        ++shakeStep_;
        screen_->setShake((shakeStep_ % 2 == 0 ? 1 : -1) * kShakePixels);
    });
}

void QtBackend::Vibrate(bool on) {
    QMetaObject::invokeMethod(
        hub_.get(),
        [this, on] {
            if (on && !shake_.isActive()) {
                shakeStep_ = 0;
                shake_.start();
                QApplication::alert(screen_.get());
            } else if (!on && shake_.isActive()) {
                shake_.stop();
                screen_->setShake(0);
            }
        },
        Qt::QueuedConnection);
}

QtBackend::~QtBackend() {
    timer_.stop();
    shake_.stop();
    if (openMenu_) {
        openMenu_->close();
    }
}

QtBackend* QtBackend::Current() {
    WindowSystem* system = WindowSystem::Current();
    return system ? dynamic_cast<QtBackend*>(&system->backend()) : nullptr;
}

WindowSystem* QtBackend::system() const {
    WindowSystem* system = WindowSystem::Current();
    return system && &system->backend() == this ? system : nullptr;
}

void QtBackend::registerClasses() {
    WindowSystem* sys = system();
    if (!sys) {
        return;
    }
    for (const char16_t* name : {u"EDIT", u"SCROLLBAR", u"STATIC", u"BUTTON"}) {
        if (!sys->IsClassRegistered(name)) {
            sys->RegisterClass(name, 0, ControlProcedure{KindOfClass(name)});
        }
    }
    if (!sys->IsClassRegistered(kDialogClass)) {
        sys->RegisterClass(kDialogClass, 0, [this](HWND w, UINT m, WPARAM wp, LPARAM lp) {
            return dialogMessage(w, m, wp, lp);
        });
    }
    if (!sys->IsClassRegistered(kMenuBarClass)) {
        sys->RegisterClass(kMenuBarClass, 0, [this](HWND w, UINT m, WPARAM wp, LPARAM lp) {
            return menuBarMessage(w, m, wp, lp);
        });
    }
}

// ---- the loop ----

void QtBackend::Wake() {
    wakeCount_.fetch_add(1);
    if (!wakePending_.exchange(true)) {
        QMetaObject::invokeMethod(
            hub_.get(), [this] { drain(); }, Qt::QueuedConnection);
    }
}

void QtBackend::drain() {
    wakePending_.store(false);
    WindowSystem* sys = system();
    if (!sys || quitting_) {
        return;
    }
    while (!input_.empty()) {
        const Input input = input_.front();
        input_.pop_front();
        handleInput(input);
        // What the input made happens before the next input is looked at.
        if (quitting_) {
            return;
        }
        if (!sys->DrainMessages()) {
            quit();
            return;
        }
    }
    if (!sys->DrainMessages()) {
        quit();
        return;
    }
    // The next framework timer, if any, wakes us once; nothing ticks in between.
    if (const std::optional<uint32_t> delay = sys->NextTimerDelay()) {
        timer_.start(static_cast<int>(std::min<uint32_t>(*delay, 0x7FFFFFFF)));
    } else {
        timer_.stop();
    }
}

void QtBackend::quit() {
    quitting_ = true;
    timer_.stop();
    for (const auto& run : dialogs_) {
        if (run->loop) {
            run->loop->quit();
        }
    }
    for (const auto& box : boxes_) {
        if (box->loop) {
            box->loop->quit();
        }
    }
    // Only the loop of Run: exit() would also make every later Qt loop of the thread
    // return at once.
    if (running_) {
        const WindowSystem* sys = system();
        QCoreApplication::exit(sys && sys->QuitCode() ? *sys->QuitCode() : 0);
    }
}

int QtBackend::Run() {
    Wake();
    if (quitting_) {
        const WindowSystem* sys = system();
        return sys && sys->QuitCode() ? *sys->QuitCode() : 0;
    }
    running_ = true;
    const int code = QApplication::exec();
    running_ = false;
    return code;
}

void QtBackend::Raise() {
    screen_->show();
    screen_->raise();
    screen_->activateWindow();
    if (WindowSystem* sys = system()) {
        if (const HWND main = sys->FindWindow(u"VastrenMainWnd", u"Vastren")) {
            sys->SetForegroundWindow(main);
        }
    }
}

// ---- visible parts ----

QWidget* QtBackend::WidgetOf(HWND window) const {
    const auto it = visuals_.find(window);
    return it == visuals_.end() ? nullptr : it->second.widget.data();
}

QtBackend::ControlState* QtBackend::Control(HWND window) {
    const auto it = controls_.find(window);
    return it == controls_.end() ? nullptr : &it->second;
}

QFont QtBackend::scaledFont(const HFONT& font) const {
    QFont f = font ? ToQFont(*font) : DefaultFont();
    f.setPixelSize((font && font->height() > 0 ? font->height() : kDefaultControlFont) * scale_);
    return f;
}

QWidget* QtBackend::makeWidget(HWND window, ControlKind kind, const VisualInfo& info,
                               QWidget* parent) {
    const ControlState* state = Control(window);
    const DWORD style = state ? state->style : info.style;
    QWidget* widget = nullptr;
    switch (kind) {
        case ControlKind::Edit:
            if (style & ES_MULTILINE) {
                auto* edit = new QPlainTextEdit(parent);
                edit->setPlainText(FromWindowText(info.title, true));
                edit->setLineWrapMode((style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                               : QPlainTextEdit::WidgetWidth);
                const auto policy =
                    (style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
                edit->setVerticalScrollBarPolicy(policy);
                edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                if (!(style & WS_BORDER)) {
                    edit->setFrameShape(QFrame::NoFrame);
                }
                edit->document()->setDocumentMargin(1);
                QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                                 [this, window] { OnEditChanged(window); });
                widget = edit;
            } else {
                auto* edit = new QLineEdit(parent);
                edit->setText(ToQString(info.title));
                edit->setFrame((style & WS_BORDER) != 0);
                if (style & ES_PASSWORD) {
                    edit->setEchoMode(QLineEdit::Password);
                }
                if (style & ES_NUMBER) {
                    edit->setValidator(new QRegularExpressionValidator(
                        QRegularExpression(QStringLiteral("[0-9]*")), edit));
                }
                QObject::connect(edit, &QLineEdit::textChanged, edit,
                                 [this, window] { OnEditChanged(window); });
                widget = edit;
            }
            break;
        case ControlKind::ScrollBar: {
            auto* bar = new ScrollIndicator(parent);
            widget = bar;
            break;
        }
        case ControlKind::Static: {
            auto* label = new QLabel(ToQString(info.title), parent);
            label->setTextFormat(Qt::PlainText);
            widget = label;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(ToQString(info.title), parent);
            QObject::connect(box, &QCheckBox::toggled, box, [this, window](bool on) {
                if (ControlState* s = Control(window)) {
                    s->checked = on;
                }
            });
            widget = box;
            break;
        }
        case ControlKind::GroupBox:
            widget = new QGroupBox(ToQString(info.title), parent);
            widget->setFocusPolicy(Qt::NoFocus);
            break;
        case ControlKind::None:
            widget = new VisualWidget(*this, window, parent);
            break;
    }
    widget->setProperty(kHandleProperty, QVariant::fromValue(window.id()));
    widget->installEventFilter(hub_.get());
    widget->setGeometry(Scaled(info.bounds, scale_));
    widget->setEnabled(system() ? system()->IsWindowEnabled(window) : true);
    widget->hide();
    return widget;
}

void QtBackend::applyControlState(HWND window) {
    const ControlState* state = Control(window);
    QWidget* widget = WidgetOf(window);
    if (!state || !widget) {
        return;
    }
    if (state->kind != ControlKind::ScrollBar) {
        widget->setFont(scaledFont(state->font));
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setReadOnly(state->readOnly);
        line->setMaxLength(state->limit > 0 ? state->limit : 32767);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        text->setReadOnly(state->readOnly);
    } else if (auto* bar = dynamic_cast<ScrollIndicator*>(widget)) {
        bar->set(state->minPos, state->maxPos, state->pos);
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        const QSignalBlocker block(box);
        box->setChecked(state->checked);
    }
}

void QtBackend::CreateVisual(HWND window, const VisualInfo& info) {
    if (visuals_.contains(window)) {
        return;
    }
    const ControlState* state = Control(window);
    const ControlKind kind = state ? state->kind : ControlKind::None;
    QWidget* parent = &screen_->client();
    if (info.parent) {
        QWidget* parentWidget = WidgetOf(info.parent);
        if (!parentWidget) {
            return;
        }
        parent = parentWidget;
    }
    Visual visual;
    visual.parent = info.parent;
    visual.kind = kind;
    visual.widget = makeWidget(window, kind, info, parent);
    visuals_[window] = visual;
    applyControlState(window);
    // Message boxes stay on top of everything in the client area.
    if (!boxes_.empty()) {
        boxPanel_->raise();
    }
}

void QtBackend::DestroyVisual(HWND window) {
    const auto it = visuals_.find(window);
    if (it == visuals_.end()) {
        return;
    }
    if (QWidget* widget = it->second.widget.data()) {
        widget->hide();
        widget->disconnect();
        widget->setProperty(kHandleProperty, QVariant());
        // Later: the widget may be the one whose signal led here.
        widget->deleteLater();
    }
    visuals_.erase(it);
    std::erase(zOrder_, window);
    painting_.erase(window);
    paintDCs_.erase(window);
    updateTopLevels();
}

void QtBackend::ShowVisual(HWND window, bool visible) {
    const auto it = visuals_.find(window);
    if (it == visuals_.end()) {
        return;
    }
    it->second.shown = visible;
    if (!it->second.parent) {
        std::erase(zOrder_, window);
        if (visible) {
            zOrder_.push_back(window);
        }
        updateTopLevels();
    } else if (it->second.widget) {
        it->second.widget->setVisible(visible);
    }
}

void QtBackend::updateTopLevels() {
    const HWND top = TopWindow();
    for (const auto& [handle, visual] : visuals_) {
        if (!visual.parent && visual.widget) {
            visual.widget->setVisible(handle == top);
            if (handle == top) {
                visual.widget->raise();
            }
        }
    }
    if (!boxes_.empty()) {
        boxPanel_->raise();
    }
    updateChrome();
    if (top != activeTop_) {
        activeTop_ = top;
        // Afterwards: the window coming up may be setting its own focus right now.
        if (top) {
            QMetaObject::invokeMethod(
                hub_.get(), [this, top] { activate(top); }, Qt::QueuedConnection);
        }
    }
}

// The window on top gets the focus, unless one of its children has it already.
void QtBackend::activate(HWND top) {
    WindowSystem* sys = system();
    if (!sys || top != TopWindow() || !sys->IsWindow(top)) {
        return;
    }
    const HWND focus = sys->GetFocus();
    if (!focus || topLevelOf(focus) != top) {
        sys->SetFocus(top);
    }
}

void QtBackend::RequestQuit() {
    constexpr auto kQuitCommand = static_cast<UINT>(resources::cmd::kQuit);
    for (const auto& [handle, bar] : bars_) {
        if (bar.keys[0].command == kQuitCommand) {
            if (!boxes_.empty()) {
                return;  // a question is open already; it must be answered first
            }
            PostMessage(bar.owner, WM_COMMAND, MAKELONG(static_cast<WORD>(kQuitCommand), 0), 0);
            return;
        }
    }
    PostQuitMessage(0);
}

void QtBackend::CloseMenu() {
    if (openMenu_) {
        openMenu_->close();
    }
}

HWND QtBackend::TopWindow() const {
    return zOrder_.empty() ? HWND() : zOrder_.back();
}

void QtBackend::updateChrome() {
    screen_->update(screen_->titleRect());
    screen_->update(screen_->softKeyRect(0));
    screen_->update(screen_->softKeyRect(1));
}

QtBackend::Chrome QtBackend::chrome() const {
    Chrome chrome;
    if (!boxes_.empty()) {
        chrome.title = boxes_.back()->caption;
        chrome.labels = boxes_.back()->labels;
        return chrome;
    }
    const HWND top = TopWindow();
    if (const WindowSystem* sys = system(); sys && top) {
        chrome.title = sys->GetWindowText(top);
    }
    if (const SoftKeyBar* bar = barOf(top)) {
        chrome.labels = {bar->keys[0].label, bar->keys[1].label};
    }
    return chrome;
}

void QtBackend::SetVisualTitle(HWND window, const std::u16string& title) {
    const auto it = visuals_.find(window);
    if (it == visuals_.end()) {
        return;
    }
    QWidget* widget = it->second.widget.data();
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (!syncing_) {
            syncing_ = true;
            line->setText(ToQString(title));
            syncing_ = false;
            sendEditChange(window);
        }
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        if (!syncing_) {
            syncing_ = true;
            text->setPlainText(FromWindowText(title, true));
            text->moveCursor(QTextCursor::End);
            syncing_ = false;
            sendEditChange(window);
        }
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(ToQString(title));
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        box->setText(ToQString(title));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(ToQString(title));
    } else if (window == TopWindow()) {
        updateChrome();
    }
}

void QtBackend::SetVisualBounds(HWND window, const RECT& bounds) {
    if (QWidget* widget = WidgetOf(window)) {
        widget->setGeometry(Scaled(bounds, scale_));
    }
}

void QtBackend::SetVisualEnabled(HWND window, bool enabled) {
    if (QWidget* widget = WidgetOf(window)) {
        widget->setEnabled(enabled);
    }
}

HWND QtBackend::topLevelOf(HWND window) const {
    const WindowSystem* sys = system();
    if (!sys) {
        return nullptr;
    }
    HWND current = window;
    for (int depth = 0; current && depth < 64; ++depth) {
        const HWND parent = sys->GetParent(current);
        if (!parent) {
            return current;
        }
        current = parent;
    }
    return nullptr;
}

void QtBackend::BringToFront(HWND window) {
    const HWND top = topLevelOf(window);
    const auto it = visuals_.find(top);
    if (it == visuals_.end() || !it->second.shown) {
        return;
    }
    std::erase(zOrder_, top);
    zOrder_.push_back(top);
    updateTopLevels();
}

void QtBackend::FocusVisual(HWND window) {
    if (QWidget* widget = WidgetOf(window)) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

void QtBackend::OnWidgetFocused(HWND window) {
    WindowSystem* sys = system();
    if (sys && sys->GetFocus() != window && sys->IsWindowEnabled(window)) {
        sys->SetFocus(window);
    }
}

void QtBackend::Invalidate(HWND window, bool) {
    if (QWidget* widget = WidgetOf(window)) {
        widget->update();
    }
}

// ---- painting ----

void QtBackend::PaintVisual(HWND window, QWidget& widget, const QRect& area) {
    WindowSystem* sys = system();
    if (!sys) {
        return;
    }
    painting_[window] = Paint{&widget, area};
    sys->SendMessage(window, WM_PAINT, 0, 0);
    painting_.erase(window);
    // A window that forgot EndPaint must not keep a painter on the widget.
    paintDCs_.erase(window);
}

HDC QtBackend::BeginPaint(HWND window, PAINTSTRUCT& paint) {
    paint = PAINTSTRUCT{};
    std::unique_ptr<QtDeviceContext> dc;
    const auto it = painting_.find(window);
    if (it != painting_.end()) {
        dc = std::make_unique<QtDeviceContext>(it->second.widget, scale_);
        const QRect& a = it->second.area;
        const int s = scale_;
        paint.paint = RECT{a.left() / s, a.top() / s, (a.right() + s) / s, (a.bottom() + s) / s};
        paint.erase = true;
    } else {
        // Outside a paint event: drawing goes to a scratch image, a real paint follows.
        const WindowSystem* sys = system();
        const RECT client = sys ? sys->GetClientRect(window) : RECT{};
        dc = std::make_unique<QtDeviceContext>(scale_);
        dc->selectBitmap(
            make_t<Bitmap>(std::max(client.width(), 1), std::max(client.height(), 1), scale_));
        paint.paint = client;
        Invalidate(window, false);
    }
    paint.hdc = dc.get();
    paintDCs_[window] = std::move(dc);
    return paint.hdc;
}

void QtBackend::EndPaint(HWND window, const PAINTSTRUCT&) {
    paintDCs_.erase(window);
}

// ---- soft-key bars ----

HWND QtBackend::CreateMenuBar(HWND owner, int resourceId) {
    WindowSystem* sys = system();
    const resources::SoftKeyBar* resource = resources::FindSoftKeyBar(resourceId);
    if (!sys || !resource || !sys->IsWindow(owner)) {
        return nullptr;
    }
    registerClasses();
    WindowCreateInfo info;
    info.className = kMenuBarClass;
    info.parent = owner;
    info.messageOnly = true;
    const HWND bar = sys->CreateWindow(info);
    if (!bar) {
        return nullptr;
    }
    SoftKeyBar record;
    record.owner = owner;
    record.menu = menus_.Load(resource->menuId);
    for (size_t i = 0; i < record.keys.size(); ++i) {
        const resources::SoftKeyButton& button = resource->buttons[i];
        record.keys[i].command = static_cast<UINT>(button.command);
        record.keys[i].label = resources::LoadString(button.labelStringId);
        record.keys[i].dropDown = button.dropDown;
        record.keys[i].submenuIndex = button.submenuIndex;
    }
    bars_[bar] = std::move(record);
    updateChrome();
    return bar;
}

LRESULT QtBackend::menuBarMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        if (const auto it = bars_.find(window); it != bars_.end()) {
            menus_.Destroy(it->second.menu);
            bars_.erase(it);
            updateChrome();
        }
        return 0;
    }
    if (WindowSystem* sys = system(); sys && message != WM_CLOSE) {
        return sys->DefWindowProc(window, message, wParam, lParam);
    }
    return 0;
}

const QtBackend::SoftKeyBar* QtBackend::barOf(HWND owner) const {
    if (!owner) {
        return nullptr;
    }
    for (const auto& [handle, bar] : bars_) {
        if (bar.owner == owner) {
            return &bar;
        }
    }
    return nullptr;
}

HMENU QtBackend::GetMenuBarMenu(HWND menuBar) {
    const auto it = bars_.find(menuBar);
    return it == bars_.end() ? HMENU() : it->second.menu;
}

bool QtBackend::SetMenuBarButtonText(HWND menuBar, UINT command, const std::u16string& text) {
    const auto it = bars_.find(menuBar);
    if (it == bars_.end()) {
        return false;
    }
    for (SoftKey& key : it->second.keys) {
        if (!key.dropDown && key.command == command) {
            key.label = text;
            updateChrome();
            return true;
        }
    }
    return false;
}

bool QtBackend::OverrideBackKey(HWND menuBar) {
    const auto it = bars_.find(menuBar);
    if (it == bars_.end()) {
        return false;
    }
    it->second.backOverride = true;
    return true;
}

void QtBackend::ForwardBackKey(HWND focus) {
    if (focus) {
        PostMessage(focus, WM_KEYDOWN, VK_BACK, 0);
    }
}

// ---- keys ----

HWND QtBackend::keyTarget() const {
    const HWND top = TopWindow();
    const WindowSystem* sys = system();
    if (!sys || !top) {
        return top;
    }
    const HWND focus = sys->GetFocus();
    return focus && topLevelOf(focus) == top ? focus : top;
}

// Input waits in its own queue and is taken one event at a time between drains, so
// each key goes where the ones before it left the focus, and a key pressed while an
// earlier one opens a message box answers that box.
bool QtBackend::OnKey(const QKeyEvent& event) {
    input_.push_back(Input{event.key(), FromQString(event.text())});
    Wake();
    return true;
}

void QtBackend::ClickSoftKey(int index) {
    input_.push_back(Input{index == 0 ? Qt::Key_F1 : Qt::Key_F2, {}});
    Wake();
}

void QtBackend::handleInput(const Input& input) {
    const int key = input.key;
    if (!boxes_.empty()) {
        if (key == Qt::Key_F1 || key == Qt::Key_Return || key == Qt::Key_Enter) {
            answerMessageBox(0);
        } else if (key == Qt::Key_F2 || key == Qt::Key_Escape) {
            answerMessageBox(boxes_.back()->labels[1].empty() ? 0 : 1);
        }
        return;
    }
    if (key == Qt::Key_F1 || key == Qt::Key_F2) {
        PressSoftKey(key == Qt::Key_F1 ? 0 : 1);
        return;
    }
    if (key == Qt::Key_Escape) {
        backKey();
        return;
    }
    const HWND target = keyTarget();
    if (const std::optional<WPARAM> vk = VirtualKeyOf(key)) {
        if (target) {
            PostMessage(target, WM_KEYDOWN, *vk, 1);
        }
        return;
    }
    for (const char16_t ch : input.text) {
        if (target && ch >= 0x20 && ch != 0x7F) {
            PostMessage(target, WM_CHAR, ch, 1);
        }
    }
}

void QtBackend::backKey() {
    const HWND top = TopWindow();
    const SoftKeyBar* bar = barOf(top);
    if (bar && bar->backOverride) {
        PostMessage(top, WM_HOTKEY, 0, static_cast<LPARAM>(MAKELONG(0, VK_ESCAPE)));
    } else if (const HWND target = keyTarget()) {
        PostMessage(target, WM_KEYDOWN, VK_ESCAPE, 1);
    }
}

void QtBackend::PressSoftKey(int index) {
    if (index < 0 || index > 1) {
        return;
    }
    if (!boxes_.empty()) {
        answerMessageBox(index);
        return;
    }
    const SoftKeyBar* bar = barOf(TopWindow());
    if (!bar) {
        return;
    }
    const SoftKey& key = bar->keys[static_cast<size_t>(index)];
    if (key.dropDown) {
        openMenu(*bar, key.submenuIndex);
    } else if (key.command != 0) {
        PostMessage(bar->owner, WM_COMMAND, MAKELONG(static_cast<WORD>(key.command), 0), 0);
    }
}

// ---- menus ----

void QtBackend::fillMenu(QMenu& menu, HMENU handle, HWND owner) {
    for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
    }
    menu.clear();
    menu.setFont(scaledFont(nullptr));
    const std::vector<MenuTable::Item>* items = menus_.Items(handle);
    if (!items) {
        return;
    }
    // A copy: the owner may change the menus while one of them opens.
    const std::vector<MenuTable::Item> entries = *items;
    for (size_t position = 0; position < entries.size(); ++position) {
        const MenuTable::Item& item = entries[position];
        const bool enabled = (item.flags & (MF_GRAYED | MF_DISABLED)) == 0;
        if (item.flags & MF_SEPARATOR) {
            menu.addSeparator();
        } else if (item.flags & MF_POPUP) {
            QMenu* sub = menu.addMenu(MenuText(item.text));
            sub->setEnabled(enabled);
            const HMENU popup = item.popup;
            const auto where = static_cast<WORD>(position);
            fillMenu(*sub, popup, owner);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub, popup, owner, where] {
                SendMessage(owner, WM_INITMENUPOPUP, MenuToParam(popup), MAKELONG(where, 0));
                fillMenu(*sub, popup, owner);
            });
        } else {
            QAction* action = menu.addAction(MenuText(item.text));
            action->setEnabled(enabled);
            if (item.flags & MF_CHECKED) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            const auto command = static_cast<WORD>(item.command);
            QObject::connect(action, &QAction::triggered, &menu, [owner, command] {
                PostMessage(owner, WM_COMMAND, MAKELONG(command, 0), 0);
            });
        }
    }
}

void QtBackend::openMenu(const SoftKeyBar& bar, int index) {
    const HMENU popup = GetPopupAt(bar.menu, index);
    if (!popup) {
        return;
    }
    if (openMenu_) {
        openMenu_->close();
    }
    const HWND owner = bar.owner;
    SendMessage(owner, WM_INITMENUPOPUP, MenuToParam(popup), MAKELONG(static_cast<WORD>(index), 0));
    auto* menu = new QMenu(screen_.get());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu, popup, owner);
    const QSize size = menu->sizeHint();
    const QPoint corner(screen_->width() - size.width(),
                        PhoneScreen::kSoftKeyTop * scale_ - size.height());
    menu->popup(screen_->mapToGlobal(QPoint(std::max(corner.x(), 0), std::max(corner.y(), 0))));
    openMenu_ = menu;
}

HMENU QtBackend::GetSubMenu(HMENU menu, int position) {
    return GetPopupAt(menu, position);
}

uintptr_t QtBackend::GetMenuItemData(HMENU menu, UINT command) {
    return vastren::GetMenuItemData(menu, command, MF_BYCOMMAND);
}

bool QtBackend::SetMenuItemText(HMENU menu, int position, const std::u16string& text) {
    return position >= 0 && SetMenuString(menu, static_cast<UINT>(position), MF_BYPOSITION, text);
}

bool QtBackend::SetMenuCommandText(HMENU menu, UINT command, const std::u16string& text) {
    return SetMenuString(menu, command, MF_BYCOMMAND, text);
}

MenuTable* CurrentMenuTable() {
    QtBackend* backend = QtBackend::Current();
    return backend ? &backend->menus() : nullptr;
}

// ---- controls ----

WNDPROC QtBackend::GetControlClassProcedure(const std::u16string& className) {
    const ControlKind kind = KindOfClass(className);
    if (kind == ControlKind::None) {
        return {};
    }
    registerClasses();
    return ControlProcedure{kind};
}

LRESULT QtBackend::ControlMessage(ControlKind kind, HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) {
    WindowSystem* sys = system();
    if (!sys) {
        return 0;
    }
    if (message == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        ControlState state;
        state.style = cs ? cs->style : 0;
        state.kind = kind;
        if (kind == ControlKind::CheckBox && (state.style & BS_TYPEMASK) == BS_GROUPBOX) {
            state.kind = ControlKind::GroupBox;
        }
        state.readOnly = (state.style & ES_READONLY) != 0;
        controls_[window] = std::move(state);
        return 0;
    }
    if (message == WM_DESTROY) {
        controls_.erase(window);
        return 0;
    }
    ControlState* state = Control(window);
    if (!state) {
        return sys->DefWindowProc(window, message, wParam, lParam);
    }
    if (message == WM_SETFONT) {
        state->font = HFONT(reinterpret_cast<Font*>(wParam));
        applyControlState(window);
        return 0;
    }
    switch (state->kind) {
        case ControlKind::Edit:
            return editMessage(window, message, wParam, lParam);
        case ControlKind::ScrollBar:
            switch (message) {
                case SBM_SETRANGE:
                    state->minPos = static_cast<int>(wParam);
                    state->maxPos = static_cast<int>(lParam);
                    state->pos = std::clamp(state->pos, state->minPos,
                                            std::max(state->minPos, state->maxPos));
                    applyControlState(window);
                    return 1;
                case SBM_SETPOS: {
                    const int previous = state->pos;
                    state->pos = std::clamp(static_cast<int>(wParam), state->minPos,
                                            std::max(state->minPos, state->maxPos));
                    applyControlState(window);
                    return previous;
                }
                case SBM_GETPOS:
                    return state->pos;
                case SBM_GETRANGE:
                    if (auto* low = reinterpret_cast<int*>(wParam)) {
                        *low = state->minPos;
                    }
                    if (auto* high = reinterpret_cast<int*>(lParam)) {
                        *high = state->maxPos;
                    }
                    return 1;
                default:
                    break;
            }
            break;
        case ControlKind::CheckBox:
            if (message == BM_GETCHECK) {
                return state->checked ? BST_CHECKED : BST_UNCHECKED;
            }
            if (message == BM_SETCHECK) {
                state->checked = wParam == BST_CHECKED;
                applyControlState(window);
                return 0;
            }
            if (message == WM_KEYDOWN) {
                if (wParam == VK_RETURN) {
                    state->checked = !state->checked;
                    applyControlState(window);
                    return 1;
                }
                if ((wParam == VK_UP || wParam == VK_DOWN) &&
                    moveDialogFocus(window, wParam == VK_UP ? -1 : 1)) {
                    return 1;
                }
            }
            break;
        default:
            break;
    }
    return sys->DefWindowProc(window, message, wParam, lParam);
}

// Up and Down walk the text boxes and check boxes of a dialog.
bool QtBackend::moveDialogFocus(HWND control, int step) {
    WindowSystem* sys = system();
    const HWND dialog = sys ? sys->GetParent(control) : HWND();
    const bool inDialog = std::any_of(dialogs_.begin(), dialogs_.end(),
                                      [dialog](const auto& run) { return run->window == dialog; });
    if (!inDialog) {
        return false;
    }
    std::vector<HWND> stops;
    for (const HWND child : sys->GetChildren(dialog)) {
        const ControlState* s = Control(child);
        if (s && (s->kind == ControlKind::Edit || s->kind == ControlKind::CheckBox) &&
            sys->IsWindowEnabled(child) && sys->IsWindowVisible(child)) {
            stops.push_back(child);
        }
    }
    const auto it = std::find(stops.begin(), stops.end(), control);
    if (it == stops.end()) {
        return false;
    }
    const auto index = (it - stops.begin()) + step;
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(stops.size())) {
        sys->SetFocus(stops[static_cast<size_t>(index)]);
    }
    return true;
}

LRESULT QtBackend::editMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem* sys = system();
    ControlState* state = Control(window);
    switch (message) {
        case WM_KEYDOWN: {
            // The parent sees the key first; a non-zero answer consumes it.
            if (const t_ptr<WindowBase> parent = WindowFromHandle(sys->GetParent(window))) {
                if (parent->OnChildKey(wParam, lParam) != 0) {
                    return 1;
                }
            }
            if (!IsWindow(window)) {
                return 1;
            }
            const bool multiLine = (Control(window)->style & ES_MULTILINE) != 0;
            if (!multiLine && (wParam == VK_UP || wParam == VK_DOWN) &&
                moveDialogFocus(window, wParam == VK_UP ? -1 : 1)) {
                return 1;
            }
            editKey(window, wParam);
            return 1;
        }
        case WM_CHAR:
            editChar(window, static_cast<char16_t>(wParam));
            return 1;
        case EM_REPLACESEL:
            if (const auto* text = reinterpret_cast<const char16_t*>(lParam)) {
                editInsert(window, std::u16string(text));
            }
            return 1;
        case EM_SETSEL:
            if (auto* line = qobject_cast<QLineEdit*>(WidgetOf(window))) {
                const int start = static_cast<int>(static_cast<intptr_t>(wParam));
                const int end = static_cast<int>(lParam);
                if (start < 0) {
                    line->deselect();
                } else {
                    const int stop = end < 0 ? static_cast<int>(line->text().size()) : end;
                    line->setSelection(start, stop - start);
                }
            } else if (auto* text = qobject_cast<QPlainTextEdit*>(WidgetOf(window))) {
                QTextCursor cursor = text->textCursor();
                const int start = static_cast<int>(static_cast<intptr_t>(wParam));
                const int end = static_cast<int>(lParam);
                const int length = text->document()->characterCount() - 1;
                cursor.setPosition(std::clamp(start < 0 ? length : start, 0, length));
                cursor.setPosition(std::clamp(end < 0 ? length : end, 0, length),
                                   QTextCursor::KeepAnchor);
                text->setTextCursor(cursor);
            }
            return 1;
        case EM_LIMITTEXT:
            state->limit = static_cast<int>(wParam);
            applyControlState(window);
            return 1;
        case EM_SETREADONLY:
            state->readOnly = wParam != 0;
            applyControlState(window);
            return 1;
        case EM_SETINPUTMODE:
            return 1;
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(sys->GetWindowText(window).size());
        default:
            return sys->DefWindowProc(window, message, wParam, lParam);
    }
}

void QtBackend::editKey(HWND window, WPARAM key) {
    QWidget* widget = WidgetOf(window);
    const int qtKey = QtKeyOf(key);
    const ControlState* state = Control(window);
    if (!state || qtKey == 0) {
        return;
    }
    if (key == VK_RETURN && !(state->style & ES_MULTILINE)) {
        return;
    }
    if (!widget) {
        // Hidden: only deleting changes the text.
        if (key == VK_BACK && !state->readOnly) {
            std::u16string text = GetWindowText(window);
            if (!text.empty()) {
                text.pop_back();
                SetWindowText(window, text);
            }
        }
        return;
    }
    replaying_ = true;
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier,
                    key == VK_RETURN ? QStringLiteral("\r") : QString());
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
    replaying_ = false;
}

void QtBackend::editChar(HWND window, char16_t ch) {
    const ControlState* state = Control(window);
    if (!state || state->readOnly) {
        return;
    }
    if (ch == u'\b') {
        editKey(window, VK_BACK);
        return;
    }
    if (ch == u'\r') {
        editKey(window, VK_RETURN);
        return;
    }
    if (ch < 0x20 || ch == 0x7F) {
        return;
    }
    // A character outside the basic plane comes as two halves; insert them together.
    if (QChar::isHighSurrogate(ch)) {
        highSurrogate_ = ch;
        return;
    }
    std::u16string text;
    if (QChar::isLowSurrogate(ch)) {
        if (highSurrogate_ == 0) {
            return;
        }
        text = {std::exchange(highSurrogate_, char16_t{0}), ch};
    } else {
        highSurrogate_ = 0;
        text = {ch};
    }
    if ((state->style & ES_NUMBER) && !(ch >= u'0' && ch <= u'9')) {
        return;
    }
    editInsert(window, text);
}

void QtBackend::editInsert(HWND window, const std::u16string& text) {
    const ControlState* state = Control(window);
    if (!state || state->readOnly) {
        return;
    }
    const std::u16string current = GetWindowText(window);
    if (state->limit > 0 && current.size() + text.size() > static_cast<size_t>(state->limit)) {
        return;
    }
    QWidget* widget = WidgetOf(window);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->insert(ToQString(text));
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        edit->insertPlainText(FromWindowText(text, true));
    } else {
        SetWindowText(window, current + text);
    }
}

void QtBackend::OnEditChanged(HWND window) {
    WindowSystem* sys = system();
    if (syncing_ || !sys) {
        return;
    }
    QWidget* widget = WidgetOf(window);
    QString text;
    bool multiLine = false;
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        text = line->text();
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        text = edit->toPlainText();
        multiLine = true;
    } else {
        return;
    }
    syncing_ = true;
    sys->SetWindowText(window, ToWindowText(text, multiLine));
    syncing_ = false;
    sendEditChange(window);
}

void QtBackend::sendEditChange(HWND window) {
    WindowSystem* sys = system();
    const ControlState* state = Control(window);
    if (!sys || !state) {
        return;
    }
    const HWND parent = sys->GetParent(window);
    if (parent) {
        sys->SendMessage(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(state->id), EN_CHANGE),
                         HandleToLParam(window));
    }
}

// ---- dialogs ----

bool QtBackend::MakeDialogFullScreen(HWND dialog) {
    WindowSystem* sys = system();
    return sys &&
           sys->MoveWindow(dialog, 0, 0, WindowSystem::kScreenWidth, WindowSystem::kScreenHeight);
}

LRESULT QtBackend::dialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto it = std::find_if(dialogs_.begin(), dialogs_.end(),
                                 [window](const auto& run) { return run->window == window; });
    if (it != dialogs_.end() && (*it)->procedure) {
        const DLGPROC procedure = (*it)->procedure;
        if (const LRESULT result = procedure(window, message, wParam, lParam)) {
            return result;
        }
    }
    // A dialog ends through EndDialog, never by a close request.
    if (message == WM_CLOSE) {
        return 0;
    }
    WindowSystem* sys = system();
    return sys ? sys->DefWindowProc(window, message, wParam, lParam) : 0;
}

intptr_t QtBackend::RunDialog(int templateId, const DLGPROC& procedure) {
    WindowSystem* sys = system();
    const resources::DialogTemplate* tpl = resources::FindDialogTemplate(templateId);
    if (!sys || !tpl || !procedure || quitting_) {
        return -1;
    }
    registerClasses();
    WindowCreateInfo info;
    info.className = kDialogClass;
    info.title = std::u16string(tpl->caption);
    const HWND dialog = sys->CreateWindow(info);
    if (!dialog) {
        return -1;
    }
    auto owned = std::make_unique<DialogRun>();
    DialogRun& run = *owned;
    run.window = dialog;
    run.procedure = procedure;
    dialogs_.push_back(std::move(owned));

    const HFONT font = CreateFont(kDefaultControlFont, FW_NORMAL, tpl->fontFace);
    HWND first;
    for (const resources::DialogControl& control : tpl->controls) {
        WindowCreateInfo c;
        c.className = std::u16string(resources::ControlClassName(control.kind));
        c.title = std::u16string(control.text);
        c.parent = dialog;
        c.style = WS_CHILD | WS_VISIBLE;
        switch (control.kind) {
            case resources::ControlKind::Edit:
                c.style |= WS_BORDER;
                c.style |= (control.style & resources::style::kDigitsOnly) ? ES_NUMBER : 0;
                c.style |= (control.style & resources::style::kPassword) ? ES_PASSWORD : 0;
                c.style |= (control.style & resources::style::kAutoHScroll) ? ES_AUTOHSCROLL : 0;
                break;
            case resources::ControlKind::CheckBox:
                c.style |= BS_AUTOCHECKBOX;
                break;
            case resources::ControlKind::GroupBox:
                c.style |= BS_GROUPBOX;
                break;
            case resources::ControlKind::Label:
                break;
        }
        const RECT r = DialogUnitsToPixels(control.x, control.y, control.width, control.height);
        c.x = r.left;
        c.y = r.top;
        c.width = r.width();
        c.height = r.height();
        // Created hidden, so the id and the font are there when the widget is made.
        const DWORD visible = c.style & WS_VISIBLE;
        c.style &= ~WS_VISIBLE;
        const HWND handle = sys->CreateWindow(c);
        if (!handle) {
            continue;
        }
        if (ControlState* state = Control(handle)) {
            state->id = control.id == resources::kNoControlId ? 0 : control.id;
            state->font = font;
        }
        if (visible) {
            sys->ShowWindow(handle, SW_SHOW);
        }
        if (!first && (control.kind == resources::ControlKind::Edit ||
                       control.kind == resources::ControlKind::CheckBox)) {
            first = handle;
        }
    }
    if (dialogMessage(dialog, WM_INITDIALOG, HandleToLParam(first), 0) != 0 && first &&
        !run.ended) {
        sys->SetFocus(first);
    }
    if (!run.ended && sys->IsWindow(dialog)) {
        sys->ShowWindow(dialog, SW_SHOW);
        sys->SetForegroundWindow(dialog);
        if (first && sys->GetFocus() == first) {
            FocusVisual(first);
        }
    }
    if (!run.ended && !quitting_ && sys->IsWindow(dialog)) {
        QEventLoop loop;
        run.loop = &loop;
        loop.exec();
        run.loop = nullptr;
    }
    const intptr_t result = run.ended ? run.result : -1;
    std::erase_if(dialogs_, [dialog](const auto& r) { return r->window == dialog; });
    sys->DestroyWindow(dialog);
    return result;
}

bool QtBackend::EndDialog(HWND dialog, intptr_t result) {
    const auto it = std::find_if(dialogs_.begin(), dialogs_.end(),
                                 [dialog](const auto& run) { return run->window == dialog; });
    if (it == dialogs_.end() || (*it)->ended) {
        return false;
    }
    (*it)->ended = true;
    (*it)->result = result;
    if ((*it)->loop) {
        (*it)->loop->quit();
    }
    return true;
}

// ---- message boxes ----

int QtBackend::RunMessageBox(HWND, std::u16string_view text, std::u16string_view caption,
                             UINT type) {
    if (quitting_) {
        return 0;
    }
    auto owned = std::make_unique<MessageBoxRun>();
    MessageBoxRun& box = *owned;
    box.text = std::u16string(text);
    box.caption = std::u16string(caption);
    box.type = type;
    switch (type & 0x0F) {
        case MB_OKCANCEL:
            box.labels = {resources::LoadString(resources::str::kOk),
                          resources::LoadString(resources::str::kCancel)};
            box.results = {IDOK, IDCANCEL};
            break;
        case MB_YESNO:
            box.labels = {u"Yes", u"No"};
            box.results = {IDYES, IDNO};
            break;
        default:
            box.labels = {resources::LoadString(resources::str::kOk), u""};
            box.results = {IDOK, IDOK};
            break;
    }
    boxes_.push_back(std::move(owned));
    auto* panel = static_cast<MessageBoxPanel*>(boxPanel_);
    panel->set(box.text, box.type);
    panel->show();
    panel->raise();
    if (openMenu_) {
        openMenu_->close();
    }
    updateChrome();
    if (!quitting_) {
        QEventLoop loop;
        box.loop = &loop;
        loop.exec();
        box.loop = nullptr;
    }
    const int result = box.answered ? box.result : 0;
    boxes_.pop_back();
    if (boxes_.empty()) {
        panel->hide();
    } else {
        panel->set(boxes_.back()->text, boxes_.back()->type);
    }
    updateChrome();
    return result;
}

void QtBackend::answerMessageBox(int button) {
    if (boxes_.empty() || button < 0 || button > 1) {
        return;
    }
    MessageBoxRun& box = *boxes_.back();
    if (box.answered || box.labels[static_cast<size_t>(button)].empty()) {
        return;
    }
    box.answered = true;
    box.result = box.results[static_cast<size_t>(button)];
    if (box.loop) {
        box.loop->quit();
    }
}

}  // namespace vastren
