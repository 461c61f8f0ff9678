// The element parser: what each accepted document becomes, and the exact
// message of each rejected one.
#include "xml/XmlElement.h"

#include "TreeDump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace std::string_literals;
using Vell::Parser;
using Vell::XmlElement;

// Passes the size along with the pointer, so a NUL byte inside the text does not end the document.
// The parser is gone when this returns, and so is a text built for the call, so the tests that
// keep the tree read it without either of them.
std::unique_ptr<XmlElement> ParseText(const std::string& text) {
    Parser parser(text.data(), text.size());
    return std::make_unique<XmlElement>(parser);
}

// The message of the exception the parse raises, prefixed by its kind.
std::string ParseFailure(const std::string& text) {
    // Each kind of exception gets its own prefix, so an expected message also pins which class
    // raised it. The tree itself is dropped; only the way the parse ends matters here.
    try {
        ParseText(text);
    } catch (const Parser::Exception& e) {
        return std::string("parser: ") + e.what();
    } catch (const XmlElement::Exception& e) {
        return std::string("element: ") + e.what();
    }
    // Carries neither prefix, so it can equal no expected message: a document that parses by
    // mistake shows up as a plain mismatch.
    return "(parsed)";
}

// The expected trees are written as prefix|name, then {name=value;...} for attributes, 'text' for
// the text and [child,child] for the children, each part left out when empty. So "<p:a></p:a>" is
// "p|a", and an element without a prefix starts with the bar. Attribute names keep their colon:
// x:y="1" is listed as x:y=1.
TEST(XmlElementTest, AcceptedDocumentsBuildTheseTrees) {
    struct Case {
        const char* name;
        // A std::string rather than a C string: the row with NUL bytes uses the s suffix on its
        // literals to keep what stands behind the first \0.
        std::string text;
        std::string tree;
    } cases[] = {
        {"prefixed element and colon attribute", R"(<a:b x:y="1"/>)", "a|b{x:y=1}"},
        {"only the first colon splits", "<a:b:c/>", "a|b:c"},
        {"leading colon gives an empty prefix", "<:a/>", "|a"},
        {"underscore start", "<_a/>", "|_a"},
        {"high byte start", "<\xC3\xA9t\xC3\xA9/>", "|\xC3\xA9t\xC3\xA9"},
        {"whole text is a start tag", "<a>", "|a"},
        {"text trimmed and decoded, text after a child dropped", "<a>  x &amp; y  <b/>  z  </a>",
         "|a'x & y'[|b]"},
        {"attributes without a blank between", R"(<a b="1"c='2'/>)", "|a{b=1;c=2}"},
        {"markup bytes inside a value", R"(<a b = "x>y" />)", "|a{b=x>y}"},
        {"other quote inside a value", R"(<a b='say "hi"' c="it's"/>)", R"(|a{b=say "hi";c=it's})"},
        {"names without quoted values are dropped", R"(<a b c=1 d="4"></a>)", "|a{d=4}"},
        {"values are not trimmed", R"(<a b=" 1 "></a>)", "|a{b= 1 }"},
        {"repeated attributes all kept", R"(<a v="1" v="2"/>)", "|a{v=1;v=2}"},
        {"value lead-in may repeat =", R"(<a b=='x' c = = "y"/>)", "|a{b=x;c=y}"},
        {"empty name before a value", R"(<a ="x"/>)", "|a{=x}"},
        {"references in values", R"(<a b="&lt;&amp;amp;&#39;"/>)", "|a{b=<&'}"},
        {"tab, CR and LF as white space", "<a\tb=\"1\"\r\nc=\"2\"\n/>", "|a{b=1;c=2}"},
        {"prolog, comment and doctype pass", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<!DOCTYPE d>\r\n<d/>",
         "|d"},
        {"comment before a child", "<a><!-- note --><b/></a>", "|a[|b]"},
        {"declaration between children", "<a><b/><?pi x?><c/></a>", "|a[|b,|c]"},
        {"comment ends at its first >", "<a><!-- x > y --><b/></a>", "|a[|b]"},
        {"nested children in order", "<r><b id='1'/><c><d/></c><b id='2'/></r>", "|r[|b{id=1},|c[|d],|b{id=2}]"},
        {"close tag with blank before >", "<a><b></b ></a>", "|a[|b]"},
        {"close tag with trailing bytes", "<a><b></b x></a>", "|a[|b]"},
        {"close tag without > before another <", "<a><b></b <c/></a>", "|a[|b,|c]"},
        {"prefixed close tag", "<p:a></p:a>", "p|a"},
        {"anything after the root", "<a/><b><<<", "|a"},
        {"text only white space", "<a>  \r\n </a>", "|a"},
        {"vertical tab is not white space", "<a>\vx\v</a>", "|a'\vx\v'"},
        {"NUL bytes are ordinary", "<a b=\"\0\">\0</a>"s, "|a{b=\0}'\0'"s},
        {"name may hold odd bytes", "<a.b-c1\x01/>", "|a.b-c1\x01"},
        {"start tag ending the text", "<a x='1'>", "|a{x=1}"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to any failure below, since the loop reports all of them from the
        // same line.
        SCOPED_TRACE(c.name);
        // Caught inside the loop, so a row that raises is counted as one failure and the rows
        // after it still run.
        try {
            EXPECT_EQ(DumpTree(*ParseText(c.text)), c.tree);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "raised " << e.what();
        }
    }
}

// Parser messages quote the text not yet read between brackets. For "<a/ >" the slash has been
// taken and the reader wants >, so the quoted rest is " >" with its blank. Element messages quote
// no text, and a mismatched close names both tags as prefix:name, with the colon kept when the
// prefix is empty (":a").
TEST(XmlElementTest, RejectedDocumentsRaiseTheseMessages) {
    // The brackets are empty because nothing is left to quote once the text has run out.
    const std::string pastEnd = "parser: Parse past end of buffer: []";
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"empty text", "", pastEnd},
        {"no element", "just text", pastEnd},
        {"start tag then a line break", "<a>\n", pastEnd},
        {"text without a following <", "<a>text", pastEnd},
        {"unterminated declaration", "<?xml", pastEnd},
        {"unterminated comment", "<!-- x", pastEnd},
        {"tag name runs to the end", "<abc", pastEnd},
        {"attribute name runs to the end", "<a bc", pastEnd},
        {"value without closing quote", "<a b=\"1", pastEnd},
        {"text ends behind a closing quote", "<a b=\"1\"", pastEnd},
        {"text ends after the value lead-in", "<a b=", pastEnd},
        {"close name runs to the end", "<a></a", pastEnd},
        {"close tag missing", "<a><b/>", pastEnd},
        {"child completed by the end of the text", "<a><b>", pastEnd},
        {"processing instruction with ? inside", "<?pi a?b?><r/>", "parser: Skipping wrong character: [b?><r/>]"},
        {"slash not followed by >", "<a/ >", "parser: Skipping wrong character: [ >]"},
        {"digit starts the name", "<1a/>", "element: problem parsing"},
        {"slash after <", "</a>", "element: problem parsing"},
        {"< as the last byte", "<", "element: problem parsing"},
        {"< as the last byte inside content", "<a><", "element: problem parsing"},
        {"comment as the last thing in content", "<a><!-- note --></a>", "element: problem parsing"},
        {"comment after the last child", "<a><b/><!-- note --></a>", "element: problem parsing"},
        {"CDATA in content", "<a><![CDATA[x]]></a>", "element: problem parsing"},
        {"mismatched close", "<a></b>", "element: expecting close tag for :a, but found :b"},
        {"mismatched close prefix", "<p:a></q:a>", "element: expecting close tag for p:a, but found q:a"},
        {"mismatched close name", "<p:a></p:b>", "element: expecting close tag for p:a, but found p:b"},
        {"blank before the close name", "<a></ a>", "element: expecting close tag for :a, but found :"},
        {"close without the prefix", "<p:a></a>", "element: expecting close tag for p:a, but found :a"},
        {"inner mismatch", "<a><b></a></a>", "element: expecting close tag for :b, but found :a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so one changed message does not hide the rows behind it.
        EXPECT_EQ(ParseFailure(c.text), c.message);
    }
}

