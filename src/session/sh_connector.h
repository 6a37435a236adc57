// Decides when the bearer is requested, when a login starts, when a connection is given
// up and when the client tries again. In the chain for the life of the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/sequence_handler.h"

namespace vastren {

class FLAP;
class IClock;

// How long the connector waits before it tries again.
struct RetryPacing {
    uint32_t firstDelayMs = 1000;      // after the first failure
    uint32_t maxDelayMs = 60000;       // doubling stops here
    uint32_t pollMs = 1000;            // re-check while a connection still exists
    uint32_t stableOnlineMs = 60000;   // a session online this long starts the pacing afresh
    uint32_t answerTimeoutMs = 30000;  // a login or start-up step unanswered this long fails
};

// Runs a job once after a delay, on a thread of its own. Tests drive it by hand.
class IRetryTimer {
public:
    virtual ~IRetryTimer() = default;
    virtual void Schedule(uint32_t delayMs, std::function<void()> job) = 0;
};

// The timer thread of the platform on the given clock.
std::unique_ptr<IRetryTimer> MakeRetryTimer(const IClock& clock);

class SHConnector : public EngineHandler<IEngine> {
public:
    // The clock times the online spells and the answers (null: the system clock).
    explicit SHConnector(IEngine* engine, RetryPacing pacing = {},
                         std::unique_ptr<IRetryTimer> timer = nullptr,
                         const IClock* clock = nullptr);
    ~SHConnector() override;

    void Handle(t_ptr<Event> event) override;

    // The wait before the next retry after a failure. Windows learn of each wait from
    // EventRetryScheduled.
    uint32_t nextRetryDelayMs() const { return retryDelayMs_; }

private:
    void OnUserChangedStatus(int32_t status);
    void OnDisconnect();
    void OnNeedConnect();
    void OnBeginLogin();
    void OnBOSFrame(const FLAP& frame);
    void OnServerSignOff(bool signedOnElsewhere);
    void OnAccountChanged();
    void Offline();
    // After a failure or a loss: a paced retry while a status is wanted.
    void RetryIfWanted();
    // Replaces any wake-up still pending with one after delayMs.
    void WakeAfter(uint32_t delayMs);
    // Posts the event after delayMs unless the generation has moved on by then.
    void PostWhileCurrent(std::atomic<uint64_t>& generation, uint32_t delayMs, t_ptr<Event> event);
    void CancelWakeUp();
    void RestartPacing();
    // An online spell that ends: only one that lasted starts the pacing afresh, so a
    // server that drops every session at once still meets growing waits.
    void EndOnlineSpell();
    // The answer watch runs from the start of a login until online.
    void WatchForAnswers();
    void NoteAnswer();
    void StopAnswerWatch();
    void OnAnswerOverdue();
    void ArmAnswerWatch(uint32_t delayMs);

    const RetryPacing pacing_;
    const IClock& clock_;
    uint32_t retryDelayMs_;
    // Set by the first failure report after a connect decision; later reports of the
    // same attempt wait as long as it did.
    bool pacedThisRound_ = false;
    uint32_t roundDelayMs_ = 0;
    std::optional<uint32_t> onlineSince_;
    bool watchingAnswers_ = false;
    uint32_t lastAnswerTick_ = 0;
    // A wake-up (or an answer watch) posts only while its generation is the current one.
    std::atomic<uint64_t> generation_{0};
    std::atomic<uint64_t> watchGeneration_{0};
    // Last member: its thread ends before the fields above go.
    std::unique_ptr<IRetryTimer> timer_;
};

}  // namespace vastren
