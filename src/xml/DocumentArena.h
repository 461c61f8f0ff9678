// Vell::DocumentArena: the storage behind one document's tree. Nodes, lists
// and texts are carved from blocks and released all at once with the root,
// so building a tree costs one allocation per block instead of several per
// element. The arena also keeps the document's bytes, which the texts of
// the tree point into.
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
    // Blocks of this size or more are hinted to the system as wanting large
    // pages.
    static constexpr std::size_t kLargeBlockSize = std::size_t{4} << 20;

    // `blockSize` is the size of each block; larger requests get a block of
    // their own.
    explicit DocumentArena(std::size_t blockSize);
    DocumentArena(const DocumentArena&) = delete;
    DocumentArena& operator=(const DocumentArena&) = delete;

    // Uninitialised storage for `bytes` bytes at a multiple of `alignment`
    // (a power of two no larger than that of std::max_align_t).
    void* Allocate(std::size_t bytes, std::size_t alignment) { return AllocateIn(main_, bytes, alignment); }

    // `text`, a range of bytes that lives as long as the arena (the
    // document's own bytes, or bytes the arena holds), as a ByteString.
    ByteString Text(std::string_view text) {
        if (ByteString::FitsWord(text.data(), text.size())) return ByteString::Word(text.data(), text.size());
        return StoreLongText(text);
    }

    // Keeps `text` until the arena is destroyed: the document bytes that the
    // tree's texts point into.
    void KeepText(std::shared_ptr<char[]> text) { text_ = std::move(text); }

    // Builds `count` nodes from `sources` in the arena, side by side, as a
    // NodeList reads them (with their count in front only where the list
    // needs it). Nodes in the arena own nothing and are never destroyed one
    // by one.
    template <class Node, class Source>
    NodeList<Node> CopyList(const Source* sources, std::size_t count) {
        if (count == 0) return NodeList<Node>();
        static_assert(alignof(Node) <= sizeof(std::size_t), "nodes are aligned like pointers");
        const std::size_t front = NodeList<Node>::NeedsStoredCount(count) ? sizeof(std::size_t) : 0;
        char* block = static_cast<char*>(Allocate(front + count * sizeof(Node), sizeof(std::size_t)));
        if (front != 0) *reinterpret_cast<std::size_t*>(block) = count;
        Node* first = reinterpret_cast<Node*>(block + front);
        if (!NodeList<Node>::FitsWord(first)) throw std::bad_alloc();
        for (std::size_t i = 0; i < count; ++i) new (first + i) Node(sources[i]);
        return NodeList<Node>(first, count);
    }

    // A list built in place, one node at a time, at the free end of the
    // current block, so that its nodes need no copy when it is complete.
    // `first` is null before the first node, and `count` nodes from it are
    // built; returns the room for node `count`. The list is moved to a
    // larger block when the current one is full. Only texts (Text) may be
    // stored while a list is being built.
    template <class Node>
    void* AppendListNode(Node*& first, std::size_t count) {
        static_assert(sizeof(Node) % sizeof(std::size_t) == 0 && alignof(Node) <= sizeof(std::size_t),
                      "list nodes keep the free end aligned like pointers");
        if (count == 0) {
            first = static_cast<Node*>(Allocate(sizeof(Node), sizeof(std::size_t)));
            return first;
        }
        if (static_cast<std::size_t>(main_.end - main_.next) >= sizeof(Node)) {
            void* room = main_.next;
            main_.next += sizeof(Node);
            return room;
        }
        return MoveList(reinterpret_cast<void*&>(first), count * sizeof(Node), sizeof(Node));
    }

    // The list of `count` nodes from `first`, built with AppendListNode.
    template <class Node>
    NodeList<Node> FinishList(Node* first, std::size_t count) {
        if (count == 0) return NodeList<Node>();
        // Lists this long keep their count in front: built again with room for it.
        if (NodeList<Node>::NeedsStoredCount(count)) return CopyList<Node>(first, count);
        if (!NodeList<Node>::FitsWord(first)) throw std::bad_alloc();
        return NodeList<Node>(first, count);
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
    void* MoveList(void*& first, std::size_t used, std::size_t nodeSize);

    ByteString StoreLongText(std::string_view text);
    void MakeRoomForBlock();
    // A new block of `size` bytes, kept until the arena is destroyed.
    char* NewBlock(std::size_t size);

    std::shared_ptr<char[]> text_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockSize_;
    Region main_;
    // Long texts' records, apart from the nodes, so that storing one never
    // lands inside a list being built.
    Region longTexts_;
};

} // namespace Vell
