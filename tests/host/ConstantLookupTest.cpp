// GetXmlConstantValue through the looked-up export, over the constants that
// ParseTuningData loads. The table is shared by the whole process, so the
// names here are used by no other test.
#include "Exports.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace HostTests {
namespace {

using namespace std::string_literals;

class ConstantLookupTest : public HostTest {};

TEST_F(ConstantLookupTest, LookupIsExactAndFollowsTheLoadingRules) {
    {
        const Document document = OpenText("lookup.xml", R"(<device_data>
  <constant>
    <lookup_none other="x"/>
    <lookup_rate fs_48000="48000"/>
    <lookup_warm target="1,2,3"/>
    <lookup_empty target=""/>
    <lookup_gain gain="-6"/>
    <lookup_both gain="g" target="t"/>
    <lookup_gain_rate fs_48000="1" gain="g2"/>
    <lookup_upper TARGET="no" gain="yes"/>
    <lookup_twice target="first"/>
    <lookup_twice gain="second"/>
    <lookup_repeat target="1" target="2"/>
    <lookup_reference target="a&amp;b"/>
    <lookup_spaced target=" 1 "/>
    <lookup_nested target="outer">text<lookup_inner target="inner"/></lookup_nested>
    <p:lookup_prefixed target="local"/>
    <frequency gain="96000"/>
    <lookup_tail target="loaded"/>
  </constant>
  <constant><lookup_late target="late"/></constant>
  <group><constant><lookup_deep target="deep"/></constant></group>
  <endpoint type="speaker"><profile type="music"><tuning-cp><w preset="lookup_warm"/></tuning-cp></profile></endpoint>
</device_data>)");
        ASSERT_NE(document, nullptr);
        // A child with none of target, gain and fs_48000 is passed over and
        // the call completes; the child named frequency overrides the rate.
        EXPECT_EQ(TakeText(api.ParseTuningData(document.get(), "speaker", "", "", "", "music")),
                  "frequency=96000\r\n\r\n[tuning-cp] :\r\nw=1,2,3"s);
    }
    // The document is closed: its constants stay in the table.
    const struct {
        const char* name;
        std::optional<std::string> expected;
    } cases[] = {
        {"lookup_warm", "1,2,3"},
        {"lookup_empty", ""}, // found, with the empty text
        {"lookup_gain", "-6"},
        {"lookup_both", "t"},
        {"lookup_gain_rate", "g2"},
        {"lookup_upper", "yes"},
        {"lookup_none", std::nullopt},
        {"lookup_twice", "second"},
        {"lookup_repeat", "1"},
        {"lookup_reference", "a&b"},
        {"lookup_spaced", " 1 "},
        {"lookup_nested", "outer"},
        {"lookup_inner", std::nullopt},
        {"lookup_prefixed", "local"},
        {"p:lookup_prefixed", std::nullopt},
        {"frequency", "96000"},
        {"lookup_tail", "loaded"},
        {"lookup_late", std::nullopt},
        {"lookup_deep", std::nullopt},
        {"Frequency", std::nullopt},
        {"FREQUENCY", std::nullopt},
        {"LOOKUP_WARM", std::nullopt},
        {"lookup_warm ", std::nullopt},
        {"lookup_war", std::nullopt},
        {"lookup_warmer", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConstantValue(c.name), c.expected);
    }
}

TEST_F(ConstantLookupTest, MissingOrNullNameGivesNullAndAddsNothing) {
    // No test loads a constant by this name, so it stands for the table
    // before any ParseTuningData call.
    EXPECT_EQ(api.GetXmlConstantValue("lookup_never_defined"), nullptr);
    EXPECT_EQ(api.GetXmlConstantValue("lookup_never_defined"), nullptr) << "a lookup adds no entry";
    EXPECT_EQ(api.GetXmlConstantValue(nullptr), nullptr);
}

TEST_F(ConstantLookupTest, LaterDocumentRedefinesOneConstantAndKeepsTheOthers) {
    const char* const documents[] = {
        R"(<device_data><constant>
  <redefine_x target="a-x"/>
  <redefine_y target="a-y"/>
</constant></device_data>)",
        R"(<device_data><constant><redefine_y gain="b-y"/></constant></device_data>)",
    };
    for (const char* text : documents) {
        const Document document = OpenText("redefine.xml", text);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(api.ParseTuningData(document.get(), "speaker", "", "", "", "music"), nullptr)
            << "no endpoint, but the constants load";
    }
    EXPECT_EQ(ConstantValue("redefine_x"), "a-x"s);
    EXPECT_EQ(ConstantValue("redefine_y"), "b-y"s);
}

} // namespace
} // namespace HostTests
