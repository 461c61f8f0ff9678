// Building result texts: n entry lines appended with n doubling, then the
// block handed over and freed as an export's caller does; and a tuning
// query, matching and matching nothing, on documents whose endpoint count
// doubles. Time per line and per byte should stay flat.
#include "BenchRegistry.h"
#include "OrvaneDocument.h"

#include "tuning/ResultText.h"
#include "orvane.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Orvane::Bench {

namespace {

// Building, appending, handing over and freeing all sit inside the timed loop, so the time per
// line covers the whole life of one text.
void AppendLines(benchmark::State& state) {
    const auto lines = static_cast<std::int64_t>(state.range(0));
    std::int64_t bytes = 0;
    for (auto _ : state) {
        ResultText text;
        for (std::int64_t i = 0; i < lines; ++i) text.Append("band_gain_12", "-2.75");
        // The length is read before Release gives the block away. Each pass appends the same
        // lines, so the last length holds for all of them in the byte rate.
        bytes = text.Length();
        char* block = text.Release();
        benchmark::DoNotOptimize(block);
        FreeResultText(block);
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void TuningQuery(benchmark::State& state, const DocumentFile& file) {
    // The document is obtained before the loop, so opening it is not part of the measured time.
    OpenDocument* document = OrvaneLoaded(file);
    if (document == nullptr) {
        state.SkipWithError("OpenTuningFile failed");
        return;
    }
    const TuningSelectionArgs& s = file.lastProfile;
    for (auto _ : state) {
        char* text = OrvaneTuning(document->handle, s);
        // SkipWithError does not leave the loop by itself, so the return is needed. It also keeps
        // the rates below from being set for a failed run.
        if (text == nullptr) {
            state.SkipWithError("ParseTuningData gave null");
            return;
        }
        FreeBuffer(text);
    }
    // Both rates count the input, endpoints and file bytes, not the returned text, so that steps
    // of the ladder can be compared.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(file.endpointCount));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.bytes));
}

// A selection that matches nothing, so the walk reaches the end and fails.
void TuningQueryNoMatch(benchmark::State& state, const DocumentFile& file) {
    OpenDocument* document = OrvaneLoaded(file);
    if (document == nullptr) return state.SkipWithError("OpenTuningFile failed");
    TuningSelectionArgs selection = file.lastProfile;
    // Only the profile type changes, to one the generator's list does not hold; the endpoint
    // fields keep their values.
    selection.profileType = "no_such_profile";
    for (auto _ : state) {
        char* text = OrvaneTuning(document->handle, selection);
        // Null is the expected result here. A text that does come back must still be freed before
        // the run is given up.
        if (text != nullptr) {
            FreeBuffer(text);
            return state.SkipWithError("ParseTuningData matched");
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(file.endpointCount));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.bytes));
}

} // namespace

void RegisterResultTextBenchmarks() {
    MeasureLadderMedians(benchmark::RegisterBenchmark("result_text/Append", AppendLines))
        ->RangeMultiplier(2)
        ->Range(1 << 10, 1 << 20)
        ->Unit(benchmark::kMicrosecond);
}

void RegisterTuningScalingBenchmarks(const BenchDocumentSet& documents) {
    const std::pair<const char*, void (*)(benchmark::State&, const DocumentFile&)> families[] = {
        {"tuning_scaling/ParseTuningData", TuningQuery}, {"tuning_scaling/ParseTuningData_no_match", TuningQueryNoMatch}};
    for (const auto& [family, function] : families) {
        for (const DocumentFile& file : documents.scaling) {
            // A file labelled "64" would be registered as
            // "tuning_scaling/ParseTuningData/64_endpoints".
            const std::string name = std::string(family) + "/" + file.label + "_endpoints";
            MeasureLadderMedians(benchmark::RegisterBenchmark(name.c_str(), function, file))->Unit(benchmark::kMicrosecond);
        }
    }
}

} // namespace Orvane::Bench
