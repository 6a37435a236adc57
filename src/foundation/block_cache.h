// Small blocks for counted objects and buffers. A frame decodes into dozens of short-lived
// objects, so each thread keeps the blocks it freed, by size, and hands them out again
// instead of going through malloc each time. What a thread keeps is bounded; anything
// beyond goes back to malloc, so a thread that only frees what others made stays small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// Under the sanitizers every block goes straight to malloc, so a use after free is found.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VASTREN_BLOCK_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VASTREN_BLOCK_CACHE 0
#endif
#endif
#ifndef VASTREN_BLOCK_CACHE
#define VASTREN_BLOCK_CACHE 1
#endif

namespace vastren {

namespace block_cache {

constexpr size_t kGrain = 16;
constexpr size_t kClasses = 64;  // blocks up to 1 KiB
constexpr size_t kBudget = 256 * 1024;

// The class of a size; 0 wraps round to a class past the last, which the cache never takes.
constexpr size_t ClassOf(size_t size) {
    return (size - 1) / kGrain;
}

struct Link {
    Link* next;
};

enum class State : uint8_t { Unused, Live, Ended };

// Plain data, so the hot path reads it without any first-use check.
struct ThreadBlocks {
    Link* heads[kClasses];
    size_t kept;
    State state;
};

constinit inline thread_local ThreadBlocks t_blocks{};

void* AllocateSlow(size_t size);
void FreeSlow(void* block, size_t size) noexcept;

}  // namespace block_cache

// Never returns null (running out of memory is not handled). Blocks of any size may be
// asked for; large ones bypass the cache.
inline void* AllocateBlock(size_t size) {
#if VASTREN_BLOCK_CACHE
    using namespace block_cache;
    const size_t cls = ClassOf(size);
    ThreadBlocks& blocks = t_blocks;
    if (cls < kClasses) {
        if (Link* const head = blocks.heads[cls]) {
            blocks.heads[cls] = head->next;
            blocks.kept -= (cls + 1) * kGrain;
            return head;
        }
    }
#endif
    return block_cache::AllocateSlow(size);
}

// size must be the size the block was allocated with. Any thread may free a block.
inline void FreeBlock(void* block, size_t size) noexcept {
#if VASTREN_BLOCK_CACHE
    using namespace block_cache;
    const size_t cls = ClassOf(size);
    ThreadBlocks& blocks = t_blocks;
    const size_t bytes = (cls + 1) * kGrain;
    if (block && cls < kClasses && blocks.state == State::Live && blocks.kept + bytes <= kBudget) {
        auto* const link = static_cast<Link*>(block);
        link->next = blocks.heads[cls];
        blocks.heads[cls] = link;
        blocks.kept += bytes;
        return;
    }
#endif
    block_cache::FreeSlow(block, size);
}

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
