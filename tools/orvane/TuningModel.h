// What the tuning queries read from a document, with positions: the
// constants as LoadConstants takes them, and the endpoints and profiles with
// whether any query can reach them. Shared by lint, explain and endpoints.
#pragma once

#include "ToolDocument.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Tool {

inline constexpr std::size_t kNoAttribute = static_cast<std::size_t>(-1);

// The index of `element`'s first attribute named `name` (what FindAttribute
// finds), or kNoAttribute.
std::size_t AttributeIndex(const Vell::XmlElement& element, std::string_view name);

// One child of the document's first "constant" element, as LoadConstants
// reads it.
struct ConstantChild {
    Located element;
    std::size_t attribute = kNoAttribute;  // the one it takes: target, else gain, else fs_48000
    std::string_view storedAs;             // the child's name, or "frequency" for fs_48000
    std::string_view value;
};

struct ConstantSection {
    Located element;  // the first "constant" child of the root; null element when none
    std::vector<ConstantChild> children;
};

ConstantSection ReadConstants(const ToolDocument& document);

// A constant as the process-wide table holds it, with where it came from.
struct ConstantOrigin {
    std::string value;
    bool thisDocument = false;  // false: left by a document tuned earlier
    std::size_t offset = 0;     // of its attribute, when from this document
    std::string attribute;      // target, gain or fs_48000
    std::string element;        // the name of the constant element
};
using ToolConstantTable = std::map<std::string, ConstantOrigin, std::less<>>;

// LoadConstants into `table`: entries are added or overwritten, never
// removed. Entries already there are marked as coming from earlier documents.
void LoadToolConstants(const ToolDocument& document, const ConstantSection& constants, ToolConstantTable& table);

// The four attributes an endpoint is selected by, each as FindAttribute
// finds it.
struct EndpointAttributes {
    static constexpr std::size_t kCount = 4;
    static constexpr std::string_view kNames[kCount] = {"type", "operating_mode", "brand", "model"};
    std::size_t index[kCount] = {kNoAttribute, kNoAttribute, kNoAttribute, kNoAttribute};
};

struct ProfileEntry {
    Located profile;
    std::size_t type = kNoAttribute;
    // When no query reaches it: the profile that answers instead.
    bool reachable = true;
    Located answeredBy;
};

struct EndpointEntry {
    Located endpoint;
    EndpointAttributes attributes;
    std::vector<ProfileEntry> profiles;  // the "profile" children, in order
    bool Reachable() const;              // some profile of it is reachable
};

// The root's "endpoint" children in document order. A profile is reachable
// when some query selects it: its endpoint has a type, it has a type, and no
// earlier profile of that type in an endpoint matched by every query that
// matches this one (the same type and, for each of operating_mode, brand and
// model that this endpoint gives, the same value) comes first.
std::vector<EndpointEntry> ReadEndpoints(const ToolDocument& document);

// The value of attribute `index` of `element`; empty for kNoAttribute.
std::string_view AttributeValue(const Vell::XmlElement& element, std::size_t index);

} // namespace Orvane::Tool
