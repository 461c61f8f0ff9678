// Opening and closing documents and releasing texts, through the exports a
// host looks up.
#include "Exports.h"
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace HostTests {
namespace {

using namespace std::string_literals;

// Holds one setting under an accepted root, so ParseSettings answers "volume=7" for it; the tests
// that open it compare against exactly that text.
constexpr const char* kSettingsDocument = R"(<device_data><setting><volume value="7"/></setting></device_data>)";

class LifetimeTest : public HostTest {};

TEST_F(LifetimeTest, FilesThatCannotBeReadOrParsedGiveNullHandles) {
    const ScratchDirectory directory("lifetime-folder.xml");
    // Asserted first, because a folder that was never made would give a null handle as a missing
    // path does, and the "directory" case would prove nothing.
    ASSERT_TRUE(directory.created());
    const ScratchFile empty("lifetime-empty.xml", "");
    const ScratchFile blank("lifetime-blank.xml", " \r\n\t");
    const ScratchFile plainText("lifetime-plain.xml", "volume=7");
    const ScratchFile declarationOnly("lifetime-declaration.xml", "<?xml version=\"1.0\"?>\r\n");
    const ScratchFile openRootThenLineBreak("lifetime-open-root.xml", "<device_data>\n");
    const ScratchFile cutOff("lifetime-cut-off.xml", "<device_data><setting><volume value=\"7");
    // The two names differ only in the final "s", so a parser that compared just the length of the
    // opening name would let this one through.
    const ScratchFile wrongCloseTag("lifetime-wrong-close.xml", "<device_data><setting></settings></device_data>");
    const ScratchFile badName("lifetime-bad-name.xml", "<1device_data/>");
    const ScratchFile slashSpace("lifetime-slash-space.xml", "<device_data/ >");
    // This is well-formed XML, yet a null handle is expected: the case pins the library's own
    // rule, and a parser change that accepts such a comment fails here.
    const ScratchFile commentLast("lifetime-comment-last.xml", "<device_data><!-- end --></device_data>");

    const std::string missing = TempPath("lifetime-no-such-file.xml");
    const std::string missingFolder = TempPath("lifetime-no-such-folder") + "/file.xml";
    // The paths are borrowed pointers into the strings and scratch objects above, which therefore
    // have to stay alive until the loop has run.
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"missing file", missing.c_str()},
        {"missing folder", missingFolder.c_str()},
        {"empty path", ""},
        {"directory", directory.path()},
        {"empty file", empty.path()},
        {"white space only", blank.path()},
        {"no element", plainText.path()},
        {"declaration only", declarationOnly.path()},
        {"open root followed by a line break", openRootThenLineBreak.path()},
        {"value without its closing quote", cutOff.path()},
        {"close tag of another name", wrongCloseTag.path()},
        {"name starting with a digit", badName.path()},
        {"slash not followed by >", slashSpace.path()},
        {"comment as the last content", commentLast.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Document document(api.OpenTuningFile(c.path));
        EXPECT_EQ(document, nullptr);
    }
    EXPECT_EQ(api.OpenTuningFile(nullptr), nullptr);
}

// A byte 0xE9 on its own is not UTF-8. The library must not read it in some
// other code page and open the file that name would then denote.
TEST_F(LifetimeTest, PathThatIsNotUtf8GivesNullHandleEvenWhenTheFileExists) {
#ifdef _WIN32
    // Windows names are UTF-16: make "café" and ask for it with the byte of
    // é in a Western 8-bit code page.
    const ScratchFile file("lifetime-caf\xC3\xA9.xml", kSettingsDocument);
    // A file that was not written would also give a null handle, so the result below means
    // something only once the file is known to exist.
    ASSERT_TRUE(file.written());
    std::string path = file.path();
    // The search runs from the end because the scratch folder's own path may hold the same two
    // bytes; the last match is the one in the file name.
    const std::string::size_type accent = path.rfind("\xC3\xA9");
    ASSERT_NE(accent, std::string::npos);
    path.replace(accent, 2, "\xE9");
#else
    // On Linux the name is its bytes, so the file exists under exactly the path asked for, and a
    // null handle cannot be put down to a missing file.
    const ScratchFile file("lifetime-caf\xE9.xml", kSettingsDocument);
    ASSERT_TRUE(file.written());
    const std::string path = file.path();
#endif
    const Document document(api.OpenTuningFile(path.c_str()));
    EXPECT_EQ(document, nullptr);
}

TEST_F(LifetimeTest, Utf8PathsWithNonAsciiCharactersOpen) {
    // The four-byte form lies beyond U+FFFF and takes a surrogate pair in a UTF-16 file name,
    // which a conversion handling only single units would get wrong.
    const char* const names[] = {
        "t\xC3\xBCning-\xC3\xA9.xml",                            // two-byte forms
        "lifetime-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x8E\xB5.xml", // three- and four-byte forms
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const ScratchFile file(name, kSettingsDocument);
        ASSERT_TRUE(file.written());
        const Document document(api.OpenTuningFile(file.path()));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(TakeText(api.ParseSettings(document.get())), "volume=7"s);
    }
}

TEST_F(LifetimeTest, DocumentWithAnotherRootOpensButAnswersNothing) {
    // The setting, constant and endpoint are all present and would match the queries below, so the
    // root's name is what leaves both without an answer.
    const Document document = OpenText("lifetime-other-root.xml", R"(<device_config>
  <setting><volume value="7"/></setting>
  <constant><rate fs_48000="48000"/></constant>
  <endpoint type="speaker" operating_mode="normal" brand="b" model="m">
    <profile type="music"><tuning-cp><level value="5"/></tuning-cp></profile>
  </endpoint>
</device_config>)");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(api.ParseSettings(document.get()), nullptr);
    EXPECT_EQ(api.ParseTuningData(document.get(), "speaker", "", "", "", "music"), nullptr);
}

TEST_F(LifetimeTest, TwoOpensOfOneFileGiveIndependentHandles) {
    const ScratchFile file("lifetime-twice.xml", kSettingsDocument);
    Document first(api.OpenTuningFile(file.path()));
    const Document second(api.OpenTuningFile(file.path()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two live handles have to differ even for the same path; handing out one shared document
    // would fail here.
    EXPECT_NE(first.get(), second.get());

    // The first handle goes before the second is read, so a document sharing storage with the
    // first would show up in the next line.
    first.reset();
    EXPECT_EQ(TakeText(api.ParseSettings(second.get())), "volume=7"s);
}

TEST_F(LifetimeTest, ResultTextOutlivesItsHandle) {
    Document document = OpenText("lifetime-outlive.xml", kSettingsDocument);
    ASSERT_NE(document, nullptr);
    // Raw pointers are kept instead of calling TakeText, whose std::string result would outlive
    // the handle whatever the library did with its own block.
    char* first = api.ParseSettings(document.get());
    char* second = api.ParseSettings(document.get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "every call returns a block of its own";

    // Both texts are read only after this, and then each is released by its own FreeBuffer call,
    // with no handle left.
    document.reset();
    EXPECT_STREQ(first, "volume=7");
    EXPECT_STREQ(second, "volume=7");
    api.FreeBuffer(first);
    api.FreeBuffer(second);
}

// The first two calls return nothing to check; the test passes them by coming back from them. The
// two queries must answer null for a null handle.
TEST_F(LifetimeTest, NullHandleAndNullBufferAreIgnored) {
    api.CloseTuningFile(nullptr);
    api.FreeBuffer(nullptr);
    EXPECT_EQ(api.ParseSettings(nullptr), nullptr);
    EXPECT_EQ(api.ParseTuningData(nullptr, "speaker", "", "", "", "music"), nullptr);
}

} // namespace
} // namespace HostTests
