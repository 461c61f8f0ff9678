// The tuning walk: endpoints in document order, then their profiles.
#include "tuning/TuningWalk.h"

#include "tuning/TuningSection.h"

#include <stdexcept>

namespace Orvane {

namespace {

// An attribute that a match compares must be present; a missing one does not
// match.
bool AttributeEquals(const Vell::XmlElement& element, std::string_view name, std::string_view expected) {
    const Vell::XmlAttribute* attribute = element.FindAttribute(name);
    return attribute != nullptr && attribute->value == expected;
}

// An empty selector needs no attribute at all.
bool OptionalAttributeEquals(const Vell::XmlElement& element, std::string_view name, std::string_view expected) {
    return expected.empty() || AttributeEquals(element, name, expected);
}

bool IsMatchingEndpoint(const Vell::XmlElement& element, const TuningSelection& selection) {
    return AttributeEquals(element, "type", selection.endpointType) &&
           OptionalAttributeEquals(element, "operating_mode", selection.operatingMode) &&
           OptionalAttributeEquals(element, "brand", selection.endpointBrand) &&
           OptionalAttributeEquals(element, "model", selection.endpointModel);
}

const Vell::XmlElement* ChooseProfile(const Vell::XmlElement& root, const TuningSelection& selection) {
    for (const Vell::XmlElement* endpoint : root.children) {
        if (endpoint->name != "endpoint" || !IsMatchingEndpoint(*endpoint, selection)) continue;
        for (const Vell::XmlElement* profile : endpoint->children) {
            if (profile->name == "profile" && AttributeEquals(*profile, "type", selection.profileType)) {
                return profile;
            }
        }
    }
    return nullptr;
}

} // namespace

std::unique_ptr<ResultText> BuildTuningText(const Vell::XmlElement& root, const TuningSelection& selection,
                                            const ConstantTable& table) {
    const Vell::XmlElement* profile = ChooseProfile(root, selection);
    if (profile == nullptr) return nullptr;

    auto result = std::make_unique<ResultText>();
    const std::string* frequency = table.Find("frequency");
    if (frequency == nullptr) throw std::out_of_range("no constant named 'frequency'");
    result->Append("frequency", *frequency);
    // A profile without one of its sections gets no heading for it.
    if (const Vell::XmlElement* section = profile->FindChild("tuning-cp")) {
        AppendTuningSection(*section, table, *result);
    }
    if (const Vell::XmlElement* section = profile->FindChild("tuning-vlldp")) {
        AppendTuningSection(*section, table, *result);
    }
    return result;
}

} // namespace Orvane
