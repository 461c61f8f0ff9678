// Line and column lookups against a count from the start of the text:
// around the line index's block boundaries, and over a text the reader has
// decoded references over.
#include "SourceMap.h"
#include "ToolDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvane::Tool;

// Line: 1 + the LFs before the offset (all of them past the end); column:
// the bytes from the start of its line, plus one.
TextPosition Counted(const std::string& text, std::size_t offset) {
    TextPosition position;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++position.line;
            lineStart = i + 1;
        }
    }
    position.column = offset - lineStart + 1;
    return position;
}

// `size` bytes of 'x' with the given bytes set.
std::string Text(std::size_t size, const std::vector<std::pair<std::size_t, char>>& bytes) {
    std::string text(size, 'x');
    for (const auto& [at, c] : bytes) text[at] = c;
    return text;
}

TEST(LineIndexTest, AgreesWithACountFromTheStart) {
    constexpr std::size_t B = LineIndex::kBlock;
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"one line feed", "\n"},
        {"shorter than a block", Text(100, {{0, '\n'}, {50, '\n'}, {99, '\n'}})},
        {"exactly one block, no line feed", Text(B, {})},
        {"line feeds at the last byte of blocks", Text(3 * B, {{B - 1, '\n'}, {2 * B - 1, '\n'}})},
        {"line feeds at the first byte of blocks", Text(3 * B, {{B, '\n'}, {2 * B, '\n'}})},
        {"line feed ending the text at a block's end", Text(2 * B, {{2 * B - 1, '\n'}})},
        {"CR LF across a boundary", Text(2 * B + 10, {{B - 1, '\r'}, {B, '\n'}, {2 * B - 2, '\r'}, {2 * B - 1, '\n'}})},
        {"CR LF lines", [] {
             std::string text;
             for (int i = 0; i < 60; ++i) text += "<a b=\"" + std::string(static_cast<std::size_t>(i), 'v') + "\"/>\r\n";
             return text;
         }()},
        {"a block without a line feed between lines", Text(4 * B, {{10, '\n'}, {3 * B + 5, '\n'}})},
        {"a line feed in every byte", std::string(2 * B + 3, '\n')},
        {"sixteen-byte runs straddling a boundary", Text(2 * B, {{B - 16, '\n'}, {B - 15, '\n'}, {B + 15, '\n'}})},
    };
    for (const Case& c : cases) {
        const LineIndex index(c.text);
        for (std::size_t offset = 0; offset <= c.text.size() + 3; ++offset) {
            const TextPosition expected = Counted(c.text, offset);
            const TextPosition found = index.At(offset);
            ASSERT_EQ(found.line, expected.line) << c.name << ", offset " << offset;
            ASSERT_EQ(found.column, expected.column) << c.name << ", offset " << offset;
        }
    }
}

TEST(SourceMapTest, PositionsAndRawValuesSurviveTheReadersDecoding) {
    // References that the reader decodes over the bytes, in values and texts
    // with line feeds and multi-byte characters, some across block
    // boundaries; the map still answers from the bytes as written.
    std::string text = "<device_data>\n";
    for (int i = 0; i < 40; ++i) {
        text += "  <s" + std::to_string(i) + " value=\"" + std::string(static_cast<std::size_t>(i * 7 % 50), 'v') +
                "&amp;&lt;\n&quot;\xC3\xA9&#39;x\">" + std::string(static_cast<std::size_t>(i * 11 % 40), 't') +
                " &amp;amp;\n &gt;\n</s" + std::to_string(i) + ">\n";
    }
    text += "</device_data>\n";
    const std::unique_ptr<ToolDocument> document = ReadToolText(text);
    ASSERT_NE(document->root, nullptr);
    // The reader did decode over the bytes, so the check below means something.
    ASSERT_NE(document->text, text);
    for (std::size_t offset = 0; offset <= text.size() + 2; ++offset) {
        const TextPosition expected = Counted(text, offset);
        const TextPosition found = document->PositionOf(offset);
        ASSERT_EQ(found.line, expected.line) << "offset " << offset;
        ASSERT_EQ(found.column, expected.column) << "offset " << offset;
    }
    const SourceMap& map = *document->map;
    ASSERT_EQ(map.attributes.size(), 40u);
    for (const SourceAttribute& attribute : map.attributes) {
        EXPECT_EQ(map.RawValue(attribute), text.substr(attribute.valueOffset, attribute.valueLength));
        EXPECT_TRUE(attribute.HasReference());
    }
    std::string raw;
    map.ForEachRawSpan(0, text.size() + 5, [&](std::size_t at, std::string_view bytes) {
        EXPECT_EQ(at, raw.size());
        raw.append(bytes);
    });
    EXPECT_EQ(raw, text);
}

TEST(SourceMapTest, ARefusedTextGetsItsBytesBack) {
    const std::string text = "<device_data>\n  <a v=\"&amp;&lt;\">&quot;x&gt;</a>\n  <b>&amp;</c>\n</device_data>\n";
    const std::unique_ptr<ToolDocument> document = ReadToolText(text);
    EXPECT_EQ(document->root, nullptr);
    EXPECT_EQ(document->text, text);
}

} // namespace
