// Loading a tuning file into an element tree.
#pragma once

#include "xml/XmlElement.h"

#include <memory>
#include <string>

namespace Vell {

// Reads the file at `path` (UTF-8) and parses its root element. The caller
// owns the result. Throws StringUtil::Exception when the file cannot be
// opened or is 4 GiB or larger, and whatever the parse throws.
std::unique_ptr<XmlElement> LoadTuningFile(const std::string& path);

// The same load, storing only the root and its direct children with their
// attributes and text: for queries that look no deeper. It fails exactly as
// the full load does.
std::unique_ptr<XmlElement> LoadTuningFileHeader(const std::string& path);

} // namespace Vell
