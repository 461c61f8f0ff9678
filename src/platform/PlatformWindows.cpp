// Windows side of the platform layer: MultiByteToWideChar in its strict mode,
// and opening and reading files through CreateFileW and ReadFile.
#include "platform/Platform.h"

#include <windows.h>

#include <climits>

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
    // Converted straight into the result; `units` counts the NUL, which the
    // string keeps behind its end.
    std::wstring wide(static_cast<std::size_t>(units) - 1, L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], units) == 0) {
        return std::wstring();
    }
    return wide;
}

bool OpenForSharedReading(std::filebuf& file, const std::string& path) {
    const std::wstring wide = Utf8ToWide(path);
    if (wide.empty()) return false;
    // Directories fail to open here on their own; reparse points and devices
    // behave as the C runtime makes them.
    return file.open(wide.c_str(), std::ios::in | std::ios::binary) != nullptr;
}

namespace {

bool IsSeparator(wchar_t unit) { return unit == L'\\' || unit == L'/'; }

// "X:\..." with a drive letter, or "\\server\..." (either slash).
bool IsAbsolute(const std::wstring& path) {
    if (path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
        path[1] == L':' && IsSeparator(path[2])) {
        return true;
    }
    return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

} // namespace

std::wstring OpenablePath(const std::wstring& path) {
    // Already in a namespace of its own (\\?\ or \\.\): exactly as given.
    if (path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') &&
        path[3] == L'\\') {
        return path;
    }
    // The absolute form of a drive's or a share's absolute path only turns
    // slashes round and drops . and .. and trailing dots, so it is no longer
    // than the path, or else it names a device in a few units: a path
    // shorter than MAX_PATH goes as it is, without the lookup.
    if (path.size() < MAX_PATH && IsAbsolute(path)) return path;
    // A relative path can be short while the path it names is not, so the
    // absolute form decides.
    const DWORD units = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (units == 0) return path;
    std::wstring full(units, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), units, &full[0], nullptr);
    if (written == 0 || written >= units) return path;
    full.resize(written);
    if (full.size() < MAX_PATH) return path;
    // The \\?\ form is taken literally: no slash is turned round for it.
    for (wchar_t& unit : full) {
        if (unit == L'/') unit = L'\\';
    }
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

SharedFile::~SharedFile() {
    if (handle_ != nullptr) CloseHandle(handle_);
    if (errorModeSet_) SetThreadErrorMode(previousErrorMode_, nullptr);
}

bool SharedFile::Open(const std::string& path) {
    const std::wstring wide = Utf8ToWide(path);
    if (wide.empty()) return false;
    const std::wstring name = OpenablePath(wide);
    // An empty removable drive or a failing disk fails the call instead of
    // asking the user in a system dialog inside the host.
    DWORD previous = 0;
    if (SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous)) {
        previousErrorMode_ = previous;
        errorModeSet_ = true;
    }
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    handle_ = handle;
    // Consoles, devices and pipes could block a read or never end; a folder
    // does not open without FILE_FLAG_BACKUP_SEMANTICS.
    LARGE_INTEGER size;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) || size.QuadPart < 0) return false;
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

std::size_t SharedFile::Read(char* into, std::size_t count) noexcept {
    if (handle_ == nullptr) return 0;
    DWORD got = 0;
    const DWORD ask = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);  // 1 GiB reads at most
    if (!ReadFile(handle_, into, ask, &got, nullptr)) return 0;
    return got;
}

// Large pages on Windows need a privilege that host processes rarely hold,
// and only whole allocations made for them: ordinary pages it is.
void HintLargeBuffer(void*, std::size_t) noexcept {}

} // namespace Orvane::Platform
