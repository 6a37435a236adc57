/*
 * Runs a window system on its own tables: window records, classes, a message queue and timers,
 * with a backend that draws the visible part. Posted messages and due timers enter one queue; the
 * message loop takes them out and hands each to the procedure of the target window's class, while
 * state changes such as moving or focusing call that procedure directly. Any procedure call may
 * destroy windows, so records are looked up again afterwards. The mutex guards the queue, the
 * timers, the quit state and the set of live handles, which lets other threads post; the window
 * records have no lock and belong to the UI thread. The free functions at the end forward to the
 * one installed system.
 */
#include "winsys/window_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "winsys/window_base.h"

namespace vastren {

namespace {

// At most one system is installed at a time; the free functions reach it through Current().
std::atomic<WindowSystem*> installed{nullptr};

// Tick counts wrap; compare through the signed difference.
bool IsDue(uint32_t due, uint32_t now) {
    // With due 5 and now 0xFFFFFFFB, just before the wrap, the difference is 10, so not due yet;
    // with the two swapped it is -10, so due. This holds while the two lie less than 2^31 ticks
    // apart.
    return static_cast<int32_t>(due - now) <= 0;
}

}  // namespace

// The constructing thread becomes the UI thread. A null backend is replaced by a headless one and
// a null clock by the system clock; a clock passed in is not owned and must outlive this object.
WindowSystem::WindowSystem(std::unique_ptr<IWindowBackend> backend, const IClock* clock)
    : backend_(backend ? std::move(backend) : std::make_unique<HeadlessBackend>()),
      clock_(clock ? clock : &SystemClock::instance()),
      uiThread_(std::this_thread::get_id()),
      framework_(std::make_unique<FrameworkTables>()) {
    // The exchange succeeds only while nothing is installed. After the throw no destructor runs
    // for this object, so the system installed earlier stays in place.
    WindowSystem* expected = nullptr;
    if (!installed.compare_exchange_strong(expected, this)) {
        throw std::logic_error("a window system is already installed");
    }
}

// Must run on the UI thread, because DestroyWindow refuses any other.
WindowSystem::~WindowSystem() {
    // Top-level windows first; each takes its children along.
    std::vector<HWND> topLevel;
    // The handles are collected first, since DestroyWindow erases records from the table being
    // walked.
    for (const auto& [handle, record] : windows_) {
        if (!record.parent) {
            topLevel.push_back(handle);
        }
    }
    for (HWND handle : topLevel) {
        DestroyWindow(handle);
    }
    // WM_DESTROY handlers may have created further windows; go on until none is left.
    while (!windows_.empty()) {
        DestroyWindow(windows_.begin()->first);
    }
    // The window objects are released while Current() still finds this system, so their
    // destructors can still call the free functions.
    framework_->windowMap.clear();
    installed.store(nullptr);
}

WindowSystem* WindowSystem::Current() {
    return installed.load();
}

// ---- classes ----

bool WindowSystem::RegisterClass(const std::u16string& className, UINT style, WNDPROC procedure) {
    // A name that is taken keeps its first procedure; registering it again fails rather than
    // replacing it.
    if (className.empty() || !procedure || classes_.contains(className)) {
        return false;
    }
    classes_.emplace(className, ClassRecord{style, std::move(procedure)});
    return true;
}

bool WindowSystem::IsClassRegistered(const std::u16string& className) const {
    return classes_.contains(className);
}

// ---- windows ----

WindowSystem::WindowRecord* WindowSystem::find(HWND window) {
    // Null for the null handle and for a window already erased. The pointer ends with the record,
    // so look the window up again after anything that may run a window procedure.
    const auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

const WindowSystem::WindowRecord* WindowSystem::find(HWND window) const {
    const auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

HWND WindowSystem::allocateHandle() {
    // Handles are not reused while the counter lasts, so a stale one misses.
    do {
        // Zero is skipped because it is the null handle, and numbers still in the table are
        // skipped in case the counter has come round.
        ++nextHandle_;
    } while (nextHandle_ == 0 || windows_.contains(HWND(nextHandle_)));
    return HWND(nextHandle_);
}

// Default positions become 0 and default sizes the screen size. Negative sizes count as 0, so x 10
// with width -5 gives left 10 and right 10, never an inverted rectangle.
RECT WindowSystem::placement(const WindowCreateInfo& info) const {
    RECT r;
    r.left = info.x == CW_USEDEFAULT ? 0 : info.x;
    r.top = info.y == CW_USEDEFAULT ? 0 : info.y;
    const int32_t width = info.width == CW_USEDEFAULT ? kScreenWidth : std::max(info.width, 0);
    const int32_t height = info.height == CW_USEDEFAULT ? kScreenHeight : std::max(info.height, 0);
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}

// The one way into a window procedure, for sent, dispatched and internally raised messages alike.
// A window that is gone gives 0, so callers need not check for it first.
LRESULT WindowSystem::callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WindowRecord* record = find(window);
    if (!record) {
        return 0;
    }
    const auto cls = classes_.find(record->className);
    if (cls == classes_.end()) {
        return DefWindowProc(window, message, wParam, lParam);
    }
    // A copy: the procedure may register classes, which can move the table.
    const WNDPROC procedure = cls->second.procedure;
    return procedure(window, message, wParam, lParam);
}

// The record is complete and the handle live before WM_CREATE goes out, so the handler can already
// use, post to or destroy its own window. Null when the class or parent is unknown, when WM_CREATE
// answers -1, or when the window did not survive its own creation.
HWND WindowSystem::CreateWindow(const WindowCreateInfo& info) {
    if (!IsUIThread() || !classes_.contains(info.className)) {
        return nullptr;
    }
    const WindowRecord* parent = info.parent ? find(info.parent) : nullptr;
    if (info.parent && !parent) {
        return nullptr;
    }
    const HWND handle = allocateHandle();
    WindowRecord record;
    record.className = info.className;
    record.title = info.title;
    // Visibility and enabling are kept in fields of their own, so the stored style cannot
    // contradict them later. The CREATESTRUCT below still carries the caller's full style.
    record.style = info.style & ~(WS_VISIBLE | WS_DISABLED);
    record.exStyle = info.exStyle;
    record.parent = info.parent;
    record.bounds = placement(info);
    record.enabled = (info.style & WS_DISABLED) == 0;
    // Children of a message-only window have nothing to be shown in either.
    record.messageOnly = info.messageOnly || (parent && parent->messageOnly);
    windows_.emplace(handle, std::move(record));
    if (info.parent) {
        find(info.parent)->children.push_back(handle);
    }
    {
        // From here on PostMessage and IsWindow accept the handle, from other threads too.
        const std::lock_guard lock(mutex_);
        live_.insert(handle.id());
    }

    const WindowRecord& made = *find(handle);
    CREATESTRUCT cs;
    cs.lpCreateParams = info.createParam;
    cs.hwndParent = info.parent;
    cs.x = made.bounds.left;
    cs.y = made.bounds.top;
    cs.cx = made.bounds.width();
    cs.cy = made.bounds.height();
    cs.style = info.style;
    cs.exStyle = info.exStyle;
    // The caller's strings: they outlive a window destroyed during its creation.
    cs.lpszName = &info.title;
    cs.lpszClass = &info.className;
    // If the handler destroyed the window itself, the DestroyWindow call finds no record and does
    // nothing.
    if (callProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !find(handle)) {
        DestroyWindow(handle);
        return nullptr;
    }
    // Read again, because the WM_CREATE handler may have moved the window.
    const RECT bounds = find(handle)->bounds;
    // Width goes in the low word and height in the high word: 240 by 320 is sent as 0x014000F0.
    callProcedure(handle, WM_SIZE, SIZE_RESTORED,
                  static_cast<LPARAM>(MAKELONG(static_cast<WORD>(bounds.width()),
                                               static_cast<WORD>(bounds.height()))));
    // The window starts hidden and is shown only after it knows its size. The WM_SIZE handler may
    // have destroyed it, hence the check.
    if ((info.style & WS_VISIBLE) != 0 && find(handle)) {
        ShowWindow(handle, SW_SHOW);
    }
    return find(handle) ? handle : nullptr;
}

// The record stays in the table until the window has handled WM_DESTROY and its children are gone,
// so the handler can still read its text, parent and children. False on another thread, for an
// unknown window, or when destruction is already under way.
bool WindowSystem::DestroyWindow(HWND window) {
    WindowRecord* record = find(window);
    if (!IsUIThread() || !record || record->destroying) {
        return false;
    }
    // Set before any handler runs, so a DestroyWindow call from within WM_DESTROY returns false
    // instead of recursing.
    record->destroying = true;
    forgetQueued(window);
    if (record->hasVisual) {
        backend_->DestroyVisual(window);
        record->hasVisual = false;
    }
    // Focus and foreground are dropped silently; the dying window gets no WM_KILLFOCUS or
    // WM_ACTIVATE.
    if (focus_ == window) {
        focus_ = nullptr;
    }
    if (foreground_ == window) {
        foreground_ = nullptr;
    }
    callProcedure(window, WM_DESTROY, 0, 0);
    // Children go after their parent heard of its end.
    if (WindowRecord* self = find(window)) {
        // A copy, because each child removes itself from this list as it is destroyed.
        const std::vector<HWND> children = self->children;
        for (HWND child : children) {
            DestroyWindow(child);
        }
    }
    // The handlers of the window and its children have run since the last lookup, so find both
    // ends of the link afresh.
    if (WindowRecord* self = find(window)) {
        if (WindowRecord* parent = find(self->parent)) {
            std::erase(parent->children, window);
        }
    }
    windows_.erase(window);
    return true;
}

// Handle, messages and timers go under one lock. PostMessage checks the live set under the same
// lock, so no other thread can queue a message for the window between these steps.
void WindowSystem::forgetQueued(HWND window) {
    const std::lock_guard lock(mutex_);
    live_.erase(window.id());
    std::erase_if(queue_, [window](const MSG& m) { return m.hwnd == window; });
    std::erase_if(timers_,
                  [window](const auto& entry) { return entry.first.first == window.id(); });
}

// Asks the locked set of live handles and not the window records, so any thread may call it. The
// answer turns false as soon as destruction begins, before WM_DESTROY is sent.
bool WindowSystem::IsWindow(HWND window) const {
    const std::lock_guard lock(mutex_);
    return window && live_.contains(window.id());
}

// An absent class name or title matches any window; a given one must match exactly. Only top-level
// windows not being destroyed are considered, and the first in table order wins.
HWND WindowSystem::FindWindow(std::optional<std::u16string_view> className,
                              std::optional<std::u16string_view> title) const {
    for (const auto& [handle, record] : windows_) {
        if (record.parent || record.destroying) {
            continue;
        }
        if (className && *className != record.className) {
            continue;
        }
        if (title && *title != record.title) {
            continue;
        }
        return handle;
    }
    return nullptr;
}

std::u16string WindowSystem::GetClassName(HWND window) const {
    const WindowRecord* record = find(window);
    return record ? record->className : std::u16string();
}

bool WindowSystem::SetWindowText(HWND window, const std::u16string& text) {
    WindowRecord* record = find(window);
    if (!record) {
        return false;
    }
    record->title = text;
    if (record->hasVisual) {
        backend_->SetVisualTitle(window, text);
    }
    return true;
}

std::u16string WindowSystem::GetWindowText(HWND window) const {
    const WindowRecord* record = find(window);
    return record ? record->title : std::u16string();
}

HWND WindowSystem::GetParent(HWND window) const {
    const WindowRecord* record = find(window);
    return record ? record->parent : HWND();
}

// Returns a copy, so the caller may destroy children while walking it.
std::vector<HWND> WindowSystem::GetChildren(HWND window) const {
    const WindowRecord* record = find(window);
    return record ? record->children : std::vector<HWND>();
}

// Returns whether the window was disabled before, not whether the call succeeded: disabling an
// enabled window gives false, enabling it again gives true. WM_ENABLE is sent only on a real
// change.
bool WindowSystem::EnableWindow(HWND window, bool enable) {
    WindowRecord* record = find(window);
    if (!record) {
        return false;
    }
    const bool wasDisabled = !record->enabled;
    if (record->enabled != enable) {
        record->enabled = enable;
        // A disabled window must not keep the focus. Giving it up sends WM_KILLFOCUS, whose
        // handler may destroy the window, so the record is fetched again below.
        if (!enable && focus_ == window) {
            SetFocus(nullptr);
        }
        record = find(window);
        if (!record) {
            return wasDisabled;
        }
        if (record->hasVisual) {
            backend_->SetVisualEnabled(window, enable);
        }
        callProcedure(window, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool WindowSystem::IsWindowEnabled(HWND window) const {
    const WindowRecord* record = find(window);
    return record && record->enabled;
}

// Visuals are made on first show, so windows never shown cost the backend nothing. Parents come
// first, since the new visual names its parent's handle.
void WindowSystem::ensureVisual(HWND window, WindowRecord& record) {
    if (record.hasVisual || record.messageOnly) {
        return;
    }
    if (record.parent) {
        WindowRecord* parent = find(record.parent);
        if (parent) {
            ensureVisual(record.parent, *parent);
        }
    }
    VisualInfo info;
    info.className = record.className;
    info.title = record.title;
    info.style = record.style;
    info.parent = record.parent;
    info.bounds = record.bounds;
    // Set before the backend is called, so a nested call for the same window returns at once and
    // creates no second visual.
    record.hasVisual = true;
    backend_->CreateVisual(window, info);
}

// Returns the earlier visibility, as EnableWindow does for its state. Any command but SW_HIDE
// shows the window; message-only windows and those being destroyed are left alone.
bool WindowSystem::ShowWindow(HWND window, int command) {
    WindowRecord* record = find(window);
    if (!record) {
        return false;
    }
    const bool wasVisible = record->visible;
    const bool show = command != SW_HIDE;
    if (record->messageOnly || record->destroying || wasVisible == show) {
        return wasVisible;
    }
    record->visible = show;
    if (show) {
        ensureVisual(window, *record);
    }
    if (record->hasVisual) {
        backend_->ShowVisual(window, show);
    }
    callProcedure(window, WM_SHOWWINDOW, show ? 1 : 0, 0);
    return wasVisible;
}

// Tells the window's own flag only; a visible child of a hidden parent still gives true.
bool WindowSystem::IsWindowVisible(HWND window) const {
    const WindowRecord* record = find(window);
    return record && record->visible;
}

// The new bounds are stored before WM_SIZE goes out, so the handler reads the new size. A pure
// move, say 100 by 50 to another position, sends no WM_SIZE.
bool WindowSystem::MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height) {
    WindowRecord* record = find(window);
    if (!record) {
        return false;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    const bool resized = record->bounds.width() != width || record->bounds.height() != height;
    record->bounds = RECT{x, y, x + width, y + height};
    if (record->hasVisual) {
        backend_->SetVisualBounds(window, record->bounds);
    }
    if (resized) {
        callProcedure(
            window, WM_SIZE, SIZE_RESTORED,
            static_cast<LPARAM>(MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height))));
    }
    return true;
}

RECT WindowSystem::GetWindowRect(HWND window) const {
    const WindowRecord* record = find(window);
    return record ? record->bounds : RECT{};
}

// The window's size moved to the origin, with no frame taken off: bounds 10, 20, 110, 70 give 0,
// 0, 100, 50.
RECT WindowSystem::GetClientRect(HWND window) const {
    const WindowRecord* record = find(window);
    return record ? RECT{0, 0, record->bounds.width(), record->bounds.height()} : RECT{};
}

bool WindowSystem::SetForegroundWindow(HWND window) {
    WindowRecord* record = find(window);
    if (!record || record->destroying) {
        return false;
    }
    // The old window hears first that it is inactive, then the new one that it is active, each
    // with the other's handle in lParam. Asking for the current foreground window again only
    // raises its visual.
    if (foreground_ != window) {
        const HWND previous = foreground_;
        foreground_ = window;
        if (find(previous)) {
            callProcedure(previous, WM_ACTIVATE, WA_INACTIVE, HandleToLParam(window));
        }
        callProcedure(window, WM_ACTIVATE, WA_ACTIVE, HandleToLParam(previous));
    }
    // Either handler may have destroyed the window.
    if (WindowRecord* now = find(window); now && now->hasVisual) {
        backend_->BringToFront(window);
    }
    return true;
}

// Null clears the focus. A null result means either that nothing had the focus or that the window
// was refused as unknown, disabled or being destroyed.
HWND WindowSystem::SetFocus(HWND window) {
    const HWND previous = focus_;
    if (window) {
        const WindowRecord* record = find(window);
        if (!record || !record->enabled || record->destroying) {
            return nullptr;
        }
    }
    if (previous == window) {
        return previous;
    }
    // Changed before the messages go out, so a nested SetFocus for the same window returns early.
    focus_ = window;
    if (find(previous)) {
        callProcedure(previous, WM_KILLFOCUS, static_cast<WPARAM>(window.id()), 0);
    }
    // The WM_KILLFOCUS handler of the previous window may have destroyed this one.
    if (window && find(window)) {
        if (find(window)->hasVisual) {
            backend_->FocusVisual(window);
        }
        callProcedure(window, WM_SETFOCUS, static_cast<WPARAM>(previous.id()), 0);
    }
    return previous;
}

bool WindowSystem::InvalidateRect(HWND window, bool erase) {
    const WindowRecord* record = find(window);
    if (!record) {
        return false;
    }
    if (record->hasVisual) {
        backend_->Invalidate(window, erase);
    }
    return true;
}

bool WindowSystem::UpdateWindow(HWND window) {
    // Painting is the backend's: it sends WM_PAINT when the visible part needs it.
    return find(window) != nullptr;
}

LRESULT WindowSystem::DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
    // Closing is the only default action; a procedure that does not pass WM_CLOSE on here keeps
    // its window open.
    if (message == WM_CLOSE) {
        DestroyWindow(window);
    }
    return 0;
}

// ---- messages ----

bool WindowSystem::PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        const std::lock_guard lock(mutex_);
        // A message for no window is for the thread and goes to nobody on dispatch.
        if (window && !live_.contains(window.id())) {
            return false;
        }
        // A full queue refuses the message; the caller learns of it only through the false result.
        if (queue_.size() >= kMaxPostedMessages) {
            return false;
        }
        queue_.push_back(MSG{window, message, wParam, lParam, clock_->tickCount()});
    }
    // Called after the lock is released, so the woken thread can take it at once.
    Wake();
    return true;
}

