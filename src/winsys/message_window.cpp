/*
 * Creates a message-only window through WindowBase::Create, so it shares the class registration,
 * handle map and message dispatch of other windows.
 */
#include "winsys/message_window.h"

#include "winsys/window_system.h"

namespace vastren {

bool CreateMessageOnlyWindow(WindowBase& window, std::u16string className, std::u16string title) {
    WindowCreateInfo info;
    info.className = std::move(className);
    info.title = std::move(title);
    info.style = WS_CLIPCHILDREN;
    info.messageOnly = true;
    return static_cast<bool>(window.Create(std::move(info)));
}

}  // namespace vastren
