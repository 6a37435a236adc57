// The device network bearer: a service that brings up a path to the Internet on
// request and reports its status, and ConnectionManager, which keeps the engine's
// bearer state in step with those reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/refcount.h"

namespace vastren {

// Status values of the bearer service.
constexpr uint32_t kBearerStatusUnknown = 0;
constexpr uint32_t kBearerStatusConnected = 16;
constexpr uint32_t kBearerStatusDisconnected = 32;
constexpr uint32_t kBearerStatusWaitingConnection = 64;
constexpr uint32_t kBearerMessage = 1025;  // status notification window message

// Bearer state (low four bits of the engine state word) for a status value.
uint32_t BearerStateForStatus(uint32_t status);

class IBearerService {
public:
    virtual ~IBearerService() = default;
    // Delivers a status to the manager's OnStatus on the user-interface thread.
    using StatusPoster = std::function<void(uint32_t status)>;

    // Returns the request handle, 0 on failure. Statuses follow through post.
    virtual uintptr_t Establish(StatusPoster post) = 0;
    virtual bool Release(uintptr_t connection) = 0;
};

// Stand-in for the device's connection manager: the desktop is always online, so a
// request reports "waiting for connection" and then "connected".
class LocalBearerService : public IBearerService {
public:
    uintptr_t Establish(StatusPoster post) override;
    bool Release(uintptr_t connection) override;

private:
    std::atomic<uintptr_t> next_{0};
};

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
