// `orvane tree`: the JSON form gives back every byte of every name and
// value, and both forms show the tree exactly as the reader built it.
#include "TreeOutput.h"

#include "xml/Parser.h"
#include "xml/XmlElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Parses small documents, writes each tree with AppendTreeJson or AppendTreeText, and compares the
// result with what the document should give. For the JSON form, StrictTreeReader turns the text
// back into DecodedElement values, which own their strings, and ExpectSameTree walks these beside
// the parsed tree. Expected bytes are also spelled out by hand, because the walk alone shows only
// that the writer agrees with the parser.
std::unique_ptr<Vell::XmlElement> Parse(const std::string& text) {
    Vell::Parser parser(text.data(), text.size());
    return std::make_unique<Vell::XmlElement>(parser);
}

// An element as decoded from the JSON form.
struct DecodedElement {
    std::string prefix;
    std::string name;
    std::string value;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<DecodedElement> children;
};

// Reads the JSON form back, accepting nothing but its exact shape: the five
// keys in order, no blanks, and strings whose bytes outside 0x20..0x7E, and
// '"' and '\', are each one \u00XX escape. Anything else throws.
class StrictTreeReader {
public:
    explicit StrictTreeReader(std::string_view json) : json_(json) {}

    DecodedElement ReadDocument() {
        DecodedElement root = ReadElement();
        // The form ends with one line feed after the root's brace, and nothing may follow it.
        Expect("\n");
        if (at_ != json_.size()) Fail("text after the tree");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(what + " at byte " + std::to_string(at_));
    }
    // substr cuts the token short at the end of the text, so truncated input is a mismatch and not
    // a read past the end. at_ moves only after a match, so a failure names the byte where the
    // token should have begun.
    void Expect(std::string_view token) {
        if (json_.substr(at_, token.size()) != token) Fail("expected " + std::string(token));
        at_ += token.size();
    }
    // False at the end of the text as well. The array loops then go on to an Expect that throws,
    // so a missing ']' cannot make them run forever.
    bool Next(char c) const { return at_ < json_.size() && json_[at_] == c; }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::string ReadString() {
        Expect("\"");
        std::string bytes;
        for (;;) {
            if (at_ == json_.size()) Fail("unterminated string");
            const char c = json_[at_];
            const auto b = static_cast<unsigned char>(c);
            if (c == '"') break;
            if (c == '\\') {
                // Short escapes such as \n or \" fail here, and so does a code above 0xFF, so one
                // escape always stands for exactly one byte.
                Expect("\\u00");
                if (at_ + 2 > json_.size() || HexDigit(json_[at_]) < 0 || HexDigit(json_[at_ + 1]) < 0) {
                    Fail("bad escape");
                }
                const auto escaped = static_cast<unsigned char>(HexDigit(json_[at_]) * 16 + HexDigit(json_[at_ + 1]));
                if (escaped >= 0x20 && escaped <= 0x7E && escaped != '"' && escaped != '\\') {
                    Fail("a printable byte escaped");
                }
                bytes += static_cast<char>(escaped);
                at_ += 2;
                continue;
            }
            if (b < 0x20 || b > 0x7E) Fail("a raw byte outside 0x20..0x7E");
            bytes += c;
            ++at_;
        }
        Expect("\"");
        return bytes;
    }

    // Recurses once per level of nesting. Each call starts at the opening brace and leaves at_
    // just after the closing one, which is where the caller looks for a comma or ']'.
    DecodedElement ReadElement() {
        DecodedElement element;
        Expect("{\"prefix\":");
        element.prefix = ReadString();
        Expect(",\"name\":");
        element.name = ReadString();
        Expect(",\"value\":");
        element.value = ReadString();
        Expect(",\"attributes\":[");
        while (!Next(']')) {
            // Every entry but the first needs a comma before it. After a trailing comma the next
            // Expect meets ']' and throws.
            if (!element.attributes.empty()) Expect(",");
            Expect("[");
            // Name and value are read in separate statements because both move at_, and the order
            // in which function arguments are evaluated is not fixed.
            std::string name = ReadString();
            Expect(",");
            std::string value = ReadString();
            Expect("]");
            element.attributes.emplace_back(std::move(name), std::move(value));
        }
        Expect("],\"children\":[");
        while (!Next(']')) {
            if (!element.children.empty()) Expect(",");
            element.children.push_back(ReadElement());
        }
        Expect("]}");
        return element;
    }

    std::string_view json_;
    // Offset of the next unread byte; it only grows and never passes json_.size().
    std::size_t at_ = 0;
};

// The sizes are asserted before the loops index both sides. A failed ASSERT leaves only this call,
// so the callers above it go on comparing the siblings.
void ExpectSameTree(const DecodedElement& decoded, const Vell::XmlElement& element) {
    EXPECT_EQ(decoded.prefix, element.prefix.view());
    EXPECT_EQ(decoded.name, element.name.view());
    EXPECT_EQ(decoded.value, element.value.view());
    ASSERT_EQ(decoded.attributes.size(), element.attributes.size());
    for (std::size_t i = 0; i < decoded.attributes.size(); ++i) {
        EXPECT_EQ(decoded.attributes[i].first, element.attributes[i]->name.view());
        EXPECT_EQ(decoded.attributes[i].second, element.attributes[i]->value.view());
    }
    ASSERT_EQ(decoded.children.size(), element.children.size());
    for (std::size_t i = 0; i < decoded.children.size(); ++i) {
        ExpectSameTree(decoded.children[i], *element.children[i]);
    }
}

