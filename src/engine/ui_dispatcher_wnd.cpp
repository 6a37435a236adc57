/*
 * Turns the dispatcher's wake-up into a posted window message, so that a post from another thread
 * ends in DispatchUIEvents on the thread owning this window.
 */
#include "engine/ui_dispatcher_wnd.h"

#include "winsys/message_window.h"
#include "winsys/window_system.h"

namespace vastren {

LRESULT UIDispatcherWnd::OnCreate(const CREATESTRUCT* createData) {
    const HWND self = GetHandle();
    // PostMessage returns without waiting for the window, which matters because the waker runs
    // under the dispatcher's lock.
    dispatcher_.SetWaker(
        [self] { PostMessage(self, kDispatchMessage, kDispatchWParam, kDispatchLParam); });
    return WindowBase::OnCreate(createData);
}

void UIDispatcherWnd::OnDestroy() {
    // With an empty waker, later posts only queue.
    dispatcher_.SetWaker({});
}

LRESULT UIDispatcherWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kDispatchMessage && wParam == kDispatchWParam && lParam == kDispatchLParam) {
        dispatcher_.DispatchUIEvents();
        return 1;
    }
    return WindowBase::WindowProc(message, wParam, lParam);
}

t_ptr<UIDispatcherWnd> CreateUIDispatcherWindow(UIDispatcher& dispatcher) {
    return MakeMessageOnlyWindow<UIDispatcherWnd>(u"UIDispatcherWnd", u"dispatcher_window",
                                                  dispatcher);
}

}  // namespace vastren
