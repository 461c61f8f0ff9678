// orvane_bench_windows: Orvane.dll against rapidxml on Windows (or under
// Wine), in one process built with one compiler and one set of flags.
// Writes a 12 KB, a 1 MB and a 10 MB tuning document into a temporary
// folder, checks that rapidxml's tuning text equals Orvane's byte for byte,
// then times open+close and open + ParseTuningData + FreeBuffer + close for
// each reader, the repetitions of every job interleaved in random order, and
// prints the medians as Google Benchmark JSON, which bench/report.py reads.
// Google Benchmark is not packaged for mingw-w64, hence this small timing
// loop. Progress goes to standard error.
//
//   orvane_bench_windows [--repetitions=N (15)] [--min-seconds=S per repetition (0.2)]
#include "BenchDocuments.h"
#include "PeerQueries.h"
#include "RapidxmlReader.h"

#include "orvane.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace Orvane::Bench;
using Clock = std::chrono::steady_clock;

std::vector<DocumentFile> WriteDocuments(const std::filesystem::path& directory) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    std::cerr << "Generating benchmark documents in " << directory.u8string() << "\n";
    std::vector<DocumentFile> files = {WriteSmallTuningDocument(directory)};
    for (const std::size_t megabytes : {1, 10}) {
        const std::string label = std::to_string(megabytes) + "MB";
        files.push_back(WriteTuningDocument(directory, "tuning_" + label + ".xml", label,
                                            GenerateTuningDocumentOfSize(megabytes * kMiB)));
    }
    return files;
}

char* OrvaneTuning(DocumentHandle handle, const TuningSelectionArgs& s) {
    return ParseTuningData(handle, s.endpointType.c_str(), s.operatingMode.c_str(), s.endpointBrand.c_str(),
                           s.endpointModel.c_str(), s.profileType.c_str());
}

std::optional<std::string> RapidxmlTuning(const RapidxmlDocument& document, const DocumentFile& file) {
    return PeerQueries<RapidxmlDom>::TuningText(RapidxmlDom::Root(document), file.lastProfile,
                                                PeerTable<RapidxmlDom>());
}

// Rapidxml must answer with Orvane's exact text, or the two jobs differ.
bool SameTuningText(const DocumentFile& file) {
    std::optional<std::string> orvane;
    if (const DocumentHandle handle = OpenTuningFile(file.path.c_str())) {
        if (char* text = OrvaneTuning(handle, file.lastProfile)) {
            orvane = text;
            FreeBuffer(text);
        }
        CloseTuningFile(handle);
    }
    const auto document = LoadWithRapidxml(file.path);
    const std::optional<std::string> rapidxml = document ? RapidxmlTuning(*document, file) : std::nullopt;
    if (orvane && rapidxml && *orvane == *rapidxml) return true;
    std::cerr << "Tuning texts for " << file.path << " differ: Orvane "
              << (orvane ? std::to_string(orvane->size()) + " bytes" : "none") << ", rapidxml "
              << (rapidxml ? std::to_string(rapidxml->size()) + " bytes" : "none") << "\n";
    return false;
}

// One pass of a job; false when it fails.
using Job = std::function<bool(const DocumentFile&)>;

bool OrvaneOpenClose(const DocumentFile& file) {
    const DocumentHandle handle = OpenTuningFile(file.path.c_str());
    if (handle == nullptr) return false;
    CloseTuningFile(handle);
    return true;
}

bool OrvaneOpenTuningClose(const DocumentFile& file) {
    const DocumentHandle handle = OpenTuningFile(file.path.c_str());
    if (handle == nullptr) return false;
    char* text = OrvaneTuning(handle, file.lastProfile);
    FreeBuffer(text);
    CloseTuningFile(handle);
    return text != nullptr;
}

bool RapidxmlOpenClose(const DocumentFile& file) { return LoadWithRapidxml(file.path) != nullptr; }

bool RapidxmlOpenTuningClose(const DocumentFile& file) {
    const auto document = LoadWithRapidxml(file.path);
    return document && RapidxmlTuning(*document, file).has_value();
}

struct Reader {
    const char* name;
    Job job;
};

struct Measurement {
    std::string name;  // "<job>/<reader>/<size>"
    std::uint64_t bytes = 0;
    std::vector<double> seconds;  // per pass, one figure per repetition
};

// Seconds per pass over `iterations` passes; a negative figure on failure.
double TimePasses(const Job& job, const DocumentFile& file, std::int64_t iterations) {
    const auto started = Clock::now();
    for (std::int64_t i = 0; i < iterations; ++i) {
        if (!job(file)) return -1.0;
    }
    const std::chrono::duration<double> took = Clock::now() - started;
    return took.count() / static_cast<double>(iterations);
}

// Passes per repetition so that one repetition lasts about `minSeconds`.
std::int64_t CalibrateIterations(const Job& job, const DocumentFile& file, double minSeconds) {
    std::int64_t iterations = 1;
    for (;;) {
        const double perPass = TimePasses(job, file, iterations);
        if (perPass < 0) return 0;
        if (perPass * static_cast<double>(iterations) >= minSeconds / 4 || iterations >= (std::int64_t{1} << 30)) {
            return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(minSeconds / perPass)));
        }
        iterations *= 4;
    }
}

// One measured job: a reader's job on one document, with the passes that
// make one repetition last about the minimum time.
struct PlannedJob {
    Job job;
    const DocumentFile* file;
    std::int64_t iterations;
};

