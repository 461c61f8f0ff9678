// The byte-for-byte check of the peers' texts against Orvane's.
#include "OutputCheck.h"

#include "PeerQueries.h"
#include "PeerReaders.h"

#include "orvane.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>

namespace Orvane::Bench {

namespace {

// Collects Orvane's texts for a document once, has each peer produce the same ones, and compares
// them as strings. DocumentMatches runs the three peers against one OrvaneTexts, and PeerMatches
// passes each pair of texts to Same, which prints what differs. An absent optional means that no
// text was obtained, which is kept apart from an empty text. Results are combined so that a
// mismatch does not stop the later comparisons, and one run reports them all.
struct OrvaneTexts {
    std::optional<std::string> tuning;
    std::optional<std::string> settings;
    std::optional<std::string> version;
};

// Takes over the buffer: the text is copied up to its NUL and the buffer released, so callers must
// not use the pointer again. Null becomes an absent text.
std::optional<std::string> TakeText(char* text) {
    if (text == nullptr) return std::nullopt;
    std::string copy(text);
    FreeBuffer(text);
    return copy;
}

OrvaneTexts OrvaneOutputs(const DocumentFile& file, bool withTuning) {
    OrvaneTexts texts;
    const DocumentHandle handle = OpenTuningFile(file.path.c_str());
    // All three texts stay absent when the file does not open, and Same then reports each one
    // compared as missing from Orvane.
    if (handle == nullptr) return texts;
    if (withTuning) {
        const TuningSelectionArgs& s = file.lastProfile;
        texts.tuning = TakeText(ParseTuningData(handle, s.endpointType.c_str(), s.operatingMode.c_str(),
                                                s.endpointBrand.c_str(), s.endpointModel.c_str(),
                                                s.profileType.c_str()));
    }
    texts.settings = TakeText(ParseSettings(handle));
    // The handle can go before the version is read, because GetFormatVersion takes the path and
    // not the handle.
    CloseTuningFile(handle);

    char buffer[64] = "";
    GetFormatVersion(file.path.c_str(), buffer, sizeof buffer);
    if (buffer[0] != '\0') texts.version = std::string(buffer);
    return texts;
}

std::string Excerpt(const std::string& text, std::size_t at) {
    // Shows up to 40 bytes before the difference and 40 from it on: at byte 100 the excerpt covers
    // 60 to 139, at byte 10 it starts at 0. The position must not lie beyond the text's end, or
    // substr could throw.
    const std::size_t from = at > 40 ? at - 40 : 0;
    std::string excerpt = text.substr(from, 80);
    for (char& c : excerpt) {
        if (c == '\r' || c == '\n') c = '|';
    }
    return "\"" + excerpt + "\"";
}

bool Same(const char* peer, const char* query, const DocumentFile& file, const std::optional<std::string>& expected,
          const std::optional<std::string>& actual) {
    // Tested first, so a text missing on both sides still counts as a failure and not as
    // agreement.
    if (!expected) {
        std::cerr << "Orvane gave no " << query << " for " << file.path << "\n";
        return false;
    }
    if (!actual) {
        std::cerr << peer << " gave no " << query << " for " << file.path << "\n";
        return false;
    }
    if (*expected == *actual) return true;
    // Given both ends, mismatch stops at the end of the shorter text. For "abc" and "abcd" the
    // position is 3, which is within or at the end of both, and the lengths show the rest.
    const auto mismatch = std::mismatch(expected->begin(), expected->end(), actual->begin(), actual->end());
    const auto at = static_cast<std::size_t>(mismatch.first - expected->begin());
    std::cerr << peer << "'s " << query << " for " << file.path << " differs from Orvane's at byte " << at
              << " (lengths " << expected->size() << " and " << actual->size() << ")\n"
              << "  orvane: " << Excerpt(*expected, at) << "\n"
              << "  " << peer << ": " << Excerpt(*actual, at) << "\n";
    return false;
}

template <class Peer>
bool PeerMatches(const DocumentFile& file, const OrvaneTexts& orvane, bool withTuning) {
    using Queries = PeerQueries<typename Peer::Dom>;
    // Held until the function returns, since root and the queries work on this document's tree.
    const auto document = Peer::Load(file.path);
    if (!document) {
        std::cerr << Peer::kName << " could not load " << file.path << "\n";
        return false;
    }
    const auto root = Peer::Dom::Root(*document);
    bool same = Same(Peer::kName, "settings text", file, orvane.settings, Queries::SettingsText(root));
    // Same stands left of && so that it is called, and prints, even after an earlier mismatch.
    same = Same(Peer::kName, "format version", file, orvane.version, Queries::FormatVersion(root)) && same;
    if (withTuning) {
        same = Same(Peer::kName, "tuning text", file, orvane.tuning,
                    Queries::TuningText(root, file.lastProfile, PeerTable<typename Peer::Dom>())) &&
               same;
    }
    return same;
}

bool DocumentMatches(const DocumentFile& file, bool withTuning) {
    const OrvaneTexts orvane = OrvaneOutputs(file, withTuning);
    // Each result is stored before they are combined; calls joined directly by && would stop at
    // the first peer that differs.
    const bool pugixml = PeerMatches<PugixmlPeer>(file, orvane, withTuning);
    const bool tinyxml2 = PeerMatches<Tinyxml2Peer>(file, orvane, withTuning);
    const bool rapidxml = PeerMatches<RapidxmlPeer>(file, orvane, withTuning);
    return pugixml && tinyxml2 && rapidxml;
}

} // namespace

bool PeerOutputsMatchOrvane(const BenchDocumentSet& documents) {
    bool same = true;
    for (const DocumentFile& file : documents.tuning) same = DocumentMatches(file, true) && same;
    // The settings document carries no profile to select, so its tuning text is left out of the
    // check.
    same = DocumentMatches(documents.settings, false) && same;
    if (same) std::cerr << "Peer outputs equal Orvane's, byte for byte\n";
    return same;
}

} // namespace Orvane::Bench
