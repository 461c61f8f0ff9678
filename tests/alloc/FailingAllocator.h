// A replacement of the global allocation functions for the allocation-failure
// tests: while armed, the k-th allocation (or every allocation from the k-th
// on) fails as memory running out does. Single-threaded use only.
#pragma once

#include <cstddef>

namespace AllocationFailure {

enum class Mode {
    OnlyTheKth,     // the k-th allocation fails, later ones succeed again
    FromTheKthOn,   // the k-th and every later allocation fail
};

// Starts counting allocations from zero, failing as `mode` says.
void Arm(std::size_t k, Mode mode);
// Stops failing; returns how many allocations were attempted while armed.
std::size_t Disarm();

} // namespace AllocationFailure
