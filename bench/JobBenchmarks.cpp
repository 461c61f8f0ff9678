// The jobs a host does with a tuning file, each measured for Orvane (through
// its exported functions) and for the three peers doing the same job over
// their own trees. Names are "<job>/<reader>/<size>", which the report
// script groups into rows. Also Orvane's open over documents that double,
// whole and broken near their end.
#include "BenchRegistry.h"
#include "OrvaneDocument.h"
#include "PeerQueries.h"
#include "PeerReaders.h"

#include "orvane.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Orvane::Bench {

namespace {

// Times each job for each reader and document. RegisterJobBenchmarks puts Orvane's function for a
// job beside those of the three peers in a Job, and RegisterJob hands each function with its
// document to Google Benchmark, which calls them once main runs the registered benchmarks. Jobs
// that open a file do so inside the timed loop; jobs that query a loaded one fetch it from
// LoadedDocumentSlot before the loop. An unexpected outcome skips the benchmark with an error
// instead of reporting a time. The limit here, 50 * 1,048,576 = 52,428,800 bytes, divides the
// documents into two groups, and a file of exactly that size counts as large.
constexpr std::uint64_t kSingleIterationBytes = std::uint64_t{50} << 20;

// The documents whose jobs run apart from the others, not interleaved.
bool IsLarge(const DocumentFile& file) { return file.bytes >= kSingleIterationBytes; }

template <class Peer>
typename Peer::Document* PeerLoaded(const DocumentFile& file) {
    // The key joins reader and path, so asking for another reader's tree of the same file also
    // replaces the one held. The slot owns the document: the returned pointer is good until a call
    // with a different key, and callers must not delete it.
    return LoadedDocumentSlot::Get<typename Peer::Document>(std::string(Peer::kName) + ":" + file.path, [&] {
        return std::shared_ptr<typename Peer::Document>(Peer::Load(file.path));
    });
}

void CountBytes(benchmark::State& state, const DocumentFile& file) {
    // Counts the whole file once per iteration, also for jobs that query a loaded document and
    // read no file. 10 iterations over a 12,000 byte file give 120,000 bytes, which the library
    // divides by the time for a rate.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.bytes));
}

// Writes `text` and its NUL when they fit, else empties the buffer: the
// buffer rule of the header queries.
void WriteWholeOrEmpty(const std::string& text, char* buffer, std::size_t size) {
    // The NUL counts towards the size: with a 64 byte buffer, 63 characters are copied and 64
    // leave it empty, never a cut text. The size must be at least 1, because the other branch
    // still writes one byte.
    if (text.size() + 1 <= size) {
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    } else {
        buffer[0] = '\0';
    }
}

// --- Orvane -------------------------------------------------------------

void OrvaneOpenClose(benchmark::State& state, const DocumentFile& file) {
    // Both the open and the close are inside the timed loop, as the peers' load and destruction
    // are. The references job and the open ladder use this function too.
    for (auto _ : state) {
        const DocumentHandle handle = OpenTuningFile(file.path.c_str());
        // SkipWithError only marks the run as failed; the return is what leaves the loop. Both
        // return nothing, so they fit in one statement.
        if (handle == nullptr) return state.SkipWithError("OpenTuningFile failed");
        CloseTuningFile(handle);
    }
    CountBytes(state, file);
}

void OrvaneOpenTuningClose(benchmark::State& state, const DocumentFile& file) {
    for (auto _ : state) {
        const DocumentHandle handle = OpenTuningFile(file.path.c_str());
        if (handle == nullptr) return state.SkipWithError("OpenTuningFile failed");
        char* text = OrvaneTuning(handle, file.lastProfile);
        if (text == nullptr) return state.SkipWithError("ParseTuningData gave null");
        // The text is a buffer the library handed out, so it goes back through FreeBuffer, and
        // that release is part of the measured time.
        FreeBuffer(text);
        CloseTuningFile(handle);
    }
    CountBytes(state, file);
}

void OrvaneTuningOnly(benchmark::State& state, const DocumentFile& file) {
    // Loaded ahead of the loop, so opening the file stays out of the measurement. The slot keeps
    // the document afterwards, which is why nothing here closes it.
    OpenDocument* document = OrvaneLoaded(file);
    if (document == nullptr) return state.SkipWithError("OpenTuningFile failed");
    for (auto _ : state) {
        char* text = OrvaneTuning(document->handle, file.lastProfile);
        if (text == nullptr) return state.SkipWithError("ParseTuningData gave null");
        FreeBuffer(text);
    }
    CountBytes(state, file);
}

void OrvaneFormatVersion(benchmark::State& state, const DocumentFile& file) {
    char buffer[64];
    for (auto _ : state) {
        // Emptied on every pass, so that a call that writes nothing is noticed instead of passing
        // on the text left by the iteration before.
        buffer[0] = '\0';
        GetFormatVersion(file.path.c_str(), buffer, sizeof buffer);
        if (buffer[0] == '\0') return state.SkipWithError("GetFormatVersion wrote nothing");
    }
    CountBytes(state, file);
}

void OrvaneSettings(benchmark::State& state, const DocumentFile& file) {
    OpenDocument* document = OrvaneLoaded(file);
    if (document == nullptr) return state.SkipWithError("OpenTuningFile failed");
    for (auto _ : state) {
        char* text = ParseSettings(document->handle);
        if (text == nullptr) return state.SkipWithError("ParseSettings gave null");
        FreeBuffer(text);
    }
    CountBytes(state, file);
}

// The document must not open: timed to show a failure costs no more than
// linear time either.
void OrvaneOpenFails(benchmark::State& state, const DocumentFile& file) {
    for (auto _ : state) {
        const DocumentHandle handle = OpenTuningFile(file.path.c_str());
        // The test is the reverse of the other jobs': a handle means the broken document was
        // accepted. It is closed before the benchmark is skipped, so it does not leak.
        if (handle != nullptr) {
            CloseTuningFile(handle);
            return state.SkipWithError("OpenTuningFile opened a broken document");
        }
    }
    CountBytes(state, file);
}

// --- Peers --------------------------------------------------------------

template <class Peer>
using Queries = PeerQueries<typename Peer::Dom>;

template <class Peer>
void PeerOpenClose(benchmark::State& state, const DocumentFile& file) {
    // The document is a local of the loop body, so its destruction at the end of each pass is
    // timed, the counterpart of Orvane's close. DoNotOptimize keeps the compiler from dropping a
    // load whose result is not otherwise used.
    for (auto _ : state) {
        auto document = Peer::Load(file.path);
        if (!document) return state.SkipWithError("load failed");
        benchmark::DoNotOptimize(document.get());
    }
    CountBytes(state, file);
}

// The peer's tuning text for the file's last profile; false when it has none.
template <class Peer>
bool PeerTuningQuery(const typename Peer::Document& document, const DocumentFile& file) {
    // Asks for the same selection that OrvaneTuning passes for this file, so both sides build the
    // text of the same profile. The text is freed on return, inside the caller's timed loop.
    auto text = Queries<Peer>::TuningText(Peer::Dom::Root(document), file.lastProfile, PeerTable<typename Peer::Dom>());
    if (!text) return false;
    benchmark::DoNotOptimize(text->data());
    return true;
}

template <class Peer>
void PeerOpenTuningClose(benchmark::State& state, const DocumentFile& file) {
    for (auto _ : state) {
        auto document = Peer::Load(file.path);
        if (!document) return state.SkipWithError("load failed");
        if (!PeerTuningQuery<Peer>(*document, file)) return state.SkipWithError("no tuning text");
    }
    CountBytes(state, file);
}

template <class Peer>
void PeerTuningOnly(benchmark::State& state, const DocumentFile& file) {
    // The pointer is borrowed from the slot, and only the query and the freeing of its text are
    // timed.
    const typename Peer::Document* document = PeerLoaded<Peer>(file);
    if (document == nullptr) return state.SkipWithError("load failed");
    for (auto _ : state) {
        if (!PeerTuningQuery<Peer>(*document, file)) return state.SkipWithError("no tuning text");
    }
    CountBytes(state, file);
}

template <class Peer>
void PeerFormatVersion(benchmark::State& state, const DocumentFile& file) {
    char buffer[64];
    for (auto _ : state) {
        // The peer loads the whole document on every pass to reach the version, since its query
        // starts from the root of a loaded tree. The copy into a 64 byte buffer matches the form
        // in which GetFormatVersion delivers its answer.
        auto document = Peer::Load(file.path);
        if (!document) return state.SkipWithError("load failed");
        auto version = Queries<Peer>::FormatVersion(Peer::Dom::Root(*document));
        if (!version) return state.SkipWithError("no version");
        WriteWholeOrEmpty(*version, buffer, sizeof buffer);
        benchmark::DoNotOptimize(buffer);
    }
    CountBytes(state, file);
}

template <class Peer>
void PeerSettings(benchmark::State& state, const DocumentFile& file) {
    const typename Peer::Document* document = PeerLoaded<Peer>(file);
    if (document == nullptr) return state.SkipWithError("load failed");
    for (auto _ : state) {
        // The text is built anew on each pass and freed at its end, as Orvane's is by FreeBuffer.
        auto text = Queries<Peer>::SettingsText(Peer::Dom::Root(*document));
        if (!text) return state.SkipWithError("no settings text");
        benchmark::DoNotOptimize(text->data());
    }
    CountBytes(state, file);
}

// Loading the references document, then reading its one large value: the
// value is what a host loads the file for, and tinyxml2 decodes a value
// only when it is first read.
template <class Peer>
void PeerOpenReferences(benchmark::State& state, const DocumentFile& file) {
    using Dom = typename Peer::Dom;
    for (auto _ : state) {
        auto document = Peer::Load(file.path);
        if (!document) return state.SkipWithError("load failed");
        const auto setting = Dom::FindChild(Dom::Root(*document), "setting");
        // A missing level gives an empty element or attribute that is passed down to the single
        // test of value, so a document of another shape is skipped with an error instead of being
        // read through a missing node.
        const auto banner = setting ? Dom::FirstChild(setting) : typename Dom::Element{};
        const auto value = banner ? Dom::FirstAttribute(banner) : typename Dom::Attribute{};
        if (!value) return state.SkipWithError("no value");
        benchmark::DoNotOptimize(Dom::AttributeValue(value));
    }
    CountBytes(state, file);
}

// --- Registration -------------------------------------------------------

using JobFunction = void (*)(benchmark::State&, const DocumentFile&);

// One job with its function for each reader. The macro below expands to the three peer functions
// in the order of these fields, so reordering them without the macro would time one peer under
// another's name. readsFileEachIteration is true for jobs that open the file inside their loop.
struct Job {
    const char* name;
    JobFunction orvane;
    JobFunction pugixml;
    JobFunction tinyxml2;
    JobFunction rapidxml;
    bool readsFileEachIteration;
};

void RegisterJob(const Job& job, const DocumentFile& file) {
    const std::pair<const char*, JobFunction> readers[] = {
        {"orvane", job.orvane},
        {PugixmlPeer::kName, job.pugixml},
        {Tinyxml2Peer::kName, job.tinyxml2},
        {RapidxmlPeer::kName, job.rapidxml}};
    const bool large = IsLarge(file);
    for (const auto& [reader, function] : readers) {
        // For example "open_close/orvane/10MB".
        const std::string name = std::string(job.name) + "/" + reader + "/" + file.label;
        benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(name.c_str(), function, file);
        // Large documents take the settings without a MinTime, which is what allows Iterations(1)
        // below: Google Benchmark does not accept both on one benchmark. Wall-clock time is
        // reported, so time spent waiting for the file counts as well.
        benchmark::internal::Benchmark* benchmark =
            (large ? MeasureMedians(registered) : MeasureInterleavedMedians(registered))
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        // One pass of a 100 MB document takes a second or more: five single
        // passes give the median without stretching the run.
        if (job.readsFileEachIteration && large) benchmark->Iterations(1);
    }
}

} // namespace

