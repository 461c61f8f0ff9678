// Block allocation for document trees.
#include "xml/DocumentArena.h"

namespace Vell {

DocumentArena::DocumentArena(std::size_t blockSize) : blockSize_(blockSize < 4096 ? 4096 : blockSize) {}

// Blocks come from new[], aligned for any object. A request too large for a
// quarter block gets a block of its own and leaves the current block in use.
void* DocumentArena::AllocateFromNewBlock(Region& region, std::size_t bytes) {
    const bool own = bytes > blockSize_ / 4;
    const std::size_t size = own ? bytes : blockSize_;
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    char* start = blocks_.back().get();
    if (own) return start;
    region.next = start + bytes;
    region.end = start + size;
    return start;
}

} // namespace Vell
