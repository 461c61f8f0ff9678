// The constant table, section formatting and the tuning walk, on trees
// parsed from inline documents.
#include "tuning/ConstantTable.h"
#include "tuning/TuningSection.h"
#include "tuning/TuningWalk.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Orvane::ConstantTable;
using Orvane::ResultText;

// Callers use the tree after the parser, and often the temporary string passed in, are gone, so
// the tree must not depend on either.
std::unique_ptr<Vell::XmlElement> ParseText(const std::string& text) {
    // Passing the size lets a document with NUL bytes reach the parser whole; the NUL test below
    // needs this.
    Vell::Parser parser(text.data(), text.size());
    return std::make_unique<Vell::XmlElement>(parser);
}

// Keeps an absent name apart from one stored with an empty value, and spares the tests a null
// dereference.
std::string ValueIn(const ConstantTable& table, const char* name) {
    const std::string* value = table.Find(name);
    return value != nullptr ? *value : "(none)";
}

TEST(ConstantTableTest, SetInsertsOrReplacesAndFindIsExact) {
    ConstantTable table;
    EXPECT_EQ(table.Find("a"), nullptr);
    table.Set("a", "1");
    // Kept across the next Set to show that a pointer from Find survives the insertion of another
    // name.
    const std::string* stored = table.Find("a");
    table.Set("b", "2");
    EXPECT_EQ(table.Find("a"), stored) << "an entry stays where it is while others are added";
    table.Set("a", "3");
    EXPECT_EQ(ValueIn(table, "a"), "3");
    EXPECT_EQ(table.Find("A"), nullptr);
    EXPECT_EQ(table.Find("a "), nullptr);
    table.Set("e", "");
    // Stops the test before the dereference below if the empty value was not stored.
    ASSERT_NE(table.Find("e"), nullptr);
    EXPECT_EQ(*table.Find("e"), "");
}

TEST(ConstantTableTest, LoadConstantsTakesTargetThenGainThenRate) {
    // Rows such as "both" and "gainy" put the lower-ranked attribute first, so a lookup that
    // followed document order would fail. The raw string hands "&amp;" to the parser undecoded.
    const auto root = ParseText(R"(<device_data>
        <constant>
          <both gain="g" target="t"/>
          <gainy fs_48000="1" gain="g2"/>
          <rate48 fs_48000="48000"/>
          <warm target="1,2,3"/>
          <warm target="4,5"/>
          <upper TARGET="no" gain="yes"/>
          <none other="x"/>
          <empty target=""/>
          <ref target="a&amp;b"/>
          <first target="1" target="2"/>
          <nested target="n"><inner target="skip"/></nested>
        </constant>
        <constant><late target="ignored"/></constant>
      </device_data>)");
    ConstantTable table;
    Orvane::LoadConstants(*root, table);
    EXPECT_EQ(ValueIn(table, "both"), "t");
    EXPECT_EQ(ValueIn(table, "gainy"), "g2");
    // An element that has just the rate attribute is stored under the fixed name "frequency", not
    // under its own, hence the "(none)" for "rate48" below.
    EXPECT_EQ(ValueIn(table, "frequency"), "48000");
    EXPECT_EQ(ValueIn(table, "rate48"), "(none)");
    // A repeated element name overwrites, so the later "4,5" replaces "1,2,3".
    EXPECT_EQ(ValueIn(table, "warm"), "4,5");
    EXPECT_EQ(ValueIn(table, "upper"), "yes");
    EXPECT_EQ(ValueIn(table, "none"), "(none)");
    EXPECT_EQ(ValueIn(table, "empty"), "");
    EXPECT_EQ(ValueIn(table, "ref"), "a&b");
    // With a repeated attribute the first one counts, the opposite of repeated elements.
    EXPECT_EQ(ValueIn(table, "first"), "1");
    EXPECT_EQ(ValueIn(table, "nested"), "n");
    EXPECT_EQ(ValueIn(table, "inner"), "(none)");
    // Just the first constant element is read; a second one is ignored.
    EXPECT_EQ(ValueIn(table, "late"), "(none)");
}

