// How the process gives memory back to the system.
#pragma once

namespace vastren {

// Large blocks come from mappings of their own and go back to the system when freed.
// Without it the allocator raises its threshold after the first big block is freed (the
// cache text of a long list) and keeps later ones, and free space up to twice their
// size, resident. Called once at start-up, before other threads run.
void KeepLargeBlocksMapped();

// Hands the free pages of the heap back to the system. For use once after a burst of
// short-lived allocations (a long list read or saved), whose freed space the allocator
// would otherwise keep resident between the objects that stay.
void ReturnFreeMemory();

}  // namespace vastren
