// Block allocation for document trees.
#include "xml/DocumentArena.h"

#include <cstdint>
#include <cstring>

namespace Vell {

DocumentArena::DocumentArena(std::size_t blockSize) : blockSize_(blockSize < 4096 ? 4096 : blockSize) {}

void* DocumentArena::Allocate(std::size_t bytes, std::size_t alignment) {
    const auto address = reinterpret_cast<std::uintptr_t>(next_);
    const std::size_t padding = (alignment - address % alignment) % alignment;
    if (next_ == nullptr || static_cast<std::size_t>(end_ - next_) < padding + bytes) {
        // Blocks come from new[], aligned for any object. A request too large
        // for a quarter block gets a block of its own and leaves the current
        // block in use.
        const bool own = bytes > blockSize_ / 4;
        const std::size_t size = own ? bytes : blockSize_;
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
        char* start = blocks_.back().get();
        if (own) return start;
        next_ = start;
        end_ = start + size;
        char* result = next_;
        next_ += bytes;
        return result;
    }
    char* result = next_ + padding;
    next_ = result + bytes;
    return result;
}

std::string_view DocumentArena::Copy(std::string_view text) {
    if (text.empty()) return std::string_view();
    char* copy = static_cast<char*>(Allocate(text.size(), 1));
    std::memcpy(copy, text.data(), text.size());
    return std::string_view(copy, text.size());
}

} // namespace Vell
