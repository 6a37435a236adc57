/*
 * Joins the window framework to Qt: framework calls are handed to the member parts, while input
 * and messages come back through drain(). Wake() queues a drain on the UI thread; the drain
 * handles the waiting input, empties the framework's message queue and sets timer_ for the next
 * framework timer. When the queue reports its end, quit() sets quitting_, after which drains do
 * nothing, and tells dialogs and message boxes to finish. Window classes for controls, dialogs and
 * menu bars are registered on demand, and their procedures lead back into the parts.
 */
#include "ui/qt/qt_backend.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

#include "resources/menus.h"
#include "ui/qt/backend_support.h"
#include "ui/qt/focus_hub.h"
#include "ui/qt/phone_screen.h"
#include "ui/qt/qt_dc.h"
#include "ui/qt/scaled_control_style.h"
#include "ui/qt/visual_widget.h"

namespace vastren {

using namespace backend;

namespace {

// The procedure of a control class; its kind tells the backend what the window is.
struct ControlProcedure {
    ControlKind kind;
    // The backend is looked up for each message, so one that arrives when no Qt backend is
    // installed gets 0.
    LRESULT operator()(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
        QtBackend* backend = QtBackend::Current();
        return backend ? backend->controls().Message(kind, window, message, wParam, lParam) : 0;
    }
};

}  // namespace

// ---- set-up ----

QtBackend::QtBackend(int scale)
    : scale_(std::clamp(scale, 1, 8)),
      controlStyle_(std::make_unique<ScaledControlStyle>()),
      hub_(std::make_unique<FocusHub>([this](HWND window) { followWidgetFocus(window); })),
      screen_(std::make_unique<PhoneScreen>(*this, scale_)),
      painting_(*this, scale_, [this](HWND window) { visuals_.Invalidate(window); }),
      visuals_(*this, *screen_, *hub_, painting_,
               {.raiseOverlay = [this] { boxes_.Raise(); },
                .chromeChanged = [this] { updateChrome(); }}),
      controls_(*this, visuals_, *controlStyle_, scale_,
                {.editMessage = [this](HWND w, UINT m, WPARAM wp,
                                       LPARAM lp) { return edits_.Message(w, m, wp, lp); },
                 .editChanged = [this](HWND window) { edits_.OnChanged(window); },
                 .isDialog = [this](HWND window) { return dialogs_.IsRunning(window); }}),
      edits_(*this, controls_, visuals_),
      dialogs_(*this, controls_, visuals_, quitting_, [this] { registerClasses(); }),
      menus_(*screen_, *controlStyle_),
      bars_(
          *this, menus_.Table(), [this] { registerClasses(); }, [this] { updateChrome(); }),
      boxes_(screen_->client(), scale_, quitting_,
             {.chromeChanged = [this] { updateChrome(); }, .closeMenu = [this] { CloseMenu(); }}),
      input_(boxes_, bars_, menus_, visuals_),
      device_(*screen_, [this] { updateChrome(); }) {
    timer_.setSingleShot(true);
    // With hub_ as context the drain runs in its thread, and the connection ends when hub_ is
    // destroyed.
    QObject::connect(&timer_, &QTimer::timeout, hub_.get(), [this] { drain(); });
}

QtBackend::~QtBackend() {
    timer_.stop();
}

QtBackend* QtBackend::Current() {
    WindowSystem* system = WindowSystem::Current();
    return system ? dynamic_cast<QtBackend*>(&system->backend()) : nullptr;
}

WindowSystem* QtBackend::system() const {
    return SystemOf(*this);
}

// Without a window system this does nothing, which is why it is called again where a class is
// needed. Names already registered are skipped, so repeated calls change nothing.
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
            return dialogs_.Message(w, m, wp, lp);
        });
    }
    if (!sys->IsClassRegistered(kMenuBarClass)) {
        sys->RegisterClass(kMenuBarClass, 0, [this](HWND w, UINT m, WPARAM wp, LPARAM lp) {
            return bars_.Message(w, m, wp, lp);
        });
    }
}

// ---- the loop ----

void QtBackend::Wake() {
    wakeCount_.fetch_add(1);
    // Only the call that turns the flag from false to true queues a drain: three wakes in a row
    // raise the count by 3 but cause one drain. Being atomic, the flag and the count can be used
    // from several threads.
    if (!wakePending_.exchange(true)) {
        QMetaObject::invokeMethod(
            hub_.get(), [this] { drain(); }, Qt::QueuedConnection);
    }
}

void QtBackend::drain() {
    // Cleared before the work starts, so a Wake() during the drain queues another one. Cleared at
    // the end, it would lose that wake.
    wakePending_.store(false);
    WindowSystem* sys = system();
    if (!sys || quitting_) {
        return;
    }
    while (input_.Pending()) {
        input_.HandleNext();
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
        // Starting replaces the delay set by the last drain. The limit keeps a delay above the int
        // range from turning negative in the cast.
        timer_.start(static_cast<int>(std::min<uint32_t>(*delay, 0x7FFFFFFF)));
    } else {
        timer_.stop();
    }
}

void QtBackend::quit() {
    // Set first, so that a drain started by anything below returns at once.
    quitting_ = true;
    timer_.stop();
    dialogs_.QuitAll();
    boxes_.QuitAll();
    // Only the loop of Run: exit() would also make every later Qt loop of the thread
    // return at once.
    if (running_) {
        const WindowSystem* sys = system();
        QCoreApplication::exit(sys && sys->QuitCode() ? *sys->QuitCode() : 0);
    }
}

