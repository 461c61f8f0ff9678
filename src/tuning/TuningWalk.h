// Selecting an endpoint and profile, and building the tuning text.
#pragma once

#include "tuning/ResultText.h"
#include "tuning/ConstantTable.h"
#include "xml/XmlElement.h"

#include <memory>
#include <string_view>

namespace Orvane {

struct TuningSelection {
    std::string_view endpointType;   // must equal the endpoint's "type"
    std::string_view operatingMode;  // empty, or the endpoint's "operating_mode"
    std::string_view endpointBrand;  // empty, or the endpoint's "brand"
    std::string_view endpointModel;  // empty, or the endpoint's "model"
    std::string_view profileType;    // must equal the profile's "type"
};

// The tuning text of the first matching profile of the first matching
// endpoint that holds one, or null when none matches. Reads `table` for the
// "frequency" line and presets; throws std::out_of_range when either is
// missing.
std::unique_ptr<ResultText> BuildTuningText(const Vell::XmlElement& root, const TuningSelection& selection,
                                            const ConstantTable& table);

} // namespace Orvane