// The first exit code wins: 3 followed by 0 leaves 3. The code is kept beside the queue, so
// messages already waiting are still delivered before WM_QUIT.
void WindowSystem::PostQuitMessage(int exitCode) {
    {
        const std::lock_guard lock(mutex_);
        if (!quitCode_) {
            quitCode_ = exitCode;
        }
    }
    Wake();
}

LRESULT WindowSystem::SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Other threads reach windows only by posting.
    if (!IsUIThread()) {
        return 0;
    }
    return callProcedure(window, message, wParam, lParam);
}

// Reaches both kinds of loop: a thread waiting in GetMessage, and a backend that calls for the
// messages itself.
void WindowSystem::Wake() {
    wakeUp_.notify_all();
    backend_->Wake();
}

// The caller holds the mutex. Due timers join the end of the queue, then the front message is
// taken; WM_QUIT comes only when the queue is empty, and is removed once.
bool WindowSystem::takeMessageLocked(MSG& msg, bool remove) {
    fireDueTimersLocked(clock_->tickCount());
    if (!queue_.empty()) {
        msg = queue_.front();
        if (remove) {
            queue_.pop_front();
            // Once its message is taken the timer may queue the next one. The timer can be missing
            // here, as a WM_TIMER may also be posted by hand.
            if (msg.message == WM_TIMER) {
                const auto timer = timers_.find({msg.hwnd.id(), msg.wParam});
                if (timer != timers_.end()) {
                    timer->second.queued = false;
                }
            }
        }
        return true;
    }
    if (quitCode_ && !quitTaken_) {
        msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*quitCode_), 0, clock_->tickCount()};
        if (remove) {
            quitTaken_ = true;
        }
        return true;
    }
    return false;
}

