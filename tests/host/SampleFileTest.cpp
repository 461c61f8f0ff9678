// A realistic tuning file as a device maker would save it: a byte-order mark,
// an XML declaration, a document type and comments, CR LF line ends, and a
// value that itself spans a CR LF. Every export reads it from the fixture.
#include "Exports.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace HostTests {
namespace {

using namespace std::string_literals;

class SampleFileTest : public HostTest {
protected:
    const std::string path = FixturePath("desk-speaker.xml");
};

TEST_F(SampleFileTest, FixtureKeepsItsByteOrderMarkAndCrLfLineEnds) {
    std::ifstream in(FileSystemPath(path), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << path;
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    for (std::string::size_type at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && bytes[at - 1] == '\r') << "a line feed without its carriage return at byte " << at;
    }
}

TEST_F(SampleFileTest, EveryQueryReadsTheFileAsItsBytesStand) {
    const Document document(api.OpenTuningFile(path.c_str()));
    ASSERT_NE(document, nullptr) << path;

    // The banner's line break is the file's own CR LF, kept as it is.
    EXPECT_EQ(TakeText(api.ParseSettings(document.get())),
              "volume=7\r\nmode=night\r\nbanner=first line\r\nsecond line"s);
    EXPECT_EQ(TakeText(api.ParseTuningData(document.get(), "speaker", "normal", "", "DS-2", "music")),
              "frequency=48000\r\n\r\n[tuning-cp] :\r\nlevel=5\r\neq=1,2,3\r\n\r\n[tuning-vlldp] :\r\n"
              "bands=[lo:-2][hi:3]"s);
    EXPECT_EQ(ConstantValue("desk_bass"), "-2"s);

    std::vector<char> version(8, kUntouched);
    api.GetFormatVersion(path.c_str(), version.data(), static_cast<std::int32_t>(version.size()));
    EXPECT_EQ(std::string(version.data(), version.size()), std::string("2.1\0ZZZZ", 8));

    std::vector<char> brand(16, kUntouched);
    std::vector<char> model(16, kUntouched);
    api.GetBrandAndModel(path.c_str(), brand.data(), static_cast<std::int32_t>(brand.size()), model.data(),
                         static_cast<std::int32_t>(model.size()));
    EXPECT_EQ(std::string(brand.data(), brand.size()), std::string("Norde&Lund\0ZZZZZ", 16));
    EXPECT_EQ(std::string(model.data(), model.size()), std::string("DS-2\0ZZZZZZZZZZZ", 16));
}

} // namespace
} // namespace HostTests
