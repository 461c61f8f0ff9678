// Vell::Parser: the byte cursor over a loaded document that the element
// parser reads through.
#pragma once

#include "xml/Exception.h"

#include <array>
#include <cstddef>

namespace Vell {

// A set of bytes as a lookup table, built from a zero-terminated member list.
class ByteSet {
public:
    constexpr explicit ByteSet(const char* members) : table_{} {
        for (; *members != '\0'; ++members) {
            table_[static_cast<unsigned char>(*members)] = true;
        }
    }
    constexpr bool Contains(char c) const { return table_[static_cast<unsigned char>(c)]; }

private:
    std::array<bool, 256> table_;
};

class Parser {
public:
    using Exception = ReaderException<Parser>;

    Parser(const char* text, std::size_t length) : begin(text), end(text + length), cursor(text) {}

    void SetPosition(const char* pos) { cursor = pos != nullptr ? pos : begin; }
    void Advance();
    const char* Expect(char c);
    const char* SkipTo(char c);
    const char* ScanToAny(const char* set) { return ScanToAny(ByteSet(set)); }
    const char* ScanToAny(const ByteSet& set);
    const char* SkipAny(const char* set) { return SkipAny(ByteSet(set)); }
    const char* SkipAny(const ByteSet& set);
    [[noreturn]] void RaiseError(const char* message) const;

    bool AtEnd() const { return cursor == end; }

    const char* begin;
    const char* end;
    const char* cursor;
};

} // namespace Vell
