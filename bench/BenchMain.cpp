// orvane_bench: generates the documents, checks that the peers give Orvane's
// texts, then runs every benchmark. Besides Google Benchmark's own flags:
//   --orvane_quick                 leave out the 100 MB document
//   --orvane_write_documents=DIR   only write the documents into DIR (kept)
//   --orvane_only=jobs             only the jobs against the peers on the
//                                  documents under 50 MB
//   --orvane_only=large_jobs       only the jobs against the peers on the
//                                  larger documents
//   --orvane_only=doubling         only the input-doubling benchmarks, with
//                                  freed memory kept for reuse (below)
// Progress goes to standard error, so --benchmark_format=json output on
// standard output stays clean.
#include "BenchDocuments.h"
#include "BenchRegistry.h"
#include "HeapPolicy.h"
#include "OutputCheck.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The input-doubling benchmarks keep freed memory for reuse at every size
// (HeapPolicy.h). Under glibc's default, adapted to the generated documents,
// a block of 32 MiB or more, or a heap that grew past twice the adapted
// threshold, went back to the system and faulted in afresh on every
// iteration: about 8,000 faults per open of the 30 MB document and none for
// the 15 MB one, 12,000 per 1 M line result text and none for 0.5 M lines.
// The jobs against the peers keep the default, in a process of their own; a
// host that opens a file once pays those faults at every size, as the memory
// probe shows.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bool quick = false;
    bool jobs = true;
    bool largeJobs = true;
    bool doubling = true;
    std::optional<std::filesystem::path> writeTo;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        constexpr std::string_view kWrite = "--orvane_write_documents=";
        if (argument == "--orvane_quick") {
            quick = true;
        } else if (argument == "--orvane_only=jobs") {
            doubling = largeJobs = false;
        } else if (argument == "--orvane_only=large_jobs") {
            doubling = jobs = false;
        } else if (argument == "--orvane_only=doubling") {
            jobs = largeJobs = false;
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
        if (doubling) {
            if (!jobs && !largeJobs) Orvane::Bench::KeepFreedMemoryForReuse();
            RegisterReaderBenchmarks();
            RegisterResultTextBenchmarks();
            RegisterTuningScalingBenchmarks(documents);
            RegisterOpenScalingBenchmarks(documents);
        }
        if (jobs) RegisterJobBenchmarks(documents, false);
        if (largeJobs) RegisterJobBenchmarks(documents, true);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
}