// Each peer's function for a job, in the order of Job's fields.
#define ORVANE_PEER_FUNCTIONS(peerJob) peerJob<PugixmlPeer>, peerJob<Tinyxml2Peer>, peerJob<RapidxmlPeer>

void RegisterJobBenchmarks(const BenchDocumentSet& documents, bool large) {
    const Job openClose{"open_close", OrvaneOpenClose, ORVANE_PEER_FUNCTIONS(PeerOpenClose), true};
    const Job openTuningClose{"open_tuning_close", OrvaneOpenTuningClose, ORVANE_PEER_FUNCTIONS(PeerOpenTuningClose),
                              true};
    // The flag is false because the document stays loaded between passes, so even on a large file
    // the library chooses the iteration count.
    const Job tuningOnly{"tuning", OrvaneTuningOnly, ORVANE_PEER_FUNCTIONS(PeerTuningOnly), false};
    const Job formatVersion{"format_version", OrvaneFormatVersion, ORVANE_PEER_FUNCTIONS(PeerFormatVersion), true};
    const Job settings{"settings", OrvaneSettings, ORVANE_PEER_FUNCTIONS(PeerSettings), false};
    const Job openReferences{"open_references", OrvaneOpenClose, ORVANE_PEER_FUNCTIONS(PeerOpenReferences), true};
#undef ORVANE_PEER_FUNCTIONS

    // A file belongs to exactly one group, so main can call this once with false and once with
    // true without registering a benchmark twice.
    const auto inGroup = [large](const DocumentFile& file) { return IsLarge(file) == large; };
    for (const Job* job : {&openClose, &openTuningClose, &tuningOnly}) {
        for (const DocumentFile& file : documents.tuning) {
            if (inGroup(file)) RegisterJob(*job, file);
        }
    }
    for (const DocumentFile& file : documents.tuning) {
        // The version job runs on the small group only; a call with large set registers none of
        // it.
        if (!large && !IsLarge(file)) RegisterJob(formatVersion, file);
    }
    // The settings and references documents are placed by their written size like the others, so
    // each is registered by just one of the two calls.
    if (inGroup(documents.settings)) RegisterJob(settings, documents.settings);
    if (inGroup(documents.references)) RegisterJob(openReferences, documents.references);
}

void RegisterOpenScalingBenchmarks(const BenchDocumentSet& documents) {
    struct Family {
        const char* name;
        JobFunction function;
        const std::vector<DocumentFile>& files;
    };
    // The same ladder of endpoint counts twice, whole and cut, with the function that expects each
    // outcome. Names come out as "open_scaling/OpenTuningFile/8_endpoints", and a step's cost can
    // be compared between the families.
    const Family families[] = {{"open_scaling/OpenTuningFile", OrvaneOpenClose, documents.scaling},
                               {"open_scaling/OpenTuningFile_root_unclosed", OrvaneOpenFails, documents.broken}};
    for (const Family& family : families) {
        for (const DocumentFile& file : family.files) {
            const std::string name = std::string(family.name) + "/" + file.label + "_endpoints";
            MeasureLadderMedians(benchmark::RegisterBenchmark(name.c_str(), family.function, file))
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace Orvane::Bench
