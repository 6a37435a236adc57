// The Qt backend of the window framework: shows windows on the phone screen, paints
// them through WM_PAINT, runs the soft-key bars, menus, text boxes, scroll bars, modal
// dialogs from templates and message boxes, and drains the framework's queue from the
// Qt event loop whenever the framework wakes it (no polling; a single-shot Qt timer
// stands for the next framework timer).
#pragma once

#include <QDBusConnection>
#include <QEventLoop>
#include <QFont>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/qt/controls.h"
#include "ui/qt/menus.h"
#include "winsys/window_backend.h"
#include "winsys/window_system.h"

class QKeyEvent;
class QStyle;
class QWidget;
struct ca_context;

namespace vastren {

class PhoneScreen;
class QtDeviceContext;

// Plays wave files through libcanberra; any thread. Without a sound server or a sound
// card it plays nothing and says nothing.
class SoundPlayer {
public:
    SoundPlayer();
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;
    bool Play(const std::string& path);
    // The built-in chime, for a program directory without a sound of its own.
    bool PlayChime();
    bool CanPlay() const { return context_ != nullptr; }
    // The chime as a private temporary wave file; empty when it cannot be written.
    static std::string WriteChime();

private:
    std::mutex mutex_;
    ::ca_context* context_ = nullptr;
    std::string chimePath_;  // written at the first chime
};

// Desktop notifications through the freedesktop notification service on D-Bus. Each
// one replaces the one before it, so a burst of messages leaves one on the desktop.
// Without a bus or a service nothing is shown and nothing is reported. UI thread.
class DesktopNotices : public QObject {
public:
    // Without a connection the session bus is used, when the session has one.
    explicit DesktopNotices(std::optional<QDBusConnection> connection = std::nullopt);
    void Show(const QString& summary, const QString& body);

private:
    std::optional<QDBusConnection> connection_;
    uint32_t lastId_ = 0;
};

// Dialog units of the templates to the phone screen's pixels: the templates are 96
// units wide, the screen 176 pixels; a vertical unit is two pixels.
RECT DialogUnitsToPixels(int x, int y, int width, int height);

enum class ControlKind { None, Edit, ScrollBar, Static, CheckBox, GroupBox };

class QtBackend : public IWindowBackend {
public:
    // Screen pixels per logical pixel.
    explicit QtBackend(int scale = 2);
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    // The backend of the installed window system, when it is this one.
    static QtBackend* Current();

    PhoneScreen& screen() { return *screen_; }
    int scale() const { return scale_; }
    MenuTable& menus() { return menus_; }

    // Runs the Qt event loop until the framework's quit message; returns its code.
    int Run();
    // Brings the desktop window and the main window forward (a second start asked).
    void Raise();

    // What the phone screen shows around the client area.
    struct Chrome {
        std::u16string title;
        std::array<std::u16string, 2> labels;
    };
    Chrome chrome() const;
    // The top-level window on top of the client area, or null.
    HWND TopWindow() const;

    // Input from the phone screen, queued: true when the key was taken.
    bool OnKey(const QKeyEvent& event);
    // A click on a soft key's label (0 = left, 1 = right), queued as its key.
    void ClickSoftKey(int index);
    // Presses a soft key now.
    void PressSoftKey(int index);
    void CloseMenu();
    // The desktop window is being closed: the window with the Quit soft key gets that
    // command; without one the loop ends.
    void RequestQuit();
    bool Replaying() const { return replaying_; }

    SoundPlayer& Sound() { return sound_; }
    DesktopNotices& Notices() { return notices_; }
    // Shows text in the title bar, over the title of the window in front, for kNoteMs.
    void ShowNote(const std::u16string& text);
    static constexpr int kNoteMs = 4000;
    // Any thread: shaking starts or stops on the UI thread.
    void Vibrate(bool on);
    bool Vibrating() const { return shake_.isActive(); }

    int RunMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type);

    // For tests and tools.
    uint64_t WakeCount() const { return wakeCount_.load(); }
    bool TimerActive() const { return timer_.isActive(); }
    int TimerInterval() const { return timer_.interval(); }
    QMenu* OpenMenu() const { return openMenu_.data(); }
    QWidget* WidgetOf(HWND window) const;
    bool MessageBoxShown() const { return !boxes_.empty(); }
    // The text of the message box in front; empty when none is up.
    std::u16string MessageBoxText() const { return boxes_.empty() ? u"" : boxes_.back()->text; }

    // Control state, kept while the control lives, shown or not.
    struct ControlState {
        ControlKind kind = ControlKind::None;
        DWORD style = 0;
        int id = 0;
        HFONT font;
        bool readOnly = false;
        int limit = 0;
        int minPos = 0;
        int maxPos = 100;
        int pos = 0;
        bool checked = false;
    };
    ControlState* Control(HWND window);
    LRESULT ControlMessage(ControlKind kind, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam);

