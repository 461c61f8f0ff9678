// `orvane explain`: ParseTuningData's walk taken again over the reader's
// tree, step by step, saying at each step what was compared and where it
// stands in the file. The text it builds is the one the export returns.
#pragma once

#include "TuningModel.h"

#include <string>

namespace Orvane::Tool {

struct TuningQuery {
    std::string type;
    std::string mode;
    std::string brand;
    std::string model;
    std::string profile;
};

struct Explanation {
    bool answered = false;
    std::string text;    // when answered: the tuning text, byte for byte
    std::string reason;  // when not: the one reason ParseTuningData gives NULL
    std::string steps;   // the account of the walk, LF-ended lines
};

// Takes the steps of ParseTuningData(document, query) with `table` as the
// process's constant table, which it updates as LoadConstants does. The
// document must have opened (its root is not null).
Explanation ExplainTuning(const ToolDocument& document, const TuningQuery& query, ToolConstantTable& table);

} // namespace Orvane::Tool
