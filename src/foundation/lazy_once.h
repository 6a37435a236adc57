// Runs a first-use step exactly once, also when two threads ask at the same moment. Unlike
// std::call_once it costs no system call once done, and unlike a mutex the first run costs
// one compare-and-swap: this matters for fields decoded lazily on every received frame.
#pragma once

#include <atomic>

namespace vastren {

class LazyOnce {
public:
    // A step that throws counts as not run: the next caller runs it again.
    template <typename Step>
    void run(Step&& step) {
        if (state_.load(std::memory_order_acquire) == kDone) {
            return;
        }
        for (;;) {
            int expected = kIdle;
            if (state_.compare_exchange_strong(expected, kRunning, std::memory_order_acquire)) {
                runClaimed(step);
                return;
            }
            if (expected == kDone) {
                return;
            }
            // Another thread is running the step: sleep until it finishes or gives up.
            state_.wait(kRunning, std::memory_order_acquire);
        }
    }

private:
    static constexpr int kIdle = 0;
    static constexpr int kRunning = 1;
    static constexpr int kDone = 2;

    template <typename Step>
    void runClaimed(Step& step) {
        try {
            step();
        } catch (...) {
            finish(kIdle);
            throw;
        }
        finish(kDone);
    }

    void finish(int state) {
        state_.store(state, std::memory_order_release);
        state_.notify_all();
    }

    std::atomic<int> state_{kIdle};
};

}  // namespace vastren
