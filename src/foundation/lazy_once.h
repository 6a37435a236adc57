// Runs a first-use step exactly once, also when two threads ask at the same moment. Unlike
// std::call_once it costs no system call once done, which matters for fields decoded
// lazily on every received frame.
#pragma once

#include <atomic>
#include <mutex>

namespace vastren {

class LazyOnce {
public:
    template <typename Step>
    void run(Step&& step) {
        if (done_.load(std::memory_order_acquire)) {
            return;
        }
        const std::lock_guard guard(mutex_);
        if (!done_.load(std::memory_order_relaxed)) {
            step();
            done_.store(true, std::memory_order_release);
        }
    }

private:
    std::atomic<bool> done_{false};
    std::mutex mutex_;
};

}  // namespace vastren
