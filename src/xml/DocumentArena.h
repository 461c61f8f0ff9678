// Vell::DocumentArena: the storage behind one document's tree. Nodes, lists
// and texts are carved from blocks and released all at once with the root,
// so building a tree costs one allocation per block instead of several per
// element. Names are carved from blocks of their own.
#pragma once

#include "xml/ByteString.h"
#include "xml/NodeList.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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
    void* Allocate(std::size_t bytes, std::size_t alignment) { return AllocateIn(main_, bytes, alignment); }

    // A copy of `text` in the arena. Documents are shorter than 4 GiB, so a
    // text's length fits the stored 32 bits.
    ByteString Copy(std::string_view text) { return CopyIn(main_, text); }

    // A copy of a tag or attribute name, kept with the other names and apart
    // from nodes and values: the parser compares each name it reads with
    // names it stored before, and packed together those stay in a few cache
    // lines and pages.
    ByteString CopyName(std::string_view text) { return CopyIn(names_, text); }

    // A copy of `text` in the arena, then rewritten in place by
    // `rewrite(bytes, length)`, which returns the new length (no longer than
    // the old one).
    template <class Rewrite>
    ByteString CopyRewritten(std::string_view text, Rewrite rewrite) {
        if (text.empty()) return ByteString();
        char* stored = StoreLength(main_, text.size());
        std::memcpy(stored + sizeof(std::uint32_t), text.data(), text.size());
        const auto length = static_cast<std::uint32_t>(rewrite(stored + sizeof(std::uint32_t), text.size()));
        std::memcpy(stored, &length, sizeof length);
        return ByteString(stored);
    }

    // Builds `count` nodes from `sources` in the arena, side by side after
    // their count, as a NodeList reads them. Nodes in the arena own nothing
    // and are never destroyed one by one.
    template <class Node, class Source>
    NodeList<Node> CopyList(const Source* sources, std::size_t count) {
        if (count == 0) return NodeList<Node>();
        static_assert(alignof(Node) <= sizeof(std::size_t), "nodes are aligned like pointers");
        char* block = static_cast<char*>(Allocate(sizeof(std::size_t) + count * sizeof(Node), sizeof(std::size_t)));
        *reinterpret_cast<std::size_t*>(block) = count;
        Node* first = reinterpret_cast<Node*>(block + sizeof(std::size_t));
        for (std::size_t i = 0; i < count; ++i) new (first + i) Node(sources[i]);
        return NodeList<Node>(first);
    }

private:
    // The free end of the block that a kind of storage is taken from.
    struct Region {
        char* next = nullptr;
        char* end = nullptr;
    };

    void* AllocateIn(Region& region, std::size_t bytes, std::size_t alignment) {
        const std::size_t padding = (0 - reinterpret_cast<std::uintptr_t>(region.next)) & (alignment - 1);
        if (region.next != nullptr && static_cast<std::size_t>(region.end - region.next) >= padding + bytes) {
            char* result = region.next + padding;
            region.next = result + bytes;
            return result;
        }
        return AllocateFromNewBlock(region, bytes);
    }
    void* AllocateFromNewBlock(Region& region, std::size_t bytes);

    // Storage for a text of `length` bytes, its length written in front.
    char* StoreLength(Region& region, std::size_t length) {
        const auto stored = static_cast<std::uint32_t>(length);
        char* block = static_cast<char*>(AllocateIn(region, sizeof stored + length, 1));
        std::memcpy(block, &stored, sizeof stored);
        return block;
    }

    ByteString CopyIn(Region& region, std::string_view text) {
        if (text.empty()) return ByteString();
        char* stored = StoreLength(region, text.size());
        std::memcpy(stored + sizeof(std::uint32_t), text.data(), text.size());
        return ByteString(stored);
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockSize_;
    Region main_;
    Region names_;
};

} // namespace Vell
