// Vell::FindByte: the search for one byte that the parser and the result
// texts use on their hot paths, sixteen bytes a step with SSE2 where the
// target has it, and without a call into the C runtime, whose memchr is slow
// on some systems and costs a call for the short texts searched here.
#pragma once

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
#endif
    while (p != to && *p != c) ++p;
    return p;
}

} // namespace Vell
