// Recursive lock and its scoped holder. Re-entry is relied upon: a handler holding
// the engine lock posts events, and posting takes the same lock.
#pragma once

#include <mutex>
#include <utility>

namespace vastren {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    virtual ~CriticalSection() = default;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool tryLock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection* section) : section_(section) {
        if (section_) {
            section_->lock();
        }
    }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
    CriticalSectionLock(CriticalSectionLock&& other) noexcept
        : section_(std::exchange(other.section_, nullptr)) {}
    CriticalSectionLock& operator=(CriticalSectionLock&& other) noexcept {
        if (this != &other) {
            unlock();
            section_ = std::exchange(other.section_, nullptr);
        }
        return *this;
    }
    virtual ~CriticalSectionLock() { unlock(); }

    // Unlocks once; the destructor then does nothing.
    void unlock() {
        if (CriticalSection* s = std::exchange(section_, nullptr)) {
            s->unlock();
        }
    }
    bool holds() const { return section_ != nullptr; }

private:
    CriticalSection* section_ = nullptr;
};

}  // namespace vastren
