// Intrusive reference counting (BasePtr / t_ptr) and the shared pointer for plain
// values (s_ptr). Objects travel between threads, so counts change atomically.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "foundation/block_cache.h"

namespace vastren {

template <typename T>
class t_ptr;

class BasePtr {
public:
    // Counted objects come and go by the thousand per second; they share the block cache.
    // The sized delete is the matching one: the cache needs the size back.
    // NOLINTNEXTLINE(misc-new-delete-overloads,cert-dcl54-cpp)
    static void* operator new(size_t size) { return AllocateBlock(size); }
    static void operator delete(void* block, size_t size) noexcept { FreeBlock(block, size); }

    BasePtr() = default;
    BasePtr(const BasePtr&) : refCount_(0) {}
    // The count belongs to the object, not its value: nothing to copy, self or not.
    BasePtr& operator=(const BasePtr&) { return *this; }  // NOLINT(cert-oop54-cpp)
    virtual ~BasePtr() = default;

    void addRef() const { refCount_.fetch_add(1, std::memory_order_relaxed); }

    // An object released while nobody counted it (refCount 0) goes at once. The holder of
    // the only reference needs no atomic step: nobody else can reach the object to count it.
    void release() const {
        if (refCount_.load(std::memory_order_acquire) > 1 &&
            refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1 >= 1) {
            return;
        }
        delete this;
    }

    int32_t refCount() const { return refCount_.load(std::memory_order_acquire); }

private:
    // A new object is not shared yet, so its first count is a plain store.
    template <typename T>
    friend t_ptr<T> HoldNew(T* fresh);
    friend void AdjustUnsharedCount(const BasePtr& object, int32_t delta);

    mutable std::atomic<int32_t> refCount_{0};
};

// Adds delta to the count of an object that its maker has not handed out yet: no other thread
// can reach the count, so it takes no atomic step. It never frees the object: the count must
// stay above zero.
inline void AdjustUnsharedCount(const BasePtr& object, int32_t delta) {
    object.refCount_.store(object.refCount_.load(std::memory_order_relaxed) + delta,
                           std::memory_order_relaxed);
}

// Gives up n holds on a block that several objects share; true when they were the last, so
// the caller frees the block. Whoever holds them all needs no atomic step: nobody else can
// reach the count.
inline bool ReleaseHolds(std::atomic<int32_t>& holds, int32_t n) {
    return holds.load(std::memory_order_acquire) == n ||
           holds.fetch_sub(n, std::memory_order_acq_rel) == n;
}

template <typename T>
class t_ptr {
public:
    t_ptr() = default;
    t_ptr(std::nullptr_t) {}
    t_ptr(T* p) : ptr_(p) {
        if (ptr_) {
            ptr_->addRef();
        }
    }
    t_ptr(const t_ptr& other) : t_ptr(other.ptr_) {}
    t_ptr(t_ptr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    template <typename U>
    t_ptr(const t_ptr<U>& other) : t_ptr(static_cast<T*>(other.get())) {}
    template <typename U>
    t_ptr(t_ptr<U>&& other) noexcept : ptr_(other.detach()) {}
    ~t_ptr() { reset(); }

    // assign() counts the new object before it releases the old one, so self-assignment is
    // safe, and it returns *this.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment,cert-oop54-cpp,misc-unconventional-assign-operator)
    t_ptr& operator=(const t_ptr& other) { return assign(other.ptr_); }
    t_ptr& operator=(T* p) { return assign(p); }  // NOLINT(misc-unconventional-assign-operator)
    t_ptr& operator=(t_ptr&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(ptr_, std::exchange(other.ptr_, nullptr));
            if (old) {
                old->release();
            }
        }
        return *this;
    }

