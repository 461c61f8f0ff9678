// Run-time loading of the built library (LoadLibraryW or dlopen) and the
// path helpers of the host tests.
#include "HostLibrary.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#ifndef ORVANE_LIBRARY_PATH
#error "ORVANE_LIBRARY_PATH must name the built library"
#endif
#ifndef ORVANE_FIXTURE_DIR
#error "ORVANE_FIXTURE_DIR must name the fixture folder"
#endif

namespace {

#ifdef _WIN32
std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                          static_cast<int>(utf8.size()), nullptr, 0);
    if (units <= 0) throw std::runtime_error("not UTF-8: " + utf8);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        units);
    return wide;
}

std::string LastErrorText() {
    return "Windows error " + std::to_string(static_cast<unsigned long>(GetLastError()));
}

unsigned long ProcessId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

// Removes what `folder` (in the \\?\ form) holds, then the folder itself.
// The depth is that of the test's own folders.
bool RemoveWideTree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    bool removed = true;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            removed = RemoveWideTree(path) && removed;
        } else {
            removed = DeleteFileW(path.c_str()) != 0 && removed;
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return RemoveDirectoryW(folder.c_str()) != 0 && removed;
}
#else
unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

// This process's scratch folder, created on first use and removed, with its
// contents, at exit.
class ScratchFolder {
 public:
    ScratchFolder()
        : path_(std::filesystem::temp_directory_path() / ("orvane-host-" + std::to_string(ProcessId()))) {
        // A folder of an earlier process with the same id may be left over.
        std::error_code error;
        RemoveFolderTree(path_, error);
        if (error) throw std::system_error(error, "cannot clear " + path_.u8string());
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        RemoveFolderTree(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

 private:
    std::filesystem::path path_;
};

} // namespace

void RemoveFolderTree(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
#ifdef _WIN32
    // The C++ library's own walk fails on paths of MAX_PATH or more.
    const std::wstring absolute = std::filesystem::absolute(folder).wstring();
    const std::wstring extended = absolute.compare(0, 2, L"\\\\") == 0 ? absolute : L"\\\\?\\" + absolute;
    if (GetFileAttributesW(extended.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (!RemoveWideTree(extended)) error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
    std::filesystem::remove_all(folder, error);
#endif
}

HostLibrary HostLibrary::Load() {
    const std::string path = NativePath(ORVANE_LIBRARY_PATH);
#ifdef _WIN32
    HMODULE module = LoadLibraryW(Widen(path).c_str());
    if (module == nullptr) throw std::runtime_error("LoadLibraryW(" + path + ") failed: " + LastErrorText());
    return HostLibrary(reinterpret_cast<void*>(module));
#else
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error("dlopen(" + path + ") failed: " + (reason != nullptr ? reason : "unknown"));
    }
    return HostLibrary(module);
#endif
}

HostLibrary& HostLibrary::Get() {
    static HostLibrary library = Load();
    return library;
}

HostLibrary::~HostLibrary() {
    if (module_ == nullptr) return;
#ifdef _WIN32
    FreeLibrary(reinterpret_cast<HMODULE>(module_));
#else
    dlclose(module_);
#endif
}

void* HostLibrary::Symbol(const char* name) const {
#ifdef _WIN32
    const FARPROC function = GetProcAddress(reinterpret_cast<HMODULE>(module_), name);
    // A function pointer carried as void*, the way dlsym hands it out.
    void* address = nullptr;
    static_assert(sizeof address == sizeof function, "function and object pointers differ in size");
    std::memcpy(&address, &function, sizeof address);
    return address;
#else
    return dlsym(module_, name);
#endif
}

std::string NativePath(const std::string& linuxPath) {
#ifdef _WIN32
    std::string path = linuxPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return !linuxPath.empty() && linuxPath[0] == '/' ? "Z:" + path : path;
#else
    return linuxPath;
#endif
}

std::string FixturePath(const std::string& name) { return NativePath(std::string(ORVANE_FIXTURE_DIR) + "/" + name); }

std::string TempPath(const std::string& name) {
    static const ScratchFolder folder;
    // The name's bytes are kept as they are, even when they are not UTF-8,
    // so that tests can hand the library malformed paths.
#ifdef _WIN32
    return folder.path().u8string() + "\\" + name;
#else
    return folder.path().string() + "/" + name;
#endif
}