// Blocks until a message is there; the wait releases the mutex so that others can post. The loop
// checks again after every wake-up, whether it came from a post, a timer or nothing at all.
bool WindowSystem::GetMessage(MSG& msg) {
    std::unique_lock lock(mutex_);
    while (!takeMessageLocked(msg, true)) {
        const std::optional<uint32_t> delay = nextTimerDelayLocked(clock_->tickCount());
        if (delay) {
            // At least 1 ms, for a timer that fell due since the check above; the next round
            // queues it.
            wakeUp_.wait_for(lock, std::chrono::milliseconds(std::max<uint32_t>(*delay, 1)));
        } else {
            wakeUp_.wait(lock);
        }
    }
    return msg.message != WM_QUIT;
}

// Unlike GetMessage it gives true for WM_QUIT too, so callers must check for it. Even without
// PM_REMOVE, due timers are moved into the queue.
bool WindowSystem::PeekMessage(MSG& msg, UINT removeFlag) {
    const std::lock_guard lock(mutex_);
    return takeMessageLocked(msg, (removeFlag & PM_REMOVE) != 0);
}

bool WindowSystem::TranslateMessage(const MSG&) {
    // Typed characters arrive as WM_CHAR from the backend already.
    return false;
}

LRESULT WindowSystem::DispatchMessage(const MSG& msg) {
    if (!msg.hwnd || !IsUIThread()) {
        return 0;
    }
    return callProcedure(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

int WindowSystem::RunMessageLoop() {
    MSG msg;
    while (GetMessage(msg)) {
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
    // WM_QUIT carries the exit code in wParam.
    return static_cast<int>(msg.wParam);
}

// One turn for a host that runs its own loop; false means quit. Only as many messages as were
// waiting at the start are handled, so handlers that keep posting cannot hold the host: with 3
// waiting and one posted meanwhile, 3 are handled and 1 stays for the next turn.
bool WindowSystem::DrainMessages() {
    size_t budget;
    {
        const std::lock_guard lock(mutex_);
        if (quitTaken_) {
            return false;
        }
        fireDueTimersLocked(clock_->tickCount());
        budget = queue_.size();
    }
    MSG msg;
    while (budget > 0 && PeekMessage(msg, PM_REMOVE)) {
        // Possible within the budget when a handler removed queued messages, for instance by
        // destroying their window.
        if (msg.message == WM_QUIT) {
            return false;
        }
        --budget;
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
    // The quit message is there once the queue has emptied.
    if (PeekMessage(msg, PM_NOREMOVE) && msg.message == WM_QUIT) {
        PeekMessage(msg, PM_REMOVE);
        return false;
    }
    // Asks the backend for another turn for what is left over.
    if (PendingMessageCount() > 0) {
        backend_->Wake();
    }
    return true;
}

// Set as soon as quitting is requested, even while WM_QUIT has not been taken yet.
std::optional<int> WindowSystem::QuitCode() const {
    const std::lock_guard lock(mutex_);
    return quitCode_;
}

size_t WindowSystem::PendingMessageCount() const {
    const std::lock_guard lock(mutex_);
    return queue_.size();
}

// ---- timers ----

UINT_PTR WindowSystem::SetTimer(HWND window, UINT_PTR id, UINT elapse) {
    if (!IsUIThread() || !window || !find(window)) {
        return 0;
    }
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    {
        const std::lock_guard lock(mutex_);
        // During WM_DESTROY the record still exists but the handle is no longer live; a timer set
        // then would outlast its window.
        if (!live_.contains(window.id())) {
            return 0;
        }
        // Setting an existing id again restarts it with the new period. A WM_TIMER of it that is
        // already queued stays, and holds back the next one until it is taken.
        Timer& timer = timers_[{window.id(), id}];
        timer.elapse = elapse;
        timer.due = clock_->tickCount() + elapse;
    }
    Wake();
    return id == 0 ? 1 : id;
}

bool WindowSystem::KillTimer(HWND window, UINT_PTR id) {
    const std::lock_guard lock(mutex_);
    if (timers_.erase({window.id(), id}) == 0) {
        return false;
    }
    // A WM_TIMER already waiting would arrive after the caller stopped expecting it.
    std::erase_if(queue_, [window, id](const MSG& m) {
        return m.message == WM_TIMER && m.hwnd == window && m.wParam == id;
    });
    return true;
}

// The caller holds the mutex. A timer has at most one message of this kind waiting, so a slow loop
// finds no backlog.
int WindowSystem::fireDueTimersLocked(uint32_t now) {
    int fired = 0;
    for (auto& [key, timer] : timers_) {
        if (timer.queued || !IsDue(timer.due, now)) {
            continue;
        }
        timer.queued = true;
        // Counted from now and not from the missed time: a 100 ms timer due at 1000 but checked at
        // 1250 fires once and is next due at 1350.
        timer.due = now + timer.elapse;
        // Timer messages are bounded by the number of timers, so they skip the limit.
        queue_.push_back(MSG{HWND(key.first), WM_TIMER, key.second, 0, now});
        ++fired;
    }
    return fired;
}

int WindowSystem::FireDueTimers() {
    int fired;
    {
        const std::lock_guard lock(mutex_);
        fired = fireDueTimersLocked(clock_->tickCount());
    }
    if (fired > 0) {
        Wake();
    }
    return fired;
}

// The caller holds the mutex. Empty when there is no timer or all have a message waiting; 0 when
// one is overdue. At 1000, timers due at 1300 and 1100 give 100.
std::optional<uint32_t> WindowSystem::nextTimerDelayLocked(uint32_t now) const {
    std::optional<uint32_t> best;
    for (const auto& [key, timer] : timers_) {
        if (timer.queued) {
            continue;
        }
        const uint32_t delay = IsDue(timer.due, now) ? 0 : timer.due - now;
        if (!best || delay < *best) {
            best = delay;
        }
    }
    return best;
}

std::optional<uint32_t> WindowSystem::NextTimerDelay() const {
    const std::lock_guard lock(mutex_);
    return nextTimerDelayLocked(clock_->tickCount());
}

// ---- free functions on the installed system ----

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Without an installed system the message is dropped and the result is false; the functions
    // below likewise fall back to false, 0, null or empty values.
    WindowSystem* s = WindowSystem::Current();
    return s && s->PostMessage(window, message, wParam, lParam);
}
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->SendMessage(window, message, wParam, lParam) : 0;
}
void PostQuitMessage(int exitCode) {
    if (WindowSystem* s = WindowSystem::Current()) {
        s->PostQuitMessage(exitCode);
    }
}
bool GetMessage(MSG& msg) {
    WindowSystem* s = WindowSystem::Current();
    // Hands out WM_QUIT, so a message loop ends when there is no system to wait on.
    if (!s) {
        msg = MSG{nullptr, WM_QUIT, 0, 0, 0};
        return false;
    }
    return s->GetMessage(msg);
}
// Without a system msg is left untouched, so read it only after a true result.
bool PeekMessage(MSG& msg, UINT removeFlag) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->PeekMessage(msg, removeFlag);
}
bool TranslateMessage(const MSG& msg) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->TranslateMessage(msg);
}
LRESULT DispatchMessage(const MSG& msg) {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->DispatchMessage(msg) : 0;
}
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse) {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->SetTimer(window, id, elapse) : 0;
}
bool KillTimer(HWND window, UINT_PTR id) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->KillTimer(window, id);
}
bool DestroyWindow(HWND window) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->DestroyWindow(window);
}
bool IsWindow(HWND window) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->IsWindow(window);
}
HWND FindWindow(std::optional<std::u16string_view> className,
                std::optional<std::u16string_view> title) {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->FindWindow(className, title) : HWND();
}
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->DefWindowProc(window, message, wParam, lParam) : 0;
}
bool ShowWindow(HWND window, int command) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->ShowWindow(window, command);
}
bool IsWindowVisible(HWND window) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->IsWindowVisible(window);
}
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->MoveWindow(window, x, y, width, height);
}
bool EnableWindow(HWND window, bool enable) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->EnableWindow(window, enable);
}
// False also for an unknown window, so it does not prove that the window exists and is disabled.
bool IsWindowEnabled(HWND window) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->IsWindowEnabled(window);
}
bool SetWindowText(HWND window, const std::u16string& text) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->SetWindowText(window, text);
}
std::u16string GetWindowText(HWND window) {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->GetWindowText(window) : std::u16string();
}
// Null both for a top-level window and for an unknown one.
HWND GetParent(HWND window) {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->GetParent(window) : HWND();
}
RECT GetClientRect(HWND window) {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->GetClientRect(window) : RECT{};
}
bool InvalidateRect(HWND window, bool erase) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->InvalidateRect(window, erase);
}
bool UpdateWindow(HWND window) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->UpdateWindow(window);
}
bool SetForegroundWindow(HWND window) {
    WindowSystem* s = WindowSystem::Current();
    return s && s->SetForegroundWindow(window);
}
HWND GetForegroundWindow() {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->GetForegroundWindow() : HWND();
}
HWND SetFocus(HWND window) {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->SetFocus(window) : HWND();
}
HWND GetFocus() {
    WindowSystem* s = WindowSystem::Current();
    return s ? s->GetFocus() : HWND();
}

}  // namespace vastren
