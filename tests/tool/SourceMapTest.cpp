// Line and column lookups against a count from the start of the text,
// around the line index's block boundaries; positions and raw values read
// off a tree the reader has decoded references in.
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

TEST(TextIndexTest, AgreesWithACountFromTheStart) {
    constexpr std::size_t B = TextIndex::kBlock;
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
        const TextIndex index(c.text);
        for (std::size_t offset = 0; offset <= c.text.size() + 3; ++offset) {
            const TextPosition expected = Counted(c.text, offset);
            const TextPosition found = index.At(offset);
            ASSERT_EQ(found.line, expected.line) << c.name << ", offset " << offset;
            ASSERT_EQ(found.column, expected.column) << c.name << ", offset " << offset;
        }
    }
}

TEST(SourceMapTest, PositionsAndRawValuesSurviveTheReadersDecoding) {
    // References that the reader decodes over its copy, in values and texts
    // with line feeds and multi-byte characters, some across block
    // boundaries; positions and raw values still come from the bytes as
    // written.
    std::string text = "<device_data>\n";
    std::vector<std::string> values;
    for (int i = 0; i < 40; ++i) {
        values.push_back(std::string(static_cast<std::size_t>(i * 7 % 50), 'v') + "&amp;&lt;\n&quot;\xC3\xA9&#39;x");
        text += "  <s" + std::to_string(i) + " value=\"" + values.back() + "\">" +
                std::string(static_cast<std::size_t>(i * 11 % 40), 't') + " &amp;amp;\n &gt;\n</s" +
                std::to_string(i) + ">\n";
    }
    text += "</device_data>\n";
    const std::unique_ptr<ToolDocument> document = ReadToolText(text);
    ASSERT_NE(document->root, nullptr);
    EXPECT_EQ(document->text, text);
    for (std::size_t offset = 0; offset <= text.size() + 2; ++offset) {
        const TextPosition expected = Counted(text, offset);
        const TextPosition found = document->PositionOf(offset);
        ASSERT_EQ(found.line, expected.line) << "offset " << offset;
        ASSERT_EQ(found.column, expected.column) << "offset " << offset;
    }
    const SourceMap& map = *document->map;
    ASSERT_EQ(document->root->children.size(), values.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Located child{document->root->children[i]};
        // The reader did decode, so the checks below mean something.
        ASSERT_NE(child.element->attributes.front()->value.view(), values[i]);
        const std::string tag = "<s" + std::to_string(i) + " ";
        const std::size_t at = text.find(tag, from);
        from = at + 1;
        EXPECT_EQ(ElementOffset(map, child), at);
        EXPECT_EQ(QualifiedName(map, child), tag.substr(1, tag.size() - 2));
        EXPECT_EQ(AttributeOffset(map, child, 0), at + tag.size());
        EXPECT_EQ(RawValue(map, child, 0), values[i]);
        bool references = false;
        EXPECT_TRUE(ReadStartTag(map, *child.element, references));
        EXPECT_TRUE(references);
    }
}

// Start tags as the tree places them: each stored attribute's offset and
// raw value, whether one holds an '&', and whether anything in the tag is
// left over, where the reader may have dropped an attribute.
TEST(SourceMapTest, StartTagsReadOffTheTree) {
    struct Case {
        const char* name;
        const char* text;
        bool accounted;
        bool references;
        std::vector<std::string> raw;  // per stored attribute
    };
    const Case cases[] = {
        {"no attributes", "<a/>", true, false, {}},
        {"no attributes, white space", "<a \r\n\t/>", true, false, {}},
        {"plain values", "<a x=\"1\" y='2'>t</a>", true, false, {"1", "2"}},
        {"no space between attributes", "<a x=\"1\"y=\"2\"/>", true, false, {"1", "2"}},
        {"lead-in with spaces", "<a x = \"1\" />", true, false, {"1"}},
        {"empty value, then a decoded one", "<a x=\"\" y=\"&amp;\"/>", true, true, {"", "&amp;"}},
        {"unresolved reference keeps its length", "<a x=\"&#233;\"/>", true, true, {"&#233;"}},
        {"the other quote inside", "<a x=\"it's\" y='say \"hi\"'/>", true, false, {"it's", "say \"hi\""}},
        {"prefixed name", "<p:a x=\"1\"/>", true, false, {"1"}},
        {"name after a leading colon", "<:a x=\"1\"/>", true, false, {"1"}},
        {"unquoted value", "<a x=1 y=\"2\"/>", false, false, {"2"}},
        {"bare name", "<a x y=\"2\"/>", false, false, {"2"}},
        {"a stray equals sign at the end", "<a y=\"2\" =/>", false, false, {"2"}},
        {"a reference after a dropped attribute", "<a x y=\"&lt;\"/>", false, true, {"&lt;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text;
        const std::unique_ptr<ToolDocument> document = ReadToolText(text);
        ASSERT_NE(document->root, nullptr);
        const SourceMap& map = *document->map;
        bool references = false;
        EXPECT_EQ(ReadStartTag(map, *document->root, references), c.accounted);
        EXPECT_EQ(references, c.references);
        ASSERT_EQ(document->root->attributes.size(), c.raw.size());
        for (std::size_t i = 0; i < c.raw.size(); ++i) {
            EXPECT_EQ(RawValue(map, document->Root(), i), c.raw[i]) << i;
            const std::string_view name = document->root->attributes[i]->name.view();
            EXPECT_EQ(text.substr(AttributeOffset(map, document->Root(), i), name.size()), name) << i;
        }
        EXPECT_EQ(ElementOffset(map, document->Root()), 0u);
    }
}

TEST(SourceMapTest, ARefusedTextGetsItsBytesBack) {
    const std::string text = "<device_data>\n  <a v=\"&amp;&lt;\">&quot;x&gt;</a>\n  <b>&amp;</c>\n</device_data>\n";
    const std::unique_ptr<ToolDocument> document = ReadToolText(text);
    EXPECT_EQ(document->root, nullptr);
    EXPECT_EQ(document->text, text);
}

} // namespace
