// Formatting one tuning section of a profile into a result text.
#pragma once

#include "tuning/ResultText.h"
#include "tuning/ConstantTable.h"
#include "xml/XmlElement.h"

namespace Orvane {

// Appends the heading "[<section name>] :" and one "name=value" line per
// entry of `section`. An entry's value comes from its first attribute: a
// "value" attribute's text, or the constant a "preset" attribute names, or
// empty; an entry with children gets "[child:value]" per child instead.
// Throws std::out_of_range when a preset names a constant `table` lacks.
void AppendTuningSection(const Vell::XmlElement& section, const ConstantTable& table, ResultText& result);

} // namespace Orvane
