// Line layout and growth of result texts, and whole-or-empty buffer writes.
#include "tuning/ResultText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Orvane::FormatIntoBuffer;
using Orvane::ResultText;

std::string TextOf(ResultText& result) { return std::string(result.Text(), static_cast<std::size_t>(result.Length())); }

// Where two long texts first differ, or npos: a shorter message than the
// texts themselves.
std::size_t FirstDifference(std::string_view a, std::string_view b) {
    if (a == b) return std::string::npos;
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// Hands the block over, as an export does, and tells whether the text was
// NUL-terminated while it was built and every byte from its NUL to the end
// of the handed-over block is zero. The room behind the NUL holds whatever
// the heap left there until then, so it is filled with junk first.
bool ReleasedTailIsZero(ResultText& result) {
    const std::int32_t length = result.Length();
    const std::int32_t capacity = result.Capacity();
    char* text = const_cast<char*>(result.Text());
    const bool terminated = text[length] == '\0';
    std::memset(text + length + 1, 'Z', static_cast<std::size_t>(capacity - length - 1));
    char* block = result.Release();
    bool zero = true;
    for (std::int32_t i = length; i < capacity; ++i) zero = zero && block[i] == '\0';
    Orvane::FreeResultText(block);
    return terminated && zero;
}

TEST(ResultTextTest, EntriesAndHeadingsAreLaidOutWithCrLf) {
    struct Append {
        const char* key;
        const char* value;  // null: heading
    };
    struct Case {
        const char* name;
        std::vector<Append> appends;
        std::string text;
    } cases[] = {
        {"nothing appended", {}, ""},
        {"two entries", {{"a", "1"}, {"b", "2"}}, "a=1\r\nb=2"},
        {"heading first", {{"H", nullptr}, {"a", "1"}}, "H\r\na=1"},
        {"heading after an entry", {{"a", "1"}, {"H", nullptr}}, "a=1\r\n\r\nH"},
        {"two headings", {{"H", nullptr}, {"G", nullptr}}, "H\r\n\r\nG"},
        {"empty first heading leaves the text empty", {{"", nullptr}, {"a", "1"}}, "a=1"},
        {"empty value", {{"k", ""}}, "k="},
        {"percent and markup copied", {{"%s%d", "%n=[x]:%%"}}, "%s%d=%n=[x]:%%"},
        {"line breaks inside a value copied", {{"a", "1\r\n2"}}, "a=1\r\n2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultText result;
        for (const Append& a : c.appends) {
            if (a.value != nullptr) {
                result.Append(a.key, a.value);
            } else {
                result.Append(a.key);
            }
        }
        EXPECT_EQ(TextOf(result), c.text);
        EXPECT_EQ(result.Length(), static_cast<std::int32_t>(c.text.size()));
        EXPECT_EQ(result.Capacity(), ResultText::kInitialCapacity);
        EXPECT_TRUE(ReleasedTailIsZero(result));
    }
}

TEST(ResultTextTest, KeysAndValuesEndAtTheirFirstNul) {
    ResultText result;
    result.Append(std::string_view("k\0ey", 4), std::string_view("ab\0cd", 5));
    result.Append(std::string_view("h\0x", 3));
    EXPECT_EQ(TextOf(result), "k=ab\r\n\r\nh");
}

TEST(ResultTextTest, TheBlockDoublesOnlyWhenTheRoomIsShort) {
    // A text of exactly 2047 bytes fills the block with its NUL.
    ResultText full;
    full.Append("k", std::string(2041, 'v'));
    full.Append("a", "");
    ASSERT_EQ(full.Length(), 2047);
    EXPECT_EQ(full.Capacity(), 2048);
    const std::string before = TextOf(full);
    full.Append("x", "");
    EXPECT_EQ(full.Capacity(), 4096);
    EXPECT_EQ(TextOf(full), before + "\r\nx=");
    EXPECT_TRUE(ReleasedTailIsZero(full));

    // An entry whose room (key + value + 4) equals the free room fits; one
    // byte more doubles the block exactly once.
    ResultText exact;
    exact.Append("a", "1");  // length 3, free room 2045
    exact.Append("k", std::string(2045 - 5, 'v'));
    EXPECT_EQ(exact.Capacity(), 2048);
    EXPECT_EQ(exact.Length(), 2047);
    ResultText over;
    over.Append("a", "1");
    over.Append("k", std::string(2045 - 4, 'v'));
    EXPECT_EQ(over.Capacity(), 4096);
    EXPECT_EQ(over.Length(), 2048);
    EXPECT_TRUE(ReleasedTailIsZero(over));

    // A heading needs key + 5.
    ResultText heading;
    heading.Append("a", "1");
    heading.Append(std::string(2040, 'h'));
    EXPECT_EQ(heading.Capacity(), 2048);
    ResultText headingOver;
    headingOver.Append("a", "1");
    headingOver.Append(std::string(2041, 'h'));
    EXPECT_EQ(headingOver.Capacity(), 4096);
}

TEST(ResultTextTest, ALargeAppendDoublesUntilItFits) {
    ResultText result;
    result.Append("k", std::string(10000, 'v'));
    EXPECT_EQ(result.Capacity(), 16384);
    EXPECT_EQ(result.Length(), 10002);
    EXPECT_TRUE(ReleasedTailIsZero(result));
}

// Each block keeps the lines written while it was current until the text
// is gathered, by Text or by Release; lines that all differ show a part
// copied to the wrong place or lost, and a text looked at midway must still
// come out whole.
TEST(ResultTextTest, ATextGrownManyTimesComesOutWhole) {
    for (const int lookMidway : {-1, 700, 2047}) {
        SCOPED_TRACE(lookMidway);
        ResultText result;
        std::string expected;
        for (int i = 0; i < 20000; ++i) {
            const std::string key = "key" + std::to_string(i);
            const std::string value = std::to_string(i * 7);
            result.Append(key, value);
            expected += (i == 0 ? "" : "\r\n") + key + "=" + value;
            if (i == lookMidway) {
                EXPECT_EQ(FirstDifference(TextOf(result), expected), std::string::npos);
            }
        }
        result.Append("tail");
        expected += "\r\n\r\ntail";
        ASSERT_EQ(result.Length(), static_cast<std::int32_t>(expected.size()));
        const std::int32_t capacity = result.Capacity();
        EXPECT_EQ(capacity, 524288);
        char* block = result.Release();
        EXPECT_EQ(FirstDifference(std::string_view(block, expected.size()), expected), std::string::npos);
        const std::string_view tail(block + expected.size(), static_cast<std::size_t>(capacity) - expected.size());
        EXPECT_EQ(tail.find_first_not_of('\0'), std::string::npos);
        Orvane::FreeResultText(block);
    }
}

TEST(ResultTextTest, GrowingPastTheLimitFailsAsExhaustedMemoryAndKeepsTheText) {
    const std::string huge(static_cast<std::size_t>(ResultText::kMaxCapacity), 'v');
    ResultText result;
    result.Append("a", "1");
    EXPECT_THROW(result.Append("k", huge), std::bad_alloc);
    EXPECT_EQ(TextOf(result), "a=1");
    EXPECT_EQ(result.Capacity(), 2048);

    // A text that has grown holds parts in earlier blocks; a failure keeps
    // them, and a text dropped after it frees them (the leak checkers see).
    const std::string lines = std::string(3000, 'v');
    for (const bool look : {true, false}) {
        ResultText grown;
        grown.Append("a", lines);
        grown.Append("b", lines);
        EXPECT_THROW(grown.Append("k", huge), std::bad_alloc);
        EXPECT_EQ(grown.Length(), 6006);
        EXPECT_EQ(grown.Capacity(), 8192);
        if (look) {
            EXPECT_EQ(TextOf(grown), "a=" + lines + "\r\nb=" + lines);
        }
    }
}

TEST(ResultTextTest, ReleaseHandsOverTheBlock) {
    ResultText result;
    result.Append("a", "1");
    char* block = result.Release();
    EXPECT_STREQ(block, "a=1");
    EXPECT_EQ(result.Text(), nullptr);
    Orvane::FreeResultText(block);

    // The released text is empty; appending starts it again in a new block.
    result.Append("b", "2");
    EXPECT_EQ(TextOf(result), "b=2");
    EXPECT_EQ(result.Capacity(), ResultText::kInitialCapacity);
    EXPECT_TRUE(ReleasedTailIsZero(result));
}

TEST(FormatIntoBufferTest, WritesWholeOrLeavesTheEmptyText) {
    struct Case {
        const char* name;
        std::int32_t size;
        const char* value;
        std::int32_t result;
        std::string buffer;  // all 8 bytes afterwards
    } cases[] = {
        {"fits", 8, "1.0", 3, std::string("1.0\0ZZZZ", 8)},
        {"fits exactly", 4, "1.0", 3, std::string("1.0\0ZZZZ", 8)},
        {"one byte short", 3, "1.0", -1, std::string("\0ZZZZZZZ", 8)},
        {"size 1, empty output", 1, "", 0, std::string("\0ZZZZZZZ", 8)},
        {"size 1, one byte", 1, "x", -1, std::string("\0ZZZZZZZ", 8)},
        {"size 0", 0, "x", -1, "ZZZZZZZZ"},
        {"negative size", -5, "x", -1, "ZZZZZZZZ"},
        {"percent copied", 8, "%s%%", 4, std::string("%s%%\0ZZZ", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[8];
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(FormatIntoBuffer(buffer, c.size, "%s", c.value), c.result);
        EXPECT_EQ(std::string(buffer, sizeof buffer), c.buffer);
    }
    EXPECT_EQ(FormatIntoBuffer(nullptr, 8, "%s", "x"), -1);
}

TEST(FormatIntoBufferTest, FormatsSeveralArguments) {
    char buffer[32];
    EXPECT_EQ(FormatIntoBuffer(buffer, sizeof buffer, "%s\r\n%s=%s", "a=1", "b", "2"), 8);
    EXPECT_STREQ(buffer, "a=1\r\nb=2");
    EXPECT_EQ(FormatIntoBuffer(buffer, sizeof buffer, "100%% %s", "x"), 6);
    EXPECT_STREQ(buffer, "100% x");
}

} // namespace
