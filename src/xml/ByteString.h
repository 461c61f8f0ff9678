// Vell::ByteString: an immutable byte string of a document, read as a
// std::string_view. Any byte value may occur, NUL included.
//
// Most texts are views into the document's own bytes, held in one 64-bit
// word: the address in the low 48 bits and the length in the high 16. A
// text of 65,535 bytes or more, or one whose address does not fit 48 bits,
// is held as a {data, size} record in the document's arena and the word
// points at that record. Trees hold millions of these, so the word form
// keeps an element's five fields in 40 bytes and an attribute in 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Vell {

class ByteString {
public:
    // Where a long text's bytes are.
    struct LongText {
        const char* data;
        std::size_t size;
    };

    static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << 48) - 1;
    static constexpr std::size_t kLongLength = 0xFFFF;

    ByteString() = default;

    // True when `data` and `size` fit the word form.
    static bool FitsWord(const char* data, std::size_t size) {
        return size < kLongLength && (reinterpret_cast<std::uintptr_t>(data) & ~kAddressMask) == 0;
    }
    // The word form; FitsWord(data, size) must hold.
    static ByteString Word(const char* data, std::size_t size) {
        return ByteString((std::uint64_t{size} << 48) | reinterpret_cast<std::uintptr_t>(data));
    }
    // The record form, for a LongText that outlives this string.
    static ByteString Long(const LongText* record) {
        return ByteString((std::uint64_t{kLongLength} << 48) | reinterpret_cast<std::uintptr_t>(record));
    }

    std::size_t size() const {
        const auto length = static_cast<std::size_t>(bits_ >> 48);
        return length != kLongLength ? length : Record()->size;
    }
    bool empty() const { return size() == 0; }
    const char* data() const {
        const char* address = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(bits_ & kAddressMask));
        if ((bits_ >> 48) == kLongLength) return Record()->data;
        return address != nullptr ? address : "";
    }
    std::string_view view() const {
        const auto length = static_cast<std::size_t>(bits_ >> 48);
        if (length == kLongLength) return std::string_view(Record()->data, Record()->size);
        if (length == 0) return std::string_view();
        return std::string_view(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(bits_ & kAddressMask)),
                                length);
    }
    operator std::string_view() const { return view(); }

    friend bool operator==(const ByteString& a, const ByteString& b) { return a.view() == b.view(); }
    friend bool operator==(const ByteString& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(std::string_view a, const ByteString& b) { return a == b.view(); }
    friend bool operator!=(const ByteString& a, const ByteString& b) { return !(a == b); }
    friend bool operator!=(const ByteString& a, std::string_view b) { return !(a == b); }
    friend bool operator!=(std::string_view a, const ByteString& b) { return !(a == b); }

private:
    explicit ByteString(std::uint64_t bits) : bits_(bits) {}
    const LongText* Record() const {
        return reinterpret_cast<const LongText*>(static_cast<std::uintptr_t>(bits_ & kAddressMask));
    }

    std::uint64_t bits_ = 0;
};

} // namespace Vell
