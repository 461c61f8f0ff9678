// One pass of every export over one tuning file, with the checks that hold
// for any input whatever it holds. The exports fuzzer runs it on each input
// it makes; a host test runs it on every corpus and regression file, through
// the exports looked up in the built library, on both targets.
//
// `Api` is any struct with the eight exports as members of these names
// (function pointers, or anything callable the same way).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OrvaneFuzz {

// The five selection texts of one ParseTuningData call.
struct Selection {
    std::string endpointType;
    std::string operatingMode;
    std::string endpointBrand;
    std::string endpointModel;
    std::string profileType;
};

namespace Detail {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The raw quoted texts given to attributes called `name` anywhere in `bytes`,
// in order, each once, at most `limit` of them. Raw: character references
// stay as written, so a value that holds one matches nothing, which is fine.
inline std::vector<std::string> QuotedValuesOf(std::string_view bytes, std::string_view name, std::size_t limit) {
    std::vector<std::string> found;
    for (std::size_t at = bytes.find(name); at != std::string_view::npos && found.size() < limit;
         at = bytes.find(name, at + 1)) {
        if (at > 0 && !IsSpace(bytes[at - 1])) continue;
        std::size_t p = at + name.size();
        while (p < bytes.size() && (IsSpace(bytes[p]) || bytes[p] == '=')) ++p;
        if (p >= bytes.size() || (bytes[p] != '"' && bytes[p] != '\'')) continue;
        const std::size_t close = bytes.find(bytes[p], p + 1);
        if (close == std::string_view::npos) continue;
        std::string value(bytes.substr(p + 1, close - p - 1));
        bool seen = false;
        for (const std::string& earlier : found) seen = seen || earlier == value;
        if (!seen) found.push_back(std::move(value));
    }
    return found;
}

inline std::string FirstOrEmpty(const std::vector<std::string>& texts) { return texts.empty() ? "" : texts.front(); }

// Local names after each '<' (the part after the first colon), each once.
inline std::vector<std::string> TagNames(std::string_view bytes, std::size_t limit) {
    std::vector<std::string> names;
    for (std::size_t at = bytes.find('<'); at != std::string_view::npos && names.size() < limit;
         at = bytes.find('<', at + 1)) {
        std::size_t end = at + 1;
        while (end < bytes.size() && !IsSpace(bytes[end]) && bytes[end] != '/' && bytes[end] != '>' &&
               bytes[end] != '<')
            ++end;
        std::string_view name = bytes.substr(at + 1, end - at - 1);
        const std::size_t colon = name.find(':');
        if (colon != std::string_view::npos) name = name.substr(colon + 1);
        if (name.empty() || name[0] == '?' || name[0] == '!') continue;
        bool seen = false;
        for (const std::string& earlier : names) seen = seen || earlier == name;
        if (!seen) names.emplace_back(name);
    }
    return names;
}

// The bytes a caller buffer holds after a header query: `size` bytes of the
// buffer, then guard bytes that no call may touch.
constexpr char kUntouched = 'Z';
constexpr std::size_t kGuard = 16;

// Whether a header query wrote into the first `size` bytes of `buffer`: any
// write leaves a NUL there, and the fill holds none.
inline bool Written(const std::string& buffer, std::int32_t size) {
    return size > 0 && std::memchr(buffer.data(), '\0', static_cast<std::size_t>(size)) != nullptr;
}

// What a header query must leave in a buffer of `size` bytes, guard
// included, when the same query with room to spare (`referenceSize` bytes)
// left `reference`: the same value when it fits, else a lone NUL; nothing
// when the large buffer got nothing.
inline std::string ExpectedBuffer(const std::string& reference, std::int32_t referenceSize, std::int32_t size) {
    std::string expected(static_cast<std::size_t>(size > 0 ? size : 0) + kGuard, kUntouched);
    if (size <= 0 || !Written(reference, referenceSize)) return expected;
    const std::size_t length = std::strlen(reference.c_str());
    if (length + 1 <= static_cast<std::size_t>(size)) {
        expected.replace(0, length + 1, reference.c_str(), length + 1);
    } else {
        expected[0] = '\0';
    }
    return expected;
}

} // namespace Detail

