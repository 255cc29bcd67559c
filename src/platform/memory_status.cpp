/*
 * Combines sysinfo figures with the MemAvailable line of /proc/meminfo, then derives the commit
 * and load figures from the result. The heap trim does something only with glibc.
 */
#include "platform/memory_status.h"

#include <sys/sysinfo.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstring>

namespace kv::platform {

bool GetMemoryStatus(MemoryStatus& status) {
  // Cleared first, so a failed call leaves zeros rather than old figures.
  status = MemoryStatus{};
  struct sysinfo si;
  if (::sysinfo(&si) != 0) return false;
  // The sysinfo counts are multiples of mem_unit; a unit of 0 is taken as bytes.
  const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  status.totalPhysical = uint64_t(si.totalram) * unit;
  status.availablePhysical = uint64_t(si.freeram + si.bufferram) * unit;
  status.totalSwap = uint64_t(si.totalswap) * unit;
  status.availableSwap = uint64_t(si.freeswap) * unit;
  // MemAvailable counts reclaimable caches too; prefer it when present.
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        status.availablePhysical = kb * 1024ull;
        break;
      }
    }
    std::fclose(f);
  }
  status.availableCommit = status.availablePhysical + status.availableSwap;
  if (status.totalPhysical > 0) {
    // Guards the unsigned subtraction against wrapping. With 8 GiB installed and 6 GiB available,
    // the load is 25.
    uint64_t used = status.totalPhysical > status.availablePhysical ? status.totalPhysical - status.availablePhysical : 0;
    status.loadPercent = int(used * 100 / status.totalPhysical);
  }
  return true;
}

void ReturnFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace kv::platform