using namespace std::string_literals;

TEST(TreeOutputTest, JsonGivesBackTheExactBytesOfEveryNameAndValue) {
    // The s suffix on the literal keeps the bytes after the embedded NULs; a plain literal would
    // end the string inside the nul attribute.
    const std::string document =
        "<r\xC3\xA9g:root id=\"a&amp;lt;b\" crlf=\"x\r\ny\" nul=\"p\0q\" quote='say \"hi\"' bs=\"a\\b\" "
        "high=\"\x80\xFF\x7F\">\r\n"
        "  caf\xC3\xA9 &amp;amp; text\0end\r\nnext  \r\n"
        "  <child tab=\"\t\"/>\r\n"
        "</r\xC3\xA9g:root>"s;
    const auto root = Parse(document);
    std::string json;
    Orvane::Tool::AppendTreeJson(json, *root);

    DecodedElement decoded;
    ASSERT_NO_THROW(decoded = StrictTreeReader(json).ReadDocument()) << json;
    EXPECT_EQ(decoded.prefix, "r\xC3\xA9g");
    EXPECT_EQ(decoded.name, "root");
    // White space around the text is trimmed, but the CR LF and the NUL inside it stay.
    EXPECT_EQ(decoded.value, "caf\xC3\xA9 & text\0end\r\nnext"s);
    // References are resolved twice: a&amp;lt;b becomes a&lt;b and then a<b, just as &amp;amp; in
    // the text above ends as a single &.
    const std::vector<std::pair<std::string, std::string>> attributes = {
        {"id", "a<b"},      {"crlf", "x\r\ny"}, {"nul", "p\0q"s},
        {"quote", "say \"hi\""}, {"bs", "a\\b"},   {"high", "\x80\xFF\x7F"},
    };
    EXPECT_EQ(decoded.attributes, attributes);
    ASSERT_EQ(decoded.children.size(), 1u);
    EXPECT_EQ(decoded.children[0].attributes.at(0).second, "\t");
    ExpectSameTree(decoded, *root);
}

TEST(TreeOutputTest, JsonLayoutAndEscapes) {
    const auto root = Parse(R"(<p:root a="1" b='say "hi" \o/'> text <leaf/><leaf k="v"/>after</p:root>)");
    std::string json;
    Orvane::Tool::AppendTreeJson(json, *root);
    // The exact text also fixes what StrictTreeReader would let pass, the lower-case hex digits.
    // The value holds only the text before the first child, so "after" does not appear.
    EXPECT_EQ(json,
              R"({"prefix":"p","name":"root","value":"text","attributes":[["a","1"],["b","say \u0022hi\u0022 \u005co/"]],)"
              R"("children":[{"prefix":"","name":"leaf","value":"","attributes":[],"children":[]},)"
              R"({"prefix":"","name":"leaf","value":"","attributes":[["k","v"]],"children":[]}]})"
              "\n");
}

TEST(TreeOutputTest, TheDeepestTreeTheReaderBuildsRoundTrips) {
    std::string document;
    // kMaxDepth counts the root, so this is the deepest document that is accepted; ReadElement and
    // ExpectSameTree recurse just as far.
    for (int i = 0; i < Vell::XmlElement::kMaxDepth; ++i) document += "<e>";
    for (int i = 0; i < Vell::XmlElement::kMaxDepth; ++i) document += "</e>";
    const auto root = Parse(document);
    std::string json;
    Orvane::Tool::AppendTreeJson(json, *root);
    DecodedElement decoded;
    ASSERT_NO_THROW(decoded = StrictTreeReader(json).ReadDocument());
    ExpectSameTree(decoded, *root);
}

TEST(TreeOutputTest, ReadableFormIndentsByDepthAndQuotesTexts) {
    const auto root = Parse("<p:root a=\"1\" b='say \"hi\"'>  two\r\nlines <leaf/><leaf k=\"\x01\xC3\xA9\\\">"
                            "<deep>x</deep></leaf></p:root>");
    std::string text;
    Orvane::Tool::AppendTreeText(text, *root);
    // Each level adds two spaces, and a text is indented like a child of its element: deep is at
    // level 2 with four spaces, its "x" has six. Unlike the JSON form, this one leaves the two
    // bytes of the accented letter raw and writes CR, LF and 0x01 as short escapes.
    EXPECT_EQ(text,
              "p:root a=\"1\" b=\"say \\\"hi\\\"\"\n"
              "  \"two\\r\\nlines\"\n"
              "  leaf\n"
              "  leaf k=\"\\x01\xC3\xA9\\\\\"\n"
              "    deep\n"
              "      \"x\"\n");
}

} // namespace