// Builds the parser by hand, because ParseText keeps its own to itself and the cursor could not be
// seen afterwards.
TEST(XmlElementTest, TheCursorStopsJustBehindTheRootAndItsTrailingWhiteSpace) {
    const std::string text = "<a></a> \r\n tail";
    Parser parser(text.data(), text.size());
    XmlElement root(parser);
    // The cursor is read as a C string, up to the NUL that std::string keeps behind its bytes, so
    // `text` has to be alive here. The blank, CR, LF and blank behind "</a>" are consumed; "tail"
    // is left untouched.
    EXPECT_EQ(std::string(parser.cursor), "tail");
}

// The document sets one trap per rule: x occurs twice and X once, so order and case both count; g
// is a grandchild and must not be found; p:c is found by its name "c" alone, not by "p:c".
TEST(XmlElementTest, LookupsTakeTheFirstExactMatchAmongDirectChildrenOnly) {
    const auto root = ParseText(R"(<r x="1" X="2" x="3"><b id="1"/><p:c/><b id="2"><g/></b></r>)");
    // ASSERT, because the next line dereferences the result.
    ASSERT_NE(root->FindChild("b"), nullptr);
    EXPECT_EQ(root->FindChild("b")->FindAttribute("id")->value, "1");
    EXPECT_EQ(root->FindChild("B"), nullptr);
    EXPECT_EQ(root->FindChild("g"), nullptr);
    EXPECT_NE(root->FindChild("c"), nullptr);
    EXPECT_EQ(root->FindChild("p:c"), nullptr);
    EXPECT_EQ(root->FindAttribute("x")->value, "1");
    EXPECT_EQ(root->FindAttribute("X")->value, "2");
    EXPECT_EQ(root->FindAttribute("y"), nullptr);
    EXPECT_EQ(root->FindChild(""), nullptr);
}

