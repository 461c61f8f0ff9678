// Vell::NodeList: a read-only, ordered list of nodes stored side by side in a
// document's arena. It is walked as a list of node pointers; the nodes never
// move.
//
// A list is one 64-bit word: the first node's address in the low 48 bits and
// the count in the high 16. A list of 65,535 nodes or more keeps its count in
// the word just before the first node and marks the word's count as 0xFFFF.
// Most elements have a list of one or two attributes, so the word saves a
// stored count per list. Addresses of x86-64 user memory have 47 bits; an
// arena that got one of more than 48 refuses to build the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace Vell {

template <class Node>
class NodeList {
public:
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = const Node*;
        using difference_type = std::ptrdiff_t;
        using pointer = const Node* const*;
        using reference = const Node*;

        explicit Iterator(const Node* at) : at_(at) {}
        const Node* operator*() const { return at_; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        const Node* at_;
    };

    static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << 48) - 1;
    static constexpr std::size_t kCountedBefore = 0xFFFF;

    NodeList() = default;

    // Whether a list of `count` nodes keeps its count in front of them.
    static bool NeedsStoredCount(std::size_t count) { return count >= kCountedBefore; }
    // Whether `first` fits the word's 48 address bits.
    static bool FitsWord(const void* first) {
        return (reinterpret_cast<std::uintptr_t>(first) & ~kAddressMask) == 0;
    }
    // `count` nodes from `first`, which FitsWord; with NeedsStoredCount, the
    // size_t before `first` holds the count.
    NodeList(const Node* first, std::size_t count)
        : bits_(reinterpret_cast<std::uintptr_t>(first) |
                (std::uint64_t{NeedsStoredCount(count) ? kCountedBefore : count} << 48)) {}

    std::size_t size() const {
        const auto count = static_cast<std::size_t>(bits_ >> 48);
        return count != kCountedBefore ? count : reinterpret_cast<const std::size_t*>(First())[-1];
    }
    bool empty() const { return bits_ == 0; }
    Iterator begin() const { return Iterator(First()); }
    Iterator end() const { return Iterator(First() + size()); }
    const Node* operator[](std::size_t index) const { return First() + index; }
    const Node* front() const { return First(); }
    const Node* back() const { return First() + size() - 1; }

private:
    const Node* First() const {
        return reinterpret_cast<const Node*>(static_cast<std::uintptr_t>(bits_ & kAddressMask));
    }

    std::uint64_t bits_ = 0;
};

} // namespace Vell
