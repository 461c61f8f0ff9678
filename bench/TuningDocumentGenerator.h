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
TuningDocument GenerateTuningDocument(std::size_t endpointCount, std::uint64_t seed = kDefaultSeed);

// As above, with as many endpoints as it takes to reach `targetBytes` (the
// result is at most one endpoint, about 25 KB, longer).
TuningDocument GenerateTuningDocumentOfSize(std::size_t targetBytes, std::uint64_t seed = kDefaultSeed);

// A small tuning document whose only setting carries one attribute value of
// about `valueBytes` bytes made of "&amp;lt;" repeated.
std::string GenerateReferencesDocument(std::size_t valueBytes);

// A document whose "setting" element holds `settingCount` children, each
// with a "value" attribute.
std::string GenerateSettingsDocument(std::size_t settingCount, std::uint64_t seed = kDefaultSeed);

} // namespace Orvane::Bench
