// One thread that runs short delayed jobs (delayed posts, time-outs) in place of a
// sleeping thread per job. Time comes from an IClock; a test that moves a manual clock
// calls Wake so the thread looks again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace vastren {

class TimerThread {
public:
    explicit TimerThread(const IClock& clock);
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;
    // Stops the thread; jobs not yet due are dropped.
    ~TimerThread();

    // Runs job on the timer thread once delayMs have passed on the clock. Jobs run
    // outside the timer's lock, in the order they fall due.
    void Schedule(uint32_t delayMs, std::function<void()> job);
    // Re-reads the clock (after a manual clock has been moved).
    void Wake();
    // Wakes the thread and waits until it has read the clock and run what was due.
    // Never from a job.
    void Flush();
    size_t PendingCount() const;

private:
    struct Job {
        uint32_t start;
        uint32_t delay;
        uint64_t order;
        std::function<void()> run;
    };

    void Main();
    // Takes the jobs that are due now, earliest first; returns them.
    std::list<Job> TakeDue(uint32_t now);
    // Milliseconds until the next job falls due; only valid with jobs pending.
    uint32_t UntilNext(uint32_t now) const;

    const IClock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable flushed_;
    std::list<Job> jobs_;
    uint64_t nextOrder_ = 0;
    uint64_t wakeCount_ = 0;
    uint64_t seenWake_ = 0;  // the last wake-up the thread has acted on
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace vastren
