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
        : data_(n > 0 ? tail.storage : nullptr),
          capacity_(n),
          length_(n),
          inTail_(true),
          tailBlock_(tail.blockSize) {
        if (n > 0) {
            std::memcpy(data_, src, sizeof(T) * static_cast<size_t>(n));
        }
    }
    charvector_base(const charvector_base&) = delete;
    charvector_base& operator=(const charvector_base&) = delete;
    ~charvector_base() override { discard(); }

    // An object with its elements behind it goes back to the cache as the one block it is.
    // A view lives in the room of its host's block: it frees nothing and lets go of the host.
    static void operator delete(charvector_base* object, std::destroying_delete_t, size_t size) {
        if (object->hostOffset_ != 0) {
            const charvector_base* const host = reinterpret_cast<const charvector_base*>(
                reinterpret_cast<char*>(object) - object->hostOffset_);
            object->~charvector_base();
            host->release();
            return;
        }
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
    // With roomSize, the block also holds that many bytes between the object and the
    // elements, handed out through room, for objects that ride on the buffer: each keeps
    // the block alive by holding the buffer, and frees nothing of its own when it goes. room
    // is null (and the buffer made on its own) when the elements are too many for one block.
    template <typename Derived>
    static t_ptr<Derived> copyInOneBlock(const T* src, int32_t n, size_t roomSize = 0,
                                         void** room = nullptr) {
        constexpr size_t kMaxTail = size_t{1} << 20;
        if (room) {
            *room = nullptr;
        }
        if ((n <= 0 && roomSize == 0) || static_cast<size_t>(n) > kMaxTail / sizeof(T) ||
            roomSize > kMaxRoom) {
            return make_t<Derived>(src, n);
        }
        // Riders are pointer-aligned, as the object before them is.
        static_assert(sizeof(Derived) % alignof(void*) == 0);
        roomSize = (roomSize + alignof(void*) - 1) & ~(alignof(void*) - 1);
        const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
        const size_t block = sizeof(Derived) + roomSize + sizeof(T) * count;
        char* const memory = static_cast<char*>(AllocateBlock(block));
        T* const storage = reinterpret_cast<T*>(memory + sizeof(Derived) + roomSize);
        if (room && roomSize > 0) {
            *room = memory + sizeof(Derived);
        }
        return HoldNew(::new (memory) Derived(Tail(storage, static_cast<uint32_t>(block)), src, n));
    }

    // A view of n elements of host's, from pos, made in the room of host's block; it holds
    // host until it goes. Both must be in range, and host not yet handed out by its maker.
    template <typename Derived>
    static t_ptr<Derived> viewInRoom(void* room, const Derived& host, int32_t pos, int32_t n) {
        const auto offset =
            static_cast<size_t>(static_cast<char*>(room) - reinterpret_cast<const char*>(&host));
        return HoldNew(::new (room) Derived(View(host, offset), host.data_ + pos, n));
    }

    // Made only by viewInRoom.
    class View {
        friend class charvector_base;
        View(const charvector_base& host, size_t offset) : host(host), offset(offset) {}
        const charvector_base& host;
        size_t offset;
    };
    charvector_base(View view, const T* data, int32_t n)
        : data_(n > 0 ? const_cast<T*>(data) : nullptr),
          capacity_(n),
          length_(n),
          inTail_(true),
          hostOffset_(static_cast<uint16_t>(view.offset)) {
        // The room is used while the host is still its maker's alone.
        AdjustUnsharedCount(view.host, 1);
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

    // The room sits right behind the host, so a view's distance to it fits 16 bits.
    static constexpr size_t kMaxRoom = 0x8000;

    T* data_ = nullptr;
    int32_t capacity_ = 0;
    int32_t length_ = 0;
    bool adopted_ = false;
    bool inTail_ = false;      // the elements are not an allocation of their own
    uint16_t hostOffset_ = 0;  // a view: how far behind its host it lives; else 0
    uint32_t tailBlock_ = 0;   // the size of the block holding object and tail, or 0
};

class charvector : public charvector_base<char> {
public:
    using charvector_base<char>::charvector_base;
    using charvector_base<char>::append;

    // A copy of n bytes, held in one block with the buffer object; see copyInOneBlock for
    // the room.
    static t_ptr<charvector> copyOf(const uint8_t* src, int32_t n, size_t roomSize = 0,
                                    void** room = nullptr) {
        return copyInOneBlock<charvector>(reinterpret_cast<const char*>(src), n, roomSize, room);
    }
    // Bytes pos .. pos + n - 1 of host (clamped to its content), shared rather than copied,
    // made in room: a part of host's own room that nothing else uses, sizeof(charvector)
    // bytes long and suitably aligned, while no other thread can reach host yet.
    static t_ptr<charvector> viewOf(void* room, const charvector& host, int32_t pos, int32_t n) {
        pos = pos < 0 || pos > host.length() ? host.length() : pos;
        n = n < 0 || n > host.length() - pos ? host.length() - pos : n;
        return viewInRoom<charvector>(room, host, pos, n);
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

// The destroying delete of a counted object that may live in the room of a buffer's block
// (see copyInOneBlock) and then holds that buffer in host: it lets go of the buffer only
// once the object is gone, as that may free the block. Any other object is freed as usual.
template <typename T>
void DeleteRiderOrBlock(T* object, t_ptr<charvector>& host, bool inRoom, size_t size) {
    if (!inRoom) {
        object->~T();
        FreeBlock(object, size);
        return;
    }
    const t_ptr<charvector> held = std::move(host);
    object->~T();
}

class wcharvector : public charvector_base<char16_t> {
public:
    using charvector_base<char16_t>::charvector_base;

    // A new buffer with a copy of elements pos .. pos + n - 1 (clamped to the content).
    t_ptr<wcharvector> copyRange(int32_t pos, int32_t n) const {
        return copyRangeAs<wcharvector>(pos, n);
    }
};

}  // namespace vastren
