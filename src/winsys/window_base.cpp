/*
 * Ties window handles to counted WindowBase objects and routes messages to their virtual handlers.
 * Create registers the class and passes the object along as the creation parameter;
 * FrameworkWindowProc picks it up there on WM_CREATE and from the window map afterwards.
 * WindowProc then chooses the handler, and a result of 0 sends the message on to default
 * processing. The map's reference keeps an object alive until WM_DESTROY. The tables belong to the
 * current WindowSystem, without which these functions do nothing and report failure or an empty
 * result.
 */
#include "winsys/window_base.h"

#include <utility>

#include "winsys/softkeys.h"

namespace vastren {

namespace {

FrameworkTables* Tables() {
    WindowSystem* system = WindowSystem::Current();
    return system ? &system->framework() : nullptr;
}

// Unhandled messages go to the superclassed control, else to default processing.
LRESULT DefaultProcessing(WindowSystem& system, const std::u16string& className, HWND window,
                          UINT message, WPARAM wParam, LPARAM lParam) {
    const auto& base = system.framework().baseProcedures;
    if (const auto it = base.find(className); it != base.end() && it->second) {
        // Copied so that it stays callable even if handling the message changes the table.
        const WNDPROC procedure = it->second;
        return procedure(window, message, wParam, lParam);
    }
    return system.DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

t_ptr<WindowBase> WindowFromHandle(HWND window) {
    FrameworkTables* tables = Tables();
    if (!tables) {
        return nullptr;
    }
    const auto it = tables->windowMap.find(window);
    return it == tables->windowMap.end() ? nullptr : it->second;
}

bool RegisterFrameworkClass(const std::u16string& className, const std::u16string& superclass) {
    WindowSystem* system = WindowSystem::Current();
    if (!system || className.empty()) {
        return false;
    }
    FrameworkTables& tables = system->framework();
    // A repeated call succeeds at once and leaves the first superclass in force.
    if (tables.registeredClasses.contains(className)) {
        return true;
    }
    if (!superclass.empty()) {
        WNDPROC base = system->backend().GetControlClassProcedure(superclass);
        if (!base) {
            return false;
        }
        // Stored before the class is registered, so it is in place for the first window's
        // messages; a failed registration takes it out again.
        tables.baseProcedures[className] = std::move(base);
    }
    if (!system->RegisterClass(className, CS_HREDRAW | CS_VREDRAW, FrameworkWindowProc)) {
        tables.baseProcedures.erase(className);
        return false;
    }
    tables.registeredClasses.insert(className);
    return true;
}

LRESULT FrameworkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowSystem* system = WindowSystem::Current();
    if (!system) {
        return 0;
    }
    t_ptr<WindowBase> object;
    if (message == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs) {
            object = static_cast<WindowBase*>(cs->lpCreateParams);
        }
        if (object) {
            // Set before dispatch because OnCreate needs the handle to make the menu bar.
            object->window_ = window;
        }
    } else {
        // The map entry is made only after CreateWindow returns, so other messages sent during
        // creation find no object and get default processing.
        object = WindowFromHandle(window);
    }
    if (!object) {
        return system->DefWindowProc(window, message, wParam, lParam);
    }
    // Input for a disabled window is dropped here, once for every window class.
    if (IsInputMessage(message) && !system->IsWindowEnabled(window)) {
        return 0;
    }
    LRESULT result = object->WindowProc(message, wParam, lParam);
    // A handler that wants to suppress default processing must return nonzero. OnCreate's -1
    // therefore goes back to the creator unchanged, while its 0 lets a superclassed control see
    // WM_CREATE too.
    if (result == 0) {
        result = DefaultProcessing(*system, object->className_, window, message, wParam, lParam);
    }
    if (message == WM_DESTROY) {
        // The map's reference goes; `object` keeps it alive until we return.
        system->framework().windowMap.erase(window);
    }
    return result;
}

HWND WindowBase::Create(WindowCreateInfo info, const std::u16string& superclass) {
    WindowSystem* system = WindowSystem::Current();
    // An object that already has a window is refused before anything is registered.
    if (!system || window_ || !RegisterFrameworkClass(info.className, superclass)) {
        return nullptr;
    }
    // Needed before CreateWindow, since default processing of WM_CREATE looks up the control
    // procedure by this name.
    className_ = info.className;
    info.createParam = this;
    // Counted across creation: the creation message holds and drops a reference too.
    const t_ptr<WindowBase> self(this);
    const HWND handle = system->CreateWindow(info);
    if (!handle) {
        // WM_CREATE may have set the handle already; clearing it allows another attempt.
        window_ = nullptr;
        return nullptr;
    }
    system->framework().windowMap[handle] = self;
    // Runs once the map entry exists, so messages sent from OnCreated reach the object. OnCreated
    // may also destroy the window, hence the check below.
    OnCreated();
    return system->IsWindow(handle) ? handle : HWND();
}

LRESULT WindowBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return OnCreate(reinterpret_cast<const CREATESTRUCT*>(lParam));
        case WM_DESTROY:
            OnDestroy();
            // OnClose serves both WM_CLOSE and WM_DESTROY, so an override must cope with being
            // called twice.
            return OnClose();
        case WM_CLOSE:
            return OnClose();
        case WM_SIZE:
            // The low word is the width and the high word the height: 0x014000F0 is 240 by 320.
            return OnSize(static_cast<UINT>(wParam), LOWORD(static_cast<uintptr_t>(lParam)),
                          HIWORD(static_cast<uintptr_t>(lParam)));
        case WM_PAINT:
            return OnPaint();
        case WM_KEYDOWN:
            return OnKeyDown(wParam, lParam);
        case WM_COMMAND:
            return OnCommand(HIWORD(wParam), LOWORD(wParam), LParamToHandle(lParam));
        case WM_TIMER:
            return OnTimer(wParam);
        default:
            // This range includes WM_APP; numbers from 0xC000 up are left to default processing.
            if (message >= WM_USER && message <= WM_PRIVATE_LAST) {
                return OnUserMessage(message, wParam, lParam);
            }
            return 0;
    }
}

