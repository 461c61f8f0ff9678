// Scratch files and folders for the host tests: created under the target's
// scratch folder by UTF-8 names, removed again when the test is done.
#pragma once

#include "Exports.h"
#include "HostLibrary.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace HostTests {

// A path as the library takes it (UTF-8 bytes) made into a path this process
// can create files by. On Linux the bytes are the name, whatever they are.
inline std::filesystem::path FileSystemPath(const std::string& utf8) {
#ifdef _WIN32
    return std::filesystem::u8path(utf8);
#else
    return std::filesystem::path(utf8);
#endif
}

inline bool WriteFileBytes(const std::string& utf8Path, const std::string& bytes) {
    std::ofstream out(FileSystemPath(utf8Path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// A file with the given bytes for the lifetime of the object.
class ScratchFile {
public:
    ScratchFile(const std::string& name, const std::string& bytes) : path_(TempPath(name)) {
        written_ = WriteFileBytes(path_, bytes);
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(FileSystemPath(path_), ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The path in the form the library accepts.
    const char* path() const { return path_.c_str(); }
    bool written() const { return written_; }

private:
    std::string path_;
    bool written_ = false;
};

// An empty folder for the lifetime of the object.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name) : path_(TempPath(name)) {
        std::error_code error;
        created_ = std::filesystem::create_directory(FileSystemPath(path_), error);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove(FileSystemPath(path_), ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const char* path() const { return path_.c_str(); }
    bool created() const { return created_; }

private:
    std::string path_;
    bool created_ = false;
};

// Writes `text` to a scratch file, opens it with OpenTuningFile and removes
// the file again at once: the library keeps no file open behind a handle.
// Null when the library rejects the text.
inline Document OpenText(const std::string& name, const std::string& text) {
    const ScratchFile file(name, text);
    EXPECT_TRUE(file.written()) << "could not write " << file.path();
    return Document(LookUpExports().OpenTuningFile(file.path()));
}

} // namespace HostTests
