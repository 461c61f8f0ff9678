// Constants and endpoints as the tuning queries see them.
#include "TuningModel.h"

#include "NameHash.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Orvane::Tool {

// Giving a position instead of the text keeps a missing attribute apart from one that is present
// but empty, a difference ReadEndpoints depends on.
std::size_t AttributeIndex(const Vell::XmlElement& element, std::string_view name) {
    std::size_t index = 0;
    for (const Vell::XmlAttribute* attribute : element.attributes) {
        if (attribute->name == name) return index;
        ++index;
    }
    return kNoAttribute;
}

std::string_view AttributeValue(const Vell::XmlElement& element, std::size_t index) {
    // kNoAttribute is the largest size_t, so the bounds check alone turns it into an empty view.
    return index < element.attributes.size() ? element.attributes[index]->value.view() : std::string_view();
}

ConstantSection ReadConstants(const ToolDocument& document) {
    ConstantSection section;
    ForEachChild(document.Root(), [&](const Located& child) {
        // The null test makes the first match stick; later "constant" siblings are passed over.
        if (section.element.element == nullptr && child.element->name == "constant") section.element = child;
    });
    if (section.element.element == nullptr) return section;
    ForEachChild(section.element, [&](const Located& child) {
        ConstantChild constant;
        constant.element = child;
        // The order sets the priority: a child with both attributes takes target, and gain is
        // never looked at.
        for (const std::string_view name : {std::string_view("target"), std::string_view("gain")}) {
            constant.attribute = AttributeIndex(*child.element, name);
            if (constant.attribute != kNoAttribute) {
                constant.storedAs = child.element->name.view();
                break;
            }
        }
        // Tried only when target and gain are both missing. Every child that gets here shares the
        // key "frequency", whatever its own name.
        if (constant.attribute == kNoAttribute) {
            constant.attribute = AttributeIndex(*child.element, "fs_48000");
            if (constant.attribute != kNoAttribute) constant.storedAs = "frequency";
        }
        // A child with none of the three attributes is still listed, with an empty value and
        // kNoAttribute, which LoadToolConstants skips.
        constant.value = AttributeValue(*child.element, constant.attribute);
        section.children.push_back(constant);
    });
    return section;
}

void LoadToolConstants(const ToolDocument& document, const ConstantSection& constants, ToolConstantTable& table) {
    // The marks are cleared before loading, so an entry this document does not set keeps its old
    // value and an offset that belongs to another document's text.
    for (auto& entry : table) entry.second.thisDocument = false;
    for (const ConstantChild& child : constants.children) {
        if (child.attribute == kNoAttribute) continue;
        // Children are taken in order, so when two share a storedAs name the later one overwrites
        // the earlier. The strings are copied because the table can outlive the document.
        ConstantOrigin& origin = table[std::string(child.storedAs)];
        origin.value = std::string(child.value);
        origin.thisDocument = true;
        origin.offset = AttributeOffset(*document.map, child.element, child.attribute);
        origin.attribute = std::string(child.element.element->attributes[child.attribute]->name.view());
        origin.element = std::string(child.element.element->name.view());
    }
}

// An endpoint with no profiles gives false.
bool EndpointEntry::Reachable() const {
    for (const ProfileEntry& profile : profiles) {
        if (profile.reachable) return true;
    }
    return false;
}

namespace {

// A profile type with an endpoint's type and some of its other three
// selecting values; `given` says which of the three take part.
struct SelectionKey {
    std::string_view profileType;
    std::string_view values[EndpointAttributes::kCount];
    // Bit i stands for values[i]. Bit 0 stays clear because the type in values[0] is part of every
    // key.
    unsigned given = 0;

    bool operator==(const SelectionKey& other) const {
        // Comparing `given` keeps a value that is given but empty distinct from one not given, as
        // both hold an empty view.
        if (given != other.given || profileType != other.profileType) return false;
        for (std::size_t i = 0; i < EndpointAttributes::kCount; ++i) {
            if (values[i] != other.values[i]) return false;
        }
        return true;
    }
};

struct SelectionKeyHash {
    std::size_t operator()(const SelectionKey& key) const {
        std::uint64_t hash = NameHash::Mix(key.given, NameHash()(key.profileType));
        // Slots not given are hashed too; they are empty in every key, so equal keys still hash
        // alike.
        for (const std::string_view value : key.values) hash = NameHash::Mix(hash, NameHash()(value));
        return static_cast<std::size_t>(hash);
    }
};

} // namespace

