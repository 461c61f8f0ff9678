// Builds benchmark documents in memory from a seeded generator, so every run
// reads the same bytes and no document has to be kept in the repository.
#include "TuningDocumentGenerator.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvane::Bench {

namespace {

// splitmix64: small, fast, and the same sequence on every platform (the
// standard distributions are not).
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // The state is a plain counter stepped by an odd constant, so it passes through all 64-bit
    // values before it repeats, and a zero seed works like any other. The shifts and
    // multiplications only mix a copy of it. Unsigned overflow wraps by definition, which the
    // sequence relies on.
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    std::size_t Between(std::size_t low, std::size_t high) {
        // Needs low <= high. Between(2, 5) takes the remainder by 4, which is 0 to 3, and adds 2.
        return low + static_cast<std::size_t>(Next() % (high - low + 1));
    }
    // True with probability percent / 100.
    bool Percent(unsigned percent) { return Next() % 100 < percent; }

    template <class T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[static_cast<std::size_t>(Next() % N)];
    }

private:
    // All writers of a document share this one state, so adding, dropping or reordering a single
    // draw changes everything written after it.
    std::uint64_t state_;
};

constexpr std::string_view kLineEnd = "\r\n";

// Words are picked by index, so reordering or extending this list, or the others drawn from below,
// changes the generated bytes. Words repeat within a document; the writers append "_" and a
// running index to keep names distinct.
constexpr std::array<std::string_view, 16> kSettingWords = {
    "sample_rate", "bit_depth",  "channel_map", "master_volume", "mute_on_unplug", "auto_switch",
    "boost_mode",  "night_mode", "spatial",     "dialog_level",  "standby_delay",  "led_level",
    "wake_word",   "eq_preset",  "balance",     "input_select"};

constexpr std::array<std::string_view, 10> kConstantWords = {
    "eq_curve",       "bass_curve",  "treble_curve", "room_curve", "loudness_curve",
    "limiter_curve",  "gain_trim",   "level_trim",   "drc_curve",  "crossover_curve"};

constexpr std::array<std::string_view, 18> kEntryWords = {
    "band_gain",      "band_freq",      "band_q",         "limiter_threshold", "limiter_release",
    "compressor_ratio", "bass_boost",   "treble_boost",   "delay_ms",          "volume_curve",
    "loudness",       "balance",        "dynamic_range",  "noise_gate",        "surround_width",
    "dialog_enhance", "stereo_widen",   "phase_invert"};

// Taken in order from the front rather than drawn, and without an index suffix, so a sub-entry
// name occurs once per entry. WriteSection uses up to five of them.
constexpr std::array<std::string_view, 6> kSubEntryWords = {"lo", "mid", "hi", "attack", "hold", "decay"};

constexpr std::array<std::string_view, 5> kEndpointTypes = {"speaker", "headphone", "line_out", "hdmi",
                                                            "bluetooth"};
constexpr std::array<std::string_view, 3> kOperatingModes = {"normal", "eco", "performance"};
constexpr std::array<std::string_view, 6> kProfileTypes = {"music", "movie", "game", "voice", "night", "sport"};

// Texts with character references whose decoded form is the same for a
// reader that decodes once and one that decodes repeatedly: no "&amp;" is
// followed by the rest of another reference.
constexpr std::array<std::string_view, 5> kReferenceTexts = {
    "Bass &amp; treble", "&lt;auto&gt;", "&quot;Night&quot; mode", "Director&#39;s cut", "A&amp;B 2"};

// Appends straight to a string owned by the caller, which must outlive the writer. Nothing is
// buffered or escaped: text passed in must already be valid XML, with its references written out.
class DocumentWriter {
public:
    explicit DocumentWriter(std::string& out) : out_(out) {}

    void Indent(int level) { out_.append(static_cast<std::size_t>(level) * 2, ' '); }
    DocumentWriter& operator<<(std::string_view text) {
        out_.append(text);
        return *this;
    }
    DocumentWriter& operator<<(std::size_t number) {
        out_.append(std::to_string(number));
        return *this;
    }
    void EndLine() { out_.append(kLineEnd); }

