#include "internal/server/host.h"

// Also what tells glibc from another C library.
#include <malloc.h>

namespace sorvo::server::host {

#if defined(__GLIBC__)

// glibc gives each thread that finds the arenas busy an arena of its own, up
// to eight per core, and keeps every arena's freed pages. Two arenas keep
// the walkers from queueing on one lock while the memory they free stays
// shared.
constexpr int kArenas = 2;

void limitAllocatorCaches() { ::mallopt(M_ARENA_MAX, kArenas); }

// Freed pages inside an arena stay with the process until a trim: a replaced
// report of many thousand items would otherwise stay resident.
void releaseFreeMemory() { ::malloc_trim(0); }

#else

// Other C libraries' allocators are left as they are.
void limitAllocatorCaches() {}

void releaseFreeMemory() {}

#endif

}  // namespace sorvo::server::host
