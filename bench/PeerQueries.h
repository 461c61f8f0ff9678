// What a host that reads tuning files with a general XML reader would write
// instead of calling Orvane: the settings text and the tuning text built
// over that reader's tree, with the same selection rules, constant refresh,
// preset resolution and CR LF layout. Written once over a small adapter
// (`Dom`) so both peers run exactly the same logic.
//
// A Dom adapter provides, over its element type `Element` (null-testable):
//   FirstChild(e), NextSibling(e)  element children only, in document order
//   FindChild(e, name)             first element child with that name
//   Name(e)                        the element's name
//   FindAttribute(e, name)         first attribute with that name, or null
//   FirstAttribute(e)              the first attribute, or null
//   AttributeName(a), AttributeValue(a)
// Names are compared whole: the benchmark documents use no prefixes.
#pragma once

#include "TuningDocumentGenerator.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Bench {

// The peer's own process-wide table of constants, refreshed on every tuning
// call like Orvane's.
class PeerConstantTable {
public:
    void Set(std::string_view name, std::string_view value) {
        const auto found = entries_.find(name);
        if (found != entries_.end()) {
            found->second.assign(value);
        } else {
            entries_.emplace(std::string(name), std::string(value));
        }
    }
    const std::string* Find(std::string_view name) const {
        const auto found = entries_.find(name);
        return found != entries_.end() ? &found->second : nullptr;
    }

private:
    std::map<std::string, std::string, std::less<>> entries_;
};

// One table per peer, living as long as the process, as Orvane's does.
template <class Dom>
PeerConstantTable& PeerTable() {
    static PeerConstantTable table;
    return table;
}

template <class Dom>
class PeerQueries {
public:
    using Element = typename Dom::Element;

    // "name=value" per child of the root's first "setting"; none when the
    // root is not "device_data", there is no "setting", or a child lacks
    // "value".
    static std::optional<std::string> SettingsText(Element root) {
        if (!root || !Equal(Dom::Name(root), "device_data")) return std::nullopt;
        const Element settings = Dom::FindChild(root, "setting");
        if (!settings) return std::nullopt;
        std::string text;
        for (Element setting = Dom::FirstChild(settings); setting; setting = Dom::NextSibling(setting)) {
            const auto value = Dom::FindAttribute(setting, "value");
            if (!value) return std::nullopt;
            if (!text.empty()) text += "\r\n";
            text += Dom::Name(setting);
            text += '=';
            text += Dom::AttributeValue(value);
        }
        return text;
    }

    // The "value" of the root's first "xml_version"; none when the root is
    // not "device_data" or either is missing.
    static std::optional<std::string> FormatVersion(Element root) {
        if (!root || !Equal(Dom::Name(root), "device_data")) return std::nullopt;
        const Element version = Dom::FindChild(root, "xml_version");
        if (!version) return std::nullopt;
        const auto value = Dom::FindAttribute(version, "value");
        if (!value) return std::nullopt;
        return std::string(Dom::AttributeValue(value));
    }

    // The tuning text of the first matching profile of the first matching
    // endpoint that holds one; none when nothing matches, the table has no
    // "frequency", or a preset names a missing constant.
    static std::optional<std::string> TuningText(Element root, const TuningSelectionArgs& selection,
                                                 PeerConstantTable& table) {
        if (!root || !Equal(Dom::Name(root), "device_data")) return std::nullopt;
        LoadConstants(root, table);
        const Element profile = FindProfile(root, selection);
        if (!profile) return std::nullopt;

        const std::string* frequency = table.Find("frequency");
        if (frequency == nullptr) return std::nullopt;
        std::string text = "frequency=";
        text += *frequency;
        for (const char* sectionName : {"tuning-cp", "tuning-vlldp"}) {
            const Element section = Dom::FindChild(profile, sectionName);
            if (section && !AppendSection(section, table, text)) return std::nullopt;
        }
        return text;
    }

private:
    static bool Equal(const char* text, std::string_view expected) {
        return std::strlen(text) == expected.size() && std::memcmp(text, expected.data(), expected.size()) == 0;
    }

    // An attribute that must be present and equal `expected`.
    static bool AttributeEquals(Element element, const char* name, std::string_view expected) {
        const auto attribute = Dom::FindAttribute(element, name);
        return attribute && Equal(Dom::AttributeValue(attribute), expected);
    }
    // An empty selection text needs no attribute.
    static bool OptionalMatch(Element element, const char* name, std::string_view expected) {
        return expected.empty() || AttributeEquals(element, name, expected);
    }

    static void LoadConstants(Element root, PeerConstantTable& table) {
        const Element constants = Dom::FindChild(root, "constant");
        if (!constants) return;
        for (Element child = Dom::FirstChild(constants); child; child = Dom::NextSibling(child)) {
            if (const auto target = Dom::FindAttribute(child, "target")) {
                table.Set(Dom::Name(child), Dom::AttributeValue(target));
            } else if (const auto gain = Dom::FindAttribute(child, "gain")) {
                table.Set(Dom::Name(child), Dom::AttributeValue(gain));
            } else if (const auto rate = Dom::FindAttribute(child, "fs_48000")) {
                table.Set("frequency", Dom::AttributeValue(rate));
            }
        }
    }

    static Element FindProfile(Element root, const TuningSelectionArgs& selection) {
        for (Element endpoint = Dom::FirstChild(root); endpoint; endpoint = Dom::NextSibling(endpoint)) {
            if (!Equal(Dom::Name(endpoint), "endpoint")) continue;
            if (!AttributeEquals(endpoint, "type", selection.endpointType) ||
                !OptionalMatch(endpoint, "operating_mode", selection.operatingMode) ||
                !OptionalMatch(endpoint, "brand", selection.endpointBrand) ||
                !OptionalMatch(endpoint, "model", selection.endpointModel)) {
                continue;
            }
            for (Element profile = Dom::FirstChild(endpoint); profile; profile = Dom::NextSibling(profile)) {
                if (Equal(Dom::Name(profile), "profile") && AttributeEquals(profile, "type", selection.profileType)) {
                    return profile;
                }
            }
        }
        return Element{};
    }

    // The value of an entry or sub-entry from its first attribute; false
    // when a preset names a missing constant.
    static bool AppendValue(Element element, const PeerConstantTable& table, std::string& text) {
        const auto source = Dom::FirstAttribute(element);
        if (!source) return true;
        const char* name = Dom::AttributeName(source);
        if (Equal(name, "value")) {
            text += Dom::AttributeValue(source);
        } else if (Equal(name, "preset")) {
            const std::string* constant = table.Find(Dom::AttributeValue(source));
            if (constant == nullptr) return false;
            text += *constant;
        }
        return true;
    }

    static bool AppendSection(Element section, const PeerConstantTable& table, std::string& text) {
        text += "\r\n\r\n[";
        text += Dom::Name(section);
        text += "] :";
        for (Element entry = Dom::FirstChild(section); entry; entry = Dom::NextSibling(entry)) {
            text += "\r\n";
            text += Dom::Name(entry);
            text += '=';
            const Element firstSub = Dom::FirstChild(entry);
            if (!firstSub) {
                if (!AppendValue(entry, table, text)) return false;
                continue;
            }
            for (Element sub = firstSub; sub; sub = Dom::NextSibling(sub)) {
                text += '[';
                text += Dom::Name(sub);
                text += ':';
                if (!AppendValue(sub, table, text)) return false;
                text += ']';
            }
        }
        return true;
    }
};

} // namespace Orvane::Bench
