// The reader's building blocks on inputs that double, so a per-byte rate
// that stays flat shows the work is linear: decoding references, the
// rescanning replace, and parsing a whole document in memory.
#include "BenchRegistry.h"
#include "TuningDocumentGenerator.h"

#include "xml/Parser.h"
#include "xml/StringUtil.h"
#include "xml/XmlElement.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Orvane::Bench {

namespace {

std::string Repeat(std::string_view unit, std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    while (text.size() + unit.size() <= bytes) text.append(unit);
    return text;
}

// "&amp;lt;" decodes to "<" only because the first pass's "&" is matched
// again by a later pass: the input that a rescanning decoder finds hardest.
void DecodeEscapedReferences(benchmark::State& state) {
    const std::string text = Repeat("&amp;lt;", static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string decoded = Vell::StringUtil::DecodeCharacterReferences(text);
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// "aaa...ab" with "ab" replaced by "b": every replacement forms the pattern
// again just before it, so the result is the single "b".
void ReplaceAllCascade(benchmark::State& state) {
    std::string text(static_cast<std::size_t>(state.range(0)) - 1, 'a');
    text.push_back('b');
    for (auto _ : state) {
        std::string replaced = Vell::StringUtil::ReplaceAll(text, "ab", "b");
        benchmark::DoNotOptimize(replaced.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

const std::string& DocumentOfSize(std::size_t bytes) {
    static std::map<std::size_t, std::string> documents;
    auto found = documents.find(bytes);
    if (found == documents.end()) {
        found = documents.emplace(bytes, GenerateTuningDocumentOfSize(bytes).text).first;
    }
    return found->second;
}

// The whole tree built from a document already in memory, and released.
void ParseDocument(benchmark::State& state) {
    const std::string& text = DocumentOfSize(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Vell::Parser parser(text.data(), text.size());
        Vell::XmlElement root(parser);
        benchmark::DoNotOptimize(&root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

} // namespace

void RegisterReaderBenchmarks() {
    constexpr std::int64_t kKiB = 1024;
    MeasureLadderMedians(benchmark::RegisterBenchmark("reader/DecodeCharacterReferences", DecodeEscapedReferences))
        ->RangeMultiplier(2)
        ->Range(64 * kKiB, 4096 * kKiB)
        ->Unit(benchmark::kMicrosecond);
    MeasureLadderMedians(benchmark::RegisterBenchmark("reader/ReplaceAll", ReplaceAllCascade))
        ->RangeMultiplier(2)
        ->Range(64 * kKiB, 4096 * kKiB)
        ->Unit(benchmark::kMicrosecond);
    // From 512 KiB on, a document, its copy and its tree no longer fit a
    // core's L2 cache (512 KiB here); the ladder once started at 128 KiB, and
    // its first steps measured the move from L2 to L3 rather than the parse.
    MeasureLadderMedians(benchmark::RegisterBenchmark("reader/Parse", ParseDocument))
        ->RangeMultiplier(2)
        ->Range(512 * kKiB, 16384 * kKiB)
        ->Unit(benchmark::kMillisecond);
}

} // namespace Orvane::Bench
