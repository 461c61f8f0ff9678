// Vell::Parser: the byte cursor over a loaded document that the element
// parser reads through.
#pragma once

#include "xml/ByteScan.h"
#include "xml/Exception.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELL_SCAN_SSE2 1
#endif

namespace Vell {

// A set of up to eight bytes, built from a zero-terminated member list: a
// lookup table for single bytes, and for testing sixteen bytes at a time the
// members themselves. A set holding all of tab, LF, CR and space tests them
// as "at most 0x20", one comparison instead of four; the few other control
// bytes that this also matches are ruled out through the table.
class ByteSet {
public:
    static constexpr int kMaxMembers = 8;

    constexpr explicit ByteSet(const char* members)
        : table_{}, members_{}, every_{}, count_(0), everyCount_(0), spaces_(false) {
        for (const char* m = members; *m != '\0'; ++m) {
            table_[static_cast<unsigned char>(*m)] = true;
            if (everyCount_ < kMaxMembers) every_[static_cast<std::size_t>(everyCount_++)] = *m;
        }
        spaces_ = table_['\t'] && table_['\n'] && table_['\r'] && table_[' '];
        for (const char* m = members; *m != '\0' && count_ < kMaxMembers; ++m) {
            const auto b = static_cast<unsigned char>(*m);
            if (spaces_ && b <= 0x20) continue;
            members_[static_cast<std::size_t>(count_++)] = *m;
        }
    }
    constexpr bool Contains(char c) const { return table_[static_cast<unsigned char>(c)]; }

#ifdef VELL_SCAN_SSE2
    // Bit i is set when byte i of the 16 at `p` may be a member: every member
    // has its bit set, and a set bit that is no member fails Contains.
    unsigned Candidates16(const char* p) const {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i found = _mm_setzero_si128();
        if (spaces_) found = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x20)), bytes);
        for (int i = 0; i < count_; ++i) {
            found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(members_[static_cast<std::size_t>(i)])));
        }
        return static_cast<unsigned>(_mm_movemask_epi8(found));
    }
    // Whether Candidates16 can report a byte that is no member.
    constexpr bool Approximate() const { return spaces_; }
    // Bit i is set exactly when byte i of the 16 at `p` is a member.
    unsigned Members16(const char* p) const {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i found = _mm_setzero_si128();
        for (int i = 0; i < everyCount_; ++i) {
            found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(every_[static_cast<std::size_t>(i)])));
        }
        return static_cast<unsigned>(_mm_movemask_epi8(found));
    }
#endif

private:
    std::array<bool, 256> table_;
    std::array<char, kMaxMembers> members_;  // for Candidates16
    std::array<char, kMaxMembers> every_;    // every member, for Members16
    int count_;
    int everyCount_;
    bool spaces_;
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

    // Moves over the byte at the cursor, which the caller has seen there:
    // the cursor is not at the end.
    const char* Step() { return ++cursor; }

    // Moves over `c`, which must stand at the cursor; returns the new cursor.
    const char* Expect(char c) {
        if (cursor == end) RaisePastEnd();
        if (*cursor != c) RaiseError("Skipping wrong character");
        return ++cursor;
    }

    // Moves to the next `c` at or after the cursor, without consuming it.
    const char* SkipTo(char c) {
        cursor = FindByte(cursor, end, c);
        if (cursor == end) RaisePastEnd();
        return cursor;
    }

    // Moves to the next byte at or after the cursor that is in `set`, without
    // consuming it. `set` lists the members, zero-terminated.
    const char* ScanToAny(const char* set) { return ScanToAny(ByteSet(set)); }
    const char* ScanToAny(const ByteSet& set) {
        const char* p = cursor;
#ifdef VELL_SCAN_SSE2
        for (; end - p >= 16; p += 16) {
            for (unsigned found = set.Candidates16(p); found != 0; found &= found - 1) {
                const char* at = p + __builtin_ctz(found);
                if (!set.Approximate() || set.Contains(*at)) return cursor = at;
            }
        }
#endif
        while (p != end && !set.Contains(*p)) ++p;
        cursor = p;
        if (p == end) RaisePastEnd();
        return p;
    }

    // Moves over the bytes in `set`; stops at the first other byte or the end.
    const char* SkipAny(const char* set) { return SkipAny(ByteSet(set)); }
    const char* SkipAny(const ByteSet& set) {
        // Most runs are empty or a single space; the rest, mostly a line
        // break and an indent, take one sixteen-byte test.
        const char* p = cursor;
        if (p == end || !set.Contains(*p)) return p;
        ++p;
        if (p == end || !set.Contains(*p)) return cursor = p;
#ifdef VELL_SCAN_SSE2
        for (; end - p >= 16; p += 16) {
            const unsigned others = ~set.Members16(p) & 0xFFFFu;
            if (others != 0) return cursor = p + __builtin_ctz(others);
        }
#endif
        while (p != end && set.Contains(*p)) ++p;
        cursor = p;
        return p;
    }

    // Throws Exception with "<message>: [<text from the cursor to the end>]";
    // the message refers to this parser's text until it is read.
    [[noreturn]] void RaiseError(const char* message) const { RaiseAt(message, cursor, end); }

    bool AtEnd() const { return cursor == end; }

private:
    // The parser's position is passed by value, so that raising a fault does
    // not give away the parser's address: a parser held in a local variable
    // then stays in registers.
    [[noreturn]] static void RaiseAt(const char* message, const char* cursor, const char* end);
    [[noreturn]] void RaisePastEnd() const { RaiseAt(kPastEnd, cursor, end); }
    static constexpr const char* kPastEnd = "Parse past end of buffer";

public:

    const char* begin;
    const char* end;
    const char* cursor;
};

} // namespace Vell
