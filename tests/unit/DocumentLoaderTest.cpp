// Loading files: exact bytes, the open failure message, the size limit, and
// parsing a loaded document.
#include "xml/DocumentLoader.h"
#include "xml/FileInputStream.h"
#include "xml/StringUtil.h"

#include "TestFiles.h"
#include "TreeDump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace std::string_literals;
using Vell::StringUtil;

// Writes scratch files and reads them back through the loaders, from plain bytes up to a parsed
// tree, and through the open-file classes beneath them. Failures are told apart by type:
// StringUtil::Exception for a file that cannot be opened or is too large, the parser's and the
// element's own exceptions for bad content. LoadFailure turns the first kind into text, with a
// marker for success that matches no message.
std::string LoadFailure(const std::string& path) {
    try {
        StringUtil::LoadFile(path);
    } catch (const StringUtil::Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

TEST(DocumentLoaderTest, LoadFileKeepsTheExactBytes) {
    // These bytes would not survive a text-mode read on Windows, which turns CR LF into LF and
    // stops at 0x1A. The s suffix keeps what follows the NUL.
    const std::string bytes = "\xEF\xBB\xBF<a>\r\n\0x\r\n</a>\r\n\x1A\xFF"s;
    ScratchFile file("loader_bytes.xml", bytes);
    EXPECT_EQ(StringUtil::LoadFile(file.path()), bytes);
}

// UINT64_MAX takes the size limit out of play. The string is built from the stored size, so NUL
// bytes and an empty file come through as they are.
std::string LoadedBytes(const std::string& path) {
    const StringUtil::FileBytes file = StringUtil::LoadFileBytes(path, UINT64_MAX);
    return std::string(file.data.get(), file.size);
}

// Both loaders, the one into a string and the one into raw storage that the
// parser reads, give the file's exact bytes.
TEST(DocumentLoaderTest, LoadFileReadsFilesLargerThanOneBlock) {
    std::string bytes;
    // The pattern repeats every 251 bytes, a prime, so it never lines up with blocks of a
    // power-of-two size; a block lost, repeated or out of place changes the bytes.
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 251);
    ScratchFile file("loader_large.bin", bytes);
    EXPECT_EQ(StringUtil::LoadFile(file.path()), bytes);
    EXPECT_EQ(LoadedBytes(file.path()), bytes);
    ScratchFile empty("loader_empty.bin", "");
    EXPECT_EQ(StringUtil::LoadFile(empty.path()), "");
    EXPECT_EQ(LoadedBytes(empty.path()), "");
    const std::string odd = "\xEF\xBB\xBF<a>\r\n\0x\r\n</a>\r\n\x1A\xFF"s;
    ScratchFile small("loader_small.bin", odd);
    EXPECT_EQ(LoadedBytes(small.path()), odd);
}

TEST(DocumentLoaderTest, UnopenablePathsGiveTheOpenMessageWithThePathAsGiven) {
#ifdef _WIN32
    _mkdir("loader_dir");
#else
    mkdir("loader_dir", 0755);
#endif
    // The byte 0xE9 opens a three-byte UTF-8 sequence, but a full stop follows, so the name is not
    // valid UTF-8.
    const std::string notUtf8 = "loader_caf\xE9.xml";
#ifndef _WIN32
    // On Linux the name can exist; it must still be refused.
    ScratchFile existing(notUtf8, "<a/>");
#endif
    // Besides the missing file, the directory and the empty path, the last two names hold an
    // overlong form of '/' and an encoded surrogate, both invalid in UTF-8.
    const std::string cases[] = {"loader_missing.xml", "loader_dir", "", notUtf8, "loader_\xC0\xAF.xml",
                                 "loader_\xED\xA0\x80.xml"};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(LoadFailure(path), "unable to open file '" + path + "'");
    }
#ifdef _WIN32
    _rmdir("loader_dir");
#else
    rmdir("loader_dir");
#endif
}

TEST(DocumentLoaderTest, NonAsciiUtf8PathsOpen) {
    // The name mixes two-byte and three-byte UTF-8 sequences.
    ScratchFile file("loader_t\xC3\xBCning-\xC3\xA9-\xE2\x82\xAC.xml", "<device_data/>");
    EXPECT_EQ(StringUtil::LoadFile(file.path()), "<device_data/>");
}

TEST(DocumentLoaderTest, AFileLongerThanTheLimitIsRefused) {
    ScratchFile file("loader_limit.bin", std::string(100, 'x'));
    // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99.
    EXPECT_EQ(StringUtil::LoadFile(file.path(), 100).size(), 100u);
    try {
        StringUtil::LoadFile(file.path(), 99);
        FAIL() << "no exception";
    } catch (const StringUtil::Exception& e) {
        EXPECT_STREQ(e.what(), "file too large 'loader_limit.bin'");
    }
}

