// The tick count: a monotonic millisecond counter. Code that waits takes an IClock so
// that tests can advance time instead of sleeping.
#pragma once

#include <atomic>
#include <cstdint>

namespace vastren {

uint32_t GetTickCount();

class IClock {
public:
    virtual ~IClock() = default;
    virtual uint32_t tickCount() const = 0;
};

class SystemClock : public IClock {
public:
    uint32_t tickCount() const override { return GetTickCount(); }
    static SystemClock& instance();
};

// A clock that moves only when a test advances it.
class ManualClock : public IClock {
public:
    explicit ManualClock(uint32_t start = 0) : now_(start) {}
    uint32_t tickCount() const override { return now_.load(); }
    void advance(uint32_t ms) { now_.fetch_add(ms); }

private:
    std::atomic<uint32_t> now_;
};

}  // namespace vastren
