#include "foundation/block_cache.h"

#include <cstdlib>
#include <utility>

namespace vastren::block_cache {
namespace {

void* Fresh(size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) {
        throw std::bad_alloc();
    }
    return block;
}

#if VASTREN_BLOCK_CACHE

// Gives the thread's kept blocks back when the thread ends; frees after that go to malloc.
struct Owner {
    Owner() { t_blocks.state = State::Live; }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() {
        for (Link*& head : t_blocks.heads) {
            while (head) {
                std::free(std::exchange(head, head->next));
            }
        }
        t_blocks.kept = 0;
        t_blocks.state = State::Ended;
    }
};

// The first block a thread asks for or gives back sets up its cache.
bool Live() {
    if (t_blocks.state == State::Unused) {
        thread_local Owner owner;
    }
    return t_blocks.state == State::Live;
}

#endif

}  // namespace

void* AllocateSlow(size_t size) {
#if VASTREN_BLOCK_CACHE
    if (ClassOf(size) < kClasses) {
        Live();
        // Cached blocks are all of their class's full size, whichever size was asked.
        return Fresh((ClassOf(size) + 1) * kGrain);
    }
#endif
    return Fresh(size);
}

void FreeSlow(void* block, size_t size) noexcept {
    if (!block) {
        return;
    }
#if VASTREN_BLOCK_CACHE
    if (ClassOf(size) < kClasses && t_blocks.state == State::Unused && Live()) {
        FreeBlock(block, size);
        return;
    }
#else
    (void)size;
#endif
    std::free(block);
}

}  // namespace vastren::block_cache
