/*
 * Rounds a block inward to huge-page boundaries and advises the kernel on what remains.
 */
#include "core/MHugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace orva {

void AdviseHugePages(void* at, size_t bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(at);
  const std::uintptr_t first = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const std::uintptr_t last = (begin + bytes) / kHugePageBytes * kHugePageBytes;
  // A block from 1 MB to 3 MB gives 2 MB twice: nothing to advise.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace orva
