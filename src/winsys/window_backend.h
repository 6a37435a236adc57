// The seam between the window system and whatever shows windows. The core keeps
// handles, the map, the queue and the timers; a backend gives windows a visible part,
// paints them, runs soft-key bars and dialogs. The headless backend shows nothing, so
// message-only windows and the engine work without a display.
//
// A backend with its own event loop does not call GetMessage. On Wake it schedules
// WindowSystem::DrainMessages on the UI thread, then arms a single-shot timer for
// NextTimerDelay; when DrainMessages returns false it ends its loop with QuitCode.
// Its input and paint events become messages sent to the windows (WM_KEYDOWN, WM_CHAR
// to the focus, WM_COMMAND for soft keys, WM_PAINT from its paint event).
#pragma once

#include <cstdint>
#include <string>

#include "winsys/win_types.h"

namespace vastren {

// What the backend needs to give a window its visible part.
struct VisualInfo {
    std::u16string className;
    std::u16string title;
    DWORD style = 0;
    HWND parent;
    RECT bounds;
};

// Runs a dialog's messages while it is modal; the backend calls it on the UI thread.
using DLGPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

class IWindowBackend {
public:
    virtual ~IWindowBackend() = default;

    // Any thread: a message was posted or the next timer changed. The backend that runs
    // its own event loop schedules WindowSystem::DrainMessages on the UI thread.
    virtual void Wake() = 0;

    // UI thread. A visible part is made when a window is first shown, so a window that
    // is never shown never reaches the backend.
    virtual void CreateVisual(HWND window, const VisualInfo& info) = 0;
    // A parent's visual goes before its children's; the backend may already have
    // dropped those with their parent.
    virtual void DestroyVisual(HWND window) = 0;
    virtual void ShowVisual(HWND window, bool visible) = 0;
    virtual void SetVisualTitle(HWND window, const std::u16string& title) = 0;
    virtual void SetVisualBounds(HWND window, const RECT& bounds) = 0;
    virtual void SetVisualEnabled(HWND window, bool enabled) = 0;
    virtual void BringToFront(HWND window) = 0;
    virtual void FocusVisual(HWND window) = 0;
    virtual void Invalidate(HWND window, bool erase) = 0;

    // Painting: a device context for the window's client area, valid until EndPaint.
    virtual HDC BeginPaint(HWND window, PAINTSTRUCT& paint) = 0;
    virtual void EndPaint(HWND window, const PAINTSTRUCT& paint) = 0;

    // Soft-key bar from a menu-bar resource; a null handle when it cannot be made.
    virtual HWND CreateMenuBar(HWND owner, int resourceId) = 0;
    virtual HMENU GetMenuBarMenu(HWND menuBar) = 0;
    // Changes the label of a soft key, found by its command.
    virtual bool SetMenuBarButtonText(HWND menuBar, UINT command, const std::u16string& text) = 0;
    // Lets the Back key through to the window's text fields instead of closing it.
    virtual bool OverrideBackKey(HWND menuBar) = 0;
    // Hands a Back key press to the control that has the focus (deletes a character).
    virtual void ForwardBackKey(HWND focus) = 0;

    // Menu helpers.
    virtual HMENU GetSubMenu(HMENU menu, int position) = 0;
    virtual uintptr_t GetMenuItemData(HMENU menu, UINT command) = 0;
    virtual bool SetMenuItemText(HMENU menu, int position, const std::u16string& text) = 0;
    virtual bool SetMenuCommandText(HMENU menu, UINT command, const std::u16string& text) = 0;

    // The window procedure of a platform control class ("EDIT", "SCROLLBAR") that a
    // window class superclasses; empty when the backend has no such control.
    virtual WNDPROC GetControlClassProcedure(const std::u16string& className) = 0;
    // The line the caret of a multi-line text box ("EDIT") is on, counting lines that wrap,
    // from 0; 0 for other windows and for a box that is not shown.
    virtual int32_t GetCaretLine(HWND edit) const = 0;

    // Full-screen mode of a dialog; false when refused.
    virtual bool MakeDialogFullScreen(HWND dialog) = 0;
    // Runs a dialog template modally through the procedure; -1 when it cannot be run.
    virtual intptr_t RunDialog(int templateId, const DLGPROC& procedure) = 0;
    virtual bool EndDialog(HWND dialog, intptr_t result) = 0;
};

// Shows nothing. Windows, queue and timers still work; soft-key bars and dialogs do not.
class HeadlessBackend : public IWindowBackend {
public:
    void Wake() override {}
    void CreateVisual(HWND, const VisualInfo&) override {}
    void DestroyVisual(HWND) override {}
    void ShowVisual(HWND, bool) override {}
    void SetVisualTitle(HWND, const std::u16string&) override {}
    void SetVisualBounds(HWND, const RECT&) override {}
    void SetVisualEnabled(HWND, bool) override {}
    void BringToFront(HWND) override {}
    void FocusVisual(HWND) override {}
    void Invalidate(HWND, bool) override {}
    HDC BeginPaint(HWND, PAINTSTRUCT& paint) override { return paint.hdc = nullptr; }
    void EndPaint(HWND, const PAINTSTRUCT&) override {}
    HWND CreateMenuBar(HWND, int) override { return nullptr; }
    HMENU GetMenuBarMenu(HWND) override { return nullptr; }
    bool SetMenuBarButtonText(HWND, UINT, const std::u16string&) override { return false; }
    bool OverrideBackKey(HWND) override { return false; }
    void ForwardBackKey(HWND) override {}
    HMENU GetSubMenu(HMENU, int) override { return nullptr; }
    uintptr_t GetMenuItemData(HMENU, UINT) override { return 0; }
    bool SetMenuItemText(HMENU, int, const std::u16string&) override { return false; }
    bool SetMenuCommandText(HMENU, UINT, const std::u16string&) override { return false; }
    WNDPROC GetControlClassProcedure(const std::u16string&) override { return {}; }
    int32_t GetCaretLine(HWND) const override { return 0; }
    bool MakeDialogFullScreen(HWND) override { return false; }
    intptr_t RunDialog(int, const DLGPROC&) override { return -1; }
    bool EndDialog(HWND, intptr_t) override { return false; }
};

}  // namespace vastren
