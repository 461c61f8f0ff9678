// `orvane lint` against OpenTuningFile on the same generated tuning files: a
// lint reads the file, parses it with the library's reader, maps positions
// in a second pass and runs every rule; its target is at most three times
// an open and close of the same file through the export. Both run at sizes
// that double, so time per byte that stays flat shows both are linear.
//
//   orvane_lint_bench [--benchmark_filter=...]   (build linux-release)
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
#include <string>

namespace {

constexpr std::int64_t kMB = 1000 * 1000;

// The generated document of about `bytes`, written once to a temporary file.
const std::string& FileOfSize(std::int64_t bytes) {
    static std::map<std::int64_t, std::string> files;
    auto found = files.find(bytes);
    if (found == files.end()) {
        const std::string text = Orvane::Bench::GenerateTuningDocumentOfSize(static_cast<std::size_t>(bytes)).text;
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("orvane-lint-bench-" + std::to_string(bytes) + ".xml");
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

// All of `orvane lint FILE` but writing its lines out.
void Lint(benchmark::State& state) {
    const std::string& path = FileOfSize(state.range(0));
    std::size_t findings = 0;
    for (auto _ : state) {
        const auto document = Orvane::Tool::ReadToolDocument(path);
        std::vector<Orvane::Tool::LintedFile> files{{path, Orvane::Tool::Lint(*document)}};
        const std::string text = Orvane::Tool::LintText(files);
        benchmark::DoNotOptimize(text.data());
        findings = files.front().diagnostics.size();
    }
    state.counters["findings"] = static_cast<double>(findings);
    SetBytes(state, path);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    for (const std::int64_t size : {kMB * 5 / 4, kMB * 5 / 2, kMB * 5, kMB * 10, kMB * 20}) benchmark->Arg(size);
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(OpenClose)->Name("lint/open_close")->Apply(Sizes);
BENCHMARK(Lint)->Name("lint/lint")->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::int64_t size : {kMB * 5 / 4, kMB * 5 / 2, kMB * 5, kMB * 10, kMB * 20}) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::temp_directory_path() /
                                    ("orvane-lint-bench-" + std::to_string(size) + ".xml"),
                                ignored);
    }
    return 0;
}
