/*
 * Takes the status out of a bearer message's wParam and hands it to the manager on the thread that
 * runs the window; other messages go to WindowBase.
 */
#include "network/conn_mgr_window.h"

#include "winsys/message_window.h"

namespace vastren {

LRESULT ConnMgrWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kBearerMessage) {
        manager_->OnStatusMessage(static_cast<uint32_t>(wParam));
        return 1;
    }
    return WindowBase::WindowProc(message, wParam, lParam);
}

t_ptr<ConnMgrWindow> CreateConnMgrWindow(ConnectionManager* manager) {
    return MakeMessageOnlyWindow<ConnMgrWindow>(u"MyConnMgrWindow", u"", manager);
}

}  // namespace vastren
