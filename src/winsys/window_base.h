// WindowBase ties a window handle to its object and turns messages into virtual
// calls; the window map keeps each object alive while its window exists.
// UI thread only; other threads reach windows by posting messages.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/refcount.h"
#include "winsys/messages.h"
#include "winsys/win_types.h"
#include "winsys/window_system.h"

namespace vastren {

class WindowBase;
class DialogBase;

// The process-wide tables of the framework, owned by the WindowSystem.
class FrameworkTables {
public:
    // Handle -> object; an entry lives from creation until WM_DESTROY was handled.
    std::map<HWND, t_ptr<WindowBase>> windowMap;
    // Class name -> procedure of the control class it superclasses.
    std::unordered_map<std::u16string, WNDPROC> baseProcedures;
    std::set<std::u16string> registeredClasses;
    // Dialogs being run, innermost last.
    std::vector<DialogBase*> dialogStack;
};

// The one window procedure of every framework class.
LRESULT FrameworkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The object of a window in the map, or null.
t_ptr<WindowBase> WindowFromHandle(HWND window);

// Registers a framework window class once per process; a superclass takes the base
// procedure of that control class from the backend. False when it cannot be registered.
bool RegisterFrameworkClass(const std::u16string& className, const std::u16string& superclass = {});

// WM_HOTKEY: the Back key (VK_ESCAPE in the high word) goes on to the focused control, as
// the backend would deliver it there. Returns what the window procedure returns.
LRESULT ForwardBackHotKey(LPARAM lParam);

// Menu helpers of the windows, carried out by the backend.
HMENU GetSubMenu(HMENU menu, int position);
uintptr_t GetMenuItemData(HMENU menu, UINT command);
bool SetMenuItemText(HMENU menu, int position, const std::u16string& text);
// Gives command 41020 the text "Search".
bool SetSearchItemText(HMENU menu);

class WindowBase : public BasePtr {
public:
    WindowBase() = default;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;
    ~WindowBase() override = default;

    // Creates this object's window; the object must be held by a t_ptr. Registers the
    // class on first use. Returns the handle, or null when creation failed.
    HWND Create(WindowCreateInfo info, const std::u16string& superclass = {});

    const std::u16string& GetClassName() const { return className_; }
    HWND GetHandle() const { return window_; }
    HWND GetMenuBar() const { return menuBar_; }
    HMENU GetMenu() const { return menu_; }

    // Resource number of the soft-key bar; 0 for none.
    virtual int GetMenuBarId() { return 0; }

    // Every message; the default turns them into the virtuals below. Subclasses
    // handle further messages and call this for the rest. 0 means "not handled".
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // A key pressed in a child text box, offered here first; non-zero consumes it.
    virtual LRESULT OnChildKey(WPARAM key, LPARAM keyData) {
        (void)key;
        (void)keyData;
        return 0;
    }

protected:
    // Creates the soft-key bar of GetMenuBarId; -1 makes creation fail.
    virtual LRESULT OnCreate(const CREATESTRUCT* createData);
    // Once, after the window exists and is in the window map.
    virtual void OnCreated() {}
    virtual void OnDestroy() {}
    // 0 lets default processing close (destroy) the window.
    virtual LRESULT OnClose() { return 0; }
    virtual LRESULT OnPaint();
    virtual LRESULT OnSize(UINT kind, int width, int height) {
        (void)kind;
        (void)width;
        (void)height;
        return 0;
    }
    virtual LRESULT OnDraw(HDC dc, PAINTSTRUCT& paint, const RECT& client) {
        (void)dc;
        (void)paint;
        (void)client;
        return 0;
    }
    virtual LRESULT OnKeyDown(WPARAM key, LPARAM keyData) {
        (void)key;
        (void)keyData;
        return 0;
    }
    virtual LRESULT OnCommand(WORD notifyCode, WORD commandId, HWND control) {
        (void)notifyCode;
        (void)commandId;
        (void)control;
        return 0;
    }
    virtual LRESULT OnTimer(UINT_PTR timerId) {
        (void)timerId;
        return 0;
    }
    // Private messages, WM_USER up to WM_PRIVATE_LAST (the WM_APP range included).
    virtual LRESULT OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        (void)message;
        (void)wParam;
        (void)lParam;
        return 0;
    }

private:
    friend LRESULT FrameworkWindowProc(HWND, UINT, WPARAM, LPARAM);

    std::u16string className_;
    HWND window_;
    HWND menuBar_;
    HMENU menu_;
};

}  // namespace vastren
