// ParseTuningData through the looked-up export: the walk over endpoints and
// profiles, section formatting, and constants carried from one call to the
// next. The constant table is shared by every test in the process, so each
// test uses constant names of its own and sets "frequency" itself.
#include "Exports.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace HostTests {
namespace {

using namespace std::string_literals;

// Puts tuning queries to documents written for each test and compares the complete returned text,
// with nullopt standing for null. A call loads the document's constants, walks the endpoints and
// their profiles in document order and formats the sections of the chosen profile; the tests cover
// these stages in turn. Loaded constants stay behind after a call, so an answer can depend on
// earlier calls, and ConstantValue reads that state back directly.
class TuningDataTest : public HostTest {
protected:
    // The order of the five texts is the export's own: type, mode, brand, model, profile. All are
    // const char*, so the compiler cannot catch two that are swapped. Null pointers pass through
    // unchanged, which the null-argument test relies on.
    std::optional<std::string> Tuning(const Document& document, const char* endpointType, const char* operatingMode,
                                      const char* endpointBrand, const char* endpointModel,
                                      const char* profileType) const {
        return TakeText(api.ParseTuningData(document.get(), endpointType, operatingMode, endpointBrand,
                                            endpointModel, profileType));
    }
};

TEST_F(TuningDataTest, SectionWithPresetsCompoundValuesAndAnIgnoredLaterAttribute) {
    const Document document = OpenText("tuning-section-example.xml", R"(<device_data>
  <constant>
    <rate fs_48000="48000"/>
    <beta_low target="20"/>
    <flat target="0"/>
  </constant>
  <endpoint type="speaker" operating_mode="normal" brand="b" model="m">
    <profile type="music">
      <tuning-cp>
        <alpha value="1"/>
        <beta preset="beta_low"/>
        <gamma>
          <band_a value="-3"/>
          <band_b preset="flat"/>
        </gamma>
        <delta mode="x" value="2"/>
      </tuning-cp>
      <tuning-vlldp/>
    </profile>
  </endpoint>
</device_data>)");
    ASSERT_NE(document, nullptr);
    // The frequency line comes from the constant with the fs_48000 attribute, whatever its element
    // is called. The first attribute alone decides an entry: delta starts with mode, so its value
    // stays empty although value="2" follows. An empty tuning-vlldp still gets its heading.
    EXPECT_EQ(Tuning(document, "speaker", "", "", "", "music"),
              "frequency=48000\r\n\r\n[tuning-cp] :\r\nalpha=1\r\nbeta=20\r\ngamma=[band_a:-3][band_b:0]\r\ndelta="
              "\r\n\r\n[tuning-vlldp] :"s);
}

TEST_F(TuningDataTest, WalkPassesOverAMatchingEndpointWithoutTheProfile) {
    const Document document = OpenText("tuning-walk-example.xml", R"(<device_data>
  <constant>
    <rate48 fs_48000="48000"/>
    <warm target="1,2,3"/>
  </constant>
  <endpoint type="speaker" operating_mode="normal" brand="x1" model="m1">
    <profile type="movie">
      <tuning-cp><level value="9"/></tuning-cp>
      <tuning-vlldp/>
    </profile>
  </endpoint>
  <endpoint type="speaker" operating_mode="normal" brand="x1" model="m2">
    <profile type="music">
      <tuning-cp>
        <level value="5"/>
        <eq preset="warm"/>
      </tuning-cp>
      <tuning-vlldp>
        <bands>
          <lo value="0"/>
          <hi value="-3"/>
        </bands>
      </tuning-vlldp>
    </profile>
  </endpoint>
</device_data>)");
    ASSERT_NE(document, nullptr);

    // No endpoint runs in eco mode; the constants are loaded all the same.
    EXPECT_EQ(Tuning(document, "speaker", "eco", "", "", "music"), std::nullopt);
    // This reads the constant table right after the failed query, before the later queries on the
    // same document could have loaded "warm" themselves.
    EXPECT_EQ(ConstantValue("warm"), "1,2,3"s);
    // The first endpoint has no music profile and the second is model m2.
    EXPECT_EQ(Tuning(document, "speaker", "normal", "x1", "m1", "music"), std::nullopt);
    // With mode, brand and model left empty, the m1 endpoint matches first but has only a movie
    // profile. The walk must go on to m2 instead of giving up, and level=5 rather than level=9
    // shows that it did.
    EXPECT_EQ(Tuning(document, "speaker", "", "", "", "music"),
              "frequency=48000\r\n\r\n[tuning-cp] :\r\nlevel=5\r\neq=1,2,3\r\n\r\n[tuning-vlldp] :\r\n"
              "bands=[lo:0][hi:-3]"s);
}

// Each profile names itself in its one entry, so the text shows which
// endpoint and profile the walk chose.
constexpr const char* kWalkDocument = R"(<device_data>
  <setting><volume value="7"/></setting>
  <constant><walk_rate fs_48000="16000"/></constant>
  <endpoint type="speaker" operating_mode="normal" brand="b1" model="m1">
    <profile><tuning-cp><from value="e1-untyped"/></tuning-cp></profile>
    <profile type="movie"><tuning-cp><from value="e1-movie"/></tuning-cp></profile>
    <profile type="music"><tuning-cp><from value="e1-music-first"/></tuning-cp></profile>
    <profile type="music"><tuning-cp><from value="e1-music-second"/></tuning-cp></profile>
    <group><profile type="voice"><tuning-cp><from value="e1-nested"/></tuning-cp></profile></group>
  </endpoint>
  <endpoint type="speaker" operating_mode="normal" brand="b1" model="m2">
    <profile type="music"><tuning-cp><from value="e2-music"/></tuning-cp></profile>
    <profile type="game"><tuning-cp><from value="e2-game"/></tuning-cp></profile>
    <profile type=""><tuning-cp><from value="e2-empty-type"/></tuning-cp></profile>
  </endpoint>
  <endpoint type="Speaker" operating_mode="normal" brand="b1" model="m1">
    <profile type="voice"><tuning-cp><from value="e3-voice"/></tuning-cp></profile>
  </endpoint>
  <endpoint type="speaker " operating_mode="normal" brand="b1" model="m1">
    <profile type="blank"><tuning-cp><from value="e4-blank"/></tuning-cp></profile>
  </endpoint>
  <group>
    <endpoint type="speaker"><profile type="deep"><tuning-cp><from value="nested"/></tuning-cp></profile></endpoint>
  </group>
  <endpoint operating_mode="normal" brand="b1" model="m1">
    <profile type="untyped"><tuning-cp><from value="e5-no-type"/></tuning-cp></profile>
  </endpoint>
  <endpoint type="" operating_mode="normal" brand="b1" model="m1">
    <profile type="untyped"><tuning-cp><from value="e6-empty-type"/></tuning-cp></profile>
  </endpoint>
  <endpoint type="line">
    <profile type="music"><tuning-cp><from value="e7-line"/></tuning-cp></profile>
  </endpoint>
  <endpoint type="headphone" operating_mode="eco" brand="b2" model="m3">
    <profile type="music"><tuning-cp><from value="e8-music"/></tuning-cp></profile>
    <profile type="Music"><tuning-cp><from value="e8-Music"/></tuning-cp></profile>
  </endpoint>
</device_data>)";

