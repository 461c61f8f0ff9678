// The host-test harness: loads the built library at run time, as a host
// application does, and turns paths into the form the library accepts on
// this target.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// Loads the built library once per process, at run time, as a host would.
// The library stays loaded until the process ends.
class HostLibrary {
 public:
    // The library at ORVANE_LIBRARY_PATH, loaded on the first call.
    // Throws std::runtime_error (with the loader's reason) when it does not
    // load; the next call tries again.
    static HostLibrary& Get();

    // The export called `name`, or nullptr when the library has none.
    void* Symbol(const char* name) const;

    // The export called `name` as a pointer to a function of type F
    // (e.g. Function<decltype(OpenTuningFile)>("OpenTuningFile")), or nullptr.
    template <class F>
    F* Function(const char* name) const {
        return reinterpret_cast<F*>(Symbol(name));
    }

    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;
    ~HostLibrary();

 private:
    explicit HostLibrary(void* module) : module_(module) {}
    static HostLibrary Load();

    HostLibrary(HostLibrary&& other) noexcept : module_(other.module_) { other.module_ = nullptr; }

    void* module_;
};

// ORVANE_FIXTURE_DIR + "/" + name, as a path the library accepts (UTF-8; on
// Windows a drive path such as "Z:\\work\\...\\x.xml").
std::string FixturePath(const std::string& name);

// A writable scratch path (native form, UTF-8) in a folder of this process's
// own; the folder and what is in it are removed when the process ends.
std::string TempPath(const std::string& name);

// Removes `folder` and everything in it, as std::filesystem::remove_all
// does, also where the paths inside are MAX_PATH or longer: on Windows
// through their \\?\ form, which the C++ library does not add itself.
void RemoveFolderTree(const std::filesystem::path& folder, std::error_code& error);

// A Linux path in the form this target's file API takes: unchanged on Linux;
// under Wine the Linux root is drive Z:, so "/a/b" becomes "Z:\\a\\b".
std::string NativePath(const std::string& linuxPath);
