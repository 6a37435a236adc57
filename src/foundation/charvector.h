// Growable element buffers held through t_ptr: bytes (charvector) and UTF-16 code
// units (wcharvector). Appends grow to the next multiple of 16; resize is exact.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/block_cache.h"
#include "foundation/refcount.h"

namespace vastren {

template <typename T>
class charvector_base : public BasePtr {
public:
    charvector_base() = default;
    explicit charvector_base(int32_t capacity) {
        if (capacity > 0) {
            data_ = allocate(capacity);
            capacity_ = capacity;
        }
    }
    // With copy set, copies n elements; otherwise adopts src (allocated with new[]).
    charvector_base(T* src, int32_t n, bool copy) {
        if (n <= 0) {
            if (!copy) {
                delete[] src;
            }
            return;
        }
        if (copy) {
            data_ = allocate(n);
            std::memcpy(data_, src, sizeof(T) * static_cast<size_t>(n));
        } else {
            data_ = src;
            adopted_ = true;
        }
        capacity_ = length_ = n;
    }
    charvector_base(const T* src, int32_t n) : charvector_base(const_cast<T*>(src), n, true) {}

    // Storage behind the object itself, in the same block; made only by copyInOneBlock.
    class Tail {
        friend class charvector_base;
        Tail(T* storage, uint32_t blockSize) : storage(storage), blockSize(blockSize) {}
        T* storage;
        uint32_t blockSize;
    };
    charvector_base(Tail tail, const T* src, int32_t n)
        : data_(tail.storage), capacity_(n), length_(n), inTail_(true), tailBlock_(tail.blockSize) {
        std::memcpy(data_, src, sizeof(T) * static_cast<size_t>(n));
    }
    charvector_base(const charvector_base&) = delete;
    charvector_base& operator=(const charvector_base&) = delete;
    ~charvector_base() override { discard(); }

