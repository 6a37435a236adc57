/*
 * Checks window timers against a clock that moves only when a test moves it, so nothing here
 * sleeps. FireDueTimers turns timers that fell due into queued messages, and DrainMessages
 * delivers them to OnTimer, which notes the id and the time. Keeping the two steps apart lets a
 * test look at a timer message that is queued but not yet delivered.
 */
#include <gtest/gtest.h>

#include <vector>

#include "winsys/message_window.h"
#include "winsys/window_base.h"

namespace vastren {
namespace {

class TimedWindow : public WindowBase {
public:
    std::vector<UINT_PTR> ticks;
    std::vector<uint32_t> at;
    // Not owned. It has to be set before the first tick, because OnTimer reads it unchecked.
    const IClock* clock = nullptr;

protected:
    LRESULT OnTimer(UINT_PTR id) override {
        ticks.push_back(id);
        at.push_back(clock->tickCount());
        return 1;
    }
};

class TimerTest : public ::testing::Test {
protected:
    explicit TimerTest(uint32_t start = 1000) : clock(start), system(nullptr, &clock) {
        window = make_t<TimedWindow>();
        window->clock = &clock;
        CreateMessageOnlyWindow(*window, u"Timed");
        handle = window->GetHandle();
    }

    // Moves the clock and delivers what fell due, as a loop would.
    void Advance(uint32_t ms) {
        clock.advance(ms);
        system.FireDueTimers();
        system.DrainMessages();
    }

    // The system is given this clock's address, so the clock is declared first and destroyed last.
    ManualClock clock;
    WindowSystem system;
    t_ptr<TimedWindow> window;
    HWND handle;
};

TEST_F(TimerTest, FiresAtItsDueTimeAndThenEveryInterval) {
    ASSERT_NE(SetTimer(handle, 777, 1000), 0u);
    EXPECT_EQ(system.NextTimerDelay(), 1000u);
    Advance(999);
    EXPECT_TRUE(window->ticks.empty());
    EXPECT_EQ(system.NextTimerDelay(), 1u);
    Advance(1);
    Advance(1000);
    // Two half steps: nothing is due at 3500, and the third tick comes at 4000.
    Advance(500);
    Advance(500);
    EXPECT_EQ(window->ticks, (std::vector<UINT_PTR>{777, 777, 777}));
    EXPECT_EQ(window->at, (std::vector<uint32_t>{2000, 3000, 4000}));
}

TEST_F(TimerTest, StopsAfterKillTimer) {
    SetTimer(handle, 777, 1000);
    Advance(1000);
    EXPECT_TRUE(KillTimer(handle, 777));
    Advance(5000);
    EXPECT_EQ(window->ticks.size(), 1u);
    // With no timer left the delay is empty, not zero.
    EXPECT_FALSE(system.NextTimerDelay());
    EXPECT_FALSE(KillTimer(handle, 777));
}

TEST_F(TimerTest, KillTimerTakesBackAWaitingTimerMessage) {
    SetTimer(handle, 777, 1000);
    clock.advance(1000);
    // The return value counts the messages queued. The tick is now waiting, and KillTimer has to
    // remove it as well as the timer.
    EXPECT_EQ(system.FireDueTimers(), 1);
    KillTimer(handle, 777);
    system.DrainMessages();
    EXPECT_TRUE(window->ticks.empty());
}

TEST_F(TimerTest, AtMostOneTimerMessageWaits) {
    SetTimer(handle, 1, 100);
    clock.advance(100);
    EXPECT_EQ(system.FireDueTimers(), 1);
    clock.advance(1000);
    // More intervals have passed, but the first tick still waits, so no second one is queued.
    EXPECT_EQ(system.FireDueTimers(), 0);
    EXPECT_EQ(system.PendingMessageCount(), 1u);
    system.DrainMessages();
    EXPECT_EQ(window->ticks.size(), 1u);
}

TEST_F(TimerTest, TimersArePerWindowAndIdAndSetAgainRestarts) {
    SetTimer(handle, 1, 300);
    SetTimer(handle, 2, 200);
    // Starting at 1000, timer 2 fires at 1200 and 1400. Timer 1 was due at 1300 but is set again
    // at 1200, which moves it to 1500, so it comes last.
    Advance(200);
    SetTimer(handle, 1, 300);  // restarts from now: due at +300
    Advance(200);
    Advance(100);
    EXPECT_EQ(window->ticks, (std::vector<UINT_PTR>{2, 2, 1}));
}

TEST_F(TimerTest, IntervalIsClampedSoTheLoopCanRest) {
    // An interval of zero is raised to USER_TIMER_MINIMUM. Otherwise the timer would be due
    // constantly and the loop would spin.
    SetTimer(handle, 5, 0);
    EXPECT_EQ(system.NextTimerDelay(), USER_TIMER_MINIMUM);
    Advance(USER_TIMER_MINIMUM - 1);
    EXPECT_TRUE(window->ticks.empty());
    Advance(1);
    EXPECT_EQ(window->ticks.size(), 1u);
}

TEST_F(TimerTest, GetMessageReturnsTheDueTimerWithoutWaiting) {
    SetTimer(handle, 777, 1000);
    clock.advance(1000);
    MSG msg;
    // FireDueTimers is not called here: GetMessage must check the timers itself before it waits.
    ASSERT_TRUE(GetMessage(msg));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, handle);
    EXPECT_EQ(msg.wParam, 777u);
}

TEST_F(TimerTest, DestroyedWindowLeavesNoTimers) {
    SetTimer(handle, 777, 1000);
    DestroyWindow(handle);
    EXPECT_FALSE(system.NextTimerDelay());
    EXPECT_EQ(SetTimer(handle, 777, 1000), 0u);
    Advance(2000);
    EXPECT_TRUE(window->ticks.empty());
}

TEST_F(TimerTest, NoTimerWithoutAWindow) {
    EXPECT_EQ(SetTimer(nullptr, 1, 100), 0u);
    EXPECT_EQ(SetTimer(HWND(99999), 1, 100), 0u);
}

class WrappingTimerTest : public TimerTest {
protected:
    // This start lies 256 ms before the 32-bit tick count wraps, so a 1000 ms timer is due at 744.
    // A plain "now >= due" test would fire it at once.
    WrappingTimerTest() : TimerTest(0xFFFFFF00u) {}
};

TEST_F(WrappingTimerTest, DueTimeSurvivesTheTickCountWrapping) {
    SetTimer(handle, 777, 1000);
    Advance(999);
    EXPECT_TRUE(window->ticks.empty());
    Advance(1);
    EXPECT_EQ(window->ticks.size(), 1u);
}

}  // namespace
}  // namespace vastren
