// GetFormatVersion and GetBrandAndModel through the looked-up exports. Every
// buffer starts filled with kUntouched, so the bytes after a call show what
// was written: a whole value and its NUL, a lone NUL, or nothing.
#include "Exports.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace HostTests {
namespace {

// Both the real length of each test buffer and the size most cases pass. A value fits when it has
// at most seven characters, since its NUL takes the eighth byte: "NX-20" needs 6 bytes and fits,
// "NX-20000" needs 9 and does not.
constexpr int kBufferSize = 8;

// The buffer after a call that wrote `written` (with its NUL) from byte 0.
std::string Written(const std::string& written) {
    std::string bytes = written;
    bytes += '\0';
    // Pads with the filler up to eight bytes: "1.0" becomes the three characters, a NUL and four
    // kUntouched bytes. A longer text would be cut here and lose its NUL, so expected values must
    // stay within seven characters.
    bytes.resize(kBufferSize, kUntouched);
    return bytes;
}

// Expected when a call writes nothing at all, not even a terminator.
const std::string kUntouchedBuffer(kBufferSize, kUntouched);
// Expected when a value is found but does not fit, or is itself empty: a NUL at byte 0 and seven
// filler bytes. It differs from kUntouchedBuffer in that first byte alone, which is how the tests
// tell an emptied buffer from an ignored one.
const std::string kEmptied = Written("");

class HeaderQueryTest : public HostTest {
protected:
    // The size told to the export is separate from the real allocation, so a test can claim 3, 0
    // or -1 bytes and still see whether anything was written past that claim. It must not exceed
    // kBufferSize, or the export would be allowed to write beyond the vector.
    std::string FormatVersion(const char* path, std::int32_t size) const {
        std::vector<char> buffer(kBufferSize, kUntouched);
        api.GetFormatVersion(path, buffer.data(), size);
        // Built with an explicit length, so the NUL and the bytes behind it take part in the
        // comparison; a string built from the pointer alone would stop at the first NUL.
        return std::string(buffer.data(), buffer.size());
    }
};

TEST_F(HeaderQueryTest, FormatVersionIsWrittenWholeOrAsTheEmptyText) {
    // Both files are declared before the table because its rows keep the pointers that path()
    // returns.
    const ScratchFile threeBytes("header-version.xml", R"(<device_data><xml_version value="1.0"/></device_data>)");
    const ScratchFile empty("header-version-empty.xml", R"(<device_data><xml_version value=""/></device_data>)");
    const struct {
        const char* name;
        const char* path;
        // Signed, so that rows can go below zero. "1.0" needs 4 bytes: size 4 takes it whole,
        // sizes 3 and 1 leave just the NUL, and 0 or less leaves the buffer alone. A negative size
        // taken as unsigned would look huge (-1 as 4294967295) and let the value through, which
        // the last bytes would show.
        std::int32_t size;
        std::string expected;
    } cases[] = {
        {"room for the value and its NUL", threeBytes.path(), 4, Written("1.0")},
        {"larger buffer", threeBytes.path(), kBufferSize, Written("1.0")},
        {"one byte short", threeBytes.path(), 3, kEmptied},
        {"size 1", threeBytes.path(), 1, kEmptied},
        {"size 0", threeBytes.path(), 0, kUntouchedBuffer},
        {"size -1", threeBytes.path(), -1, kUntouchedBuffer},
        {"most negative size", threeBytes.path(), INT32_MIN, kUntouchedBuffer},
        {"empty value, size 1", empty.path(), 1, kEmptied},
        {"empty value, size 0", empty.path(), 0, kUntouchedBuffer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatVersion(c.path, c.size), c.expected);
    }
    // Nothing can be compared without a buffer; these two calls pass by returning without a crash.
    api.GetFormatVersion(threeBytes.path(), nullptr, 4);
    api.GetFormatVersion(nullptr, nullptr, 4);
    std::vector<char> buffer(kBufferSize, kUntouched);
    api.GetFormatVersion(nullptr, buffer.data(), kBufferSize);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), kUntouchedBuffer) << "null path";
}