    // A decimal like "-12.75" or "3", built without locale-dependent calls.
    void Number(Random& random, std::size_t magnitude) {
        // The magnitude bounds only the whole part, so 12 can still give "12.99". The fraction is
        // not padded: a drawn 5 is written ".5", not ".05". The sign is drawn separately, so "-0"
        // can occur.
        if (random.Percent(35)) out_.push_back('-');
        out_.append(std::to_string(random.Between(0, magnitude)));
        if (random.Percent(60)) {
            out_.push_back('.');
            out_.append(std::to_string(random.Between(0, 99)));
        }
    }

private:
    std::string& out_;
};

struct ConstantNames {
    // Presets are drawn from this list, so each preset written names a constant the document
    // defines. The "sample_rate" element is left out because the readers store its value as
    // "frequency", and a preset naming it would find nothing.
    std::vector<std::string> presetNames;  // constants stored under their own name
};

void WriteDeclaration(DocumentWriter& w) {
    w << R"(<?xml version="1.0" encoding="UTF-8"?>)";
    w.EndLine();
}

// The root's start tag and its "xml_version" child.
void WriteRootAndVersion(DocumentWriter& w) {
    w << "<device_data>";
    w.EndLine();
    w.Indent(1);
    w << R"(<xml_version value="4.12"/>)";
    w.EndLine();
}

void WriteHead(DocumentWriter& w, std::uint64_t seed) {
    WriteDeclaration(w);
    // The remainder keeps the number within 32 bits, so the cast loses nothing where size_t is
    // that narrow. A seed of 1000000007 or more is therefore not shown as itself.
    w << "<!-- Device tuning data for benchmarks, seed " << static_cast<std::size_t>(seed % 1000000007) << " -->";
    w.EndLine();
    WriteRootAndVersion(w);
}

void WriteSettings(DocumentWriter& w, Random& random, const TuningShape& shape) {
    w.Indent(1);
    w << "<setting>";
    w.EndLine();
    const std::size_t count = random.Between(shape.settingsLow, shape.settingsHigh);
    for (std::size_t i = 0; i < count; ++i) {
        w.Indent(2);
        w << "<" << random.Pick(kSettingWords) << "_" << i << " value=\"";
        // Chosen by index, not by a draw, so that references turn up at 5, 17, 29 and so on
        // whatever the seed. The ten to fourteen settings of SmallTuningShape hold exactly one.
        if (i % 12 == 5) {
            w << random.Pick(kReferenceTexts);
        } else if (random.Percent(30)) {
            w << (random.Percent(50) ? "on" : "off");
        } else {
            w.Number(random, 48000);
        }
        w << "\"/>";
        w.EndLine();
    }
    w.Indent(1);
    w << "</setting>";
    w.EndLine();
}

ConstantNames WriteConstants(DocumentWriter& w, Random& random, const TuningShape& shape) {
    ConstantNames names;
    w.Indent(1);
    w << "<constant>";
    w.EndLine();
    w.Indent(2);
    // The tuning text starts with the "frequency" constant, which is read from this attribute;
    // without it PeerQueries::TuningText returns none.
    w << R"(<sample_rate fs_48000="48000"/>)";
    w.EndLine();
    const std::size_t count = random.Between(shape.constantsLow, shape.constantsHigh);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name(random.Pick(kConstantWords));
        name += "_";
        name += std::to_string(i);
        w.Indent(2);
        w << "<" << name;
        // About seven constants in ten carry a comma-separated list as "target", the rest a single
        // "gain". The readers take the value from whichever of the two is there.
        if (random.Percent(70)) {
            w << " target=\"";
            const std::size_t numbers = random.Between(shape.targetNumbersLow, shape.targetNumbersHigh);
            for (std::size_t n = 0; n < numbers; ++n) {
                if (n != 0) w << ",";
                w.Number(random, 24);
            }
            w << "\"";
        } else {
            w << " gain=\"";
            w.Number(random, 12);
            w << "\"";
        }
        w << "/>";
        w.EndLine();
        // Moved only now, because the name is still needed for the tag above.
        names.presetNames.push_back(std::move(name));
    }
    w.Indent(1);
    w << "</constant>";
    w.EndLine();
    return names;
}