// Builds the whole text expected for a profile of kWalkDocument, whose profiles have one tuning-cp
// entry and no tuning-vlldp. Chosen("e2-game") gives "frequency=16000\r\n\r\n[tuning-cp]
// :\r\nfrom=e2-game". It returns an optional so that it fits the same table column as nullopt.
std::optional<std::string> Chosen(const char* from) {
    return std::string("frequency=16000\r\n\r\n[tuning-cp] :\r\nfrom=") + from;
}

TEST_F(TuningDataTest, WalkChoosesTheFirstMatchingProfileOfTheFirstMatchingEndpoint) {
    const Document document = OpenText("tuning-walk.xml", kWalkDocument);
    ASSERT_NE(document, nullptr);
    // Empty arguments follow two rules. An empty mode, brand or model is not compared at all, so
    // the line endpoint matches without having those attributes. An empty endpoint or profile type
    // is compared like any other text and needs a type attribute that is present and empty: ""
    // with "untyped" passes over e5, which has no type, and finds e6.
    const struct {
        const char* name;
        const char* endpointType;
        const char* operatingMode;
        const char* endpointBrand;
        const char* endpointModel;
        const char* profileType;
        std::optional<std::string> expected;
    } cases[] = {
        {"first endpoint, first of two music profiles", "speaker", "", "", "", "music", Chosen("e1-music-first")},
        {"all selectors given", "speaker", "normal", "b1", "m1", "music", Chosen("e1-music-first")},
        {"model selects the later endpoint", "speaker", "normal", "b1", "m2", "music", Chosen("e2-music")},
        {"later endpoint supplies a profile the first lacks", "speaker", "", "", "", "game", Chosen("e2-game")},
        {"the endpoint with the profile fails the model test", "speaker", "", "", "m2", "movie", std::nullopt},
        {"profile that is not a direct child of its endpoint", "speaker", "", "", "", "voice", std::nullopt},
        {"endpoint type is case-sensitive", "Speaker", "", "", "", "voice", Chosen("e3-voice")},
        {"a stored trailing blank is not trimmed", "speaker", "", "", "", "blank", std::nullopt},
        {"argument with the trailing blank", "speaker ", "", "", "", "blank", Chosen("e4-blank")},
        {"endpoint that is not a direct child of the root", "speaker", "", "", "", "deep", std::nullopt},
        {"empty type matches only a present, empty type", "", "", "", "", "untyped", Chosen("e6-empty-type")},
        {"empty profile type matches only a present, empty type", "speaker", "", "", "", "",
         Chosen("e2-empty-type")},
        {"empty selectors need no attributes", "line", "", "", "", "music", Chosen("e7-line")},
        {"operating mode compared but missing", "line", "normal", "", "", "music", std::nullopt},
        {"brand compared but missing", "line", "", "b1", "", "music", std::nullopt},
        {"model compared but missing", "line", "", "", "m1", "music", std::nullopt},
        {"operating mode is case-sensitive", "speaker", "Normal", "", "", "music", std::nullopt},
        {"brand is case-sensitive", "speaker", "", "B1", "", "music", std::nullopt},
        {"model with a trailing blank", "speaker", "", "", "m1 ", "music", std::nullopt},
        {"operating mode selects", "headphone", "eco", "", "", "music", Chosen("e8-music")},
        {"operating mode rules out", "headphone", "normal", "", "", "music", std::nullopt},
        {"profile type is case-sensitive", "headphone", "", "", "", "Music", Chosen("e8-Music")},
        {"profile type is not matched by a prefix", "speaker", "", "", "", "mus", std::nullopt},
        {"no endpoint of the type", "television", "", "", "", "music", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One handle serves every case, so the constants are loaded again on each call. The
        // expected texts hold only if loading them repeatedly leaves the frequency at 16000.
        EXPECT_EQ(Tuning(document, c.endpointType, c.operatingMode, c.endpointBrand, c.endpointModel,
                         c.profileType),
                  c.expected);
    }
}

TEST_F(TuningDataTest, NullTextArgumentGivesNull) {
    const Document document = OpenText("tuning-null-argument.xml", kWalkDocument);
    ASSERT_NE(document, nullptr);
    const char* const valid[] = {"speaker", "normal", "b1", "m1", "music"};
    // The same five texts must answer when none is null. Without this check, a null result in the
    // loop could come from a query that matches nothing anyway.
    ASSERT_EQ(Tuning(document, valid[0], valid[1], valid[2], valid[3], valid[4]), Chosen("e1-music-first"));
    // Each round replaces one text and keeps the other four valid. With nullAt = 2 the call gets
    // "speaker", "normal", null, "m1", "music". A null brand must refuse the call and not act like
    // an empty one, which would match.
    for (int nullAt = 0; nullAt < 5; ++nullAt) {
        SCOPED_TRACE("argument " + std::to_string(nullAt + 1) + " of the five texts is null");
        const char* arguments[5];
        for (int i = 0; i < 5; ++i) arguments[i] = i == nullAt ? nullptr : valid[i];
        EXPECT_EQ(Tuning(document, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4]),
                  std::nullopt);
    }
}

