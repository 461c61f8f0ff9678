// The only code that differs between Windows and Linux: checking and
// converting UTF-8 paths, opening and reading a file whole through the OS,
// and a hint for large read buffers.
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

// A regular file opened by a UTF-8 path for reading to its end, through one
// path lookup. Nothing is locked out while it is open: other readers,
// writers, renamers and deleters go on as if it were not. Devices, pipes,
// FIFOs and folders fail to open at once, without being read or waited on.
// On Windows the calling thread's error mode fails critical errors (no
// system dialog) from Open until the file is destroyed, and is then restored.
class SharedFile {
public:
    SharedFile() = default;
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    // False when `path` is not well-formed UTF-8, names no regular file, or
    // cannot be opened. Throws only std::bad_alloc. Called once per object.
    bool Open(const std::string& path);
    // The size of the open file when it was opened.
    std::uint64_t Size() const noexcept { return size_; }
    // Reads up to `count` bytes into `into`; 0 at the end or on a read error.
    std::size_t Read(char* into, std::size_t count) noexcept;

private:
    std::uint64_t size_ = 0;
#ifdef _WIN32
    void* handle_ = nullptr;
    unsigned long previousErrorMode_ = 0;
    bool errorModeSet_ = false;
#else
    int descriptor_ = -1;
#endif
};

#ifdef _WIN32
// `path` in the form CreateFileW opens: unchanged when it is already in the
// \\?\ or \\.\ namespace or its absolute form is shorter than MAX_PATH;
// otherwise that absolute form (slashes made backslashes, . and .. resolved)
// behind \\?\, or \\?\UNC\ for a share.
std::wstring OpenablePath(const std::wstring& path);
#endif

// Tells the system that the `size` bytes at `data`, a fresh buffer about to
// be filled with a whole file, are best backed by large pages: filling a
// buffer of many megabytes then costs a few page faults instead of one per
// 4 KiB. Only a hint; it changes no byte and may do nothing.
void HintLargeBuffer(void* data, std::size_t size) noexcept;

} // namespace Orvane::Platform