// The first attribute decides an entry's value: "value", "preset", or
// (rarely) something else, which gives the empty value.
void WriteValueSource(DocumentWriter& w, Random& random, const ConstantNames& constants) {
    // One roll picks the kind: 0 to 67 a number, 68 and 69 a text with references, 70 to 95 a
    // preset, 96 to 99 an attribute the readers do not take a value from.
    const std::size_t roll = random.Between(0, 99);
    if (roll < 68) {
        w << " value=\"";
        w.Number(random, 2000);
        w << "\"";
    } else if (roll < 70) {
        w << " value=\"" << random.Pick(kReferenceTexts) << "\"";
    } else if (roll < 96) {
        const auto& names = constants.presetNames;
        // The remainder needs at least one name, so the shape must ask for at least one constant.
        w << " preset=\"" << names[static_cast<std::size_t>(random.Next() % names.size())] << "\"";
    } else {
        // "mode" has to come first: only the first attribute is looked at, so the "value" behind
        // it is ignored and the entry stays empty.
        w << " mode=\"auto\" value=\"1\"";
    }
    // Written last for the same reason; in front it would hide the real source.
    if (random.Percent(15)) w << " unit=\"dB\"";
}

void WriteSection(DocumentWriter& w, Random& random, const ConstantNames& constants, std::string_view sectionName,
                  const TuningShape& shape) {
    w.Indent(3);
    w << "<" << sectionName << ">";
    w.EndLine();
    const std::size_t count = random.Between(shape.entriesLow, shape.entriesHigh);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view word = random.Pick(kEntryWords);
        w.Indent(4);
        // About one entry in ten holds sub-entries instead of a value. Its own tag gets no
        // attributes, since the readers take the values from the children.
        if (random.Percent(10)) {
            w << "<" << word << "_" << i << ">";
            w.EndLine();
            const std::size_t subCount = random.Between(2, 5);
            for (std::size_t s = 0; s < subCount; ++s) {
                w.Indent(5);
                w << "<" << kSubEntryWords[s];
                WriteValueSource(w, random, constants);
                w << "/>";
                w.EndLine();
            }
            w.Indent(4);
            w << "</" << word << "_" << i << ">";
        } else {
            w << "<" << word << "_" << i;
            WriteValueSource(w, random, constants);
            w << "/>";
        }
        w.EndLine();
    }
    w.Indent(3);
    w << "</" << sectionName << ">";
    w.EndLine();
}

// Writes one endpoint; returns the selection of its last profile.
TuningSelectionArgs WriteEndpoint(DocumentWriter& w, Random& random, const ConstantNames& constants,
                                  std::size_t index, const TuningShape& shape) {
    TuningSelectionArgs selection;
    selection.endpointType = random.Pick(kEndpointTypes);
    selection.operatingMode = random.Pick(kOperatingModes);
    selection.endpointBrand = "Brand" + std::to_string(random.Between(1, 8));
    std::string model = std::to_string(index);
    // Pads the index to six digits: 42 gives "MX-000042", and longer indexes are kept whole. The
    // index makes the model unique in the document, so the returned selection can match no earlier
    // endpoint.
    selection.endpointModel = "MX-" + std::string(model.size() < 6 ? 6 - model.size() : 0, '0') + model;

    w.Indent(1);
    w << "<endpoint type=\"" << selection.endpointType << "\" operating_mode=\"" << selection.operatingMode
      << "\" brand=\"" << selection.endpointBrand << "\" model=\"" << selection.endpointModel << "\">";
    w.EndLine();
    w.Indent(2);
    // A child that is not a profile, which the readers have to step over while searching.
    w << "<label>Bank " << index << " &amp; factory overrides</label>";
    w.EndLine();

    // Shuffles a copy from the back, swapping each place with one at or before it. The profiles of
    // an endpoint thus have distinct types, and the five draws are made however many profiles are
    // written.
    std::array<std::string_view, 6> types = kProfileTypes;
    for (std::size_t i = types.size() - 1; i > 0; --i) {
        std::swap(types[i], types[random.Between(0, i)]);
    }
    // Capped at the six types there are. At least one profile is required, because the type of the
    // last one is read back below.
    const std::size_t profiles = std::min(shape.profilesPerEndpoint, types.size());
    for (std::size_t p = 0; p < profiles; ++p) {
        const std::string_view type = types[p];
        w.Indent(2);
        w << "<profile type=\"" << type << "\">";
        w.EndLine();
        WriteSection(w, random, constants, "tuning-cp", shape);
        WriteSection(w, random, constants, "tuning-vlldp", shape);
        w.Indent(2);
        w << "</profile>";
        w.EndLine();
    }
    selection.profileType = types[profiles - 1];

    w.Indent(1);
    w << "</endpoint>";
    w.EndLine();
    return selection;
}

