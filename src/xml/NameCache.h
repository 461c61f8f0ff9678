// Vell::NameCache: the tag and attribute names a parse stored last, so that
// a name that repeats throughout a document is stored once in a while
// instead of once per use.
#pragma once

#include "xml/ByteString.h"
#include "xml/DocumentArena.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace Vell {

class NameCache {
public:
    NameCache() : slots_(new Slot[kSlots]()) {}

    // The stored copy of `name`: the cached one when this name was stored
    // last in its slot, else a fresh copy in `arena`, which then takes the
    // slot. A collision only costs a copy, never a wrong name.
    ByteString Store(std::string_view name, DocumentArena& arena) {
        if (name.empty()) return ByteString();
        const Key key = KeyOf(name);
        Slot& slot = slots_[SlotOf(key)];
        if (!(slot.key == key) || (name.size() > 16 && !SameMiddle(slot.stored, name))) {
            slot.key = key;
            slot.stored = arena.CopyName(name);
        }
        return slot.stored;
    }

private:
    // A name's length and its first and last eight bytes, which overlap in
    // a name shorter than 16 bytes (a shorter one gives what it has). Up to
    // 16 bytes the key is the whole name, and comparing keys compares names
    // without reading the stored copy.
    struct Key {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::uint64_t size = 0;
        bool operator==(const Key& other) const {
            return head == other.head && tail == other.tail && size == other.size;
        }
    };
    struct Slot {
        Key key;  // size 0 while the slot is unused: no name matches it
        ByteString stored;
    };

    static constexpr int kSlotBits = 11;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

    static Key KeyOf(std::string_view name) {
        Key key;
        const char* p = name.data();
        const std::size_t n = name.size();
        key.size = n;
        if (n >= 8) {
            std::memcpy(&key.head, p, 8);
            std::memcpy(&key.tail, p + n - 8, 8);
        } else if (n >= 4) {
            std::uint32_t head;
            std::uint32_t tail;
            std::memcpy(&head, p, 4);
            std::memcpy(&tail, p + n - 4, 4);
            key.head = head;
            key.tail = tail;
        } else {
            for (std::size_t i = 0; i < n; ++i) key.head = key.head << 8 | static_cast<unsigned char>(p[i]);
        }
        return key;
    }

    static std::size_t SlotOf(const Key& key) {
        const std::uint64_t mixed = key.head ^ (key.tail << 29 | key.tail >> 35) ^ key.size;
        return static_cast<std::size_t>((mixed * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits));
    }

    // Beyond 16 bytes the key leaves out the bytes between its two ends. Up
    // to 24 bytes one more word, at byte 8, holds all of them.
    static bool SameMiddle(const ByteString& stored, std::string_view name) {
        if (name.size() <= 24) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, stored.data() + 8, 8);
            std::memcpy(&b, name.data() + 8, 8);
            return a == b;
        }
        return std::memcmp(stored.data() + 8, name.data() + 8, name.size() - 16) == 0;
    }

    std::unique_ptr<Slot[]> slots_;
};

} // namespace Vell