TEST(ConstantTableTest, LaterDocumentsAddAndOverwriteButNeverRemove) {
    ConstantTable table;
    // The parsed tree lives until the end of this statement, so the table must own copies of what
    // it takes from it.
    Orvane::LoadConstants(*ParseText(R"(<device_data><constant><x target="A"/><y target="A"/>
        <r fs_48000="44100"/></constant></device_data>)"), table);
    Orvane::LoadConstants(*ParseText(R"(<device_data><constant><y gain="B"/></constant></device_data>)"), table);
    // A document without a constant element is accepted and leaves the table as it was.
    Orvane::LoadConstants(*ParseText(R"(<device_data/>)"), table);
    EXPECT_EQ(ValueIn(table, "x"), "A");
    EXPECT_EQ(ValueIn(table, "y"), "B");
    EXPECT_EQ(ValueIn(table, "frequency"), "44100");
    // The last writer of "frequency" wins, whichever way it is written.
    Orvane::LoadConstants(*ParseText(R"(<device_data><constant><r fs_48000="48000"/>
        <frequency target="96000"/></constant></device_data>)"), table);
    // Entries are applied in document order: the rate attribute first sets "frequency" to 48000,
    // then the element of that name sets 96000.
    EXPECT_EQ(ValueIn(table, "frequency"), "96000");
}

// The parsed root is itself the section. When first is given, a frequency line precedes it, which
// shows the blank line that a heading puts after existing text.
std::string SectionText(const std::string& section, const ConstantTable& table, const char* first = nullptr) {
    const auto element = ParseText(section);
    ResultText result;
    if (first != nullptr) result.Append("frequency", first);
    Orvane::AppendTuningSection(*element, table, result);
    // Built with the explicit length, so a stray NUL inside the result would show up as a mismatch
    // instead of cutting the text short.
    return std::string(result.Text(), static_cast<std::size_t>(result.Length()));
}

// Position decides, not name: delta has mode first, so its value is empty although value="2"
// follows. An entry with children lists them in brackets instead, each resolved by the same rule.
TEST(TuningSectionTest, EntriesTakeTheirValueFromTheFirstAttribute) {
    ConstantTable table;
    table.Set("beta_low", "20");
    table.Set("flat", "0");
    EXPECT_EQ(SectionText(R"(<tuning-cp>
          <alpha value="1"/>
          <beta preset="beta_low"/>
          <gamma><band_a value="-3"/><band_b preset="flat"/></gamma>
          <delta mode="x" value="2"/>
        </tuning-cp>)",
                          table, "48000"),
              "frequency=48000\r\n\r\n[tuning-cp] :\r\nalpha=1\r\nbeta=20\r\ngamma=[band_a:-3][band_b:0]\r\ndelta=");

    struct Case {
        const char* name;
        std::string section;
        std::string text;
    } cases[] = {
        {"no entries", "<tuning-vlldp/>", "[tuning-vlldp] :"},
        {"prefixed section and entry", R"(<p:tuning-cp><q:gain value="1"/></p:tuning-cp>)", "[tuning-cp] :\r\ngain=1"},
        {"empty value", R"(<s><e value=""/></s>)", "[s] :\r\ne="},
        {"names are case-sensitive", R"(<s><e Value="1"/><f PRESET="flat"/></s>)", "[s] :\r\ne=\r\nf="},
        {"no attributes", "<s><e/></s>", "[s] :\r\ne="},
        {"children win over own attributes", R"(<s><e value="9"><a value="1"/></e></s>)", "[s] :\r\ne=[a:1]"},
        {"grandchildren add nothing", R"(<s><e><a value="1"><x value="2"/></a></e></s>)", "[s] :\r\ne=[a:1]"},
        {"sub-entry of another kind", R"(<s><e><band_c mode="x"/><d/></e></s>)", "[s] :\r\ne=[band_c:][d:]"},
        {"markup copied unescaped", R"(<s><e value="=[]:%s%%"/></s>)", "[s] :\r\ne==[]:%s%%"},
        {"references already resolved", R"(<s><e value="a&amp;b"/></s>)", "[s] :\r\ne=a&b"},
        {"element text is not a value", R"(<s><e>text</e></s>)", "[s] :\r\ne="},
        {"later preset ignored", R"(<s><e value="1" preset="missing"/></s>)", "[s] :\r\ne=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SectionText(c.section, table), c.text);
    }
}

TEST(TuningSectionTest, ANulEndsTheLineItStandsIn) {
    ConstantTable table;
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs; as a plain literal the document would end inside the
    // first value.
    const std::string section = "<s><e value=\"a\0b\"/><f><x value=\"1\0\"/><y value=\"2\"/></f></s>"s;
    // The cut ends one line, not the whole text: e keeps "a" and f still starts on a new line. The
    // bracketed list of f counts as one value, so the NUL after "1" drops the closing bracket and
    // all of y.
    EXPECT_EQ(SectionText(section, table), "[s] :\r\ne=a\r\nf=[x:1");
}

TEST(TuningSectionTest, AMissingPresetStopsAtThatEntry) {
    ConstantTable table;
    table.Set("p1", "1");
    const auto element = ParseText(R"(<s><a preset="p1"/><b value="2"/><c preset="nope"/><d value="4"/></s>)");
    ResultText result;
    // The table has no "nope", so the call throws at c. Nothing is rolled back: the heading, a and
    // b stay in the result, and d is never reached.
    EXPECT_THROW(Orvane::AppendTuningSection(*element, table, result), std::out_of_range);
    EXPECT_EQ(std::string(result.Text()), "[s] :\r\na=1\r\nb=2");
    const auto sub = ParseText(R"(<s><e><x preset="nope"/></e></s>)");
    // A missing preset in a sub-entry throws as well. The result still holds the earlier text
    // here, so just the exception is checked.
    EXPECT_THROW(Orvane::AppendTuningSection(*sub, table, result), std::out_of_range);
}

// Holds decoys for the walk: an endpoint inside group and a profile inside other, neither a direct
// child where one is looked for, a second music profile, sections in reverse order, and elements
// with missing or empty type attributes.
const char* const kWalkDocument = R"(<device_data>
  <setting><volume value="1"/></setting>
  <endpoint type="speaker" operating_mode="normal" brand="x1" model="m1">
    <profile type="movie"><tuning-cp><level value="movie"/></tuning-cp></profile>
  </endpoint>
  <group><endpoint type="speaker"><profile type="music"/></endpoint></group>
  <endpoint type="speaker" operating_mode="normal" brand="x1" model="m2">
    <other><profile type="music"/></other>
    <profile type="music"><tuning-vlldp><lo value="first"/></tuning-vlldp><tuning-cp><a value="1"/></tuning-cp></profile>
    <profile type="music"><tuning-cp><a value="second"/></tuning-cp></profile>
  </endpoint>
  <endpoint type="speaker" brand="x1" model="m3">
    <profile type="night"><tuning-cp/><tuning-vlldp/></profile>
    <profile><tuning-cp/></profile>
  </endpoint>
  <endpoint operating_mode="normal"><profile type="music"/></endpoint>
  <endpoint type="">  <profile type=""/></endpoint>
</device_data>)";

// For "music", the m1 endpoint matches but has just a movie profile, so the search goes on. It
// passes over the nested endpoint and the nested profile and takes the first direct music profile
// of m2, whose a is 1, not "second".
TEST(TuningWalkTest, TheFirstMatchingProfileOfTheFirstEndpointHoldingOneIsChosen) {
    const auto root = ParseText(kWalkDocument);
    ConstantTable table;
    table.Set("frequency", "48000");
    struct Case {
        const char* name;
        // The fields are, in order, endpoint type, operating mode, brand, model and profile type.
        // An empty string in the middle three leaves that attribute unchecked, while the two types
        // must be present and equal even when empty.
        Orvane::TuningSelection selection;
        // Null differs from a match without sections: the endpoint and profile with empty types
        // still yield "frequency=48000".
        const char* text;  // null: nothing matches
    } cases[] = {
        {"later endpoint supplies the profile, first of two, sections in fixed order",
         {"speaker", "", "", "", "music"},
         "frequency=48000\r\n\r\n[tuning-cp] :\r\na=1\r\n\r\n[tuning-vlldp] :\r\nlo=first"},
        {"first endpoint wins", {"speaker", "", "", "", "movie"}, "frequency=48000\r\n\r\n[tuning-cp] :\r\nlevel=movie"},
        {"model excludes the second endpoint", {"speaker", "normal", "x1", "m1", "music"}, nullptr},
        {"unknown operating mode", {"speaker", "eco", "", "", "music"}, nullptr},
        {"missing operating_mode does not match a given mode", {"speaker", "normal", "", "m3", "night"}, nullptr},
        {"empty selectors need no attribute", {"speaker", "", "x1", "m3", "night"},
         "frequency=48000\r\n\r\n[tuning-cp] :\r\n\r\n[tuning-vlldp] :"},
        {"case-sensitive type", {"Speaker", "", "", "", "music"}, nullptr},
        {"trailing blank", {"speaker ", "", "", "", "music"}, nullptr},
        {"empty type matches only an empty type", {"", "", "", "", ""}, "frequency=48000"},
        {"endpoint without type never matches", {"", "normal", "", "", "music"}, nullptr},
        {"profile without type never matches", {"speaker", "", "", "m3", ""}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Orvane::BuildTuningText(*root, c.selection, table);
        if (c.text == nullptr) {
            EXPECT_EQ(result, nullptr);
        } else {
            // Ends the test on a missing result, as the next line dereferences it.
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(std::string(result->Text()), c.text);
        }
    }
}

TEST(TuningWalkTest, AChosenProfileNeedsAFrequencyConstant) {
    const auto root = ParseText(kWalkDocument);
    ConstantTable table;
    // The selection matches but the table is empty, so the frequency line can't be built and the
    // lookup throws.
    EXPECT_THROW(Orvane::BuildTuningText(*root, {"speaker", "", "", "", "music"}, table), std::out_of_range);
    // Without a match the result is null even with an empty table, so a missing frequency is an
    // error just for a chosen profile.
    EXPECT_EQ(Orvane::BuildTuningText(*root, {"none", "", "", "", "music"}, table), nullptr);
}

} // namespace
