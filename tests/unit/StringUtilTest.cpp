// Trimming, the rescanning replacement and character-reference decoding.
#include "xml/StringUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Vell::StringUtil;

// The rescan-from-the-start loop, written plainly, as the reference the fast
// replacement must agree with.
std::string RescanReplaceAll(std::string text, const std::string& pattern, const std::string& replacement) {
    // Searching from 0 again finds occurrences that a replacement has just formed with the text
    // before it: "xaab" with "ab" to "b" gives "xab", then "xb". The loop ends only if replacing
    // uses up the matches, so the pattern must not be empty or occur in its replacement.
    for (std::size_t at; (at = text.find(pattern)) != std::string::npos;) text.replace(at, pattern.size(), replacement);
    return text;
}

TEST(StringUtilTest, TrimRemovesOnlyTheFourWhiteSpaceBytesAtBothEnds) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"only white space", " \t\r\n \n", ""},
        {"inner blanks kept", " \t a  b \r\n", "a  b"},
        {"form feed and vertical tab stay", "\f\va\v", "\f\va\v"},
        {"high bytes stay", "\xA0x\xFF", "\xA0x\xFF"},
        {"NUL stays", std::string(" \0a ", 4), std::string("\0a", 2)},
        {"single byte", "x", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringUtil::Trim(c.text), c.expected);
    }
}

TEST(StringUtilTest, TrimWithACharacterSet) {
    // The set is taken as single bytes in any order: "xx" goes from the front and "xyx" from the
    // back, each side stopping at the first byte outside the set.
    EXPECT_EQ(StringUtil::Trim("xxabcxyx", "xy"), "abc");
    EXPECT_EQ(StringUtil::Trim("xyx", "xy"), "");
    // An empty set removes nothing; it doesn't fall back to white space.
    EXPECT_EQ(StringUtil::Trim(" a ", ""), " a ");
}

// The rows join text across a replacement's edge. In "ababc", "abc" becomes "cz", which makes
// "abcz" and so a new "abc" that a single forward pass would miss; the result is "czz".
TEST(StringUtilTest, ReplaceAllMatchesTheRescanningLoop) {
    struct Case {
        std::string text, pattern, replacement, expected;
    } cases[] = {
        {"xaab", "ab", "b", "xb"},
        {"&amp;amp;amp;", "&amp;", "&", "&"},
        {"ababc", "abc", "cz", "czz"},
        {"aaab", "aab", "ab", "ab"},
        {"no match", "zz", "z", "no match"},
        {"", "a", "", ""},
        {"aaaa", "aa", "", ""},
        {"aaaaa", "aa", "", "a"},
        {"abab", "ab", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.pattern);
        EXPECT_EQ(StringUtil::ReplaceAll(c.text, c.pattern, c.replacement), c.expected);
        // The reference loop is held to the same rows, since the exhaustive tests below rely on
        // it.
        EXPECT_EQ(RescanReplaceAll(c.text, c.pattern, c.replacement), c.expected);
    }
}

TEST(StringUtilTest, ReplaceAllAgreesWithTheRescanningLoopOnEveryShortText) {
    // Every text of up to 7 bytes over {a, b, c}, against patterns whose
    // replacements join text into new occurrences.
    const std::pair<std::string, std::string> rules[] = {{"ab", "b"}, {"abc", "cz"}, {"aab", "a"},
                                                         {"aba", "b"}, {"ab", ""}, {"abca", "ab"}};
    // Each replacement is shorter than its pattern, so the reference loop must end. Six rules over
    // 3280 texts make 19680 comparisons.
    for (const auto& [pattern, replacement] : rules) {
        for (int length = 0; length <= 7; ++length) {
            // Becomes 3 to the power of length; for length 0 it stays 1, so the empty text is
            // tried once.
            int combinations = 1;
            for (int i = 0; i < length; ++i) combinations *= 3;
            for (int n = 0; n < combinations; ++n) {
                std::string text;
                // Reads n as base-3 digits, lowest first, so each n gives a different text: length
                // 3 and n = 5 give digits 2, 1, 0 and the text "cba".
                for (int i = 0, v = n; i < length; ++i, v /= 3) text += static_cast<char>('a' + v % 3);
                ASSERT_EQ(StringUtil::ReplaceAll(text, pattern, replacement),
                          RescanReplaceAll(text, pattern, replacement))
                    << text << " / " << pattern;
            }
        }
    }
}

