// Checking a tuning file the way the library opens it, and locating the byte
// where the reader stopped when it refuses the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvane::Tool {

// A place in a text: both numbers count from 1. Lines are separated by LF
// bytes; a column counts bytes, so a CR before an LF belongs to its line and a
// multi-byte character takes several columns.
struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

// The position of the byte at `offset` in `text` (`offset` may equal the
// text's size: the position just behind its last byte).
TextPosition PositionOf(std::string_view text, std::size_t offset);

struct CheckResult {
    bool opens = false;
    // When it opens: the root element's prefix and name.
    std::string rootPrefix;
    std::string rootName;
    // When it does not: the reader's message, the same message made fit for
    // one line (see ShortenMessage), and where the reader's cursor stood.
    // Without a position the file itself could not be read.
    std::string message;
    std::string shortMessage;
    bool hasPosition = false;
    std::size_t offset = 0;
    TextPosition position;
};

// Parses `text` as the library parses an opened file.
CheckResult CheckText(std::string_view text);

// Loads the file at `path` (UTF-8) with the library's size limit, then checks
// its text.
CheckResult CheckFile(const std::string& path);

// A reader's message made fit for one line. When it quotes the rest of the
// document from `offset` ("<what>: [<rest>]"), the quote is cut at its first
// line end or after kExcerptBytes bytes, and "..." marks the cut. Control
// bytes other than tab are written \xHH.
inline constexpr std::size_t kExcerptBytes = 60;
std::string ShortenMessage(std::string_view message, std::string_view text, std::size_t offset);

} // namespace Orvane::Tool
