/*
 * Runs delayed jobs on one thread of its own, the most overdue of a batch first. Schedule, Wake
 * and Flush raise wakeCount_ under mutex_; Main takes the due jobs off the list, runs them
 * unlocked, and sleeps once none is left due. seenWake_ catches up with wakeCount_ at that point,
 * which is what Flush waits for. Destruction lets a batch already taken finish and drops the rest.
 */
#include "platform/timer_thread.h"

#include <algorithm>
#include <chrono>

namespace vastren {
namespace {

// Wrap-safe: the tick count is a 32-bit counter.
uint32_t Elapsed(uint32_t start, uint32_t now) {
    // Start 0xFFFFFFF0 and now 0x10 give 32, across the wrap.
    return now - start;
}

}  // namespace

TimerThread::TimerThread(const IClock& clock) : clock_(clock), thread_([this] { Main(); }) {}

TimerThread::~TimerThread() {
    {
        const std::lock_guard guard(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    flushed_.notify_all();
    thread_.join();
}

void TimerThread::Schedule(uint32_t delayMs, std::function<void()> job) {
    {
        const std::lock_guard guard(mutex_);
        jobs_.push_back(Job{clock_.tickCount(), delayMs, nextOrder_++, std::move(job)});
        ++wakeCount_;
    }
    wake_.notify_all();
}

// Delays are counted on clock_ but the sleep runs in real time, so a clock moved by hand needs
// this or Flush to be noticed.
void TimerThread::Wake() {
    {
        const std::lock_guard guard(mutex_);
        ++wakeCount_;
    }
    wake_.notify_all();
}

// Must not be called from a job: Main could not reach the point that releases it.
void TimerThread::Flush() {
    std::unique_lock lock(mutex_);
    const uint64_t target = ++wakeCount_;
    wake_.notify_all();
    flushed_.wait(lock, [&] { return stop_ || seenWake_ >= target; });
}

size_t TimerThread::PendingCount() const {
    const std::lock_guard guard(mutex_);
    return jobs_.size();
}

std::list<TimerThread::Job> TimerThread::TakeDue(uint32_t now) {
    std::list<Job> due;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        // Fetched before the splice, after which the node belongs to due.
        auto next = std::next(it);
        if (Elapsed(it->start, now) >= it->delay) {
            due.splice(due.end(), jobs_, it);
        }
        it = next;
    }
    due.sort([now](const Job& a, const Job& b) {
        // Delays 100 and 50 with 130 and 60 elapsed give -30 and -10 once read as signed, so the
        // first job runs first.
        const uint32_t leftA = a.delay - Elapsed(a.start, now);
        const uint32_t leftB = b.delay - Elapsed(b.start, now);
        // Both are due: the one further past its time goes first.
        if (leftA != leftB) {
            return static_cast<int32_t>(leftA) < static_cast<int32_t>(leftB);
        }
        return a.order < b.order;
    });
    return due;
}

uint32_t TimerThread::UntilNext(uint32_t now) const {
    uint32_t best = UINT32_MAX;
    for (const Job& job : jobs_) {
        best = std::min(best, job.delay - Elapsed(job.start, now));
    }
    return best;
}

void TimerThread::Main() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        const uint64_t seen = wakeCount_;
        std::list<Job> due = TakeDue(clock_.tickCount());
        if (!due.empty()) {
            // Unlocked so that a job may call Schedule without deadlocking.
            lock.unlock();
            for (Job& job : due) {
                job.run();
            }
            lock.lock();
            continue;
        }
        if (seenWake_ != seen) {
            seenWake_ = seen;
            flushed_.notify_all();
        }
        const auto woken = [&] { return stop_ || wakeCount_ != seen; };
        if (jobs_.empty()) {
            wake_.wait(lock, woken);
        } else {
            wake_.wait_for(lock, std::chrono::milliseconds(UntilNext(clock_.tickCount())), woken);
        }
    }
}

}  // namespace vastren