std::vector<EndpointEntry> ReadEndpoints(const ToolDocument& document) {
    std::vector<EndpointEntry> endpoints;
    // Every (profile type, type, subset of the other values) that an earlier
    // endpoint answers, with the profile that answers it.
    std::unordered_map<SelectionKey, Located, SelectionKeyHash> answered;
    ForEachChild(document.Root(), [&](const Located& child) {
        if (child.element->name != "endpoint") return;
        EndpointEntry endpoint;
        endpoint.endpoint = child;
        const Vell::XmlElement& element = *child.element;
        for (std::size_t i = 0; i < EndpointAttributes::kCount; ++i) {
            endpoint.attributes.index[i] = AttributeIndex(element, EndpointAttributes::kNames[i]);
        }
        const bool hasType = endpoint.attributes.index[0] != kNoAttribute;
        ForEachChild(child, [&](const Located& grandchild) {
            if (grandchild.element->name != "profile") return;
            ProfileEntry profile;
            profile.profile = grandchild;
            profile.type = AttributeIndex(*grandchild.element, "type");
            profile.reachable = hasType && profile.type != kNoAttribute;
            // No query can name this profile, so it is recorded with answeredBy unset and adds
            // nothing to `answered`.
            if (!profile.reachable) {
                endpoint.profiles.push_back(profile);
                return;
            }
            // The most specific query for this profile names every value the
            // endpoint gives; an empty value selects nothing more than none.
            SelectionKey wanted;
            wanted.profileType = AttributeValue(*grandchild.element, profile.type);
            wanted.values[0] = AttributeValue(element, endpoint.attributes.index[0]);
            for (std::size_t i = 1; i < EndpointAttributes::kCount; ++i) {
                const std::string_view value = AttributeValue(element, endpoint.attributes.index[i]);
                if (endpoint.attributes.index[i] != kNoAttribute && !value.empty()) {
                    wanted.values[i] = value;
                    wanted.given |= 1u << i;
                }
            }
            // One lookup is enough: an earlier endpoint holding all the wanted values also answers
            // every query that names fewer of them. If the earlier endpoint has brand and model
            // and this one only the same brand, the wanted key has given = 4 and is found. The
            // other way round, 12 is wanted but only 0 and 4 are stored, so this profile stays
            // reachable.
            const auto found = answered.find(wanted);
            if (found != answered.end()) {
                profile.reachable = false;
                profile.answeredBy = found->second;
            } else {
                // Answers from now on every query whose given values this
                // endpoint has.
                unsigned present = 0;
                for (std::size_t i = 1; i < EndpointAttributes::kCount; ++i) {
                    if (endpoint.attributes.index[i] != kNoAttribute) present |= 1u << i;
                }
                // Steps of 2 keep bit 0 clear, giving the eight subsets of bits 1 to 3. The limit
                // 16 is 1 << kCount and must change with it. Subset 0 is the query by type alone.
                for (unsigned subset = 0; subset < 16; subset += 2) {
                    // With brand and model present (12), the subsets 0, 4, 8 and 12 pass.
                    if ((subset & present) != subset) continue;
                    SelectionKey key;
                    key.profileType = wanted.profileType;
                    key.values[0] = wanted.values[0];
                    key.given = subset;
                    for (std::size_t i = 1; i < EndpointAttributes::kCount; ++i) {
                        if (subset & (1u << i)) key.values[i] = AttributeValue(element, endpoint.attributes.index[i]);
                    }
                    // try_emplace leaves an existing key alone, so the first profile in document
                    // order remains the one that answers. This also holds within one endpoint,
                    // where a second profile of the same type finds the first one's key.
                    answered.try_emplace(key, grandchild);
                }
            }
            endpoint.profiles.push_back(profile);
        });
        // Endpoints are kept even when nothing reaches them, so callers can report them.
        endpoints.push_back(std::move(endpoint));
    });
    return endpoints;
}

} // namespace Orvane::Tool
