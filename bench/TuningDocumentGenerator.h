// Deterministic generator of tuning documents for the benchmarks: realistic
// files of a chosen size, and the pathological shapes (a multi-megabyte
// attribute of escaped references, a million settings).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvane::Bench {

constexpr std::uint64_t kDefaultSeed = 0x5eed0f0a7e5ULL;

// The five selection texts of a ParseTuningData call.
struct TuningSelectionArgs {
    std::string endpointType;
    std::string operatingMode;
    std::string endpointBrand;
    std::string endpointModel;
    std::string profileType;
};

// The counts a generated tuning document is made of. The defaults give the
// large documents' shape; SmallTuningShape() the shape of the files hosts
// usually open.
struct TuningShape {
    std::size_t settingsLow = 46, settingsHigh = 54;        // children of "setting"
    std::size_t constantsLow = 190, constantsHigh = 210;    // children of "constant"
    std::size_t targetNumbersLow = 20, targetNumbersHigh = 100;  // numbers per "target" list
    std::size_t profilesPerEndpoint = 6;                    // 1 to 6
    std::size_t entriesLow = 36, entriesHigh = 44;          // entries per section
};

// About a dozen settings, three dozen short constants, endpoints of two
// profiles whose sections hold about ten entries: about 3 KB per endpoint.
TuningShape SmallTuningShape();

// The size asked of the small realistic document; it comes out at three
// endpoints and 12,058 bytes.
constexpr std::size_t kSmallDocumentBytes = 11776;

struct TuningDocument {
    std::string text;
    // Selects the last profile of the last endpoint, and nothing before it:
    // every endpoint model is unique and the profile types of an endpoint
    // differ, so a walk with these texts examines every endpoint.
    TuningSelectionArgs lastProfile;
    std::size_t endpointCount = 0;
};

// A document with an XML declaration, a comment, "xml_version", a "setting"
// of about 50 children, a "constant" of about 200 children ("target" lists
// of 20 to 100 numbers, "gain", one "fs_48000"), then `endpointCount`
// endpoints of 6 profiles whose "tuning-cp" and "tuning-vlldp" sections hold
// about 40 entries each ("value" or "preset" naming an existing constant,
// about one in ten with sub-entries). Indented, CR LF line ends, and a few
// character references, all of which decode the same way in any reader.
// With the same seed, the first N endpoints of a longer document are those
// of the document of N endpoints.
// `shape` changes those counts.
TuningDocument GenerateTuningDocument(std::size_t endpointCount, std::uint64_t seed = kDefaultSeed,
                                      const TuningShape& shape = {});

// As above, with as many endpoints as it takes to reach `targetBytes` (the
// result is at most one endpoint, about 25 KB in the default shape, longer).
TuningDocument GenerateTuningDocumentOfSize(std::size_t targetBytes, std::uint64_t seed = kDefaultSeed,
                                            const TuningShape& shape = {});

// A small tuning document whose only setting carries one attribute value of
// about `valueBytes` bytes made of "&amp;lt;" repeated.
std::string GenerateReferencesDocument(std::size_t valueBytes);

// A document whose "setting" element holds `settingCount` children, each
// with a "value" attribute.
std::string GenerateSettingsDocument(std::size_t settingCount, std::uint64_t seed = kDefaultSeed);

} // namespace Orvane::Bench
