#include "network/conn_mgr_window.h"

#include "ui/framework/window_system.h"

namespace vastren {

LRESULT ConnMgrWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kBearerMessage) {
        manager_->OnStatusMessage(static_cast<uint32_t>(wParam));
        return 1;
    }
    return WindowBase::WindowProc(message, wParam, lParam);
}

t_ptr<ConnMgrWindow> CreateConnMgrWindow(ConnectionManager* manager) {
    auto window = make_t<ConnMgrWindow>(manager);
    WindowCreateInfo info;
    info.className = u"MyConnMgrWindow";
    info.style = WS_CLIPCHILDREN;
    info.messageOnly = true;
    if (!window->Create(info)) {
        return nullptr;
    }
    return window;
}

}  // namespace vastren
