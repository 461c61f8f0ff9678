// One heap policy for every size of a doubling benchmark: freed memory stays
// in the heap for the next iteration. glibc's default adapts its mmap and
// trim thresholds to the blocks freed before, so a ladder's larger sizes
// would hand their blocks back to the system and fault them in afresh on
// every iteration, and its last steps would measure the kernel's page faults
// instead of the job.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Orvane::Bench {

inline void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

} // namespace Orvane::Bench
