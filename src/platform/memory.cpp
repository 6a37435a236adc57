#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vastren {

void KeepLargeBlocksMapped() {
#if defined(__GLIBC__)
    // The allocator's own default; setting it fixes it.
    constexpr int kMappedFrom = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
#endif
}

void ReturnFreeMemory() {
#if defined(__GLIBC__)
    // Every arena, also the free pages between blocks in use, not only the top.
    malloc_trim(0);
#endif
}

}  // namespace vastren
