// ParseSettings through the looked-up export: one name=value line per child
// of the root's first "setting" element, null when any setting lacks a value.
#include "Exports.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace HostTests {
namespace {

// Compares the exact text of the settings export over a table of small documents, then has many
// threads read one parsed document. Each test writes its XML and opens it through OpenText, keeps
// the returned Document alive for as long as it queries the handle, and passes the answer through
// TakeText. The optional string that comes back keeps a null answer apart from an empty text.
class SettingsTest : public HostTest {};

TEST_F(SettingsTest, EachChildOfTheFirstSettingElementGivesOneLine) {
    const struct {
        const char* name;
        const char* document;
        // nullopt means the export returned null; "" means it returned a text with no lines. A
        // setting element without children gives "", while a child without a value attribute gives
        // nullopt, so the two must stay distinct.
        std::optional<std::string> expected;
    } cases[] = {
        {"two settings", R"(<device_data><setting><volume value="7"/><mode value="on"/></setting></device_data>)",
         "volume=7\r\nmode=on"},
        {"no children", R"(<device_data><setting/></device_data>)", ""},
        {"no children, with text", R"(<device_data><setting> text </setting></device_data>)", ""},
        {"empty value", R"(<device_data><setting><volume value=""/><mode value="on"/></setting></device_data>)",
         "volume=\r\nmode=on"},
        {"same name twice", R"(<device_data><setting><eq value="1"/><eq value="2"/></setting></device_data>)",
         "eq=1\r\neq=2"},
        {"value after other attributes, first of two",
         R"(<device_data><setting><volume unit="dB" Value="x" value="7" value="8"/></setting></device_data>)",
         "volume=7"},
        {"prefixed setting name", R"(<device_data><setting><p:volume value="7"/></setting></device_data>)",
         "volume=7"},
        {"nested elements and text add no lines",
         R"(<device_data><setting><volume value="7">loud<inner value="x"/></volume></setting></device_data>)",
         "volume=7"},
        {"copied as stored",
         R"(<device_data><setting><eq value="a=b&amp;c &lt;d&gt; %s%%"/><note value=" x "/></setting></device_data>)",
         "eq=a=b&c <d> %s%%\r\nnote= x "},
        {"setting after other children",
         R"(<device_data><xml_version value="1"/><constant/><setting><volume value="7"/></setting></device_data>)",
         "volume=7"},
        {"prefixed setting element", R"(<device_data><p:setting><volume value="7"/></p:setting></device_data>)",
         "volume=7"},
        {"only the first setting element",
         R"(<device_data><setting><volume value="7"/></setting><setting><mode value="on"/></setting></device_data>)",
         "volume=7"},
        {"a setting without a value", R"(<device_data><setting><volume value="7"/><mode/></setting></device_data>)",
         std::nullopt},
        {"a later setting element is not consulted",
         R"(<device_data><setting><mode/></setting><setting><volume value="7"/></setting></device_data>)",
         std::nullopt},
        {"no setting element", R"(<device_data><settings><volume value="7"/></settings></device_data>)",
         std::nullopt},
        {"setting below a child of the root",
         R"(<device_data><group><setting><volume value="7"/></setting></group></device_data>)", std::nullopt},
        {"another root", R"(<devicedata><setting><volume value="7"/></setting></devicedata>)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the same scratch file. The Document is local to the loop body, so its
        // handle closes before the next case replaces the file.
        const Document document = OpenText("settings-case.xml", c.document);
        // A document that does not open ends the whole test here, because the query below needs a
        // handle. A wrong text below only fails its own case and the table goes on.
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(TakeText(api.ParseSettings(document.get())), c.expected);
    }
    // A null handle answers null. The raw pointer is compared, as there is no text to take over or
    // release.
    EXPECT_EQ(api.ParseSettings(nullptr), nullptr);
}

TEST_F(SettingsTest, ConcurrentCallsOnOneHandleAllGiveTheSameText) {
    std::string text = "<device_data><setting>";
    std::string expected;
    for (int i = 0; i < 64; ++i) {
        const std::string name = "setting_" + std::to_string(i);
        const std::string value = "value-" + std::to_string(i * 7);
        text += "<" + name + " value=\"" + value + "\"/>";
        // The separator goes in front of every line but the first, so the text has no line end
        // after the last one. For i = 2 this adds "\r\nsetting_2=value-14".
        expected += (i == 0 ? "" : "\r\n") + name + "=" + value;
    }
    text += "</setting></device_data>";
    const Document document = OpenText("settings-concurrent.xml", text);
    ASSERT_NE(document, nullptr);

    constexpr int kThreads = 8;
    constexpr int kCallsPerThread = 200;
    // The threads only count mismatches, and one check after the joins reports the total for all 8
    // * 200 = 1600 calls.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda holds references to document, expected and wrong in this stack frame, so all
        // threads must be joined before the function returns.
        threads.emplace_back([&] {
            for (int call = 0; call < kCallsPerThread; ++call) {
                if (TakeText(api.ParseSettings(document.get())) != expected) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0) << "calls that did not give the expected text";
}

} // namespace
} // namespace HostTests
