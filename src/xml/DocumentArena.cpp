// Block allocation for document trees.
#include "xml/DocumentArena.h"

#include "platform/Platform.h"

#include <algorithm>

namespace Vell {

DocumentArena::DocumentArena(std::size_t blockSize) : blockSize_(blockSize < 4096 ? 4096 : blockSize) {}

// The block list grows by doubling, so keeping n blocks costs O(n) moves;
// room is made before the block is taken, so a failure leaks nothing.
void DocumentArena::MakeRoomForBlock() {
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(blocks_.empty() ? 8 : blocks_.size() * 2);
}

// Blocks come from new[], aligned for any object.
char* DocumentArena::NewBlock(std::size_t size) {
    MakeRoomForBlock();
    blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
    char* start = blocks_.back().get();
    if (size >= kLargeBlockSize) Orvane::Platform::HintLargeBuffer(start, size);
    return start;
}

// A request too large for a quarter block gets a block of its own and leaves
// the current block in use.
void* DocumentArena::AllocateFromNewBlock(Region& region, std::size_t bytes) {
    const bool own = bytes > blockSize_ / 4;
    const std::size_t size = own ? bytes : blockSize_;
    char* start = NewBlock(size);
    if (own) return start;
    region.next = start + bytes;
    region.end = start + size;
    return start;
}

// A list that outgrows its block moves to a new block at least twice its
// size, so building a list of n nodes copies O(n) bytes in all. The new
// block becomes the current one.
void* DocumentArena::MoveList(void*& first, std::size_t used, std::size_t nodeSize) {
    const std::size_t size = std::max(blockSize_, 2 * (used + nodeSize));
    char* start = NewBlock(size);
    std::memcpy(start, first, used);
    first = start;
    main_.next = start + used + nodeSize;
    main_.end = start + size;
    return start + used;
}

// Long texts, and any text whose address needs more than 48 bits, are kept
// as a record in the arena. x86-64 user addresses have 47 bits, so a record
// always fits; should one not, the text cannot be held and the load fails.
ByteString DocumentArena::StoreLongText(std::string_view text) {
    auto* record = static_cast<ByteString::LongText*>(
        AllocateIn(longTexts_, sizeof(ByteString::LongText), alignof(ByteString::LongText)));
    record->data = text.data();
    record->size = text.size();
    if ((reinterpret_cast<std::uintptr_t>(record) & ~ByteString::kAddressMask) != 0) throw std::bad_alloc();
    return ByteString::Long(record);
}

} // namespace Vell
