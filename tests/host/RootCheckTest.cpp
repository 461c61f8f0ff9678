// The one root every query accepts, "device_data", checked through all four
// exports that read a document: a document under another root opens, but no
// query answers from it and its constants stay out of the table.
#include "Exports.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace HostTests {
namespace {

using namespace std::string_literals;

class RootCheckTest : public HostTest {};

// Puts `root` into both the opening and the closing tag, so a prefixed name still matches itself.
// `constant` is defined with the target "seen" and named again by the preset in tuning-cp: an
// accepted document with the rate 11025 therefore gives "frequency=11025" and the line "c=seen".
std::string DocumentUnder(const std::string& root, const std::string& constant, const std::string& rate) {
    return "<" + root + R"(>
  <xml_version value="3.0"/>
  <setting><volume value="7"/></setting>
  <constant>
    <rate fs_48000=")" + rate + R"("/>
    <)" + constant + R"( target="seen"/>
  </constant>
  <endpoint type="speaker" operating_mode="normal" brand="b" model="m">
    <profile type="music"><tuning-cp><c preset=")" +
           constant + R"("/></tuning-cp></profile>
  </endpoint>
</)" + root + ">";
}

TEST_F(RootCheckTest, OnlyARootNamedDeviceDataIsAnswered) {
    // "device_datas" and "device" catch a comparison that stops at the shorter name, and the two
    // capitalised forms catch one that ignores case.
    const struct {
        const char* root;
        bool accepted;
    } cases[] = {
        {"device_data", true},
        {"p:device_data", true}, // the prefix is not part of the name
        {"Device_Data", false},
        {"DEVICE_DATA", false},
        {"device_datas", false},
        {"device", false},
        {"device-data", false},
        {"device_data:x", false}, // prefix device_data, name x
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        // Constants are looked up without a handle, so each case needs a name of its own: with a
        // shared one, "seen" left by an accepted case would be found while checking a rejected
        // one.
        const std::string constant = "root_check_" + std::to_string(index++);
        // Rejected documents carry another rate, so one that wrongly replaced the 11025 of an
        // earlier case would change the "frequency" constant visibly.
        const ScratchFile file(constant + ".xml", DocumentUnder(c.root, constant, c.accepted ? "11025" : "99"));
        ASSERT_TRUE(file.written());
        const Document document(api.OpenTuningFile(file.path()));
        ASSERT_NE(document, nullptr) << "any well-formed root opens";

        std::vector<char> version(8, kUntouched);
        api.GetFormatVersion(file.path(), version.data(), 8);
        std::vector<char> brand(8, kUntouched);
        std::vector<char> model(8, kUntouched);
        api.GetBrandAndModel(file.path(), brand.data(), 8, model.data(), 8);
        const std::optional<std::string> settings = TakeText(api.ParseSettings(document.get()));

        if (c.accepted) {
            // The explicit length carries the comparison past the terminator: "3.0" and its NUL
            // take four bytes, and the other four must still hold the fill.
            EXPECT_EQ(std::string(version.data(), 8), std::string("3.0\0ZZZZ", 8));
            EXPECT_EQ(std::string(brand.data(), 8), std::string("b\0ZZZZZZ", 8));
            EXPECT_EQ(std::string(model.data(), 8), std::string("m\0ZZZZZZ", 8));
            EXPECT_EQ(settings, "volume=7");
            EXPECT_EQ(TakeText(api.ParseTuningData(document.get(), "speaker", "", "", "", "music")),
                      "frequency=11025\r\n\r\n[tuning-cp] :\r\nc=seen"s);
            EXPECT_EQ(ConstantValue(constant.c_str()), "seen"s);
        } else {
            EXPECT_EQ(std::string(version.data(), 8), std::string(8, kUntouched));
            EXPECT_EQ(std::string(brand.data(), 8), std::string(8, kUntouched));
            EXPECT_EQ(std::string(model.data(), 8), std::string(8, kUntouched));
            EXPECT_EQ(settings, std::nullopt);
            // Accepted cases run earlier in this process and may have set this value, so it is
            // compared with itself around the call and not with null.
            const std::optional<std::string> frequencyBefore = ConstantValue("frequency");
            // The arguments are those of the accepted branch, which leaves the root as the reason
            // for the missing text.
            EXPECT_EQ(TakeText(api.ParseTuningData(document.get(), "speaker", "", "", "", "music")), std::nullopt);
            EXPECT_EQ(ConstantValue(constant.c_str()), std::nullopt) << "constants of a rejected document stay out";
            EXPECT_EQ(ConstantValue("frequency"), frequencyBefore);
        }
    }
}

} // namespace
} // namespace HostTests