TEST_F(TuningDataTest, SectionsComeInFixedOrderAndAMissingOneIsLeftOut) {
    const Document document = OpenText("tuning-sections.xml", R"(<device_data>
  <constant><sections_rate fs_48000="22050"/></constant>
  <endpoint type="speaker">
    <profile type="both"><tuning-cp><a value="1"/></tuning-cp><tuning-vlldp><b value="2"/></tuning-vlldp></profile>
    <profile type="reversed"><tuning-vlldp><b value="2"/></tuning-vlldp><tuning-cp><a value="1"/></tuning-cp></profile>
    <profile type="cp-only"><tuning-cp><a value="1"/></tuning-cp></profile>
    <profile type="vlldp-only"><other value="9"/><tuning-vlldp><b value="2"/></tuning-vlldp></profile>
    <profile type="none"><other value="9"/><group><tuning-cp><a value="1"/></tuning-cp></group></profile>
    <profile type="empty"/>
    <profile type="twice"><tuning-cp><a value="1"/></tuning-cp><tuning-cp><a value="second"/></tuning-cp></profile>
    <profile type="headings"><tuning-cp/><tuning-vlldp></tuning-vlldp></profile>
  </endpoint>
</device_data>)");
    ASSERT_NE(document, nullptr);
    // The expected texts are put together from these pieces. Each section piece brings its own
    // leading line end and blank line and has no line end at its close, so the pieces can be
    // joined in any number without an extra separator.
    const std::string frequency = "frequency=22050";
    const std::string cp = "\r\n\r\n[tuning-cp] :\r\na=1";
    const std::string vlldp = "\r\n\r\n[tuning-vlldp] :\r\nb=2";
    // The "reversed" profile must equal "both", since the output order does not follow the
    // document. "none" has a tuning-cp only below a group, which does not count as a section, and
    // like "empty" it still gives the frequency line rather than null. Of two tuning-cp elements
    // in "twice", the first is used and the second ignored.
    const struct {
        const char* profileType;
        std::string expected;
    } cases[] = {
        {"both", frequency + cp + vlldp},
        {"reversed", frequency + cp + vlldp},
        {"cp-only", frequency + cp},
        {"vlldp-only", frequency + vlldp},
        {"none", frequency},
        {"empty", frequency},
        {"twice", frequency + cp},
        {"headings", frequency + "\r\n\r\n[tuning-cp] :\r\n\r\n[tuning-vlldp] :"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profileType);
        // The expected string is compared with an optional, so a null answer fails the case just
        // as a different text does.
        EXPECT_EQ(Tuning(document, "speaker", "", "", "", c.profileType), c.expected);
    }
}

