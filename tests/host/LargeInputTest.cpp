// Deep and large documents through the exports: nesting far past the bound
// on a small thread stack, long runs of siblings, multi-megabyte values and
// reference chains, a tuning text at the result text's size limit, and the
// memory of a large document that fails at its start.
#include "Exports.h"
#include "ScratchFiles.h"

#include "../SmallStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace HostTests {
namespace {

class LargeInputTest : public HostTest {};

std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST_F(LargeInputTest, AMillionLevelsGiveANullHandleOnASmallStack) {
    const ScratchFile file("deep.xml", "<device_data>" + Repeated("<e>", 1000000) + Repeated("</e>", 1000000) +
                                           "</device_data>");
    ASSERT_TRUE(file.written());
    DocumentHandle handle = nullptr;
    bool called = false;
    std::string version(8, kUntouched);
    RunOnSmallStack(kHostStack, [&] {
        handle = api.OpenTuningFile(file.path());
        api.GetFormatVersion(file.path(), version.data(), 8);
        called = true;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(version, std::string(8, kUntouched));
    api.CloseTuningFile(handle);
}

TEST_F(LargeInputTest, ALongRunOfSiblingsOpensOnASmallStack) {
    constexpr std::size_t kSiblings = 1000000;
    const ScratchFile file("siblings.xml", "<device_data><setting>" + Repeated("<s value=\"1\"/>", kSiblings) +
                                               "</setting></device_data>");
    ASSERT_TRUE(file.written());
    std::optional<std::string> settings;
    RunOnSmallStack(kHostStack, [&] {
        const Document document(api.OpenTuningFile(file.path()));
        if (document != nullptr) settings = TakeText(api.ParseSettings(document.get()));
    });
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(*settings, "s=1" + Repeated("\r\ns=1", kSiblings - 1));
}

TEST_F(LargeInputTest, MultiMegabyteValuesAndReferenceChainsOpenWhole) {
    const std::string big(8 << 20, 'v');
    const struct {
        const char* name;
        std::string value;     // as written in the file
        std::string expected;  // as stored
    } cases[] = {
        {"an 8 MiB value", big, big},
        {"a million references side by side", Repeated("&lt;", 1000000), std::string(1000000, '<')},
        // Each "&amp;" resolved turns the next "amp;" into another one.
        {"a million references, each made by the one before", "&" + Repeated("amp;", 1000000) + "gt;", ">"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFile file("large-value.xml", "<device_data><xml_version value=\"" + c.value +
                                                      "\"/><setting><s value=\"" + c.value +
                                                      "\"/></setting></device_data>");
        ASSERT_TRUE(file.written());
        const Document document(api.OpenTuningFile(file.path()));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(TakeText(api.ParseSettings(document.get())), "s=" + c.expected);
        std::vector<char> buffer(c.expected.size() + 1, kUntouched);
        api.GetFormatVersion(file.path(), buffer.data(), static_cast<std::int32_t>(buffer.size()));
        EXPECT_TRUE(std::memcmp(buffer.data(), c.expected.c_str(), buffer.size()) == 0);
    }
}

// A small file whose tuning text is about a gigabyte: one constant of 1 MiB
// that `presets` entries name.
std::string PresetRepeatingDocument(std::size_t presets) {
    return "<device_data><constant><limit_rate fs_48000=\"48000\"/><limit_big target=\"" + std::string(1 << 20, 'v') +
           "\"/></constant><endpoint type=\"limit\"><profile type=\"limit\"><tuning-cp>" +
           Repeated("<e preset=\"limit_big\"/>", presets) + "</tuning-cp></profile></endpoint></device_data>";
}

TEST_F(LargeInputTest, ATuningTextStopsAtTheSizeLimit) {
#ifdef ORVANE_SANITIZED_BUILD
    GTEST_SKIP() << "needs 1.5 GiB at once; run in the plain native and Windows builds";
#endif
    // "frequency=48000", the heading after a blank line, then one line of
    // "\r\ne=" and the constant per preset: 1000 fit under 2^30 bytes, 1100
    // do not.
    const auto length = [](std::size_t presets) { return 15 + 17 + presets * (4 + (std::size_t{1} << 20)); };
    const Document fits = OpenText("limit-fits.xml", PresetRepeatingDocument(1000));
    const Document over = OpenText("limit-over.xml", PresetRepeatingDocument(1100));
    ASSERT_NE(fits, nullptr);
    ASSERT_NE(over, nullptr);

    char* text = api.ParseTuningData(fits.get(), "limit", "", "", "", "limit");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), length(1000));
    EXPECT_EQ(std::string(text + length(1000) - 6), "vvvvvv");
    api.FreeBuffer(text);

    EXPECT_EQ(api.ParseTuningData(over.get(), "limit", "", "", "", "limit"), nullptr);
    // The failure leaves the library as it was.
    const Document small = OpenText("limit-small.xml", PresetRepeatingDocument(2));
    ASSERT_NE(small, nullptr);
    const std::optional<std::string> smallText =
        TakeText(api.ParseTuningData(small.get(), "limit", "", "", "", "limit"));
    ASSERT_TRUE(smallText.has_value());
    EXPECT_EQ(smallText->size(), length(2));
}

#ifndef _WIN32
// The peak resident memory of this process so far, from /proc (VmHWM).
std::uint64_t PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// A fault near the start of a large document costs the document's own memory
// and no more: its message, which would quote the rest, is never composed.
// Measured in a child process, whose high-water mark starts where it forked.
TEST_F(LargeInputTest, MultiMegabyteDocumentBrokenAtItsStartPeaksAtItsOwnSize) {
#ifdef ORVANE_SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers' own memory hides the figure";
#endif
    constexpr std::size_t kSize = std::size_t{300} << 20;
    const std::string path = TempPath("broken-at-four.xml");
    {
        std::ofstream out(path, std::ios::binary);
        out << "<a/ ";  // the fault: byte 4 should be '>'
        const std::string block(1 << 20, 'x');
        for (std::size_t written = 4; written < kSize; written += block.size()) {
            out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), kSize - written)));
        }
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::uint64_t before = PeakResidentBytes();
        const bool opened = api.OpenTuningFile(path.c_str()) != nullptr;
        const std::uint64_t grown = PeakResidentBytes() - before;
        _exit(opened ? 2 : grown <= kSize + kSize / 10 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::remove(path.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the peak passed 1.1 times the file; 2: the document opened";
}
#endif

} // namespace
} // namespace HostTests