// Shared by the two tuning generators: endpoints are added while `more`
// says so, given the text so far and the count written.
template <class More>
TuningDocument GenerateTuning(std::uint64_t seed, const TuningShape& shape, More more) {
    TuningDocument document;
    Random random(seed);
    // The writer fills document.text directly, so `more` sees the current size each time it is
    // asked.
    DocumentWriter w(document.text);
    WriteHead(w, seed);
    WriteSettings(w, random, shape);
    // Must come before the endpoints, whose presets are drawn from these names.
    const ConstantNames constants = WriteConstants(w, random, shape);
    while (more(document.text, document.endpointCount)) {
        // The count so far serves as the endpoint's index, starting at 0. Each call overwrites the
        // selection, leaving that of the last endpoint.
        document.lastProfile = WriteEndpoint(w, random, constants, document.endpointCount, shape);
        ++document.endpointCount;
    }
    w << "</device_data>";
    w.EndLine();
    return document;
}

// The frame of the two documents that are one "setting" element: the
// declaration, the root, its version and the open "setting" ...
void OpenSettingsDocument(DocumentWriter& w) {
    WriteDeclaration(w);
    WriteRootAndVersion(w);
    w.Indent(1);
    w << "<setting>";
    w.EndLine();
}

// ... and the close of both.
void CloseSettingsDocument(DocumentWriter& w) {
    w.Indent(1);
    w << "</setting>";
    w.EndLine();
    w << "</device_data>";
    w.EndLine();
}

} // namespace

// Each endpoint gets two profiles of two sections with 8 to 12 entries, so 32 to 48 entries in
// all.
TuningShape SmallTuningShape() {
    TuningShape shape;
    shape.settingsLow = 10;
    shape.settingsHigh = 14;
    shape.constantsLow = 34;
    shape.constantsHigh = 38;
    shape.targetNumbersLow = 4;
    shape.targetNumbersHigh = 12;
    shape.profilesPerEndpoint = 2;
    shape.entriesLow = 8;
    shape.entriesHigh = 12;
    return shape;
}

TuningDocument GenerateTuningDocument(std::size_t endpointCount, std::uint64_t seed, const TuningShape& shape) {
    // Asked before each endpoint, so a count of 0 gives a document with settings and constants but
    // no endpoint.
    return GenerateTuning(seed, shape, [endpointCount](const std::string&, std::size_t written) {
        return written < endpointCount;
    });
}

TuningDocument GenerateTuningDocumentOfSize(std::size_t targetBytes, std::uint64_t seed,
                                            const TuningShape& shape) {
    return GenerateTuning(seed, shape, [targetBytes](const std::string& text, std::size_t written) {
        // Writes at least one endpoint, even when the head alone exceeds the target. The size is
        // checked only between endpoints, so the text can overshoot by part of an endpoint and the
        // closing tag; callers should use the real size for rates.
        return written == 0 || text.size() < targetBytes;
    });
}

std::string GenerateReferencesDocument(std::size_t valueBytes) {
    constexpr std::string_view kReference = "&amp;lt;";
    std::string text;
    text.reserve(valueBytes + 256);
    DocumentWriter w(text);
    OpenSettingsDocument(w);
    w.Indent(2);
    w << "<banner value=\"";
    // Whole 8-byte units only, so the value is never cut inside a reference: 20 bytes asked for
    // gives 16. Appending to the string directly is in order because the writer holds nothing
    // back.
    for (std::size_t written = 0; written + kReference.size() <= valueBytes; written += kReference.size()) {
        text.append(kReference);
    }
    w << "\"/>";
    w.EndLine();
    CloseSettingsDocument(w);
    return text;
}

std::string GenerateSettingsDocument(std::size_t settingCount, std::uint64_t seed) {
    Random random(seed);
    std::string text;
    // An estimate per line plus room for the frame. It only saves regrowth; the string still grows
    // if lines are longer.
    text.reserve(settingCount * 34 + 256);
    DocumentWriter w(text);
    OpenSettingsDocument(w);
    for (std::size_t i = 0; i < settingCount; ++i) {
        w.Indent(2);
        w << "<" << random.Pick(kSettingWords) << "_" << i << " value=\"";
        // Unlike WriteSettings, each value is a plain number, with no references or on/off words.
        w.Number(random, 48000);
        w << "\"/>";
        w.EndLine();
    }
    CloseSettingsDocument(w);
    return text;
}

} // namespace Orvane::Bench
