// Vell::DocumentArena: the storage behind one document's tree. Nodes, lists
// and texts are carved from large blocks and released all at once with the
// root, so building a tree costs a few allocations instead of several per
// element.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace Vell {

class DocumentArena {
public:
    // `blockSize` is the size of each block; larger requests get a block of
    // their own.
    explicit DocumentArena(std::size_t blockSize);
    DocumentArena(const DocumentArena&) = delete;
    DocumentArena& operator=(const DocumentArena&) = delete;

    // Uninitialised storage for `bytes` bytes at a multiple of `alignment`
    // (a power of two no larger than that of std::max_align_t).
    void* Allocate(std::size_t bytes, std::size_t alignment);

    // A copy of `text` in the arena.
    std::string_view Copy(std::string_view text);

    template <class T, class... Args>
    T* Create(Args&&... args) {
        return new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockSize_;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

} // namespace Vell
