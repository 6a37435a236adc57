// The Qt backend of the window framework: the facade that implements the framework's
// backend interface over its parts (the windows' widgets and their painting, the
// controls and text boxes, soft-key bars, menus, dialogs, message boxes, key input and
// the notification device), and runs the loop: the framework's queue is drained from
// the Qt event loop whenever the framework wakes it (no polling; a single-shot Qt timer
// stands for the next framework timer).
#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/qt/control_widgets.h"
#include "ui/qt/dialog_runner.h"
#include "ui/qt/edit_boxes.h"
#include "ui/qt/key_input.h"
#include "ui/qt/menu_popups.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/notification_device.h"
#include "ui/qt/paint_sessions.h"
#include "ui/qt/soft_key_bars.h"
#include "ui/qt/window_visuals.h"
#include "winsys/window_backend.h"
#include "winsys/window_system.h"

class QKeyEvent;
class QMenu;
class QStyle;
class QWidget;

namespace vastren {

class PhoneScreen;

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
    MenuTable& menus() { return menus_.Table(); }
    backend::NotificationDevice& device() { return device_; }
    backend::ControlWidgets& controls() { return controls_; }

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
    HWND TopWindow() const { return visuals_.Top(); }

    // Input from the phone screen, queued: true when the key was taken.
    bool OnKey(const QKeyEvent& event);
    // A click on a soft key's label (0 = left, 1 = right), queued as its key.
    void ClickSoftKey(int index);
    // Presses a soft key now.
    void PressSoftKey(int index) { input_.PressSoftKey(index); }
    void CloseMenu() { menus_.Close(); }
    // The desktop window is being closed: the window with the Quit soft key gets that
    // command; without one the loop ends.
    void RequestQuit();
    bool Replaying() const { return edits_.Replaying(); }

    int RunMessageBox(std::u16string_view text, std::u16string_view caption, UINT type) {
        return boxes_.Run(text, caption, type);
    }

    // For tests and tools.
    uint64_t WakeCount() const { return wakeCount_.load(); }
    bool TimerActive() const { return timer_.isActive(); }
    int TimerInterval() const { return timer_.interval(); }
    QMenu* OpenMenu() const { return menus_.Current(); }
    QWidget* WidgetOf(HWND window) const { return visuals_.Widget(window); }
    bool MessageBoxShown() const { return boxes_.Shown(); }
    // The text of the message box in front; empty when none is up.
    std::u16string MessageBoxText() const { return boxes_.Text(); }

    // IWindowBackend
    void Wake() override;
    void CreateVisual(HWND window, const VisualInfo& info) override;
    void DestroyVisual(HWND window) override { visuals_.Destroy(window); }
    void ShowVisual(HWND window, bool visible) override { visuals_.Show(window, visible); }
    void SetVisualTitle(HWND window, const std::u16string& title) override;
    void SetVisualBounds(HWND window, const RECT& bounds) override {
        visuals_.SetBounds(window, bounds);
    }
    void SetVisualEnabled(HWND window, bool enabled) override {
        visuals_.SetEnabled(window, enabled);
    }
    void BringToFront(HWND window) override { visuals_.BringToFront(window); }
    void FocusVisual(HWND window) override { visuals_.Focus(window); }
    void Invalidate(HWND window, bool) override { visuals_.Invalidate(window); }
    HDC BeginPaint(HWND window, PAINTSTRUCT& paint) override {
        return painting_.Begin(window, paint);
    }
    void EndPaint(HWND window, const PAINTSTRUCT&) override { painting_.End(window); }
    HWND CreateMenuBar(HWND owner, int resourceId) override {
        return bars_.Create(owner, resourceId);
    }
    HMENU GetMenuBarMenu(HWND menuBar) override { return bars_.Menu(menuBar); }
    bool SetMenuBarButtonText(HWND menuBar, UINT command, const std::u16string& text) override {
        return bars_.SetButtonText(menuBar, command, text);
    }
    bool OverrideBackKey(HWND menuBar) override { return bars_.OverrideBackKey(menuBar); }
    void ForwardBackKey(HWND focus) override;
    HMENU GetSubMenu(HMENU menu, int position) override;
    uintptr_t GetMenuItemData(HMENU menu, UINT command) override;
    bool SetMenuItemText(HMENU menu, int position, const std::u16string& text) override;
    bool SetMenuCommandText(HMENU menu, UINT command, const std::u16string& text) override;
    WNDPROC GetControlClassProcedure(const std::u16string& className) override;
    int32_t GetCaretLine(HWND edit) const override { return edits_.CaretLine(edit); }
    bool MakeDialogFullScreen(HWND dialog) override { return dialogs_.MakeFullScreen(dialog); }
    intptr_t RunDialog(int templateId, const DLGPROC& procedure) override {
        return dialogs_.Run(templateId, procedure);
    }
    bool EndDialog(HWND dialog, intptr_t result) override { return dialogs_.End(dialog, result); }

private:
    WindowSystem* system() const;
    void drain();
    void quit();
    void registerClasses();
    void updateChrome();
    // A widget took the focus (a click): the framework's focus follows.
    void followWidgetFocus(HWND window);

    int scale_;
    bool quitting_ = false;
    bool running_ = false;
    // Set on controls that need it; outlives them, so it comes before the screen.
    std::unique_ptr<QStyle> controlStyle_;
    // Watches the widgets' focus; the context of work queued to the UI thread.
    std::unique_ptr<QObject> hub_;
    std::unique_ptr<PhoneScreen> screen_;
    QTimer timer_;
    std::atomic<bool> wakePending_{false};
    std::atomic<uint64_t> wakeCount_{0};

    // The parts; they go before the screen that shows them.
    backend::PaintSessions painting_;
    backend::WindowVisuals visuals_;
    backend::ControlWidgets controls_;
    backend::EditBoxes edits_;
    backend::DialogRunner dialogs_;
    backend::MenuPopups menus_;
    backend::SoftKeyBars bars_;
    backend::MessageBoxes boxes_;
    backend::KeyInput input_;
    backend::NotificationDevice device_;
};

}  // namespace vastren
