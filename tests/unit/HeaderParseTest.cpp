// The header queries read documents through a parse that stores only the
// root and its direct children. Over the test documents, the fixtures and
// the fuzzing inputs, it must fail exactly when, and as, the full parse fails,
// and store the same top of the tree.
#include "xml/XmlElement.h"
#include "xml/StringUtil.h"

#include "TreeDump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The top two levels of a tree in a form that does not depend on what lies
// below them.
std::string Top(const std::string& text, std::size_t storedDepth) {
    try {
        Vell::Parser parser(text.data(), text.size());
        Vell::XmlElement root(parser, storedDepth);
        std::string out = std::string(root.prefix) + "|" + std::string(root.name) + "{";
        for (const Vell::XmlAttribute* a : root.attributes) out.append(a->name).append("=").append(a->value).append(";");
        out.append("}'").append(root.value).append("'[");
        for (const Vell::XmlElement* child : root.children) {
            out.append(child->prefix).append("|").append(child->name).append("{");
            for (const Vell::XmlAttribute* a : child->attributes) out.append(a->name).append("=").append(a->value).append(";");
            out.append("}'").append(child->value).append("',");
        }
        out += "] cursor " + std::to_string(parser.cursor - parser.begin);
        return out;
    } catch (const Vell::Parser::Exception& e) {
        return std::string("parser: ") + e.what();
    } catch (const Vell::XmlElement::Exception& e) {
        return std::string("element: ") + e.what();
    }
}

std::vector<std::string> Documents() {
    std::vector<std::string> documents = {
        "",
        "<a/>",
        "<device_data><xml_version value='1.0'/><endpoint brand='b' model='m'><profile type='x'>"
        "<tuning-cp><e value='1'/></tuning-cp></profile></endpoint></device_data>",
        "<r><a><b><c></c></b></a></r>",
        "<r><a><b><c></d></b></a></r>",
        "<r><a><b attr=\"x</r>",
        "<r><a><b><!-- x --></b></a></r>",
        "<r><a><b></b ><?pi?><c/></a>text</r>",
        "<r><a x='&amp;lt;'>t&amp;</a><a><b x='&lt;'/></a></r>",
        "<r><a><b/ ></a></r>",
        "<r><a><b><</b></a></r>",
        "<r><a><b>",
    };
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<e>";
    documents.push_back(deep);
    const std::filesystem::path fixtures(ORVANE_FIXTURE_DIR);
    for (const auto& folder : {fixtures, fixtures / ".." / ".." / "fuzz" / "corpus",
                               fixtures / ".." / ".." / "fuzz" / "regressions"}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.is_regular_file()) documents.push_back(Vell::StringUtil::LoadFile(entry.path().u8string()));
        }
    }
    return documents;
}

TEST(HeaderParseTest, StoringTwoLevelsFailsAndReadsTheTopExactlyAsTheFullParse) {
    const std::vector<std::string> documents = Documents();
    EXPECT_GT(documents.size(), 13u) << "the fixtures were found";
    for (const std::string& text : documents) {
        SCOPED_TRACE(text.substr(0, 120));
        EXPECT_EQ(Top(text, 2), Top(text, static_cast<std::size_t>(Vell::XmlElement::kMaxDepth)));
    }
}

TEST(HeaderParseTest, NothingBelowTheStoredDepthIsKept) {
    const std::string text = "<r><a v='1'><b><c/></b></a></r>";
    Vell::Parser parser(text.data(), text.size());
    Vell::XmlElement root(parser, 2);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children.front()->attributes.front()->value, "1");
    EXPECT_TRUE(root.children.front()->children.empty());
}

} // namespace
