#include "internal/server/host.h"

namespace sorvo::server::host {

// Darwin's allocator keeps its caches per processor rather than per thread
// and returns free pages under memory pressure by itself.
void limitAllocatorCaches() {}

void releaseFreeMemory() {}

}  // namespace sorvo::server::host
