// Small blocks for counted objects and buffers. A frame decodes into dozens of short-lived
// objects, so each thread keeps the blocks it freed, by size, and hands them out again
// instead of going through malloc each time. What a thread keeps is bounded; anything
// beyond goes back to malloc, so a thread that only frees what others made stays small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace vastren {

// Never returns null (running out of memory is not handled). Blocks of any size may be
// asked for; large ones bypass the cache.
void* AllocateBlock(size_t size);
// size must be the size the block was allocated with. Any thread may free a block.
void FreeBlock(void* block, size_t size) noexcept;

// For the containers that decoded frames fill: their nodes and arrays use the cache too.
template <typename T>
struct BlockAllocator {
    static_assert(alignof(T) <= alignof(std::max_align_t), "cached blocks have malloc's alignment");
    using value_type = T;

    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(AllocateBlock(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { FreeBlock(p, n * sizeof(T)); }

    template <typename U>
    friend bool operator==(const BlockAllocator&, const BlockAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace vastren
