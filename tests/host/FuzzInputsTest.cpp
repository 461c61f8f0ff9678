// Every seed and regression input of the fuzz targets, replayed through the
// exports a host looks up, with the fuzzer's own checks: inputs that once
// broke the library stay fixed on both targets.
#include "Exports.h"
#include "HostLibrary.h"

#include "../../fuzz/ExportsExercise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#ifndef ORVANE_FUZZ_DIR
#error "ORVANE_FUZZ_DIR must name the fuzz folder"
#endif

namespace HostTests {
namespace {

class FuzzInputsTest : public HostTest {};

// The files in `folder`; none when it does not exist.
std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder), missing)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(FuzzInputsTest, EveryCorpusAndRegressionInputPassesTheFuzzChecks) {
    // fuzz/regressions holds the inputs that fuzzing found to break the
    // library, once there are any; the corpus is never empty.
    EXPECT_FALSE(FilesIn(std::string(ORVANE_FUZZ_DIR) + "/corpus").empty()) << "no inputs in fuzz/corpus";
    for (const char* folder : {"corpus", "regressions"}) {
        const std::vector<std::filesystem::path> files = FilesIn(std::string(ORVANE_FUZZ_DIR) + "/" + folder);
        for (const std::filesystem::path& file : files) {
            const std::string name = std::string(folder) + "/" + file.filename().u8string();
            SCOPED_TRACE(name);
            const std::string bytes = ReadBytes(file);
            OrvaneFuzz::ExerciseExports(api, file.u8string(), bytes,
                                        [&](const std::string& message) { ADD_FAILURE() << message; });
        }
    }
}

} // namespace
} // namespace HostTests
