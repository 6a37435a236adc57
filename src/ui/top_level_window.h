// Opening one of the small full-screen windows: visible, top level, in front.
#pragma once

#include <string>

#include "foundation/refcount.h"
#include "winsys/window_system.h"

namespace vastren {

// Creates window under its class and title; null when the window could not be made.
template <typename W>
t_ptr<W> OpenTopLevel(t_ptr<W> window, std::u16string className, std::u16string title) {
    WindowCreateInfo info;
    info.className = std::move(className);
    info.title = std::move(title);
    info.style = WS_VISIBLE;
    const HWND handle = window->Create(info);
    if (!handle) {
        return nullptr;
    }
    SetForegroundWindow(handle);
    return window;
}

}  // namespace vastren
