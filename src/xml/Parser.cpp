// Cursor operations. Every fault is raised with the cursor where it was found.
#include "xml/Parser.h"

#include <cstring>
#include <string>

namespace Vell {

namespace {
constexpr const char* kPastEnd = "Parse past end of buffer";
constexpr const char* kWrongCharacter = "Skipping wrong character";
} // namespace

void Parser::RaiseError(const char* message) const {
    std::string text(message);
    text += ": [";
    text.append(cursor, static_cast<std::size_t>(end - cursor));
    text += "]";
    throw Exception(std::move(text));
}

void Parser::Advance() {
    if (cursor == end) RaiseError(kPastEnd);
    ++cursor;
}

const char* Parser::Expect(char c) {
    if (cursor == end) RaiseError(kPastEnd);
    if (*cursor != c) RaiseError(kWrongCharacter);
    return ++cursor;
}

const char* Parser::SkipTo(char c) {
    if (cursor == end) RaiseError(kPastEnd);
    const void* found = std::memchr(cursor, static_cast<unsigned char>(c), static_cast<std::size_t>(end - cursor));
    if (found == nullptr) {
        cursor = end;
        RaiseError(kPastEnd);
    }
    cursor = static_cast<const char*>(found);
    return cursor;
}

const char* Parser::ScanToAny(const ByteSet& set) {
    const char* p = cursor;
    while (p != end && !set.Contains(*p)) ++p;
    cursor = p;
    if (p == end) RaiseError(kPastEnd);
    return p;
}

const char* Parser::SkipAny(const ByteSet& set) {
    const char* p = cursor;
    while (p != end && set.Contains(*p)) ++p;
    cursor = p;
    return p;
}

} // namespace Vell
