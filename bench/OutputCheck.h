// Before anything is timed: the peers must produce exactly Orvane's texts,
// or the comparison would not be of the same job.
#pragma once

#include "BenchDocuments.h"

namespace Orvane::Bench {

// Compares the tuning text (last profile of the last endpoint), the
// settings text and the format version of each peer with Orvane's, byte for
// byte, on every tuning document and the settings document. Prints the
// first difference to standard error and returns false on any mismatch.
bool PeerOutputsMatchOrvane(const BenchDocumentSet& documents);

} // namespace Orvane::Bench
