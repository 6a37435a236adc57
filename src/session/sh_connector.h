// Decides when the bearer is requested, when a login starts, when a connection is given
// up and when the client tries again. In the chain for the life of the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/sequence_handler.h"

namespace vastren {

class FLAP;
class IClock;

// How long the connector waits before it tries again.
struct RetryPacing {
    uint32_t firstDelayMs = 1000;  // after the first failure; reset once online
    uint32_t maxDelayMs = 60000;   // doubling stops here
    uint32_t pollMs = 1000;        // re-check while a connection still exists
};

// Runs a job once after a delay, on a thread of its own. Tests drive it by hand.
class IRetryTimer {
public:
    virtual ~IRetryTimer() = default;
    virtual void Schedule(uint32_t delayMs, std::function<void()> job) = 0;
};

// The timer thread of the platform on the given clock.
std::unique_ptr<IRetryTimer> MakeRetryTimer(const IClock& clock);

class SHConnector : public SequenceHandler {
public:
    explicit SHConnector(IEngine* engine, RetryPacing pacing = {},
                         std::unique_ptr<IRetryTimer> timer = nullptr);
    ~SHConnector() override;

    void Handle(t_ptr<Event> event) override;

    // The wait before the next retry after a failure.
    uint32_t nextRetryDelayMs() const { return retryDelayMs_; }

private:
    void OnUserChangedStatus(int32_t status);
    void OnNeedConnect();
    void OnBeginLogin();
    void OnBOSFrame(const FLAP& frame);
    void OnAccountChanged();
    void Offline();
    // After a failure or a loss: a paced retry while a status is wanted.
    void RetryIfWanted();
    // Replaces any wake-up still pending with one after delayMs.
    void WakeAfter(uint32_t delayMs);
    void CancelWakeUp();
    void RestartPacing();

    const RetryPacing pacing_;
    uint32_t retryDelayMs_;
    // Set by the first failure report after a connect decision; later reports of the
    // same attempt wait as long as it did.
    bool pacedThisRound_ = false;
    uint32_t roundDelayMs_ = 0;
    // A wake-up posts only while its generation is the current one.
    std::atomic<uint64_t> generation_{0};
    // Last member: its thread ends before the fields above go.
    std::unique_ptr<IRetryTimer> timer_;
};

}  // namespace vastren