TEST(XmlElementTest, ManyDistinctAndRepeatedNamesAllReadBack) {
    // Names are shared between nodes when they repeat; every node must still
    // read back its own name, whatever names came before. The long names
    // (17 to 24 bytes, and longer) agree in length and in their first and
    // last eight bytes, and differ only between them.
    const auto longName = [](const std::string& n) { return "settings_" + n + "_value_list"; };
    // With numbers of 1 to 4 digits these names have 28 to 31 bytes, those of longName 21 to 24.
    const auto longerName = [](const std::string& n) { return "a_much_longer_" + n + "_setting_name"; };
    std::string text = "<root>";
    for (int i = 0; i < 3000; ++i) {
        // 3001 is prime and does not divide 7919, so the 3000 numbers are all different but come
        // in scattered order: 0, 1917, 833 and so on.
        const std::string n = std::to_string(i * 7919 % 3001);
        // Adds three siblings per turn. The name "e" + n is used twice, once with a prefix, while
        // "b" and "p" recur in every turn, so new and repeated names alternate throughout.
        text += "<e" + n + " a" + n + "='" + n + "' b='x'/><p:e" + n + "/><" + longName(n) + " " + longerName(n) +
                "='1'/>";
    }
    text += "</root>";
    const auto root = ParseText(text);
    // Must hold before the loop below, which finds the three elements of turn i at 3i, 3i + 1 and
    // 3i + 2.
    ASSERT_EQ(root->children.size(), 9000u);
    for (int i = 0; i < 3000; ++i) {
        // The same formula as in the building loop; the two must change together.
        const std::string n = std::to_string(i * 7919 % 3001);
        const Vell::XmlElement* plain = root->children[3 * static_cast<std::size_t>(i)];
        const Vell::XmlElement* prefixed = root->children[3 * static_cast<std::size_t>(i) + 1];
        const Vell::XmlElement* named = root->children[3 * static_cast<std::size_t>(i) + 2];
        ASSERT_EQ(plain->name, "e" + n);
        ASSERT_EQ(plain->attributes.size(), 2u);
        ASSERT_EQ(plain->attributes[0]->name, "a" + n);
        ASSERT_EQ(plain->attributes[0]->value, n);
        ASSERT_EQ(plain->attributes[1]->name, "b");
        ASSERT_EQ(prefixed->prefix, "p");
        ASSERT_EQ(prefixed->name, "e" + n);
        ASSERT_EQ(named->name, longName(n));
        ASSERT_EQ(named->attributes[0]->name, longerName(n));
    }
}

TEST(XmlElementTest, LongAttributeListsAndLongValuesReadBack) {
    // An attribute list is built where it is stored: this one outgrows
    // several storage blocks, is long enough to keep its count in front of
    // its nodes, and has a value of 64 KiB or more (held by a record) in its
    // middle. The child after it must not land inside the list.
    constexpr int kCount = 70000;
    const std::string longValue(70000, 'v');
    std::string text = "<root";
    for (int i = 0; i < kCount; ++i) {
        // Each value is its own index, so an attribute read from the wrong place shows at once.
        // Only number 35000 carries the long value.
        text += " a" + std::to_string(i) + "='" + (i == kCount / 2 ? longValue : std::to_string(i)) + "'";
    }
    text += "><child x='1'/></root>";
    const auto root = ParseText(text);
    ASSERT_EQ(root->attributes.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const Vell::XmlAttribute* attribute = root->attributes[static_cast<std::size_t>(i)];
        ASSERT_EQ(attribute->name, "a" + std::to_string(i));
        ASSERT_EQ(attribute->value, i == kCount / 2 ? longValue : std::to_string(i));
    }
    // Checked after the whole list, since a child stored over part of the list, or the reverse,
    // would spoil one of the two.
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->name, "child");
    ASSERT_EQ(root->children[0]->attributes.size(), 1u);
    EXPECT_EQ(root->children[0]->attributes[0]->value, "1");
}

// The root counts as the first level: kMaxDepth nested elements parse, and wrapping the same text
// in one more is refused. The expected message spells the limit as 256 while the depth comes from
// the constant, so the two have to be kept in step.
TEST(XmlElementTest, NestingIsBoundedAtTheStatedDepth) {
    const int depth = XmlElement::kMaxDepth;
    std::string deepest;
    for (int i = 0; i < depth; ++i) deepest += "<e>";
    for (int i = 0; i < depth; ++i) deepest += "</e>";
    EXPECT_NO_THROW(ParseText(deepest));

    const std::string tooDeep = "<e>" + deepest + "</e>";
    EXPECT_EQ(ParseFailure(tooDeep), "element: elements nested deeper than 256 levels");
}

} // namespace
