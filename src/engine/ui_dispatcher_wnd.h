// The hidden window through which the dispatcher wakes the user-interface thread.
#pragma once

#include "engine/ui_dispatcher.h"
#include "winsys/window_base.h"

namespace vastren {

constexpr UINT kDispatchMessage = WM_APP + 1;  // 32769
constexpr WPARAM kDispatchWParam = 999;
constexpr LPARAM kDispatchLParam = 999;

class UIDispatcherWnd : public WindowBase {
public:
    explicit UIDispatcherWnd(UIDispatcher& dispatcher) : dispatcher_(dispatcher) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // Points the dispatcher's wake-up at this window.
    LRESULT OnCreate(const CREATESTRUCT* createData) override;
    // A dead window's handle must not be posted to again.
    void OnDestroy() override;

private:
    UIDispatcher& dispatcher_;
};

// Creates the never-shown dispatcher window on the UI thread; null when the window
// system refuses, in which case events wait in the queue.
t_ptr<UIDispatcherWnd> CreateUIDispatcherWindow(UIDispatcher& dispatcher = ProcessDispatcher());

}  // namespace vastren