// An entry gets its text from its first attribute when that is named exactly value or preset;
// otherwise the text is empty. This is why Value and PRESET give nothing, and why "later" stays
// empty with both a value and a preset behind its first attribute. An entry with child elements
// lists those instead, so the attributes of "compound" are ignored, and so is anything nested
// below band_e. Name prefixes are dropped.
TEST_F(TuningDataTest, EntryValuesFollowTheFirstAttributeAndAreCopiedUnchanged) {
    // The NUL inside the value of "cut" ends that value: the line after it
    // must still follow.
    const std::string text = std::string(R"(<device_data>
  <constant>
    <values_rate fs_48000="12000"/>
    <values_bass target="-4"/>
  </constant>
  <endpoint type="speaker"><profile type="values">
    <p:tuning-cp>
      <empty value=""/>
      <upper Value="x"/>
      <shout PRESET="values_bass"/>
      <bare/>
      <p:gain value="6"/>
      <text value="2">element text is not a value</text>
      <later other="1" value="2" preset="values_bass"/>
      <symbols value="a=b[c]:d%s%n%%"/>
      <references value="a&amp;b &lt;c&gt; &quot;d&quot; &#39;e&#39;"/>
      <spaced value=" 1 "/>
      <compound value="ignored" preset="values_bass">
        <band_a value="1"/>
        <band_b preset="values_bass"/>
        <band_c mode="x"/>
        <band_d/>
        <p:band_e value="2"><deeper value="9"/></p:band_e>
      </compound>
    </p:tuning-cp>
    <tuning-vlldp>
      <cut value="a)") + std::string("\0", 1) + R"(b"/>
      <next value="1"/>
    </tuning-vlldp>
  </profile></endpoint>
</device_data>)";
    // The NUL is in the text because it was added as std::string("\0", 1); a plain "\0" literal
    // would have added nothing. The std::string must be passed on whole, as going through c_str()
    // would cut the document off inside "cut" and it would no longer parse.
    const Document document = OpenText("tuning-values.xml", text);
    ASSERT_NE(document, nullptr);
    // The percent signs in "symbols" must come back untouched, which would not happen if a value
    // were used as a printf format. References are already resolved when the value is copied, and
    // blanks around a value stay. The line end after compound together with the single "\r\n"
    // before the next heading makes the blank line between sections.
    EXPECT_EQ(Tuning(document, "speaker", "", "", "", "values"),
              "frequency=12000\r\n\r\n[tuning-cp] :\r\n"
              "empty=\r\n"
              "upper=\r\n"
              "shout=\r\n"
              "bare=\r\n"
              "gain=6\r\n"
              "text=2\r\n"
              "later=\r\n"
              "symbols=a=b[c]:d%s%n%%\r\n"
              "references=a&b <c> \"d\" 'e'\r\n"
              "spaced= 1 \r\n"
              "compound=[band_a:1][band_b:-4][band_c:][band_d:][band_e:2]\r\n"
              "\r\n[tuning-vlldp] :\r\n"
              "cut=a\r\n"
              "next=1"s);
}

