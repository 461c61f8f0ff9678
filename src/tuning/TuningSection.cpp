// Section formatting: headings, entry lines, preset resolution and compound
// values.
#include "tuning/TuningSection.h"

#include <stdexcept>
#include <string>

namespace Orvane {

namespace {

// The value of an entry without children, or of a sub-entry: decided by its
// first attribute alone. An element without attributes has the empty value.
const std::string& ValueOf(const Vell::XmlElement& element, const ConstantTable& table) {
    static const std::string kEmpty;
    if (element.attributes.empty()) return kEmpty;
    const Vell::XmlAttribute& source = *element.attributes.front();
    if (source.name == "value") return source.value;
    if (source.name == "preset") {
        const std::string* constant = table.Find(source.value);
        if (constant == nullptr) throw std::out_of_range("no constant named '" + source.value + "'");
        return *constant;
    }
    return kEmpty;
}

} // namespace

void AppendTuningSection(const Vell::XmlElement& section, const ConstantTable& table, ResultText& result) {
    const std::string heading = "[" + section.name + "] :";
    result.Append(heading.c_str());

    std::string compound;
    for (const auto& entry : section.children) {
        if (entry->children.empty()) {
            result.Append(entry->name.c_str(), ValueOf(*entry, table).c_str());
            continue;
        }
        compound.clear();
        for (const auto& sub : entry->children) {
            compound += '[';
            compound += sub->name;
            compound += ':';
            compound += ValueOf(*sub, table);
            compound += ']';
        }
        // The line is a NUL-terminated text: a NUL anywhere in the pieces ends it.
        result.Append(entry->name.c_str(), compound.c_str());
    }
}

} // namespace Orvane