// ParseTuningData selections drawn from the text: endpoint and profile types
// from the "type" values in order, with the selectors left empty and with
// the first operating mode, brand and model set; and one with everything
// empty.
inline std::vector<Selection> SelectionsFrom(std::string_view bytes) {
    const std::vector<std::string> types = Detail::QuotedValuesOf(bytes, "type", 4);
    const std::string mode = Detail::FirstOrEmpty(Detail::QuotedValuesOf(bytes, "operating_mode", 1));
    const std::string brand = Detail::FirstOrEmpty(Detail::QuotedValuesOf(bytes, "brand", 1));
    const std::string model = Detail::FirstOrEmpty(Detail::QuotedValuesOf(bytes, "model", 1));
    std::vector<Selection> selections;
    for (std::size_t i = 0; i < types.size(); ++i) {
        for (std::size_t j = i + 1; j < types.size(); ++j) {
            selections.push_back({types[i], "", "", "", types[j]});
            selections.push_back({types[i], mode, brand, model, types[j]});
        }
    }
    selections.push_back({"", "", "", "", ""});
    return selections;
}

// Constant names worth looking up in the text: its tag names, "frequency"
// and the empty name.
inline std::vector<std::string> ConstantNamesFrom(std::string_view bytes) {
    std::vector<std::string> names = Detail::TagNames(bytes, 24);
    names.emplace_back("frequency");
    names.emplace_back("");
    return names;
}

