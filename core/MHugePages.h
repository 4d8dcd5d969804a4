#pragma once
// Advice that a large block of fresh memory be backed by huge pages where the system gives them
// on request, so that its first touches are a few page faults rather than one per 4 KB.

#include <cstddef>

namespace orva {

// The size of the huge pages asked for.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Advises the whole huge pages inside [At, At + Bytes); only advice: a refusal changes nothing.
void AdviseHugePages(void* at, size_t bytes);

}  // namespace orva