TEST_F(TuningDataTest, PresetNamingAMissingConstantFailsTheWholeCall) {
    const Document document = OpenText("tuning-missing-preset.xml", R"(<device_data>
  <constant>
    <presets_rate fs_48000="24000"/>
    <presets_known target="k"/>
  </constant>
  <endpoint type="speaker">
    <profile type="known"><tuning-cp><a value="1"/><b preset="presets_known"/></tuning-cp></profile>
    <profile type="entry"><tuning-cp><a value="1"/><b value="2"/><c preset="presets_absent"/></tuning-cp></profile>
    <profile type="sub-entry"><tuning-cp><a><x value="1"/><y preset="presets_absent"/></a></tuning-cp></profile>
    <profile type="second-section">
      <tuning-cp><a preset="presets_known"/></tuning-cp>
      <tuning-vlldp><b preset="presets_absent"/></tuning-vlldp>
    </profile>
    <profile type="case"><tuning-cp><b preset="Presets_known"/></tuning-cp></profile>
    <profile type="blank"><tuning-cp><b preset="presets_known "/></tuning-cp></profile>
  </endpoint>
</device_data>)");
    ASSERT_NE(document, nullptr);
    // "known" shows that the document answers when its preset exists, so the nulls below come from
    // the lookups. "second-section" fails although its first section is complete: no partial text
    // is returned. "case" and "blank" differ from presets_known by a capital letter and a trailing
    // blank, so constant names are compared exactly.
    const struct {
        const char* profileType;
        std::optional<std::string> expected;
    } cases[] = {
        {"known", "frequency=24000\r\n\r\n[tuning-cp] :\r\na=1\r\nb=k"},
        {"entry", std::nullopt},
        {"sub-entry", std::nullopt},
        {"second-section", std::nullopt},
        {"case", std::nullopt},
        {"blank", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profileType);
        EXPECT_EQ(Tuning(document, "speaker", "", "", "", c.profileType), c.expected);
    }
    // Three of the cases above looked this name up. An entry left behind by a lookup, even an
    // empty one, would turn later failures into answers.
    EXPECT_EQ(ConstantValue("presets_absent"), std::nullopt) << "a failed preset lookup adds no constant";
}