int QtBackend::Run() {
    Wake();
    // The quit message may have been drained before Run, when running_ was false and no exit() was
    // made. Entering the loop then would leave nothing to end it.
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
        // Without a main window only the desktop window comes forward.
        if (const HWND main = sys->FindWindow(u"VastrenMainWnd", u"Vastren")) {
            sys->SetForegroundWindow(main);
        }
    }
}

void QtBackend::RequestQuit() {
    constexpr auto kQuitCommand = static_cast<UINT>(resources::cmd::kQuit);
    // The window whose left soft key carries the quit command gets that command, so it can decide
    // for itself. If no bar has it, the quit message is posted directly.
    if (const HWND owner = bars_.OwnerOfLeftKey(kQuitCommand)) {
        if (boxes_.Shown()) {
            return;  // a question is open already; it must be answered first
        }
        // Posted rather than sent, so the owner acts on it from the message queue and not inside
        // Qt's close event.
        PostMessage(owner, WM_COMMAND, MAKELONG(static_cast<WORD>(kQuitCommand), 0), 0);
        return;
    }
    PostQuitMessage(0);
}

// ---- input ----

bool QtBackend::OnKey(const QKeyEvent& event) {
    // Code and text are taken out now because the Qt event is gone by the time the queued drain
    // runs.
    input_.Push(event.key(), FromQString(event.text()));
    Wake();
    return true;
}

void QtBackend::ClickSoftKey(int index) {
    // Clicks share the queue with real keys, so both are handled in the order they came.
    input_.Push(index == 0 ? Qt::Key_F1 : Qt::Key_F2, {});
    Wake();
}

void QtBackend::followWidgetFocus(HWND window) {
    WindowSystem* sys = system();
    // The comparison ends the round trip when setting the framework's focus moves the widget focus
    // and that is reported here again. A disabled window does not get the focus.
    if (sys && sys->GetFocus() != window && sys->IsWindowEnabled(window)) {
        sys->SetFocus(window);
    }
}

void QtBackend::ForwardBackKey(HWND focus) {
    if (focus) {
        PostMessage(focus, WM_KEYDOWN, VK_BACK, 0);
    }
}

// ---- what the screen shows ----

void QtBackend::updateChrome() {
    // Only the bars are marked for repaint; paintEvent then fetches the new texts through
    // chrome().
    screen_->update(screen_->titleRect());
    screen_->update(screen_->softKeyRect(0));
    screen_->update(screen_->softKeyRect(1));
}

// A message box supplies both title and labels. Otherwise a device note goes before the top
// window's title, while the labels still come from that window's bar; without a bar they stay
// empty.
QtBackend::Chrome QtBackend::chrome() const {
    Chrome chrome;
    if (boxes_.Shown()) {
        chrome.title = boxes_.Caption();
        chrome.labels = boxes_.Labels();
        return chrome;
    }
    const HWND top = TopWindow();
    if (!device_.Note().empty()) {
        chrome.title = device_.Note();
    } else if (const WindowSystem* sys = system(); sys && top) {
        chrome.title = sys->GetWindowText(top);
    }
    if (const SoftKeyBars::Bar* bar = bars_.Of(top)) {
        chrome.labels = {bar->keys[0].label, bar->keys[1].label};
    }
    return chrome;
}

// A window that already has a widget keeps it, and one whose parent has no widget gets none.
void QtBackend::CreateVisual(HWND window, const VisualInfo& info) {
    if (visuals_.Has(window)) {
        return;
    }
    QWidget* parent = visuals_.ParentWidget(info.parent);
    if (!parent) {
        return;
    }
    const ControlKind kind = controls_.KindOf(window);
    QWidget* widget = kind == ControlKind::None
                          ? new VisualWidget(painting_, scale_, window, parent)
                          : controls_.Make(window, kind, info, parent);
    visuals_.Add(window, info, widget);
    // Apply receives only the handle, so the widget is entered under it first.
    controls_.Apply(window);
    // Message boxes stay on top of everything in the client area.
    boxes_.Raise();
}

void QtBackend::SetVisualTitle(HWND window, const std::u16string& title) {
    if (!visuals_.Has(window)) {
        return;
    }
    QWidget* widget = visuals_.Widget(window);
    // Text boxes are tried first, then the other controls. A title that neither takes matters to
    // the screen only if its window is on top, since chrome() reads the title afresh when another
    // window comes up.
    if (edits_.SetTitle(window, widget, title) || ControlWidgets::SetTitle(widget, title)) {
        return;
    }
    if (window == TopWindow()) {
        updateChrome();
    }
}

// ---- controls and menus ----

WNDPROC QtBackend::GetControlClassProcedure(const std::u16string& className) {
    // A name that is no control class yields an empty procedure and registers nothing.
    const ControlKind kind = KindOfClass(className);
    if (kind == ControlKind::None) {
        return {};
    }
    registerClasses();
    return ControlProcedure{kind};
}

HMENU QtBackend::GetSubMenu(HMENU menu, int position) {
    return GetPopupAt(menu, position);
}

uintptr_t QtBackend::GetMenuItemData(HMENU menu, UINT command) {
    // The qualifier is needed because this method hides the free function of the same name.
    return vastren::GetMenuItemData(menu, command, MF_BYCOMMAND);
}

bool QtBackend::SetMenuItemText(HMENU menu, int position, const std::u16string& text) {
    // A negative position is refused before the cast, which would turn -1 into 4294967295.
    return position >= 0 && SetMenuString(menu, static_cast<UINT>(position), MF_BYPOSITION, text);
}

bool QtBackend::SetMenuCommandText(HMENU menu, UINT command, const std::u16string& text) {
    return SetMenuString(menu, command, MF_BYCOMMAND, text);
}

MenuTable* CurrentMenuTable() {
    QtBackend* backend = QtBackend::Current();
    return backend ? &backend->menus() : nullptr;
}

}  // namespace vastren
