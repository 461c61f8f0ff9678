// Vell::NodeList: a read-only, ordered list of nodes stored side by side in a
// document's arena, with their count just before the first one. It is walked
// as a list of node pointers; the nodes never move.
#pragma once

#include <cstddef>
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

    NodeList() = default;
    // `first` is the first of the nodes, preceded by their count (a size_t).
    explicit NodeList(const Node* first) : first_(first) {}

    std::size_t size() const { return first_ != nullptr ? reinterpret_cast<const std::size_t*>(first_)[-1] : 0; }
    bool empty() const { return first_ == nullptr; }
    Iterator begin() const { return Iterator(first_); }
    Iterator end() const { return Iterator(first_ + size()); }
    const Node* operator[](std::size_t index) const { return first_ + index; }
    const Node* front() const { return first_; }
    const Node* back() const { return first_ + size() - 1; }

private:
    const Node* first_ = nullptr;
};

} // namespace Vell
