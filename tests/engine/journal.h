// A thread-safe record of what test handlers and windows saw, with a bounded wait so a
// broken engine fails the test instead of hanging it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vastren::testing {

class Journal {
public:
    void Add(std::string entry) {
        {
            const std::lock_guard guard(mutex_);
            entries_.push_back(std::move(entry));
        }
        changed_.notify_all();
    }

    std::vector<std::string> Entries() const {
        const std::lock_guard guard(mutex_);
        return entries_;
    }

    // Waits until entry has been recorded; false if it never comes.
    bool WaitFor(const std::string& entry) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& e : entries_) {
                if (e == entry) {
                    return true;
                }
            }
            return false;
        });
    }

    size_t Count(const std::string& entry) const {
        const std::lock_guard guard(mutex_);
        return static_cast<size_t>(std::count(entries_.begin(), entries_.end(), entry));
    }

    // Waits until entry has been recorded count times.
    bool WaitForCount(const std::string& entry, size_t count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return static_cast<size_t>(std::count(entries_.begin(), entries_.end(), entry)) >=
                   count;
        });
    }

    void Clear() {
        const std::lock_guard guard(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// A gate a handler can wait at until the test opens it.
class Gate {
public:
    void Open() {
        {
            const std::lock_guard guard(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace vastren::testing
