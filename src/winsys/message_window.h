// Message-only windows: never shown, they exist so that other threads can reach an
// object on the UI thread by posting to its handle.
#pragma once

#include <string>
#include <utility>

#include "foundation/refcount.h"
#include "winsys/window_base.h"

namespace vastren {

// Creates the message-only window of `window` (held by a t_ptr) on the UI thread. False
// when the window system refuses.
bool CreateMessageOnlyWindow(WindowBase& window, std::u16string className,
                             std::u16string title = {});

// Makes a Window from args and creates its message-only window; null when that fails.
template <typename Window, typename... Args>
t_ptr<Window> MakeMessageOnlyWindow(std::u16string className, std::u16string title,
                                    Args&&... args) {
    auto window = make_t<Window>(std::forward<Args>(args)...);
    if (!CreateMessageOnlyWindow(*window, std::move(className), std::move(title))) {
        return nullptr;
    }
    return window;
}

}  // namespace vastren
