// FindByte against a plain search, for every range length up to three
// sixteen-byte steps and every position of the byte, including none: the
// vector loop, its eight- and four-byte tails and the byte loop each meet
// the ends of their ranges here. Each range is a heap block of exactly its
// own length, so AddressSanitizer sees any read past it.
#include "xml/ByteScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>

namespace {

TEST(ByteScanTest, FindByteFindsTheFirstMatchOrTheEnd) {
    for (const char wanted : {'\0', '&', '\xff'}) {
        for (std::size_t length = 0; length <= 48; ++length) {
            // -1: the byte is absent; otherwise its first position, with a
            // second copy further on when there is room.
            for (std::ptrdiff_t at = -1; at < static_cast<std::ptrdiff_t>(length); ++at) {
                std::unique_ptr<char[]> block(new char[length == 0 ? 1 : length]);
                char* text = block.get();
                std::fill(text, text + length, wanted == 'x' ? 'y' : 'x');
                if (at >= 0) text[at] = wanted;
                if (at >= 0 && static_cast<std::size_t>(at) + 3 < length) text[at + 3] = wanted;
                const char* expected = std::find(text, text + length, wanted);
                EXPECT_EQ(Vell::FindByte(text, text + length, wanted), expected)
                    << "length " << length << ", byte at " << at << ", wanted " << static_cast<int>(wanted);
            }
        }
    }
}

} // namespace
