#include "foundation/critical_section.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vastren {
namespace {

// Whether another thread can take the section right now.
bool FreeForOthers(CriticalSection& cs) {
    bool got = false;
    std::thread probe([&] {
        got = cs.tryLock();
        if (got) {
            cs.unlock();
        }
    });
    probe.join();
    return got;
}

TEST(CriticalSection, ReentersAndNeedsEqualUnlocks) {
    CriticalSection cs;
    cs.lock();
    cs.lock();
    cs.unlock();
    EXPECT_FALSE(FreeForOthers(cs));
    cs.unlock();
    EXPECT_TRUE(FreeForOthers(cs));
}

TEST(CriticalSectionLock, EarlyUnlockIsNotRepeated) {
    CriticalSection cs;
    cs.lock();  // held once outside the scoped lock
    {
        CriticalSectionLock lock(&cs);
        lock.unlock();
        EXPECT_FALSE(lock.holds());
    }
    // The destructor did not unlock a second time: the outer hold remains.
    EXPECT_FALSE(FreeForOthers(cs));
    cs.unlock();
    EXPECT_TRUE(FreeForOthers(cs));
}

TEST(CriticalSectionLock, NullHoldsNothingAndMovesKeepOneHold) {
    CriticalSectionLock none(nullptr);
    EXPECT_FALSE(none.holds());
    CriticalSection cs;
    {
        CriticalSectionLock a(&cs);
        CriticalSectionLock b(std::move(a));
        EXPECT_FALSE(a.holds());
        EXPECT_TRUE(b.holds());
        EXPECT_FALSE(FreeForOthers(cs));
    }
    EXPECT_TRUE(FreeForOthers(cs));
}

}  // namespace
}  // namespace vastren