    // An object with its elements behind it goes back to the cache as the one block it is.
    static void operator delete(charvector_base* object, std::destroying_delete_t, size_t size) {
        const size_t block = object->tailBlock_ != 0 ? object->tailBlock_ : size;
        object->~charvector_base();
        FreeBlock(object, block);
    }
    // The pair a new-expression uses; its delete serves only a constructor that throws.
    static void* operator new(size_t size) { return AllocateBlock(size); }
    static void operator delete(void* block, size_t size) noexcept { FreeBlock(block, size); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    int32_t length() const { return length_; }
    int32_t capacity() const { return capacity_; }
    bool empty() const { return length_ == 0; }

    void resize(int32_t n) {
        if (n < 0) {
            n = 0;
        }
        if (capacity_ < n) {
            reallocate(n);
        }
        if (n > length_) {
            std::memset(static_cast<void*>(data_ + length_), 0,
                        sizeof(T) * static_cast<size_t>(n - length_));
        }
        length_ = n;
    }

    void append(const T* src, int32_t n) {
        if (n <= 0) {
            return;
        }
        if (!data_) {
            data_ = allocate(n);
            capacity_ = n;
        } else {
            reserveForAppend(n);
        }
        std::memcpy(data_ + length_, src, sizeof(T) * static_cast<size_t>(n));
        length_ += n;
    }

    void append(T value) {
        reserveForAppend(1);
        data_[length_++] = value;
    }

    // Overwrites the content with zeros; used for buffers that held frames or secrets.
    void zero() {
        if (data_) {
            std::memset(static_cast<void*>(data_), 0, sizeof(T) * static_cast<size_t>(capacity_));
        }
    }

protected:
    // A new Derived with a copy of elements pos .. pos + n - 1 (clamped to the content).
    template <typename Derived>
    t_ptr<Derived> copyRangeAs(int32_t pos, int32_t n) const {
        if (pos < 0 || pos > length_) {
            pos = length_;
        }
        if (n < 0 || n > length_ - pos) {
            n = length_ - pos;
        }
        return copyInOneBlock<Derived>(data_ + pos, n);
    }

    // A received field is copied once and then only read: object and elements in one block.
    template <typename Derived>
    static t_ptr<Derived> copyInOneBlock(const T* src, int32_t n) {
        constexpr size_t kMaxTail = size_t{1} << 20;
        if (n <= 0 || static_cast<size_t>(n) > kMaxTail / sizeof(T)) {
            return make_t<Derived>(src, n);
        }
        const size_t block = sizeof(Derived) + sizeof(T) * static_cast<size_t>(n);
        void* const memory = AllocateBlock(block);
        T* const storage = reinterpret_cast<T*>(static_cast<char*>(memory) + sizeof(Derived));
        return HoldNew(::new (memory) Derived(Tail(storage, static_cast<uint32_t>(block)), src, n));
    }

    // Grows, when needed, to (length + n) rounded up to the next multiple of 16.
    void reserveForAppend(int32_t n) {
        const int64_t needed = static_cast<int64_t>(length_) + n;
        if (capacity_ < needed) {
            reallocate(static_cast<int32_t>(((needed + 15) & ~int64_t{15}) & 0x7FFFFFFF));
        }
    }

private:
    void reallocate(int32_t capacity) {
        T* fresh = allocate(capacity);
        if (length_ > 0) {
            std::memcpy(fresh, data_, sizeof(T) * static_cast<size_t>(length_));
        }
        discard();
        data_ = fresh;
        capacity_ = capacity;
    }

    static T* allocate(int32_t n) {
        return static_cast<T*>(AllocateBlock(sizeof(T) * static_cast<size_t>(n)));
    }
    // Own arrays go back to the block cache; an adopted one was made with new[].
    void discard() {
        if (adopted_) {
            delete[] data_;
            adopted_ = false;
        } else if (!inTail_) {
            FreeBlock(data_, sizeof(T) * static_cast<size_t>(capacity_));
        }
        data_ = nullptr;
        inTail_ = false;  // a grown buffer leaves its first storage unused until it goes
    }

    T* data_ = nullptr;
    int32_t capacity_ = 0;
    int32_t length_ = 0;
    bool adopted_ = false;
    bool inTail_ = false;
    uint32_t tailBlock_ = 0;  // the size of the block holding object and tail, or 0
};

class charvector : public charvector_base<char> {
public:
    using charvector_base<char>::charvector_base;
    using charvector_base<char>::append;

    // A copy of n bytes, held in one block with the buffer object.
    static t_ptr<charvector> copyOf(const uint8_t* src, int32_t n) {
        return copyInOneBlock<charvector>(reinterpret_cast<const char*>(src), n);
    }

    void append(const uint8_t* src, int32_t n) {
        charvector_base<char>::append(reinterpret_cast<const char*>(src), n);
    }
    void appendByte(uint8_t value) { charvector_base<char>::append(static_cast<char>(value)); }
    void appendUInt32LE(uint32_t value) {
        const char bytes[4] = {
            static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
            static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
        appendExact(bytes, 4);
    }
    void appendZero8() {
        const char zeros[8] = {};
        appendExact(zeros, 8);
    }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(data()); }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(data()); }

    // A new buffer with a copy of elements pos .. pos + n - 1 (clamped to the content).
    t_ptr<charvector> copyRange(int32_t pos, int32_t n) const {
        return copyRangeAs<charvector>(pos, n);
    }

protected:
    // Small fixed additions always round up, even on a buffer with no data yet.
    void appendExact(const char* src, int32_t n) {
        reserveForAppend(n);
        charvector_base<char>::append(src, n);
    }
};

class wcharvector : public charvector_base<char16_t> {
public:
    using charvector_base<char16_t>::charvector_base;

    // A new buffer with a copy of elements pos .. pos + n - 1 (clamped to the content).
    t_ptr<wcharvector> copyRange(int32_t pos, int32_t n) const {
        return copyRangeAs<wcharvector>(pos, n);
    }
};

}  // namespace vastren
