// Scratch files for unit tests, named by UTF-8 paths relative to the working
// directory, on both targets.
#pragma once

#include "platform/Platform.h"

#include <cstdio>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

inline void WriteTestFile(const std::string& path, const std::string& bytes) {
#ifdef _WIN32
    std::ofstream out(Orvane::Platform::Utf8ToWide(path).c_str(), std::ios::binary | std::ios::trunc);
#else
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
#endif
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void RemoveTestFile(const std::string& path) {
#ifdef _WIN32
    DeleteFileW(Orvane::Platform::Utf8ToWide(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

// A file that exists for the lifetime of the object.
class ScratchFile {
public:
    ScratchFile(std::string path, const std::string& bytes) : path_(std::move(path)) { WriteTestFile(path_, bytes); }
    ~ScratchFile() { RemoveTestFile(path_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
