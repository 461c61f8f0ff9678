// The documents the benchmarks read from disk: generated once at start-up
// into a temporary folder, which is removed again when the run ends.
#pragma once

#include "TuningDocumentGenerator.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Orvane::Bench {

struct DocumentFile {
    std::string label;  // "10MB", "1000000", ... as it appears in benchmark names
    std::string path;
    std::uint64_t bytes = 0;
    TuningSelectionArgs lastProfile;  // tuning documents only
    std::size_t endpointCount = 0;    // tuning documents only
};

struct BenchDocumentSet {
    std::vector<DocumentFile> tuning;   // about 12 KB (small shape), 1, 10 and 100 MB
    std::vector<DocumentFile> scaling;  // endpoint counts doubling
    std::vector<DocumentFile> broken;   // the same, each with its root left unclosed
    DocumentFile settings;              // 1,000,000 settings
    DocumentFile references;            // one value of "&amp;lt;" repeated
};

// `quick` leaves out the 100 MB document, for short runs while developing.
BenchDocumentSet WriteBenchDocuments(const std::filesystem::path& directory, bool quick);

// The small realistic tuning document (about 12 KB), labelled "12KB".
DocumentFile WriteSmallTuningDocument(const std::filesystem::path& directory);

// `document` written to directory/fileName; progress to standard error.
DocumentFile WriteTuningDocument(const std::filesystem::path& directory, const std::string& fileName,
                                 std::string label, const TuningDocument& document);

// A fresh folder under the system's temporary directory, removed with all
// it holds when this object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace Orvane::Bench
