// `orvane lint` against OpenTuningFile on the same generated tuning files: a
// lint reads the file, copies it while indexing its lines, parses the copy
// with the library's reader and runs every rule, which read positions off
// the tree; its target is at most three times an open and close of the same
// file through the export. Both run at sizes that double, so time per byte
// that stays flat shows both are linear; the parts of a lint are measured on
// their own too.
//
//   orvane_lint_bench [--benchmark_filter=...]   (build linux-release)
#include "HeapPolicy.h"
#include "TuningDocumentGenerator.h"

#include "Lint.h"
#include "LintReport.h"
#include "ToolDocument.h"
#include "orvane.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t kMB = 1000 * 1000;

// This run's files, named apart from those of any other run.
std::filesystem::path FileNamed(std::int64_t bytes) {
    static const unsigned run = std::random_device()();
    return std::filesystem::temp_directory_path() /
           ("orvane-lint-bench-" + std::to_string(run) + "-" + std::to_string(bytes) + ".xml");
}

// The generated document of about `bytes`, written once to a temporary file.
const std::string& FileOfSize(std::int64_t bytes) {
    static std::map<std::int64_t, std::string> files;
    auto found = files.find(bytes);
    if (found == files.end()) {
        const std::string text = Orvane::Bench::GenerateTuningDocumentOfSize(static_cast<std::size_t>(bytes)).text;
        const std::filesystem::path path = FileNamed(bytes);
        std::ofstream(path, std::ios::binary) << text;
        found = files.emplace(bytes, path.u8string()).first;
    }
    return found->second;
}

void SetBytes(benchmark::State& state, const std::string& path) {
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(std::filesystem::u8path(path))));
}

void OpenClose(benchmark::State& state) {
    const std::string& path = FileOfSize(state.range(0));
    for (auto _ : state) {
        OrvaneDocument* document = OpenTuningFile(path.c_str());
        if (document == nullptr) state.SkipWithError("the library does not open the generated file");
        CloseTuningFile(document);
    }
    SetBytes(state, path);
}

// All of `orvane lint FILE` but writing its lines out, with its endpoints
// on as many threads as the tool takes, or on this thread alone.
void LintOn(benchmark::State& state, bool threads) {
    const std::string& path = FileOfSize(state.range(0));
    std::size_t findings = 0;
    for (auto _ : state) {
        const auto document = Orvane::Tool::ReadToolDocument(path);
        std::vector<Orvane::Tool::LintedFile> files{
            {path, threads ? Orvane::Tool::Lint(*document) : Orvane::Tool::Lint(*document, 1)}};
        const std::string text = Orvane::Tool::LintText(files);
        benchmark::DoNotOptimize(text.data());
        findings = files.front().diagnostics.size();
    }
    state.counters["findings"] = static_cast<double>(findings);
    SetBytes(state, path);
}
void Lint(benchmark::State& state) { LintOn(state, true); }
void LintOneThread(benchmark::State& state) { LintOn(state, false); }

// The parts of a lint, to see where its time goes: reading, indexing and
// parsing the file, and the rules over a document already read.
void ReadOnly(benchmark::State& state) {
    const std::string& path = FileOfSize(state.range(0));
    for (auto _ : state) {
        const auto document = Orvane::Tool::ReadToolDocument(path);
        benchmark::DoNotOptimize(document.get());
    }
    SetBytes(state, path);
}
void RulesOnly(benchmark::State& state) {
    const std::string& path = FileOfSize(state.range(0));
    const auto document = Orvane::Tool::ReadToolDocument(path);
    for (auto _ : state) {
        auto d = Orvane::Tool::Lint(*document);
        benchmark::DoNotOptimize(d.data());
    }
    SetBytes(state, path);
}
constexpr std::int64_t kSizes[] = {kMB * 5 / 4, kMB * 5 / 2, kMB * 5, kMB * 10, kMB * 20};

// Each size's lint runs right after its open and close, so that the two
// figures of a ratio see the same load on the machine.
void Register() {
    for (const std::int64_t size : kSizes) {
        for (const auto& job : {std::make_pair("lint/open_close", OpenClose), std::make_pair("lint/lint", Lint),
                                std::make_pair("lint/lint_one_thread", LintOneThread),
                                std::make_pair("lint/part_read_parse", ReadOnly),
                                std::make_pair("lint/part_rules", RulesOnly)}) {
            benchmark::RegisterBenchmark(job.first, job.second)
                ->Arg(size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(7)
                ->ReportAggregatesOnly(true);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Under glibc's default, a 10 MB text's buffers were kept for reuse and a
    // 20 MB one's handed back and faulted in afresh on every run.
    Orvane::Bench::KeepFreedMemoryForReuse();
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::int64_t size : kSizes) {
        std::error_code ignored;
        std::filesystem::remove(FileNamed(size), ignored);
    }
    return 0;
}
