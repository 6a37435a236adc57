/*
 * Checks when and in what order TimerThread runs its jobs. Jobs made by Note() append a name to a
 * shared list under a mutex, and Ran() copies that list under the same mutex. Most tests drive a
 * ManualClock: advance it, call Flush(), then compare the list, so no real time has to pass. The
 * last test uses the system clock and waits on a condition variable.
 */
#include "platform/timer_thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vastren {
namespace {

class TimerThreadTest : public ::testing::Test {
protected:
    std::function<void()> Note(std::string what) {
        // Captures the name by value, since the job runs after Note() has returned.
        return [this, what] {
            const std::lock_guard guard(mutex);
            ran.push_back(what);
        };
    }
    std::vector<std::string> Ran() {
        const std::lock_guard guard(mutex);
        return ran;
    }

    std::mutex mutex;
    std::vector<std::string> ran;
};

using Names = std::vector<std::string>;

TEST_F(TimerThreadTest, JobRunsOnlyOnceItsDelayHasPassed) {
    ManualClock clock(5000);
    TimerThread timers(clock);
    timers.Schedule(1000, Note("a"));
    timers.Flush();
    // One tick short of the delay: at 5999 the job due at 6000 must still be pending, and the next
    // single tick releases it.
    clock.advance(999);
    timers.Flush();
    EXPECT_TRUE(Ran().empty());
    EXPECT_EQ(timers.PendingCount(), 1u);
    clock.advance(1);
    timers.Flush();
    EXPECT_EQ(Ran(), Names{"a"});
    EXPECT_EQ(timers.PendingCount(), 0u);
}

TEST_F(TimerThreadTest, DueJobsRunEarliestFirstThenInScheduleOrder) {
    ManualClock clock;
    TimerThread timers(clock);
    timers.Schedule(1000, Note("late"));
    timers.Schedule(300, Note("early"));
    timers.Schedule(300, Note("early2"));
    clock.advance(200);
    // Counted from the start, this job is due at 200 + 0 = 200, ahead of the two at 300 although
    // scheduled last. The two at 300 keep their schedule order.
    timers.Schedule(0, Note("now"));
    clock.advance(2000);
    timers.Flush();
    EXPECT_EQ(Ran(), (Names{"now", "early", "early2", "late"}));
}

TEST_F(TimerThreadTest, SurvivesTheTickCounterWrapping) {
    // The due tick wraps: 0xFFFFFF00 + 1000 comes to 744 in 32 bits. A plain comparison of now
    // with 744 would run the job at once.
    ManualClock clock(0xFFFFFF00u);
    TimerThread timers(clock);
    timers.Schedule(1000, Note("a"));
    clock.advance(999);
    timers.Flush();
    EXPECT_TRUE(Ran().empty());
    clock.advance(1);
    timers.Flush();
    EXPECT_EQ(Ran(), Names{"a"});
}

TEST_F(TimerThreadTest, StoppingDropsJobsNotYetDue) {
    ManualClock clock;
    {
        TimerThread timers(clock);
        timers.Schedule(1000, Note("never"));
    }
    EXPECT_TRUE(Ran().empty());
}

TEST_F(TimerThreadTest, RealClockDeliversAShortDelay) {
    TimerThread timers(SystemClock::instance());
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Taken before scheduling, so the measured span cannot come out shorter than the delay. The
    // unsigned difference also holds across a counter wrap.
    const uint32_t start = GetTickCount();
    uint32_t at = 0;
    timers.Schedule(20, [&] {
        const std::lock_guard guard(m);
        at = GetTickCount();
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    // The predicate covers a job that finished before the wait began, whose notification nobody
    // would have heard.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    EXPECT_GE(at - start, 20u);
}

}  // namespace
}  // namespace vastren
