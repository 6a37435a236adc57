#include "foundation/block_cache.h"

#include <array>
#include <cstdlib>
#include <new>
#include <utility>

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
namespace {

void* Fresh(size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

#if VASTREN_BLOCK_CACHE

constexpr size_t kGrain = 16;
constexpr size_t kClasses = 32;  // blocks up to 512 bytes
constexpr size_t kBudget = 256 * 1024;

struct FreeBlockLink {
    FreeBlockLink* next;
};

constexpr size_t ClassOf(size_t size) {
    return size == 0 ? 0 : (size - 1) / kGrain;
}

class ThreadBlocks {
public:
    ThreadBlocks() = default;
    ThreadBlocks(const ThreadBlocks&) = delete;
    ThreadBlocks& operator=(const ThreadBlocks&) = delete;
    ~ThreadBlocks() {
        for (FreeBlockLink*& head : heads_) {
            while (head) {
                std::free(std::exchange(head, head->next));
            }
        }
    }

    void* take(size_t cls) {
        FreeBlockLink* const head = heads_[cls];
        if (!head) {
            return Fresh((cls + 1) * kGrain);
        }
        heads_[cls] = head->next;
        kept_ -= (cls + 1) * kGrain;
        return head;
    }

    void give(void* block, size_t cls) {
        const size_t bytes = (cls + 1) * kGrain;
        if (kept_ + bytes > kBudget) {
            std::free(block);
            return;
        }
        auto* link = static_cast<FreeBlockLink*>(block);
        link->next = heads_[cls];
        heads_[cls] = link;
        kept_ += bytes;
    }

private:
    std::array<FreeBlockLink*, kClasses> heads_{};
    size_t kept_ = 0;
};

// Set once a thread's cache is gone; blocks freed later in its exit use malloc directly.
thread_local bool t_ended = false;

struct ThreadBlocksOwner {
    ThreadBlocks blocks;
    ~ThreadBlocksOwner() { t_ended = true; }
};

ThreadBlocks* Blocks() {
    if (t_ended) {
        return nullptr;
    }
    thread_local ThreadBlocksOwner owner;
    return &owner.blocks;
}

#endif

}  // namespace

void* AllocateBlock(size_t size) {
#if VASTREN_BLOCK_CACHE
    const size_t cls = ClassOf(size);
    if (cls < kClasses) {
        if (ThreadBlocks* const blocks = Blocks()) {
            return blocks->take(cls);
        }
        return Fresh((cls + 1) * kGrain);
    }
#endif
    return Fresh(size);
}

void FreeBlock(void* block, size_t size) noexcept {
    if (!block) {
        return;
    }
#if VASTREN_BLOCK_CACHE
    const size_t cls = ClassOf(size);
    if (cls < kClasses) {
        if (ThreadBlocks* const blocks = Blocks()) {
            blocks->give(block, cls);
            return;
        }
    }
#else
    (void)size;
#endif
    std::free(block);
}

}  // namespace vastren
