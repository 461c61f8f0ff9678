// The only code that differs between Windows and Linux: checking and
// converting UTF-8 paths, opening a file for shared reading, and a hint for
// large read buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace Orvane::Platform {

// True when `text` is well-formed UTF-8 by the strict rules of the Windows
// conversion: no overlong forms, no UTF-16 surrogate code points, nothing
// above U+10FFFF, no cut-off sequences.
bool IsWellFormedUtf8(std::string_view text);

#ifdef _WIN32
// The UTF-16 form of `path` up to its first NUL; empty when the path is not
// well-formed UTF-8.
std::wstring Utf8ToWide(const std::string& path);
#endif

// Opens `path` (UTF-8) on `file` for binary reading without locking out any
// other reader or writer. Returns false, leaving `file` closed, when the path
// is not well-formed UTF-8, names no regular file, or cannot be opened.
bool OpenForSharedReading(std::filebuf& file, const std::string& path);

// The size the file at `path` has now, or 0 when that is unknown. Only a hint
// for sizing a read buffer: the file is read to its end whatever it says.
std::uint64_t FileSizeHint(const std::string& path);

// Tells the system that the `size` bytes at `data`, a fresh buffer about to
// be filled with a whole file, are best backed by large pages: filling a
// buffer of many megabytes then costs a few page faults instead of one per
// 4 KiB. Only a hint; it changes no byte and may do nothing.
void HintLargeBuffer(void* data, std::size_t size) noexcept;

} // namespace Orvane::Platform
