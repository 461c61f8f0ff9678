// Vell::FileInputStream: an input file stream opened by a UTF-8 path, in
// binary mode, sharing the file with other readers and writers.
#pragma once

#include <fstream>
#include <string>

namespace Vell {

class FileInputStream : public std::ifstream {
public:
    // Opens `path`. On failure the stream is in the failed state and
    // is_open() is false; nothing is thrown except std::bad_alloc.
    explicit FileInputStream(const std::string& path);
};

} // namespace Vell