TEST_F(TuningDataTest, ConstantsPersistAcrossDocumentsAndAfterClose) {
    // The shared end of the three documents, including the closing device_data tag. Each document
    // puts its own opening tag and constants in front, so the same two presets are resolved each
    // time and only the constants differ.
    constexpr const char* kEndpoint = R"(
  <endpoint type="speaker">
    <profile type="music"><tuning-cp><x preset="persist_x"/><y preset="persist_y"/></tuning-cp></profile>
  </endpoint>
</device_data>)";
    {
        // The inner block closes this handle before the constants are read again below, so values
        // that merely pointed into the parsed document would no longer be valid there.
        const Document first = OpenText("tuning-persist-a.xml", std::string(R"(<device_data>
  <constant>
    <persist_rate fs_48000="44100"/>
    <persist_x target="a-x"/>
    <persist_y gain="a-y"/>
  </constant>)") + kEndpoint);
        ASSERT_NE(first, nullptr);
        // persist_x is defined by target and persist_y by gain; a preset finds either kind.
        EXPECT_EQ(Tuning(first, "speaker", "", "", "", "music"),
                  "frequency=44100\r\n\r\n[tuning-cp] :\r\nx=a-x\r\ny=a-y"s);
    }
    EXPECT_EQ(ConstantValue("persist_x"), "a-x"s) << "after its document is closed";
    EXPECT_EQ(ConstantValue("persist_y"), "a-y"s);

    // The second document redefines only persist_y and has no frequency: the
    // first document's frequency and persist_x still answer.
    const Document second = OpenText("tuning-persist-b.xml", std::string(R"(<device_data>
  <constant><persist_y target="b-y"/></constant>)") + kEndpoint);
    ASSERT_NE(second, nullptr);
    // The text mixes both documents: x comes from the first and y from the second. Loading
    // replaces the entries a document names and does not clear the table first. The new target
    // value also replaces one that was set by gain.
    EXPECT_EQ(Tuning(second, "speaker", "", "", "", "music"),
              "frequency=44100\r\n\r\n[tuning-cp] :\r\nx=a-x\r\ny=b-y"s);
    EXPECT_EQ(ConstantValue("persist_x"), "a-x"s);
    EXPECT_EQ(ConstantValue("persist_y"), "b-y"s);

    // A document without any constant element leaves every entry in place.
    const Document third = OpenText("tuning-persist-c.xml", std::string("<device_data>") + kEndpoint);
    ASSERT_NE(third, nullptr);
    // The presets and the frequency resolve from the table alone here, so a document that defines
    // none of them can still be tuned after the earlier calls. On its own, in a fresh process, it
    // would have no frequency to print.
    EXPECT_EQ(Tuning(third, "speaker", "", "", "", "music"),
              "frequency=44100\r\n\r\n[tuning-cp] :\r\nx=a-x\r\ny=b-y"s);
}

TEST_F(TuningDataTest, CallThatMatchesNothingStillLoadsTheConstants) {
    const Document document = OpenText("tuning-no-match.xml", R"(<device_data>
  <constant><unmatched_gain gain="-9"/></constant>
  <endpoint type="speaker"><profile type="music"><tuning-cp/></profile></endpoint>
</device_data>)");
    ASSERT_NE(document, nullptr);
    // No endpoint here is of type headphone, so the walk fails on its first comparison. The next
    // check shows that loading the constants came before it.
    EXPECT_EQ(Tuning(document, "headphone", "", "", "", "music"), std::nullopt);
    EXPECT_EQ(ConstantValue("unmatched_gain"), "-9"s);
}

TEST_F(TuningDataTest, TuningTextOutlivesItsHandle) {
    Document document = OpenText("tuning-outlive.xml", R"(<device_data>
  <constant><outlive_rate fs_48000="8000"/></constant>
  <endpoint type="speaker"><profile type="music"><tuning-cp><a value="1"/></tuning-cp></profile></endpoint>
</device_data>)");
    ASSERT_NE(document, nullptr);
    // The export is called directly because the test needs the raw buffer to stay alive across the
    // close below, where Tuning would already have turned it into a string.
    char* text = api.ParseTuningData(document.get(), "speaker", "", "", "", "music");
    ASSERT_NE(text, nullptr);
    // Closes the handle while the text is still held. The comparison that follows reads the buffer
    // afterwards, so the text must be a copy that shares no storage with the document.
    document.reset();
    EXPECT_STREQ(text, "frequency=8000\r\n\r\n[tuning-cp] :\r\na=1");
    // The text belongs to the caller, and closing the document did not release it. It goes back
    // through the library's own export, since memory allocated inside a library may come from a
    // different heap than the test's.
    api.FreeBuffer(text);
}

} // namespace
} // namespace HostTests
