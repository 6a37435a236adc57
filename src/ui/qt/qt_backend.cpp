#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "resources/menus.h"
#include "ui/qt/backend_internal.h"
#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_dc.h"

namespace vastren {

using namespace backend;

RECT DialogUnitsToPixels(int x, int y, int width, int height) {
    const auto horizontal = [](int units) { return (units * 11 + 3) / 6; };
    return RECT{horizontal(x), y * 2, horizontal(x + width), (y + height) * 2};
}

// ---- set-up ----

QtBackend::QtBackend(int scale)
    : scale_(std::clamp(scale, 1, 8)),
      controlStyle_(std::make_unique<ScaledControlStyle>()),
      hub_(std::make_unique<FocusHub>(*this)),
      screen_(std::make_unique<PhoneScreen>(*this, scale_)) {
    boxPanel_ = new MessageBoxPanel(&screen_->client(), scale_);
    boxPanel_->setGeometry(screen_->client().rect());
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, hub_.get(), [this] { drain(); });
    noteTimer_.setSingleShot(true);
    QObject::connect(&noteTimer_, &QTimer::timeout, hub_.get(), [this] {
        note_.clear();
        updateChrome();
    });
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
                edit->setStyle(controlStyle_.get());
                QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                                 [this, window] { OnEditChanged(window); });
                widget = edit;
            } else {
                auto* edit = new QLineEdit(parent);
                edit->setStyle(controlStyle_.get());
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
            box->setStyle(controlStyle_.get());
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
    if (!note_.empty()) {
        chrome.title = note_;
    } else if (const WindowSystem* sys = system(); sys && top) {
        chrome.title = sys->GetWindowText(top);
    }
    if (const SoftKeyBar* bar = barOf(top)) {
        chrome.labels = {bar->keys[0].label, bar->keys[1].label};
    }
    return chrome;
}

void QtBackend::ShowNote(const std::u16string& text) {
    note_ = text;
    noteTimer_.start(kNoteMs);
    updateChrome();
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
        // All focus moves here come from keys, and the style draws the focus frame only
        // for those.
        widget->window()->setAttribute(Qt::WA_KeyboardFocusChange);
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

}  // namespace vastren
