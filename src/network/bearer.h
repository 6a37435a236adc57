// The device network bearer: a service that brings up a path to the Internet on
// request and reports its status (network/connection_manager.h follows the reports).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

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

}  // namespace vastren
