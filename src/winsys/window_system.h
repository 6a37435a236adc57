// The window system of the process: window classes, windows with their handles,
// titles, parents and states, the UI thread's message queue and the timers. One
// WindowSystem exists at a time; the free functions below act on it.
//
// Threads: PostMessage, PostQuitMessage, IsWindow and Wake work from any thread;
// everything else belongs to the UI thread, the thread that made the system.
// Threads that post must end before the system goes away.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "winsys/messages.h"
#include "winsys/win_types.h"
#include "winsys/window_backend.h"

namespace vastren {

class FrameworkTables;

// What CreateWindow takes; CW_USEDEFAULT for position and size fills the screen's
// client area.
struct WindowCreateInfo {
    DWORD exStyle = WS_EX_LEFT;
    std::u16string className;
    std::u16string title;
    DWORD style = 0;
    int32_t x = CW_USEDEFAULT;
    int32_t y = CW_USEDEFAULT;
    int32_t width = CW_USEDEFAULT;
    int32_t height = CW_USEDEFAULT;
    HWND parent;
    // A message-only window never gets a visible part, even when shown.
    bool messageOnly = false;
    void* createParam = nullptr;
};

class WindowSystem {
public:
    // The phone screen's client area that top-level windows fill.
    static constexpr int32_t kScreenWidth = 176;
    static constexpr int32_t kScreenHeight = 182;
    // Posted messages beyond this are refused, as a platform queue would.
    static constexpr size_t kMaxPostedMessages = 10000;

    // Without a backend the system is headless; without a clock it uses the system's.
    explicit WindowSystem(std::unique_ptr<IWindowBackend> backend = nullptr,
                          const IClock* clock = nullptr);
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;
    ~WindowSystem();

    // The installed system, or null.
    static WindowSystem* Current();

    IWindowBackend& backend() { return *backend_; }
    const IClock& clock() const { return *clock_; }
    bool IsUIThread() const { return std::this_thread::get_id() == uiThread_; }
    FrameworkTables& framework() { return *framework_; }

    // Classes.
    bool RegisterClass(const std::u16string& className, UINT style, WNDPROC procedure);
    bool IsClassRegistered(const std::u16string& className) const;

    // Windows.
    HWND CreateWindow(const WindowCreateInfo& info);
    bool DestroyWindow(HWND window);
    bool IsWindow(HWND window) const;
    HWND FindWindow(std::optional<std::u16string_view> className,
                    std::optional<std::u16string_view> title) const;
    std::u16string GetClassName(HWND window) const;
    bool SetWindowText(HWND window, const std::u16string& text);
    std::u16string GetWindowText(HWND window) const;
    HWND GetParent(HWND window) const;
    std::vector<HWND> GetChildren(HWND window) const;
    bool EnableWindow(HWND window, bool enable);
    bool IsWindowEnabled(HWND window) const;
    bool ShowWindow(HWND window, int command);
    bool IsWindowVisible(HWND window) const;
    bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height);
    RECT GetWindowRect(HWND window) const;
    RECT GetClientRect(HWND window) const;
    bool SetForegroundWindow(HWND window);
    HWND GetForegroundWindow() const { return foreground_; }
    HWND SetFocus(HWND window);
    HWND GetFocus() const { return focus_; }
    bool InvalidateRect(HWND window, bool erase);
    bool UpdateWindow(HWND window);
    LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Messages.
    bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void PostQuitMessage(int exitCode);
    LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Blocks until a message is there; false when it is WM_QUIT.
    bool GetMessage(MSG& msg);
    bool PeekMessage(MSG& msg, UINT removeFlag);
    bool TranslateMessage(const MSG& msg);
    LRESULT DispatchMessage(const MSG& msg);
    // The loop of a program: get, translate, dispatch until quit; returns the exit code.
    int RunMessageLoop();
    // Non-blocking: dispatches what is due now (timers first made due); false once the
    // quit message was taken. Messages posted meanwhile wait for the next call, for
    // which Wake has been called, so a backend's own loop is never starved.
    bool DrainMessages();
    std::optional<int> QuitCode() const;
    size_t PendingMessageCount() const;

    // Timers, delivered as WM_TIMER through the queue. A timer has at most one WM_TIMER
    // waiting; the next one falls due an interval after it fired.
    UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse);
    bool KillTimer(HWND window, UINT_PTR id);
    // Queues WM_TIMER for every timer due by the clock; returns how many. Tests with a
    // ManualClock call it after advancing the clock.
    int FireDueTimers();
    // Milliseconds until the next timer falls due (0 when one is due); none without timers.
    std::optional<uint32_t> NextTimerDelay() const;

    // Wakes a blocked GetMessage and tells the backend; any thread.
    void Wake();

private:
    struct WindowRecord {
        std::u16string className;
        std::u16string title;
        DWORD style = 0;
        DWORD exStyle = 0;
        HWND parent;
        std::vector<HWND> children;
        RECT bounds;
        bool enabled = true;
        bool visible = false;
        bool hasVisual = false;
        bool messageOnly = false;
        bool destroying = false;
    };
    struct ClassRecord {
        UINT style = 0;
        WNDPROC procedure;
    };
    struct Timer {
        UINT elapse = 0;
        uint32_t due = 0;
        bool queued = false;
    };
    using TimerKey = std::pair<uint32_t, UINT_PTR>;

    WindowRecord* find(HWND window);
    const WindowRecord* find(HWND window) const;
    HWND allocateHandle();
    RECT placement(const WindowCreateInfo& info) const;
    LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void ensureVisual(HWND window, WindowRecord& record);
    void forgetQueued(HWND window);
    int fireDueTimersLocked(uint32_t now);
    std::optional<uint32_t> nextTimerDelayLocked(uint32_t now) const;
    bool takeMessageLocked(MSG& msg, bool remove);

    std::unique_ptr<IWindowBackend> backend_;
    const IClock* clock_;
    std::thread::id uiThread_;
    std::unique_ptr<FrameworkTables> framework_;

    // UI thread only.
    std::unordered_map<std::u16string, ClassRecord> classes_;
    std::map<HWND, WindowRecord> windows_;
    uint32_t nextHandle_ = 0;
    HWND foreground_;
    HWND focus_;

    // Shared with posting threads.
    mutable std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::deque<MSG> queue_;
    std::set<uint32_t> live_;
    std::map<TimerKey, Timer> timers_;
    std::optional<int> quitCode_;
    bool quitTaken_ = false;
};

// The same operations on the installed system; they fail softly when there is none.
bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
bool GetMessage(MSG& msg);
bool PeekMessage(MSG& msg, UINT removeFlag);
bool TranslateMessage(const MSG& msg);
LRESULT DispatchMessage(const MSG& msg);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse);
bool KillTimer(HWND window, UINT_PTR id);
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);
HWND FindWindow(std::optional<std::u16string_view> className,
                std::optional<std::u16string_view> title);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height);
bool EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);
bool SetWindowText(HWND window, const std::u16string& text);
std::u16string GetWindowText(HWND window);
HWND GetParent(HWND window);
RECT GetClientRect(HWND window);
bool InvalidateRect(HWND window, bool erase);
bool UpdateWindow(HWND window);
bool SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND SetFocus(HWND window);
HWND GetFocus();

}  // namespace vastren
