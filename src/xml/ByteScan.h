// Vell::FindByte: the search for one byte that the parser and the result
// texts use on their hot paths, sixteen bytes a step with SSE2 where the
// target has it, and without a call into the C runtime, whose memchr is slow
// on some systems and costs a call for the short texts searched here.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vell {

// The first `c` in [from, to), or `to`.
inline const char* FindByte(const char* from, const char* to, char c) {
    const char* p = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; to - p >= 16; p += 16) {
        const auto found = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted)));
        if (found != 0) return p + __builtin_ctz(found);
    }
    // Fewer than sixteen bytes are left: two loads of eight (or four) bytes,
    // the second ending at `to` and overlapping the first, cover them
    // without reading past the range. Names and values are mostly this
    // short, so a byte-at-a-time tail would cost more than the loop above.
    const std::ptrdiff_t left = to - p;
    if (left >= 8) {
        const auto at = [&](const char* q) {
            return static_cast<unsigned>(_mm_movemask_epi8(
                       _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), wanted))) & 0xFFu;
        };
        if (const unsigned found = at(p)) return p + __builtin_ctz(found);
        if (const unsigned found = at(to - 8)) return to - 8 + __builtin_ctz(found);
        return to;
    }
    if (left >= 4) {
        const auto at = [&](const char* q) {
            int word;
            std::memcpy(&word, q, sizeof word);
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_cvtsi32_si128(word), wanted))) & 0xFu;
        };
        if (const unsigned found = at(p)) return p + __builtin_ctz(found);
        if (const unsigned found = at(to - 4)) return to - 4 + __builtin_ctz(found);
        return to;
    }
#endif
    while (p != to && *p != c) ++p;
    return p;
}

} // namespace Vell
