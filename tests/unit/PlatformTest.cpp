// The strict UTF-8 rules of the path check, held to one table on both
// targets: on Windows it is answered by the system conversion, on Linux by
// the library's own check.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// Each row goes through IsWellFormedUtf8 on both targets. On Windows a second check asks
// Utf8ToWide the same question, so the two answers must agree with one expected value.
TEST(PlatformTest, PathsAreWellFormedUtf8ByTheStrictRules) {
    struct Case {
        const char* name;
        // A std::string, not a char pointer, so that the last row keeps all three bytes of "a\0b";
        // built from a plain literal it would end at the NUL.
        std::string text;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ASCII", "C:\\tuning\\device.xml", true},
        {"two-byte", "t\xC3\xBCning", true},
        {"three-byte", "\xE2\x82\xAC", true},
        {"four-byte", "\xF0\x9F\x8E\xB5", true},
        {"lowest two-byte", "\xC2\x80", true},
        {"highest BMP", "\xEF\xBF\xBF", true},
        {"noncharacter U+FFFE", "\xEF\xBF\xBE", true},
        {"last before surrogates", "\xED\x9F\xBF", true},
        {"first after surrogates", "\xEE\x80\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"lone continuation", "\x80", false},
        {"Latin-1 e acute", "caf\xE9", false},
        {"overlong slash C0", "\xC0\xAF", false},
        {"overlong C1", "\xC1\xBF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"overlong three-byte high", "\xE0\x9F\xBF", false},
        {"overlong four-byte", "\xF0\x80\x80\xAF", false},
        {"overlong four-byte high", "\xF0\x8F\xBF\xBF", false},
        {"high surrogate", "\xED\xA0\x80", false},
        {"low surrogate", "\xED\xBF\xBF", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"FF byte", "\xFF", false},
        {"FE byte", "\xFE", false},
        {"cut-off two-byte", "a\xC3", false},
        {"cut-off three-byte", "\xE2\x82", false},
        {"cut-off four-byte", "\xF0\x9F\x8E", false},
        {"lead then ASCII", "\xC3" "a", false},
        {"continuation missing mid-sequence", "\xE2\x28\xA1", false},
        {"NUL inside is a character", "a\0b"s, true},
    };
    for (const Case& c : cases) {
        // EXPECT failures don't stop the loop, so the row's name is attached to tell which byte
        // sequence failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Orvane::Platform::IsWellFormedUtf8(c.text), c.valid);
#ifdef _WIN32
        // Two valid kinds of text can't be judged by whether the wide result is empty: "" converts
        // to an empty string although it is valid, and a text with a NUL is converted just up to
        // it, which says nothing of the bytes behind.
        if (c.text.find('\0') == std::string::npos && !c.text.empty()) {
            // A malformed text converts to an empty string, so a non-empty result stands for
            // "valid" here.
            EXPECT_EQ(!Orvane::Platform::Utf8ToWide(c.text).empty(), c.valid);
        }
#endif
    }
}

#ifdef _WIN32
TEST(PlatformTest, Utf8ToWideConvertsUpToTheFirstNul) {
    EXPECT_EQ(Orvane::Platform::Utf8ToWide("t\xC3\xBC\xE2\x82\xAC"), L"t\u00FC\u20AC");
    // A character above U+FFFF takes two UTF-16 units: U+1F3B5 less 0x10000 is 0xF3B5, whose upper
    // bits give 0xD83C and lower ten bits 0xDFB5.
    EXPECT_EQ(Orvane::Platform::Utf8ToWide("\xF0\x9F\x8E\xB5"), std::wstring(L"\xD83C\xDFB5"));
    EXPECT_EQ(Orvane::Platform::Utf8ToWide(""), L"");
}

// Paths reach CreateFileW unchanged unless their absolute form is MAX_PATH
// or longer; then they go in the extended form, with backslashes only.
TEST(PlatformTest, LongPathsAreGivenTheExtendedForm) {
    // Longer than MAX_PATH (260) by itself, so a path holding it is over the limit whatever stands
    // before it.
    const std::wstring longName(300, L'n');
    struct Case {
        const char* name;
        std::wstring path;
        // The limit counts the drive prefix: "C:\" is 3 units, so 256 more make 259 and the path
        // stays as it is, while 257 make 260 and bring the prefix. Windows doesn't normalise
        // extended paths, so slashes and dot segments must be resolved first: "/x/../f.xml"
        // becomes "\f.xml".
        std::wstring expected;
    } cases[] = {
        {"short absolute", L"C:/tuning/device.xml", L"C:/tuning/device.xml"},
        {"short absolute, dot segments", L"C:\\tuning\\..\\device.xml", L"C:\\tuning\\..\\device.xml"},
        {"short share", L"\\\\server\\share\\device.xml", L"\\\\server\\share\\device.xml"},
        {"absolute, one unit below MAX_PATH", L"C:\\" + std::wstring(256, L'n'), L"C:\\" + std::wstring(256, L'n')},
        {"absolute, MAX_PATH units", L"C:\\" + std::wstring(257, L'n'), L"\\\\?\\C:\\" + std::wstring(257, L'n')},
        {"short relative", L"device.xml", L"device.xml"},
        {"device", L"CON", L"CON"},
        {"already extended", L"\\\\?\\C:\\" + longName, L"\\\\?\\C:\\" + longName},
        {"device namespace", L"\\\\.\\pipe\\" + longName, L"\\\\.\\pipe\\" + longName},
        {"long, forward slashes", L"C:/" + longName + L"/./f.xml", L"\\\\?\\C:\\" + longName + L"\\f.xml"},
        {"long, mixed slashes", L"C:\\" + longName + L"/x/../f.xml", L"\\\\?\\C:\\" + longName + L"\\f.xml"},
        {"long share", L"\\\\server\\share\\" + longName, L"\\\\?\\UNC\\server\\share\\" + longName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Orvane::Platform::OpenablePath(c.path), c.expected);
    }
}
#endif

} // namespace
