// ConnectionManager keeps the engine's bearer state in step with the reports of the
// device's bearer service.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/refcount.h"
#include "network/bearer.h"

namespace vastren {

class ConnMgrWindow;

class ConnectionManager {
public:
    using StateSetter = std::function<void(uint32_t bearerState)>;  // takes the engine lock
    using StatusCallback = std::function<void(uint32_t status)>;    // posts, no lock held

    // toWindow carries a status to OnStatusMessage on the UI thread; when empty the
    // manager creates its hidden window (on the calling, UI, thread) and posts to it.
    ConnectionManager(IBearerService& service, StateSetter setState, StatusCallback callback,
                      IBearerService::StatusPoster toWindow = {});
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;
    // Does not release a held connection; destroys the hidden window (UI thread).
    virtual ~ConnectionManager();

    // Worker thread. Establish lets a held request go (without a report) before it asks
    // for a new one.
    void Establish();
    void Release();
    // UI thread: maps the status to the bearer state, then calls the callback.
    void OnStatus(uint32_t status);
    // UI thread: the hidden window's status message; records it, then OnStatus.
    void OnStatusMessage(uint32_t status) {
        setLastStatus(status);
        OnStatus(status);
    }

    uint32_t lastStatus() const { return lastStatus_.load(); }
    void setLastStatus(uint32_t status) { lastStatus_.store(status); }
    bool holdsConnection() const { return connection_.load() != 0; }

private:
    IBearerService& service_;
    StateSetter setState_;
    StatusCallback callback_;
    IBearerService::StatusPoster toWindow_;
    t_ptr<ConnMgrWindow> window_;
    std::atomic<uintptr_t> connection_{0};
    std::atomic<uint32_t> lastStatus_{0};
};

}  // namespace vastren