// The first direct xml_version child decides alone: when it lacks a value attribute, a later
// sibling that has one is not consulted. Names are matched by case, so "Value" does not count,
// while a prefix such as "p:" is ignored.
TEST_F(HeaderQueryTest, FormatVersionComesFromTheFirstDirectChildAndIsCopiedAsStored) {
    const struct {
        const char* name;
        const char* document;
        // The text after references are resolved: "1&amp;2" in the document arrives as the three
        // characters 1&2, filling four bytes with the NUL.
        std::string expected;
    } cases[] = {
        {"character reference", R"(<device_data><xml_version value="1&amp;2"/></device_data>)", Written("1&2")},
        {"not trimmed", R"(<device_data><xml_version value=" 1.0 "/></device_data>)", Written(" 1.0 ")},
        {"percent signs are not a format", R"(<device_data><xml_version value="%s%n%%"/></device_data>)",
         Written("%s%n%%")},
        {"first of two", R"(<device_data><xml_version value="1"/><xml_version value="2"/></device_data>)",
         Written("1")},
        {"first value attribute", R"(<device_data><xml_version other="x" value="3" value="4"/></device_data>)",
         Written("3")},
        {"prefixed element", R"(<device_data><p:xml_version value="5"/></device_data>)", Written("5")},
        {"after other children", R"(<device_data><setting/><endpoint/><xml_version value="6"/></device_data>)",
         Written("6")},
        {"no value attribute", R"(<device_data><xml_version Value="7"/></device_data>)", kUntouchedBuffer},
        {"first one has no value", R"(<device_data><xml_version/><xml_version value="8"/></device_data>)",
         kUntouchedBuffer},
        {"no xml_version", R"(<device_data><setting/></device_data>)", kUntouchedBuffer},
        {"not a direct child", R"(<device_data><group><xml_version value="9"/></group></device_data>)",
         kUntouchedBuffer},
        {"another root", R"(<device_config><xml_version value="1.0"/></device_config>)", kUntouchedBuffer},
        {"malformed", R"(<device_data><xml_version value="1.0"/></device_config>)", kUntouchedBuffer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFile file("header-version-case.xml", c.document);
        // Stops here if the file could not be written, because a missing file also leaves the
        // buffer untouched and would let the rows that expect kUntouchedBuffer pass for the wrong
        // reason.
        ASSERT_TRUE(file.written());
        EXPECT_EQ(FormatVersion(file.path(), kBufferSize), c.expected);
    }
    EXPECT_EQ(FormatVersion(TempPath("header-no-such-file.xml").c_str(), kBufferSize), kUntouchedBuffer);
}

// Brand and model are sized and written independently, so one may be emptied or skipped while the
// other arrives whole. The exception is an endpoint without a brand: its model is then not written
// either, whereas a missing model does not hold back the brand.
TEST_F(HeaderQueryTest, BrandAndModelComeFromTheFirstEndpoint) {
    const struct {
        const char* name;
        const char* document;
        std::int32_t brandSize;
        std::int32_t modelSize;
        std::string expectedBrand;
        std::string expectedModel;
    } cases[] = {
        {"both fit", R"(<device_data><endpoint brand="Norde" model="NX-20"/></device_data>)", kBufferSize,
         kBufferSize, Written("Norde"), Written("NX-20")},
        {"brand fits, model does not", R"(<device_data><endpoint brand="Norde" model="NX-20000"/></device_data>)",
         kBufferSize, kBufferSize, Written("Norde"), kEmptied},
        {"model fits, brand does not", R"(<device_data><endpoint brand="Norde Audio" model="NX"/></device_data>)",
         kBufferSize, kBufferSize, kEmptied, Written("NX")},
        {"brand without model", R"(<device_data><endpoint type="speaker" brand="Norde"/></device_data>)",
         kBufferSize, kBufferSize, Written("Norde"), kUntouchedBuffer},
        {"model without brand", R"(<device_data><endpoint model="NX-20"/></device_data>)", kBufferSize,
         kBufferSize, kUntouchedBuffer, kUntouchedBuffer},
        {"empty values", R"(<device_data><endpoint brand="" model=""/></device_data>)", 1, 1, kEmptied, kEmptied},
        {"brand size 0", R"(<device_data><endpoint brand="Norde" model="NX"/></device_data>)", 0, kBufferSize,
         kUntouchedBuffer, Written("NX")},
        {"model size -1", R"(<device_data><endpoint brand="Norde" model="NX"/></device_data>)", kBufferSize, -1,
         Written("Norde"), kUntouchedBuffer},
        {"first of two endpoints, whatever its type",
         R"(<device_data>
  <endpoint type="mic" brand="b1" model="m1"/>
  <endpoint type="speaker" brand="b2" model="m2"/>
</device_data>)",
         kBufferSize, kBufferSize, Written("b1"), Written("m1")},
        {"first endpoint has no model, the second has one",
         R"(<device_data><endpoint brand="b1"/><endpoint brand="b2" model="m2"/></device_data>)", kBufferSize,
         kBufferSize, Written("b1"), kUntouchedBuffer},
        {"character references", R"(<device_data><endpoint brand="A&amp;B" model="&lt;m&gt;"/></device_data>)",
         kBufferSize, kBufferSize, Written("A&B"), Written("<m>")},
        {"not a direct child", R"(<device_data><group><endpoint brand="b" model="m"/></group></device_data>)",
         kBufferSize, kBufferSize, kUntouchedBuffer, kUntouchedBuffer},
        {"another root", R"(<Device_Data><endpoint brand="b" model="m"/></Device_Data>)", kBufferSize, kBufferSize,
         kUntouchedBuffer, kUntouchedBuffer},
        {"malformed", R"(<device_data><endpoint brand="b" model="m"></device_data>)", kBufferSize, kBufferSize,
         kUntouchedBuffer, kUntouchedBuffer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFile file("header-brand-case.xml", c.document);
        ASSERT_TRUE(file.written());
        // Fresh buffers for each row, so nothing written for the previous document can satisfy
        // this one.
        std::vector<char> brand(kBufferSize, kUntouched);
        std::vector<char> model(kBufferSize, kUntouched);
        api.GetBrandAndModel(file.path(), brand.data(), c.brandSize, model.data(), c.modelSize);
        EXPECT_EQ(std::string(brand.data(), brand.size()), c.expectedBrand);
        EXPECT_EQ(std::string(model.data(), model.size()), c.expectedModel);
    }
}

TEST_F(HeaderQueryTest, BrandAndModelWithNullBuffersOrAMissingFile) {
    const ScratchFile file("header-brand-null.xml",
                           R"(<device_data><endpoint brand="Norde" model="NX"/></device_data>)");
    std::vector<char> buffer(kBufferSize, kUntouched);

    // A null buffer drops its own value and must not stop the other from being written, even
    // though its size claims eight bytes.
    api.GetBrandAndModel(file.path(), nullptr, kBufferSize, buffer.data(), kBufferSize);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), Written("NX")) << "a null brand buffer";

    // Refilled because the buffer still holds "NX" from the call above; the comparison must show
    // what the next call wrote.
    buffer.assign(kBufferSize, kUntouched);
    api.GetBrandAndModel(file.path(), buffer.data(), kBufferSize, nullptr, kBufferSize);
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), Written("Norde")) << "a null model buffer";

    api.GetBrandAndModel(file.path(), nullptr, kBufferSize, nullptr, kBufferSize);

    std::vector<char> brand(kBufferSize, kUntouched);
    std::vector<char> model(kBufferSize, kUntouched);
    // Two calls share these buffers without a refill, since neither may write. A failure below
    // therefore does not tell whether the missing file or the null path caused it.
    api.GetBrandAndModel(TempPath("header-no-such-file.xml").c_str(), brand.data(), kBufferSize, model.data(),
                         kBufferSize);
    api.GetBrandAndModel(nullptr, brand.data(), kBufferSize, model.data(), kBufferSize);
    EXPECT_EQ(std::string(brand.data(), brand.size()), kUntouchedBuffer);
    EXPECT_EQ(std::string(model.data(), model.size()), kUntouchedBuffer);
}

} // namespace
} // namespace HostTests