TEST(DocumentLoaderTest, LoadTuningFileParsesTheRootAndIgnoresWhatFollows) {
    ScratchFile file("loader_doc.xml",
                     "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<device_data>\r\n <xml_version value=\"1.0\"/>\r\n"
                     "</device_data>\r\ntrailing <junk");
    // The byte order mark and the declaration are passed over. The unclosed tag after the root
    // would fail if the parse went on that far.
    const auto root = Vell::LoadTuningFile(file.path());
    EXPECT_EQ(DumpTree(*root), "|device_data[|xml_version{value=1.0}]");
}

TEST(DocumentLoaderTest, LoadTuningFilePassesParseFailuresOn) {
    ScratchFile empty("loader_empty.xml", "");
    // Three types reach the caller: the parser's when the text runs out, the element's for a
    // closing tag that does not match, and StringUtil's when the file does not open.
    EXPECT_THROW(Vell::LoadTuningFile(empty.path()), Vell::Parser::Exception);
    ScratchFile broken("loader_broken.xml", "<a></b>");
    EXPECT_THROW(Vell::LoadTuningFile(broken.path()), Vell::XmlElement::Exception);
    EXPECT_THROW(Vell::LoadTuningFile("loader_missing.xml"), StringUtil::Exception);
}

// The loader releases its text as the fault leaves it; the message, composed
// only when read, still quotes the rest byte for byte (NUL included), and so
// do copies made from it later.
TEST(DocumentLoaderTest, ACursorFaultQuotesTheRestAfterTheLoaderReturned) {
    ScratchFile file("loader_fault.xml", "<a/ \0z>"s);
    std::exception_ptr fault;
    try {
        Vell::LoadTuningFile(file.path());
    } catch (...) {
        // The exception_ptr keeps the exception alive beyond this handler, so its message is first
        // read long after LoadTuningFile has returned.
        fault = std::current_exception();
    }
    ASSERT_TRUE(fault);
    try {
        std::rethrow_exception(fault);
    } catch (const Vell::Parser::Exception& e) {
        // Copied before either message has been read, so the copy must be able to compose its own.
        const Vell::Parser::Exception copy(e);
        EXPECT_EQ(copy.Message(), "Skipping wrong character: [ \0z>]"s);
        EXPECT_EQ(e.Message(), copy.Message());
        // what() is read as a C string and ends at the NUL, while Message() carries the whole rest
        // of the text.
        EXPECT_STREQ(e.what(), "Skipping wrong character: [ ");
    }
}

// The size at open sizes the buffer; a file that grows before or while it is
// read is still read to its end.
TEST(DocumentLoaderTest, AnOpenFileReadsToItsEndWhateverItsSizeWasAtOpen) {
    ScratchFile file("loader_growing.bin", "first");
    Orvane::Platform::SharedFile shared;
    ASSERT_TRUE(shared.Open(file.path()));
    // Size() keeps the 5 bytes seen at open; the append below goes through another handle.
    EXPECT_EQ(shared.Size(), 5u);
    {
        std::ofstream more(file.path(), std::ios::binary | std::ios::app);
        more << "+more";
    }
    char bytes[32];
    std::size_t length = 0;
    // Only a return of 0 means the end. The ten bytes come in pieces of at most 3, well within the
    // 32-byte buffer.
    for (std::size_t got; (got = shared.Read(bytes + length, 3)) != 0;) length += got;
    EXPECT_EQ(std::string(bytes, length), "first+more");
}

TEST(DocumentLoaderTest, AnOpenStreamLocksNoOtherReaderOrWriterOut) {
    ScratchFile file("loader_shared.xml", "<a/>");
    Vell::FileInputStream stream(file.path());
    ASSERT_TRUE(stream.is_open());
#ifdef _WIN32
    const std::wstring wide = Orvane::Platform::Utf8ToWide(file.path());
    // Windows grants this read and write access only if the stream's own handle was opened to
    // share both.
    HANDLE other = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
#else
    std::fstream other(file.path(), std::ios::in | std::ios::out | std::ios::binary);
    EXPECT_TRUE(other.is_open());
#endif
    // Opened while the first stream is still open, so readers do not shut each other out either.
    Vell::FileInputStream second(file.path());
    EXPECT_TRUE(second.is_open());
}

TEST(DocumentLoaderTest, AFailedStreamIsInTheFailedState) {
    Vell::FileInputStream stream("loader_missing.xml");
    EXPECT_FALSE(stream.is_open());
    EXPECT_TRUE(stream.fail());
}

} // namespace
