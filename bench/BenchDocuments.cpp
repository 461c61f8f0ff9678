// Writing the benchmark documents to files.
#include "BenchDocuments.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace Orvane::Bench {

namespace {

// Puts generated XML texts on disk and returns a record of each file's label, path and size, plus,
// for tuning documents, the selection that later queries ask for. WriteBenchDocuments builds the
// whole set; its tuning, scaling and broken files go through WriteTuningDocument, which adds the
// profile and endpoint count to what WriteDocument recorded. A failed write throws, so a caller
// gets a complete set or an exception. The records hold paths, not texts, so a TemporaryDirectory
// the files were written into has to outlive every benchmark that opens them.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what the stream still buffers, and a flush that fails, on a full disk for
    // example, sets the stream's failure state. The test therefore comes after the close, where it
    // also catches a failed open or write.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

DocumentFile WriteDocument(const std::filesystem::path& directory, const std::string& fileName,
                           std::string label, const std::string& text) {
    DocumentFile file;
    file.label = std::move(label);
    file.path = (directory / fileName).u8string();
    file.bytes = text.size();
    WriteFile(file.path, text);
    std::cerr << "  " << file.path << ": " << file.bytes << " bytes\n";
    return file;
}

} // namespace

DocumentFile WriteTuningDocument(const std::filesystem::path& directory, const std::string& fileName,
                                 std::string label, const TuningDocument& document) {
    DocumentFile file = WriteDocument(directory, fileName, std::move(label), document.text);
    file.lastProfile = document.lastProfile;
    file.endpointCount = document.endpointCount;
    return file;
}

DocumentFile WriteSmallTuningDocument(const std::filesystem::path& directory) {
    return WriteTuningDocument(directory, "tuning_12KB.xml", "12KB",
                               GenerateTuningDocumentOfSize(kSmallDocumentBytes, kDefaultSeed, SmallTuningShape()));
}

BenchDocumentSet WriteBenchDocuments(const std::filesystem::path& directory, bool quick) {
    const auto started = std::chrono::steady_clock::now();
    std::cerr << "Generating benchmark documents in " << directory.u8string() << "\n";
    BenchDocumentSet set;
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    set.tuning.push_back(WriteSmallTuningDocument(directory));
    for (const std::size_t megabytes : {1, 10, 100}) {
        if (quick && megabytes > 10) continue;
        const std::string label = std::to_string(megabytes) + "MB";
        set.tuning.push_back(WriteTuningDocument(directory, "tuning_" + label + ".xml", label,
                                         GenerateTuningDocumentOfSize(megabytes * kMiB)));
    }
    for (std::size_t endpoints = 8; endpoints <= 1024; endpoints *= 2) {
        const std::string label = std::to_string(endpoints);
        TuningDocument document = GenerateTuningDocument(endpoints);
        // The whole document is written first, because the resize below cuts this same text in
        // place.
        set.scaling.push_back(WriteTuningDocument(directory, "scaling_" + label + "_endpoints.xml", label, document));
        // Broken near its end: the reader has read everything before it
        // finds out.
        document.text.resize(document.text.rfind("</device_data>"));
        // lastProfile and endpointCount still describe the uncut document, while bytes is the
        // shortened length.
        set.broken.push_back(WriteTuningDocument(directory, "broken_" + label + "_endpoints.xml", label, document));
    }
    set.settings = WriteDocument(directory, "settings_1000000.xml", "1000000", GenerateSettingsDocument(1000000));
    set.references = WriteDocument(directory, "references_4MB.xml", "4MB", GenerateReferencesDocument(4 * kMiB));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::cerr << "Generated in " << took.count() << " s\n";
    return set;
}

TemporaryDirectory::TemporaryDirectory() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::string stem = "orvane_bench_" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = base / (stem + "_" + std::to_string(attempt));
        // create_directory returns false when the directory already exists, so a folder left by an
        // earlier process with the same id is not reused: after suffix _0 comes _1, up to _99.
        if (std::filesystem::create_directory(path_)) return;
    }
    throw std::runtime_error("cannot create a folder under " + base.u8string());
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // The overload with an error_code reports a failed removal there instead of throwing, since an
    // exception leaving a destructor would end the program.
    std::filesystem::remove_all(path_, ignored);
}

} // namespace Orvane::Bench
