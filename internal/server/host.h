#pragma once
// Bounds on what the allocator keeps for itself. A scan's walkers and the
// connection threads each allocate on their own; an allocator that caches
// memory per thread then holds on to pages the process no longer uses, and
// the footprint grows scan after scan. Each host has its own host_<name>.cpp,
// chosen by the build; where the allocator needs no help they do nothing.

namespace sorvo::server::host {

// Limits the allocator's per-thread caches; called once at start, before
// the threads that serve and scan begin.
void limitAllocatorCaches();

// Gives the memory that freed records leave behind back to the system:
// after a scan, and when a stored report is replaced.
void releaseFreeMemory();

}  // namespace sorvo::server::host