    // IWindowBackend
    void Wake() override;
    void CreateVisual(HWND window, const VisualInfo& info) override;
    void DestroyVisual(HWND window) override;
    void ShowVisual(HWND window, bool visible) override;
    void SetVisualTitle(HWND window, const std::u16string& title) override;
    void SetVisualBounds(HWND window, const RECT& bounds) override;
    void SetVisualEnabled(HWND window, bool enabled) override;
    void BringToFront(HWND window) override;
    void FocusVisual(HWND window) override;
    void Invalidate(HWND window, bool erase) override;
    HDC BeginPaint(HWND window, PAINTSTRUCT& paint) override;
    void EndPaint(HWND window, const PAINTSTRUCT& paint) override;
    HWND CreateMenuBar(HWND owner, int resourceId) override;
    HMENU GetMenuBarMenu(HWND menuBar) override;
    bool SetMenuBarButtonText(HWND menuBar, UINT command, const std::u16string& text) override;
    bool OverrideBackKey(HWND menuBar) override;
    void ForwardBackKey(HWND focus) override;
    HMENU GetSubMenu(HMENU menu, int position) override;
    uintptr_t GetMenuItemData(HMENU menu, UINT command) override;
    bool SetMenuItemText(HMENU menu, int position, const std::u16string& text) override;
    bool SetMenuCommandText(HMENU menu, UINT command, const std::u16string& text) override;
    WNDPROC GetControlClassProcedure(const std::u16string& className) override;
    bool MakeDialogFullScreen(HWND dialog) override;
    intptr_t RunDialog(int templateId, const DLGPROC& procedure) override;
    bool EndDialog(HWND dialog, intptr_t result) override;

    // From the widgets.
    void PaintVisual(HWND window, QWidget& widget, const QRect& area);
    void OnEditChanged(HWND window);
    void OnWidgetFocused(HWND window);

private:
    struct Visual {
        HWND parent;
        ControlKind kind = ControlKind::None;
        QPointer<QWidget> widget;
        bool shown = false;
    };
    struct SoftKey {
        UINT command = 0;
        std::u16string label;
        bool dropDown = false;
        int submenuIndex = -1;
    };
    struct SoftKeyBar {
        HWND owner;
        HMENU menu;
        std::array<SoftKey, 2> keys;
        bool backOverride = false;
    };
    struct DialogRun {
        HWND window;
        DLGPROC procedure;
        intptr_t result = 0;
        bool ended = false;
        QEventLoop* loop = nullptr;
    };
    struct MessageBoxRun {
        std::u16string text;
        std::u16string caption;
        UINT type = 0;
        std::array<std::u16string, 2> labels;
        std::array<int, 2> results{};
        int result = 0;
        bool answered = false;
        QEventLoop* loop = nullptr;
    };
    struct Input {
        int key = 0;
        std::u16string text;
    };
    struct Paint {
        QWidget* widget = nullptr;
        QRect area;
    };

    WindowSystem* system() const;
    void drain();
    void quit();
    void registerClasses();
    LRESULT dialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT menuBarMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    QWidget* makeWidget(HWND window, ControlKind kind, const VisualInfo& info, QWidget* parent);
    void applyControlState(HWND window);
    void updateTopLevels();
    void activate(HWND top);
    void updateChrome();
    HWND topLevelOf(HWND window) const;
    HWND keyTarget() const;
    const SoftKeyBar* barOf(HWND owner) const;
    void backKey();
    void handleInput(const Input& input);
    void openMenu(const SoftKeyBar& bar, int index);
    void fillMenu(QMenu& menu, HMENU handle, HWND owner);
    void answerMessageBox(int button);

    // Edit boxes.
    LRESULT editMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void editKey(HWND window, WPARAM key);
    void editChar(HWND window, char16_t ch);
    void editInsert(HWND window, const std::u16string& text);
    void sendEditChange(HWND window);
    bool moveDialogFocus(HWND control, int step);
    QFont scaledFont(const HFONT& font) const;

    int scale_;
    // Set on controls that need it; outlives them, so it comes before the screen.
    std::unique_ptr<QStyle> controlStyle_;
    std::unique_ptr<QObject> hub_;
    std::unique_ptr<PhoneScreen> screen_;
    QWidget* boxPanel_ = nullptr;  // owned by the screen
    MenuTable menus_;
    QTimer timer_;
    QTimer shake_;  // runs only while vibrating
    int shakeStep_ = 0;
    SoundPlayer sound_;
    DesktopNotices notices_;
    std::u16string note_;
    QTimer noteTimer_;
    std::atomic<bool> wakePending_{false};
    std::atomic<uint64_t> wakeCount_{0};
    bool quitting_ = false;
    bool running_ = false;
    bool replaying_ = false;
    bool syncing_ = false;
    char16_t highSurrogate_ = 0;

    std::deque<Input> input_;
    std::map<HWND, Visual> visuals_;
    std::vector<HWND> zOrder_;  // shown top-level windows, topmost last
    HWND activeTop_;
    std::map<HWND, ControlState> controls_;
    std::map<HWND, SoftKeyBar> bars_;
    std::map<HWND, Paint> painting_;
    std::map<HWND, std::unique_ptr<QtDeviceContext>> paintDCs_;
    std::vector<std::unique_ptr<DialogRun>> dialogs_;
    std::vector<std::unique_ptr<MessageBoxRun>> boxes_;
    QPointer<QMenu> openMenu_;
};

}  // namespace vastren
