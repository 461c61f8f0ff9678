// The benchmark families, each registered by its own file, and what they
// share: the measurement settings and the one document kept loaded between
// the repetitions of a benchmark.
#pragma once

#include "BenchDocuments.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

namespace Orvane::Bench {

void RegisterReaderBenchmarks();
void RegisterResultTextBenchmarks();
void RegisterTuningScalingBenchmarks(const BenchDocumentSet& documents);
void RegisterOpenScalingBenchmarks(const BenchDocumentSet& documents);
// The jobs against the peers on the documents that one pass of takes well
// under a second, or (`large`) on the others.
void RegisterJobBenchmarks(const BenchDocumentSet& documents, bool large);

// Five repetitions reported as aggregates (the report reads the medians).
inline benchmark::internal::Benchmark* MeasureMedians(benchmark::internal::Benchmark* benchmark) {
    return benchmark->Repetitions(5)->ReportAggregatesOnly(true);
}

// The jobs on documents under 50 MB: 15 repetitions of 0.2 s, which the
// report runs interleaved in random order with the peers' repetitions, so
// that a burst of other load falls on a share of every reader's repetitions
// instead of on all of one reader's. The jobs on larger documents keep
// MeasureMedians in a process of their own: interleaved with the peers,
// each reader's pass would reuse memory that another reader's pass had
// faulted in, which a host opening one file does not get.
inline benchmark::internal::Benchmark* MeasureInterleavedMedians(benchmark::internal::Benchmark* benchmark) {
    return benchmark->Repetitions(15)->MinTime(0.2)->ReportAggregatesOnly(true);
}

// The input-doubling ladders: 31 repetitions of 0.1 s each. A ladder's
// target is on the ratio of neighbouring sizes' medians. Other load on a
// shared machine comes in bursts of seconds that can halve a job's speed,
// and a burst that lands on most repetitions of one size raises one step and
// lowers the next. Many short repetitions, interleaved over the whole run,
// give every size about the same share of a burst, and a median of 31
// stands until 16 of them are hit.
inline benchmark::internal::Benchmark* MeasureLadderMedians(benchmark::internal::Benchmark* benchmark) {
    return benchmark->Repetitions(31)->MinTime(0.1)->ReportAggregatesOnly(true);
}

// Google Benchmark calls a benchmark's function once per repetition and
// more while it sizes the iteration count. A job that works on an already
// loaded document loads it on the first call and keeps it until a benchmark
// asks for a different one, so at most one such document is loaded at a
// time and loading never enters a measurement.
class LoadedDocumentSlot {
public:
    // The document for `key`, loading it with `load` (which returns a
    // std::shared_ptr<T>, null on failure) when the slot holds another.
    template <class T, class Load>
    static T* Get(const std::string& key, Load load) {
        if (key != Key()) {
            Document().reset();
            Key().clear();
            std::shared_ptr<T> loaded = load();
            if (!loaded) return nullptr;
            Document() = std::move(loaded);
            Key() = key;
        }
        return static_cast<T*>(Document().get());
    }

private:
    static std::string& Key() {
        static std::string key;
        return key;
    }
    static std::shared_ptr<void>& Document() {
        static std::shared_ptr<void> document;
        return document;
    }
};

} // namespace Orvane::Bench
