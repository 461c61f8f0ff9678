// `orvane check`: the reader's message and the line and column where it
// stopped, for a table of broken documents.
#include "DocumentCheck.h"

#include "xml/XmlElement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Orvane::Tool::CheckResult;
using Orvane::Tool::CheckText;
using Orvane::Tool::PositionOf;

// Leaves every element open, so only the depth limit can stop the reader before the end of the
// text. A tag is three bytes, which puts the '<' of element n at offset 3 * (n - 1).
std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    return text;
}

TEST(DocumentCheckTest, BrokenDocumentsGiveTheReadersMessageAndWhereItStopped) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // as shown: a quoted rest is cut at its first line end
        std::size_t line;
        std::size_t column;
    };
    // One level past the limit, so the last tag is the first one refused. The expected message
    // spells out 256, so that row and kMaxDepth have to change together. With 256, the '<' of
    // element 257 is at offset 768, column 769, and the stop just behind it is column 770.
    const int kTooDeep = Vell::XmlElement::kMaxDepth + 1;
    // Lines and columns start at 1. In the misspelt close tag two blanks, the "</" and seven
    // letters fill columns 1 to 11, hence 12. The row with control bytes passes its length of 6,
    // since a string built from the bare literal would end at the zero byte.
    const Case cases[] = {
        {"empty file", "", "Parse past end of buffer: []", 1, 1},
        {"root left open: the end of the file after its last line",
         "<device_data>\n  <xml_version value=\"1\"/>\n", "Parse past end of buffer: []", 3, 1},
        {"closing quote missing", "<device_data>\n  <endpoint type=\"speaker>\n</device_data>\n",
         "Parse past end of buffer: []", 4, 1},
        {"misspelt close tag, CR LF lines: the position after its name",
         "<device_data>\r\n  <endpoint>\r\n  </endpont>\r\n</device_data>\r\n",
         "expecting close tag for :endpoint, but found :endpont", 3, 12},
        {"close tag without the prefix", "<p:device_data></device_data>",
         "expecting close tag for p:device_data, but found :device_data", 1, 29},
        {"name starting with a digit", "<device_data>\n  <1st value=\"x\"/>\n</device_data>", "problem parsing", 2,
         4},
        {"comment as the last content of an element", "<a><!-- note --></a>", "problem parsing", 1, 18},
        {"'<' as the last byte", "<device_data><", "problem parsing", 1, 15},
        {"'?' inside a processing instruction", "<?pi a?b?>\n<device_data/>", "Skipping wrong character: [b?>...]",
         1, 8},
        {"blank between '/' and '>'", "<device_data>\n\t<setting/ >\n</device_data>",
         "Skipping wrong character: [ >...]", 2, 11},
        {"a long rest is cut after 60 bytes", "<a/" + std::string(100, 'x'),
         "Skipping wrong character: [" + std::string(60, 'x') + "...]", 1, 4},
        {"control bytes in the quoted rest", std::string("<a/\x01\0>", 6), "Skipping wrong character: [\\x01\\x00>]", 1,
         4},
        {"byte-order mark: three columns", "\xEF\xBB\xBF<1/>", "problem parsing", 1, 5},
        {"UTF-8 name: columns count bytes", "<r>\n<caf\xC3\xA9></cafe>\n</r>",
         "expecting close tag for :caf\xC3\xA9, but found :cafe", 2, 14},
        {"nested too deep: just behind the '<' of the element too many", Nested(kTooDeep),
         "elements nested deeper than 256 levels", 1, static_cast<std::size_t>(3 * (kTooDeep - 1) + 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult result = CheckText(c.text);
        EXPECT_FALSE(result.opens);
        ASSERT_TRUE(result.hasPosition);
        EXPECT_EQ(result.shortMessage, c.message);
        EXPECT_EQ(result.position.line, c.line);
        EXPECT_EQ(result.position.column, c.column);
    }
}

// The table above expects this same text cut to "b?>..."; the full message keeps the rest with its
// line feed. Offsets start at 0, so offset 7 is column 8 there.
TEST(DocumentCheckTest, TheFullMessageIsKeptBesideTheShortOne) {
    const std::string text = "<?pi a?b?>\n<device_data/>";
    const CheckResult result = CheckText(text);
    EXPECT_EQ(result.message, "Skipping wrong character: [b?>\n<device_data/>]");
    EXPECT_EQ(result.offset, 7u);
}

TEST(DocumentCheckTest, AnOpeningDocumentNamesItsRoot) {
    // A byte-order mark, a declaration and a comment may precede the root, and text after it, even
    // with a stray '<', does not keep the document from opening.
    const CheckResult result = CheckText("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- x --><v:device_data/>trailing <junk");
    EXPECT_TRUE(result.opens);
    EXPECT_FALSE(result.hasPosition);
    EXPECT_EQ(result.rootPrefix, "v");
    EXPECT_EQ(result.rootName, "device_data");
}

TEST(DocumentCheckTest, PositionsCountLinesByLineFeedAndColumnsByByte) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t offset;
        std::size_t line;
        std::size_t column;
    };
    // The column is the distance from the line's start plus 1: offset 5 in "ab\r\ncd" is one byte
    // past the line start at 4, so 2:2. An offset equal to the text's length is valid too, as
    // behind a final LF.
    const Case cases[] = {
        {"start of an empty text", "", 0, 1, 1},
        {"a CR belongs to the line it ends", "ab\r\ncd", 2, 1, 3},
        {"after CR LF", "ab\r\ncd", 5, 2, 2},
        {"a lone CR ends no line", "ab\rcd", 4, 1, 5},
        {"behind a final LF", "a\n\n", 3, 3, 1},
        {"tab is one column", "\t\tx", 2, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Orvane::Tool::TextPosition position = PositionOf(c.text, c.offset);
        EXPECT_EQ(position.line, c.line);
        EXPECT_EQ(position.column, c.column);
    }
}

} // namespace