// Sizes every reader's job on `file` and adds them to the plan, each with
// the measurement that gets its figures at the same index of `results`.
bool PlanJob(const char* jobName, const std::vector<Reader>& readers, const DocumentFile& file, double minSeconds,
             std::vector<PlannedJob>& plan, std::vector<Measurement>& results) {
    for (const Reader& reader : readers) {
        const std::int64_t iterations = CalibrateIterations(reader.job, file, minSeconds);
        if (iterations == 0) {
            std::cerr << jobName << "/" << reader.name << "/" << file.label << " failed\n";
            return false;
        }
        plan.push_back({reader.job, &file, iterations});
        results.push_back({std::string(jobName) + "/" + reader.name + "/" + file.label, file.bytes, {}});
    }
    return true;
}

// Runs every planned job's repetitions interleaved in random order, so that
// a burst of load from elsewhere on the machine falls on a share of every
// reader's repetitions instead of on all of one reader's, and neither reader
// always runs right after the other.
bool MeasurePlan(const std::vector<PlannedJob>& plan, int repetitions, std::vector<Measurement>& results) {
    std::vector<std::size_t> order;
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        for (std::size_t j = 0; j < plan.size(); ++j) order.push_back(j);
    }
    std::mt19937_64 random(std::random_device{}());
    std::shuffle(order.begin(), order.end(), random);
    for (const std::size_t j : order) {
        const double perPass = TimePasses(plan[j].job, *plan[j].file, plan[j].iterations);
        if (perPass < 0) {
            std::cerr << results[j].name << " failed\n";
            return false;
        }
        results[j].seconds.push_back(perPass);
    }
    for (std::size_t j = 0; j < plan.size(); ++j) {
        std::cerr << "  " << results[j].name << ": " << plan[j].iterations << " passes x " << repetitions << "\n";
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double CoefficientOfVariation(const std::vector<double>& values) {
    if (values.size() < 2) return 0;
    double mean = 0;
    for (const double v : values) mean += v;
    mean /= static_cast<double>(values.size());
    double squares = 0;
    for (const double v : values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1)) / mean;
}

// The subset of Google Benchmark's JSON that bench/report.py reads: per
// benchmark a "median" and a "cv" aggregate, times in milliseconds.
void PrintJson(const std::vector<Measurement>& results, const std::vector<DocumentFile>& files, int repetitions) {
    std::ostringstream json;
    json.precision(17);
    char date[32] = "";
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", std::localtime(&now));
    json << "{\n  \"context\": {\n    \"date\": \"" << date << "\",\n    \"num_cpus\": "
         << std::thread::hardware_concurrency() << ",\n    \"library_build_type\": \"release (own timing loop)\"";
    for (const DocumentFile& file : files) {
        json << ",\n    \"document_" << file.label << "\": \"" << file.bytes << " bytes\"";
    }
    json << "\n  },\n  \"benchmarks\": [";
    const char* separator = "\n";
    for (const Measurement& m : results) {
        const std::string runName = m.name + "/repeats:" + std::to_string(repetitions) + "/real_time";
        const double median = Median(m.seconds);
        const double figures[] = {median * 1e3, CoefficientOfVariation(m.seconds)};
        const char* aggregates[] = {"median", "cv"};
        for (int a = 0; a < 2; ++a) {
            json << separator << "    {\"name\": \"" << runName << "_" << aggregates[a] << "\", \"run_name\": \""
                 << runName << "\", \"run_type\": \"aggregate\", \"aggregate_name\": \"" << aggregates[a]
                 << "\", \"repetitions\": " << repetitions << ", \"real_time\": " << figures[a]
                 << ", \"cpu_time\": " << figures[a] << ", \"time_unit\": \"" << (a == 0 ? "ms" : "ns") << "\"";
            if (a == 0) json << ", \"bytes_per_second\": " << static_cast<double>(m.bytes) / median;
            json << "}";
            separator = ",\n";
        }
    }
    json << "\n  ]\n}\n";
    std::cout << json.str();
}

} // namespace

int main(int argc, char** argv) {
    int repetitions = 15;
    double minSeconds = 0.2;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        constexpr std::string_view kRepetitions = "--repetitions=";
        constexpr std::string_view kMinSeconds = "--min-seconds=";
        if (argument.substr(0, kRepetitions.size()) == kRepetitions) {
            repetitions = std::max(1, std::atoi(argv[i] + kRepetitions.size()));
        } else if (argument.substr(0, kMinSeconds.size()) == kMinSeconds) {
            minSeconds = std::max(0.001, std::atof(argv[i] + kMinSeconds.size()));
        } else {
            std::cerr << "usage: " << argv[0] << " [--repetitions=N] [--min-seconds=S]\n";
            return 2;
        }
    }
    try {
        const TemporaryDirectory directory;
        const std::vector<DocumentFile> files = WriteDocuments(directory.path());
        bool same = true;
        for (const DocumentFile& file : files) same = SameTuningText(file) && same;
        if (!same) {
            std::cerr << "rapidxml's texts differ from Orvane's: not benchmarking a different job\n";
            return 1;
        }
        std::cerr << "rapidxml's tuning texts equal Orvane's, byte for byte\n";

        const std::vector<Reader> openClose = {{"orvane", OrvaneOpenClose}, {RapidxmlPeer::kName, RapidxmlOpenClose}};
        const std::vector<Reader> openTuningClose = {{"orvane", OrvaneOpenTuningClose},
                                                     {RapidxmlPeer::kName, RapidxmlOpenTuningClose}};
        std::vector<PlannedJob> plan;
        std::vector<Measurement> results;
        for (const auto& [jobName, readers] : {std::pair{"open_close", &openClose},
                                                std::pair{"open_tuning_close", &openTuningClose}}) {
            for (const DocumentFile& file : files) {
                if (!PlanJob(jobName, *readers, file, minSeconds, plan, results)) return 1;
            }
        }
        if (!MeasurePlan(plan, repetitions, results)) return 1;
        PrintJson(results, files, repetitions);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
}
