// Block allocation for document trees.
#include "xml/DocumentArena.h"

#include <cstdint>
#include <cstring>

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

char* DocumentArena::StoreLength(Region& region, std::size_t length) {
    const auto stored = static_cast<std::uint32_t>(length);
    char* block = static_cast<char*>(AllocateIn(region, sizeof stored + length, 1));
    std::memcpy(block, &stored, sizeof stored);
    return block;
}

ByteString DocumentArena::CopyIn(Region& region, std::string_view text) {
    if (text.empty()) return ByteString();
    char* stored = StoreLength(region, text.size());
    std::memcpy(stored + sizeof(std::uint32_t), text.data(), text.size());
    return ByteString(stored);
}

} // namespace Vell
