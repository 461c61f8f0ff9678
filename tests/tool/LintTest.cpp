// Parts of lint that the rule table run through the program does not reach:
// columns in code points for SARIF, which names count as near misses, and
// the same findings whichever number of threads lints the endpoints.
#include "Lint.h"
#include "ToolDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvane::Tool;

TEST(LintTest, CodePointColumnsCountCharactersNotBytes) {
    // Two findings on one line after a two-byte character; the second one
    // counts on from the first.
    const std::unique_ptr<ToolDocument> document = ReadToolText("<r>\n<s a=\"\xC3\xA9\" b=1 c=2/>\n</r>");
    std::vector<Diagnostic> diagnostics = Lint(*document);
    AddCodePointColumns(*document, diagnostics);
    ASSERT_EQ(diagnostics.size(), 3u);
    EXPECT_EQ(diagnostics[0].rule->id, "root-not-device-data");
    EXPECT_EQ(diagnostics[0].codePointColumn, 1u);
    for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(diagnostics[i].rule->id, "unquoted-attribute");
    EXPECT_EQ(diagnostics[1].position.column, 11u);
    EXPECT_EQ(diagnostics[1].codePointColumn, 10u);
    EXPECT_EQ(diagnostics[2].position.column, 15u);
    EXPECT_EQ(diagnostics[2].codePointColumn, 14u);
}

TEST(LintTest, NearMissesAreOneOrTwoEditsOrCaseAndDashAway) {
    struct Case {
        const char* name;
        const char* known;
        bool near;
    };
    const Case cases[] = {
        {"tuning_cp", "tuning-cp", true},       {"Profile", "profile", true},
        {"profle", "profile", true},            {"porfile", "profile", true},
        {"profiles", "profile", true},          {"xml-version", "xml_version", true},
        {"operating-mode", "operating_mode", true}, {"operatin_mod", "operating_mode", true},
        {"profile", "profile", false},          {"prof", "profile", false},
        {"mode", "model", true},                {"kind", "type", false},
        {"Type", "type", true},                 {"tuning-vlldp", "tuning-cp", false},
        {"", "value", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.known);
        EXPECT_EQ(IsNearMiss(c.name, c.known), c.near);
    }
}


TEST(LintTest, EveryThreadCountGivesTheSameFindings) {
    // Endpoints whose findings reach across the chunks the threads take:
    // profiles shadowed by earlier endpoints, presets of constants defined
    // once, and in every few endpoints an attribute the reader drops, a
    // repeated one, references and a misspelt entry.
    std::string text = "<device_data>\n<xml_version value=\"1\"/>\n<setting><a value=\"1\"/></setting>\n"
                       "<constant><sample_rate fs_48000=\"48000\"/><c target=\"1\"/></constant>\n";
    for (int i = 0; i < 37; ++i) {
        const std::string n = std::to_string(i);
        text += "<endpoint type=\"t" + std::to_string(i % 5) + "\" brand=\"b\" model=\"m" + std::to_string(i % 3) +
                "\"" + (i % 4 == 0 ? " bare" : "") + ">\n  <profile type=\"p\"><tuning-cp>";
        text += "<e" + n + " value=\"" + (i % 6 == 0 ? "x&amp;lt;y" : "v") + "\"/>";
        text += "<f" + n + (i % 7 == 0 ? " unit=\"dB\" unit=\"dB\"" : "") + " preset=\"" + (i % 2 ? "c" : "d") + "\"/>";
        text += "<g" + n + " mode=\"x\" value=\"1\"/><h" + n + " vaule=\"1\"/></tuning-cp></profile>\n";
        if (i % 9 == 0) text += "  <profle type=\"q\"/>\n";
        text += "</endpoint>\n";
    }
    text += "</device_data>\n";
    const std::unique_ptr<ToolDocument> document = ReadToolText(text);
    ASSERT_NE(document->root, nullptr);
    const std::vector<Diagnostic> alone = Lint(*document, 1);
    ASSERT_GT(alone.size(), 100u);
    for (const unsigned workers : {2u, 3u, 8u, 64u}) {
        SCOPED_TRACE(workers);
        const std::vector<Diagnostic> found = Lint(*document, workers);
        ASSERT_EQ(found.size(), alone.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].rule, alone[i].rule) << i;
            EXPECT_EQ(found[i].offset, alone[i].offset) << i;
            EXPECT_EQ(found[i].message, alone[i].message) << i;
        }
    }
}

} // namespace