LRESULT WindowBase::OnCreate(const CREATESTRUCT*) {
    const int barId = GetMenuBarId();
    if (barId == 0) {
        return 0;
    }
    WindowSystem* system = WindowSystem::Current();
    if (!system) {
        return -1;
    }
    menuBar_ = system->backend().CreateMenuBar(window_, barId);
    // HeadlessBackend makes no bars, so a window that names one gets -1 here.
    if (!menuBar_) {
        return -1;
    }
    menu_ = system->backend().GetMenuBarMenu(menuBar_);
    return 0;
}

LRESULT WindowBase::OnPaint() {
    WindowSystem* system = WindowSystem::Current();
    if (!system) {
        return 0;
    }
    PAINTSTRUCT paint;
    const HDC dc = system->backend().BeginPaint(window_, paint);
    const RECT client = system->GetClientRect(window_);
    // The device context is valid only until EndPaint, so OnDraw must not keep it.
    const LRESULT result = OnDraw(dc, paint, client);
    system->backend().EndPaint(window_, paint);
    return result;
}

// ---- menus ----

HMENU GetSubMenu(HMENU menu, int position) {
    WindowSystem* system = WindowSystem::Current();
    return system && menu ? system->backend().GetSubMenu(menu, position) : HMENU();
}

uintptr_t GetMenuItemData(HMENU menu, UINT command) {
    WindowSystem* system = WindowSystem::Current();
    return system && menu ? system->backend().GetMenuItemData(menu, command) : 0;
}

LRESULT ForwardBackHotKey(LPARAM lParam) {
    // The high word of a hot-key message is the virtual key, so Back arrives as 0x1B there. Other
    // keys are swallowed: the result is 1 either way.
    if (HIWORD(static_cast<uintptr_t>(lParam)) == VK_ESCAPE) {
        if (WindowSystem* system = WindowSystem::Current()) {
            system->backend().ForwardBackKey(system->GetFocus());
        }
    }
    return 1;
}

bool SetMenuItemText(HMENU menu, int position, const std::u16string& text) {
    WindowSystem* system = WindowSystem::Current();
    return system && menu && system->backend().SetMenuItemText(menu, position, text);
}

bool SetSearchItemText(HMENU menu) {
    WindowSystem* system = WindowSystem::Current();
    // Found by command, so the item's position in the menu does not matter.
    return system && menu && system->backend().SetMenuCommandText(menu, IDM_SEARCH, u"Search");
}

}  // namespace vastren