// Runs the exports over the file at `path`, whose content is `bytes`, and
// calls `fail(message)` for every check that does not hold:
// - the header queries write a whole value and its NUL, a lone NUL, or
//   nothing, never past `size`; with sizes around the value's length they
//   agree with a large buffer; a file that does not open gets no answer;
// - ParseSettings and ParseTuningData give the same text on a second call,
//   and a tuning text begins with the "frequency" constant's line;
// - a constant lookup gives the same pointer twice in a row;
// - null arguments give the failure results.
// Every text is released and the handle closed.
template <class Api, class Fail>
void ExerciseExports(const Api& api, const std::string& path, std::string_view bytes, Fail&& fail) {
    using Detail::kGuard;
    using Detail::kUntouched;
    const char* file = path.c_str();
    const auto handle = api.OpenTuningFile(file);

    // Header queries, first with room for any value the file can hold.
    const auto big = static_cast<std::int32_t>(bytes.size() < 0x7fff0000u ? bytes.size() + 1 : 0x7fff0000u);
    auto buffer = [](std::int32_t size) {
        return std::string(static_cast<std::size_t>(size > 0 ? size : 0) + kGuard, kUntouched);
    };

    std::string version = buffer(big);
    api.GetFormatVersion(file, version.data(), big);
    if (version != Detail::ExpectedBuffer(version, big, big)) {
        fail("GetFormatVersion wrote a partial or overlong value");
    }
    std::string brand = buffer(big);
    std::string model = buffer(big);
    api.GetBrandAndModel(file, brand.data(), big, model.data(), big);
    if (brand != Detail::ExpectedBuffer(brand, big, big)) fail("GetBrandAndModel wrote a partial or overlong brand");
    if (model != Detail::ExpectedBuffer(model, big, big)) fail("GetBrandAndModel wrote a partial or overlong model");
    if (!Detail::Written(brand, big) && Detail::Written(model, big)) {
        fail("GetBrandAndModel wrote a model without a brand");
    }
    if (handle == nullptr && (Detail::Written(version, big) || Detail::Written(brand, big))) {
        fail("a header query answered from a file that does not open");
    }
    // Then with the sizes around each value's length: just enough room, one
    // byte short, and none.
    const auto lengthOf = [&](const std::string& reference) {
        return static_cast<std::int32_t>(Detail::Written(reference, big) ? std::strlen(reference.c_str()) : 2);
    };
    const std::int32_t v = lengthOf(version);
    for (const std::int32_t size : {v + 1, v, 1, 0, -1}) {
        std::string small = buffer(size);
        api.GetFormatVersion(file, small.data(), size);
        if (small != Detail::ExpectedBuffer(version, big, size)) {
            fail("GetFormatVersion with size " + std::to_string(size) + " disagrees with a large buffer");
        }
    }
    const std::int32_t b = lengthOf(brand);
    const std::int32_t m = lengthOf(model);
    const std::pair<std::int32_t, std::int32_t> pairs[] = {{b + 1, m}, {b, m + 1}, {0, m + 1}, {1, 0}, {-1, 1}};
    for (const auto& [brandSize, modelSize] : pairs) {
        std::string smallBrand = buffer(brandSize);
        std::string smallModel = buffer(modelSize);
        api.GetBrandAndModel(file, smallBrand.data(), brandSize, smallModel.data(), modelSize);
        if (smallBrand != Detail::ExpectedBuffer(brand, big, brandSize) ||
            smallModel != Detail::ExpectedBuffer(model, big, modelSize)) {
            fail("GetBrandAndModel with sizes " + std::to_string(brandSize) + ", " + std::to_string(modelSize) +
                 " disagrees with large buffers");
        }
    }
    api.GetFormatVersion(file, nullptr, big);
    api.GetBrandAndModel(file, nullptr, big, nullptr, big);

    // Settings: the same text twice.
    char* settings = api.ParseSettings(handle);
    char* again = api.ParseSettings(handle);
    if ((settings == nullptr) != (again == nullptr) ||
        (settings != nullptr && std::strcmp(settings, again) != 0)) {
        fail("ParseSettings gave two different answers");
    }
    if (handle == nullptr && settings != nullptr) fail("ParseSettings answered for a null handle");
    api.FreeBuffer(settings);
    api.FreeBuffer(again);

    // Tuning texts and constants.
    for (const Selection& s : SelectionsFrom(bytes)) {
        char* text = api.ParseTuningData(handle, s.endpointType.c_str(), s.operatingMode.c_str(),
                                         s.endpointBrand.c_str(), s.endpointModel.c_str(), s.profileType.c_str());
        if (text != nullptr) {
            const char* frequency = api.GetXmlConstantValue("frequency");
            if (frequency == nullptr) {
                fail("a tuning text without a frequency constant");
            } else if (std::string_view(text).substr(0, 10 + std::strlen(frequency)) !=
                       "frequency=" + std::string(frequency)) {
                fail("a tuning text that does not begin with the frequency line");
            }
        }
        char* second = api.ParseTuningData(handle, s.endpointType.c_str(), s.operatingMode.c_str(),
                                           s.endpointBrand.c_str(), s.endpointModel.c_str(), s.profileType.c_str());
        if ((text == nullptr) != (second == nullptr) || (text != nullptr && std::strcmp(text, second) != 0)) {
            fail("ParseTuningData gave two different answers for one selection");
        }
        api.FreeBuffer(text);
        api.FreeBuffer(second);
    }
    if (api.ParseTuningData(handle, nullptr, "", "", "", "") != nullptr ||
        api.ParseTuningData(handle, "", "", "", "", nullptr) != nullptr) {
        fail("ParseTuningData answered with a null selection text");
    }
    for (const std::string& name : ConstantNamesFrom(bytes)) {
        const char* value = api.GetXmlConstantValue(name.c_str());
        if (value != api.GetXmlConstantValue(name.c_str())) fail("two lookups of '" + name + "' differ");
        if (value != nullptr) (void)std::strlen(value);
    }
    if (api.GetXmlConstantValue(nullptr) != nullptr) fail("GetXmlConstantValue answered for a null name");

    api.CloseTuningFile(handle);
    api.FreeBuffer(nullptr);
}

} // namespace OrvaneFuzz