// The ampersand pass comes first and rescans, so its output can form another reference: "&amp;lt;"
// becomes "&lt;" and then "<". The reverse doesn't hold: "&lt;amp;" ends as "<amp;", with no
// ampersand left to start one.
TEST(StringUtilTest, DecodeResolvesTheFiveReferencesInPassOrder) {
    struct Case {
        std::string text, expected;
    } cases[] = {
        {"&lt;x&gt;", "<x>"},
        {"&#39;", "'"},
        {"&quot;q&quot;", "\"q\""},
        {"a&amp;b", "a&b"},
        {"&amp;lt;", "<"},
        {"&amp;amp;", "&"},
        {"&amp;quot;", "\""},
        {"&amp;amp;amp;", "&"},
        {"&amp;amp;lt;", "<"},
        {"&lt;amp;", "<amp;"},
        {"&&amp;lt;;", "&<;"},
        // left as they are
        {"&apos;", "&apos;"},
        {"&#60;", "&#60;"},
        {"&LT;", "&LT;"},
        {"&lt", "&lt"},
        {"a & b", "a & b"},
        {"&#x3c;", "&#x3c;"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringUtil::DecodeCharacterReferences(c.text), c.expected);
    }
}

TEST(StringUtilTest, DecodeAgreesWithFiveRescanningPasses) {
    // Whole references and cut-off ones, so texts also end part-way into a
    // reference, where a match must not read past the end.
    const char* pieces[] = {"&", "amp;", "lt;", "gt;", "quot;", "#39;", "a", ";", "am", "quo", "#3", "g"};
    constexpr int kPieces = sizeof pieces / sizeof pieces[0];
    for (int n = 0; n < kPieces * kPieces * kPieces * kPieces * kPieces; ++n) {
        std::string text;
        // Reads n as five base-12 digits, lowest first: n = 24 gives 0, 2, 0, 0, 0 and the text
        // "&lt;&&&". All 248832 combinations are tried.
        for (int i = 0, v = n; i < 5; ++i, v /= kPieces) text += pieces[v % kPieces];
        std::string expected = text;
        // This pass must stay first, as it can create the references the later ones resolve. The
        // other four produce no byte that occurs in a reference, so their order among themselves
        // doesn't matter.
        expected = RescanReplaceAll(expected, "&amp;", "&");
        expected = RescanReplaceAll(expected, "&quot;", "\"");
        expected = RescanReplaceAll(expected, "&#39;", "'");
        expected = RescanReplaceAll(expected, "&lt;", "<");
        expected = RescanReplaceAll(expected, "&gt;", ">");
        ASSERT_EQ(StringUtil::DecodeCharacterReferences(text), expected) << text;
        // A buffer of exactly the text's size, so the sanitizer builds see
        // any read past its end.
        std::vector<char> bytes(text.begin(), text.end());
        // The buffer has no terminating NUL, so the returned size alone marks where the decoded
        // text ends.
        const std::size_t size = StringUtil::DecodeCharacterReferencesInPlace(bytes.data(), bytes.size());
        ASSERT_EQ(std::string(bytes.data(), size), expected) << text;
    }
}

TEST(StringUtilTest, ExceptionKeepsItsMessageWhenCopied) {
    const StringUtil::Exception original("unable to open file 'x'");
    const StringUtil::Exception copy = original;
    EXPECT_STREQ(copy.what(), "unable to open file 'x'");
    // Handlers often catch by the base type, so the message must also come through the virtual
    // call.
    const std::exception& base = copy;
    EXPECT_STREQ(base.what(), "unable to open file 'x'");
}

} // namespace
