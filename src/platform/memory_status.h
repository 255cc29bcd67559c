// The machine's memory status (installed and available memory, in bytes).
#pragma once

#include <cstdint>

namespace kv::platform {

struct MemoryStatus {
  uint64_t totalPhysical = 0;      // installed memory
  uint64_t availablePhysical = 0;  // memory available to new allocations
  uint64_t totalSwap = 0;
  uint64_t availableSwap = 0;
  // What a program may still commit: available memory plus free swap (the
  // figure a run checks before it starts).
  uint64_t availableCommit = 0;
  int loadPercent = 0;  // share of memory in use, 0-100
};

// Fills the status; false when the system gives no figures.
bool GetMemoryStatus(MemoryStatus& status);

// Gives the memory freed inside the heap back to the system, where the
// allocator keeps it otherwise (after a large working set of small blocks is
// freed, before large arrays are allocated).
void ReturnFreeMemory();

}  // namespace kv::platform
