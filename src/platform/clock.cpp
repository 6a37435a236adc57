/*
 * Supplies the tick count from the steady clock; keeping 32 bits of milliseconds makes it wrap to
 * zero after about 49.7 days.
 */
#include "platform/clock.h"

#include <chrono>

namespace vastren {

uint32_t GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

}  // namespace vastren
