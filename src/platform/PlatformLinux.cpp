// Linux side of the platform layer: a strict UTF-8 check that agrees with the
// Windows conversion, opening and reading by the path's bytes, and
// transparent huge pages for large read buffers.
#include "platform/Platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace Orvane::Platform {

bool IsWellFormedUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80;  // bounds of the second byte, which rule out
        unsigned char high = 0xBF; // overlong forms, surrogates and > U+10FFFF
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (end - p < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (int i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        }
        p += length;
    }
    return true;
}

bool OpenForSharedReading(std::filebuf& file, const std::string& path) {
    const char* name = path.c_str();  // the path ends at its first NUL
    if (!IsWellFormedUtf8(std::string_view(name, std::strlen(name)))) return false;
    // Opening a directory for reading succeeds on Linux, and a pipe or device
    // could block or never end: only regular files (or links to them) open.
    struct stat info;
    if (::stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return file.open(name, std::ios::in | std::ios::binary) != nullptr;
}

SharedFile::~SharedFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool SharedFile::Open(const std::string& path) {
    const char* name = path.c_str();  // the path ends at its first NUL
    if (!IsWellFormedUtf8(std::string_view(name, std::strlen(name)))) return false;
    // O_NONBLOCK: a FIFO without a writer opens at once instead of waiting
    // for one, and so does a device that waits for a carrier. Whatever it
    // opened, only a regular file is kept, checked on the descriptor itself
    // so that nothing can be swapped in between.
    int descriptor;
    do {
        descriptor = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return false;
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
}

std::size_t SharedFile::Read(char* into, std::size_t count) noexcept {
    if (count > SSIZE_MAX) count = SSIZE_MAX;
    for (;;) {
        const ssize_t got = ::read(descriptor_, into, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return 0;
    }
}

void HintLargeBuffer(void* data, std::size_t size) noexcept {
    // Only whole 2 MiB pages inside the buffer can be huge pages; madvise
    // needs their range aligned. A buffer too small to hold one is left as
    // it is, and a failure (no huge-page support) changes nothing.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace Orvane::Platform
