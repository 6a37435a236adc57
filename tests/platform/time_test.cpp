#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/systemtime.h"

namespace vastren {
namespace {

// Sets TZ for one test and restores the zone afterwards.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
            had_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneGuard() {
        if (had_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(UtcToLocal, UsesTheRulesOfThatInstant) {
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    SYSTEMTIME winter{2009, 1, 0, 15, 12, 0, 0, 0};
    SYSTEMTIME summer{2009, 7, 0, 15, 12, 0, 0, 0};
    EXPECT_EQ(UtcToLocal(winter).wHour, 13);
    EXPECT_EQ(UtcToLocal(summer).wHour, 14);
    // Crossing midnight moves the date and the weekday too.
    SYSTEMTIME late{2009, 12, 0, 31, 23, 30, 0, 0};
    const SYSTEMTIME local = UtcToLocal(late);
    EXPECT_EQ(local.wYear, 2010);
    EXPECT_EQ(local.wDay, 1);
    EXPECT_EQ(local.wDayOfWeek, 5);  // 1 January 2010 was a Friday
}

// The current time, read twice around the clock's own second so that a second boundary
// between the reads cannot make the comparison wrong.
TEST(CurrentTime, FollowsTheClockIntoTheNextSecond) {
    const auto now = [] {
        return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    };
    const std::time_t start = now();
    for (std::time_t seen = start; seen <= start + 1;) {
        const std::time_t before = now();
        const SYSTEMTIME utc = GetSystemTimeUtc();
        const std::time_t after = now();
        if (before == after) {
            SYSTEMTIME expected = FromUnixTime(before, false);
            expected.wMilliseconds = utc.wMilliseconds;
            ASSERT_EQ(utc, expected);
            seen = before;
            if (seen > start) {
                break;
            }
        }
    }
}

TEST(TickCount, IsMonotonic) {
    const uint32_t a = GetTickCount();
    const uint32_t b = GetTickCount();
    EXPECT_GE(b - a, 0u);
    ManualClock clock(100);
    clock.advance(15000);
    EXPECT_EQ(clock.tickCount(), 15100u);
}

TEST(Rand, KeepsTheRunTimeContract) {
    SRand(1);
    // The run-time library's first values for seed 1.
    EXPECT_EQ(Rand(), 41);
    EXPECT_EQ(Rand(), 18467);
    EXPECT_EQ(Rand(), 6334);
    for (int i = 0; i < 1000; ++i) {
        const int v = Rand();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 0x7FFF);
    }
}

}  // namespace
}  // namespace vastren
