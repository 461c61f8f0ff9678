// Parts of lint that the rule table run through the program does not reach:
// columns in code points for SARIF, and which names count as near misses.
#include "Lint.h"
#include "ToolDocument.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
