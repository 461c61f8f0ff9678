// Windows side of the platform layer: MultiByteToWideChar in its strict mode
// and wide-path opening. The C runtime opens files without denying other
// readers or writers.
#include "platform/Platform.h"

#include <windows.h>

#include <climits>
#include <vector>

namespace Orvane::Platform {

bool IsWellFormedUtf8(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               nullptr, 0) != 0;
}

std::wstring Utf8ToWide(const std::string& path) {
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (units == 0) return std::wstring();
    std::vector<wchar_t> block(static_cast<std::size_t>(units));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, block.data(), units) == 0) {
        return std::wstring();
    }
    return std::wstring(block.data());
}

bool OpenForSharedReading(std::filebuf& file, const std::string& path) {
    const std::wstring wide = Utf8ToWide(path);
    if (wide.empty()) return false;
    // Directories fail to open here on their own; reparse points and devices
    // behave as the C runtime makes them.
    return file.open(wide.c_str(), std::ios::in | std::ios::binary) != nullptr;
}

std::uint64_t FileSizeHint(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    const std::wstring wide = Utf8ToWide(path);
    if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Large pages on Windows need a privilege that host processes rarely hold,
// and only whole allocations made for them: ordinary pages it is.
void HintLargeBuffer(void*, std::size_t) noexcept {}

} // namespace Orvane::Platform