    void reset() {
        if (T* old = std::exchange(ptr_, nullptr)) {
            old->release();
        }
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Hands the counted reference to the caller; used by converting moves.
    T* detach() { return std::exchange(ptr_, nullptr); }

    // Takes over a reference that was already counted.
    static t_ptr adopt(T* counted) {
        t_ptr out;
        out.ptr_ = counted;
        return out;
    }

    friend bool operator==(const t_ptr& a, const t_ptr& b) { return a.ptr_ == b.ptr_; }
    friend bool operator==(const t_ptr& a, std::nullptr_t) { return a.ptr_ == nullptr; }

private:
    t_ptr& assign(T* p) {
        if (p != ptr_) {
            T* old = ptr_;
            ptr_ = p;
            if (ptr_) {
                ptr_->addRef();
            }
            if (old) {
                old->release();
            }
        }
        return *this;
    }

    T* ptr_ = nullptr;
};

// Holds an object that was just constructed and that nobody counts yet.
template <typename T>
t_ptr<T> HoldNew(T* fresh) {
    fresh->BasePtr::refCount_.store(1, std::memory_order_relaxed);
    return t_ptr<T>::adopt(fresh);
}

// Creates a counted object already held by a t_ptr.
template <typename T, typename... Args>
t_ptr<T> make_t(Args&&... args) {
    return HoldNew(new T(std::forward<Args>(args)...));
}

template <typename T, typename U>
t_ptr<T> t_ptr_cast(const t_ptr<U>& p) {
    return t_ptr<T>(dynamic_cast<T*>(p.get()));
}

// Non-intrusive shared pointer for plain values. An empty s_ptr to a string means
// "absent", which differs from an empty string.
template <typename T>
class s_ptr {
public:
    s_ptr() = default;
    s_ptr(std::nullptr_t) {}
    explicit s_ptr(T* p) : holder_(p ? new Holder{p, {1}} : nullptr) {}
    s_ptr(const s_ptr& other) : holder_(other.holder_) {
        if (holder_) {
            holder_->count.fetch_add(1, std::memory_order_relaxed);
        }
    }
    s_ptr(s_ptr&& other) noexcept : holder_(std::exchange(other.holder_, nullptr)) {}
    ~s_ptr() { reset(); }

    // Counts the new holder before it drops the old one, so self-assignment is safe.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment,cert-oop54-cpp)
    s_ptr& operator=(const s_ptr& other) {
        Holder* h = other.holder_;
        if (h) {
            h->count.fetch_add(1, std::memory_order_relaxed);
        }
        drop(std::exchange(holder_, h));
        return *this;
    }
    s_ptr& operator=(s_ptr&& other) noexcept {
        if (this != &other) {
            drop(std::exchange(holder_, std::exchange(other.holder_, nullptr)));
        }
        return *this;
    }

    void reset() { drop(std::exchange(holder_, nullptr)); }

    T* get() const { return holder_ ? holder_->value : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return holder_ != nullptr; }
    int32_t useCount() const {
        return holder_ ? holder_->count.load(std::memory_order_acquire) : 0;
    }

private:
    struct Holder {
        // NOLINTNEXTLINE(misc-new-delete-overloads,cert-dcl54-cpp): the sized delete matches
        static void* operator new(size_t size) { return AllocateBlock(size); }
        static void operator delete(void* block, size_t size) noexcept { FreeBlock(block, size); }

        T* value;
        std::atomic<int32_t> count;
        bool joint = false;  // value lives in the same block, behind the holder
    };

    static constexpr size_t kValueOffset =
        (sizeof(Holder) + alignof(T) - 1) / alignof(T) * alignof(T);
    static constexpr size_t kJointSize = kValueOffset + sizeof(T);

    // One block for the holder and the value instead of two.
    template <typename... Args>
    static s_ptr joint(Args&&... args) {
        void* const block = AllocateBlock(kJointSize);
        T* value = nullptr;
        try {
            value = ::new (static_cast<char*>(block) + kValueOffset) T(std::forward<Args>(args)...);
        } catch (...) {
            FreeBlock(block, kJointSize);
            throw;
        }
        s_ptr out;
        out.holder_ = ::new (block) Holder{value, {1}, true};
        return out;
    }

    // As for BasePtr: the only holder needs no atomic step, nobody else can reach the count.
    static void drop(Holder* h) {
        if (!h || (h->count.load(std::memory_order_acquire) != 1 &&
                   h->count.fetch_sub(1, std::memory_order_acq_rel) != 1)) {
            return;
        }
        if (h->joint) {
            h->value->~T();
            h->~Holder();
            FreeBlock(h, kJointSize);
        } else {
            delete h->value;
            delete h;
        }
    }

    template <typename U, typename... Args>
    friend s_ptr<U> make_s(Args&&... args);

    Holder* holder_ = nullptr;
};

template <typename T, typename... Args>
s_ptr<T> make_s(Args&&... args) {
    return s_ptr<T>::joint(std::forward<Args>(args)...);
}

}  // namespace vastren
