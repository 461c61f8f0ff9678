// Vell::NodeList: a read-only, ordered list of node pointers whose storage
// lives in the document's arena.
#pragma once

#include <cstddef>

namespace Vell {

template <class Node>
class NodeList {
public:
    NodeList() = default;
    NodeList(Node* const* items, std::size_t count) : items_(items), count_(count) {}

    Node* const* begin() const { return items_; }
    Node* const* end() const { return items_ + count_; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Node* operator[](std::size_t index) const { return items_[index]; }
    Node* front() const { return items_[0]; }
    Node* back() const { return items_[count_ - 1]; }

private:
    Node* const* items_ = nullptr;
    std::size_t count_ = 0;
};

} // namespace Vell
