// The hidden window on which the bearer's status notifications arrive.
#pragma once

#include "network/connection_manager.h"
#include "winsys/window_base.h"

namespace vastren {

class ConnMgrWindow : public WindowBase {
public:
    explicit ConnMgrWindow(ConnectionManager* manager) : manager_(manager) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    ConnectionManager* const manager_;
};

// Creates the window on the UI thread; null when the window system refuses.
t_ptr<ConnMgrWindow> CreateConnMgrWindow(ConnectionManager* manager);

}  // namespace vastren
