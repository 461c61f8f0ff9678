// libOrvane.so's load and unload hooks: the process-wide constant table lives
// from the library's load to its unload.
#include "tuning/ConstantTable.h"

namespace {

__attribute__((constructor)) void OnLibraryLoad() {
    try {
        Orvane::CreateProcessConstantTable();
    } catch (...) {
    }
}

__attribute__((destructor)) void OnLibraryUnload() { Orvane::DestroyProcessConstantTable(); }

} // namespace
