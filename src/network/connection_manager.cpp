#include "network/connection_manager.h"

#include <utility>

#include "network/conn_mgr_window.h"
#include "winsys/window_system.h"

namespace vastren {

ConnectionManager::ConnectionManager(IBearerService& service, StateSetter setState,
                                     StatusCallback callback, IBearerService::StatusPoster toWindow)
    : service_(service),
      setState_(std::move(setState)),
      callback_(std::move(callback)),
      toWindow_(std::move(toWindow)) {
    if (toWindow_) {
        return;
    }
    // Without a window no status arrives, as when the platform refuses the window.
    window_ = CreateConnMgrWindow(this);
    if (window_) {
        const HWND handle = window_->GetHandle();
        toWindow_ = [handle](uint32_t status) { PostMessage(handle, kBearerMessage, status, 0); };
    }
}

ConnectionManager::~ConnectionManager() {
    // The window must not outlive the manager it points at.
    if (window_) {
        DestroyWindow(window_->GetHandle());
    }
}

void ConnectionManager::Establish() {
    // One request at a time: a request left behind would keep reporting after Release
    // let go of its successor, and the session could never be taken offline again.
    if (const uintptr_t held = connection_.exchange(0); held != 0) {
        service_.Release(held);
    }
    const uintptr_t connection = service_.Establish(toWindow_);
    if (connection != 0) {
        connection_.store(connection);
    }
}

void ConnectionManager::Release() {
    const uintptr_t connection = connection_.load();
    if (connection == 0 || !service_.Release(connection)) {
        return;
    }
    connection_.store(0);
    lastStatus_.store(kBearerStatusDisconnected);
    setState_(BearerStateForStatus(kBearerStatusDisconnected));
    callback_(kBearerStatusDisconnected);
}

void ConnectionManager::OnStatus(uint32_t status) {
    setState_(BearerStateForStatus(status));
    callback_(status);
}

}  // namespace vastren
