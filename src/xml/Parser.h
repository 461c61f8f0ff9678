// Vell::Parser: the byte cursor over a loaded document that the element
// parser reads through.
#pragma once

#include "xml/Exception.h"

#include <array>
#include <cstddef>
#include <cstring>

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
    using Exception = ParserException;

    Parser(const char* text, std::size_t length) : begin(text), end(text + length), cursor(text) {}

    // Sets the cursor; null means `begin`. Not checked.
    void SetPosition(const char* pos) { cursor = pos != nullptr ? pos : begin; }

    // Moves over one byte, whatever it is.
    void Advance() {
        if (cursor == end) RaisePastEnd();
        ++cursor;
    }

    // Moves over `c`, which must stand at the cursor; returns the new cursor.
    const char* Expect(char c) {
        if (cursor == end) RaisePastEnd();
        if (*cursor != c) RaiseError("Skipping wrong character");
        return ++cursor;
    }

    // Moves to the next `c` at or after the cursor, without consuming it.
    const char* SkipTo(char c) {
        if (cursor == end) RaisePastEnd();
        const void* found = std::memchr(cursor, static_cast<unsigned char>(c), static_cast<std::size_t>(end - cursor));
        if (found == nullptr) {
            cursor = end;
            RaisePastEnd();
        }
        cursor = static_cast<const char*>(found);
        return cursor;
    }

    // Moves to the next byte at or after the cursor that is in `set`, without
    // consuming it. `set` lists the members, zero-terminated.
    const char* ScanToAny(const char* set) { return ScanToAny(ByteSet(set)); }
    const char* ScanToAny(const ByteSet& set) {
        const char* p = cursor;
        // Four bytes a round while four remain, so the end is tested once a
        // round instead of once a byte.
        for (; end - p >= 4; p += 4) {
            if (set.Contains(p[0])) return cursor = p;
            if (set.Contains(p[1])) return cursor = p + 1;
            if (set.Contains(p[2])) return cursor = p + 2;
            if (set.Contains(p[3])) return cursor = p + 3;
        }
        while (p != end && !set.Contains(*p)) ++p;
        cursor = p;
        if (p == end) RaisePastEnd();
        return p;
    }

    // Moves over the bytes in `set`; stops at the first other byte or the end.
    const char* SkipAny(const char* set) { return SkipAny(ByteSet(set)); }
    const char* SkipAny(const ByteSet& set) {
        const char* p = cursor;
        while (p != end && set.Contains(*p)) ++p;
        cursor = p;
        return p;
    }

    // Throws Exception with "<message>: [<text from the cursor to the end>]";
    // the message refers to this parser's text until it is read.
    [[noreturn]] void RaiseError(const char* message) const;

    bool AtEnd() const { return cursor == end; }

private:
    [[noreturn]] void RaisePastEnd() const;

public:

    const char* begin;
    const char* end;
    const char* cursor;
};

} // namespace Vell
