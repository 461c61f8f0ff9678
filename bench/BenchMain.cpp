// orvane_bench: generates the documents, checks that the peers give Orvane's
// texts, then runs every benchmark. Besides Google Benchmark's own flags:
//   --orvane_quick                 leave out the 100 MB document
//   --orvane_write_documents=DIR   only write the documents into DIR (kept)
// Progress goes to standard error, so --benchmark_format=json output on
// standard output stays clean.
#include "BenchDocuments.h"
#include "BenchRegistry.h"
#include "OutputCheck.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bool quick = false;
    std::optional<std::filesystem::path> writeTo;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        constexpr std::string_view kWrite = "--orvane_write_documents=";
        if (argument == "--orvane_quick") {
            quick = true;
        } else if (argument.substr(0, kWrite.size()) == kWrite) {
            writeTo = std::filesystem::path(std::string(argument.substr(kWrite.size())));
        } else {
            std::cerr << argv[0] << ": unrecognized argument '" << argument << "'\n";
            return 1;
        }
    }

    try {
        using namespace Orvane::Bench;
        if (writeTo) {
            std::filesystem::create_directories(*writeTo);
            const BenchDocumentSet documents = WriteBenchDocuments(*writeTo, quick);
            for (const DocumentFile& file : documents.tuning) std::cout << file.path << "\n";
            return 0;
        }

        const TemporaryDirectory directory;
        const BenchDocumentSet documents = WriteBenchDocuments(directory.path(), quick);
        if (!PeerOutputsMatchOrvane(documents)) {
            std::cerr << "Peer outputs differ from Orvane's: not benchmarking a different job\n";
            return 1;
        }
        for (const DocumentFile& file : documents.tuning) {
            benchmark::AddCustomContext("document_" + file.label,
                                        std::to_string(file.bytes) + " bytes, " +
                                            std::to_string(file.endpointCount) + " endpoints");
        }
        RegisterReaderBenchmarks();
        RegisterResultTextBenchmarks();
        RegisterTuningScalingBenchmarks(documents);
        RegisterOpenScalingBenchmarks(documents);
        RegisterJobBenchmarks(documents);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
}
