// orvane_memory_probe FILE READER: opens FILE with READER (orvane, pugixml,
// tinyxml2 or rapidxml) in a fresh process and prints its memory use as
// key=value lines:
//   file_bytes          the file's size
//   baseline_rss_bytes  resident memory before opening
//   open_rss_bytes      resident memory while the document is still open
//   peak_rss_bytes      the process's peak resident memory (getrusage, and
//                       never below the figure while open: the kernel
//                       updates its high-water mark lazily)
// A process of its own per reading, so one reader's peak cannot hide
// another's. Linux only.
//
// orvane_memory_probe --opens=N FILE READER: opens and closes FILE N times
// and prints nothing; run under callgrind with two values of N, the
// difference of the instruction counts is the cost of the extra opens alone.
#include "PeerReaders.h"

#include "orvane.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include <sys/resource.h>
#include <unistd.h>

namespace {

std::uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t totalPages = 0;
    std::uint64_t residentPages = 0;
    statm >> totalPages >> residentPages;
    return residentPages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::uint64_t PeakResidentBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // ru_maxrss is in KiB on Linux
}

// Opens the file, reports the resident memory while it is open, and closes
// it. False when the reader cannot open it.
template <class Open>
bool Probe(const std::string& path, Open open) {
    const std::uint64_t baseline = ResidentBytes();
    std::uint64_t whileOpen = 0;
    if (!open(path, whileOpen)) return false;
    std::cout << "file_bytes=" << std::filesystem::file_size(path) << "\n"
              << "baseline_rss_bytes=" << baseline << "\n"
              << "open_rss_bytes=" << whileOpen << "\n"
              << "peak_rss_bytes=" << std::max(PeakResidentBytes(), whileOpen) << "\n";
    return true;
}

bool OpenWithOrvane(const std::string& path, std::uint64_t& whileOpen) {
    const DocumentHandle handle = OpenTuningFile(path.c_str());
    if (handle == nullptr) return false;
    whileOpen = ResidentBytes();
    CloseTuningFile(handle);
    return true;
}

template <class Peer>
bool OpenWithPeer(const std::string& path, std::uint64_t& whileOpen) {
    const auto document = Peer::Load(path);
    if (!document) return false;
    whileOpen = ResidentBytes();
    return true;
}

} // namespace

// Opens and releases the file `opens` times; false when it does not open.
template <class Open>
bool OpenRepeatedly(const std::string& path, long opens, Open open) {
    std::uint64_t ignored = 0;
    for (long i = 0; i < opens; ++i) {
        if (!open(path, ignored)) return false;
    }
    return true;
}

int main(int argc, char** argv) {
    const char* program = argv[0];
    long opens = 0;  // 0: probe memory
    constexpr std::string_view kOpens = "--opens=";
    const bool repeated = argc > 1 && std::string_view(argv[1]).substr(0, kOpens.size()) == kOpens;
    if (repeated) {
        opens = std::atol(argv[1] + kOpens.size());
        ++argv;
        --argc;
    }
    if (argc != 3 || (repeated && opens < 1)) {
        std::cerr << "usage: " << program << " [--opens=N] FILE orvane|pugixml|tinyxml2|rapidxml\n";
        return 2;
    }
    const std::string path = argv[1];
    const std::string_view reader = argv[2];
    const auto run = [&](auto open) { return opens > 0 ? OpenRepeatedly(path, opens, open) : Probe(path, open); };
    bool opened = false;
    if (reader == "orvane") {
        opened = run(OpenWithOrvane);
    } else if (reader == Orvane::Bench::PugixmlPeer::kName) {
        opened = run(OpenWithPeer<Orvane::Bench::PugixmlPeer>);
    } else if (reader == Orvane::Bench::Tinyxml2Peer::kName) {
        opened = run(OpenWithPeer<Orvane::Bench::Tinyxml2Peer>);
    } else if (reader == Orvane::Bench::RapidxmlPeer::kName) {
        opened = run(OpenWithPeer<Orvane::Bench::RapidxmlPeer>);
    } else {
        std::cerr << program << ": unknown reader '" << reader << "'\n";
        return 2;
    }
    if (!opened) {
        std::cerr << program << ": " << reader << " could not open " << path << "\n";
        return 1;
    }
    return 0;
}
