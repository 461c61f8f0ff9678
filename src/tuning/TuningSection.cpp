// Section formatting: headings, entry lines, preset resolution and compound
// values.
#include "tuning/TuningSection.h"

#include <stdexcept>
#include <string>

namespace Orvane {

namespace {

// The value of an entry without children, or of a sub-entry: decided by its
// first attribute alone. An element without attributes has the empty value.
std::string_view ValueOf(const Vell::XmlElement& element, const ConstantTable& table) {
    if (element.attributes.empty()) return std::string_view();
    const Vell::XmlAttribute& source = *element.attributes.front();
    if (source.name == "value") return source.value;
    if (source.name == "preset") {
        const std::string* constant = table.Find(source.value);
        if (constant == nullptr) throw std::out_of_range("no constant named '" + std::string(source.value) + "'");
        return *constant;
    }
    return std::string_view();
}

} // namespace

void AppendTuningSection(const Vell::XmlElement& section, const ConstantTable& table, ResultText& result) {
    std::string heading = "[";
    heading.append(section.name).append("] :");
    result.Append(heading);

    std::string compound;
    for (const Vell::XmlElement* entry : section.children) {
        if (entry->children.empty()) {
            result.Append(entry->name, ValueOf(*entry, table));
            continue;
        }
        compound.clear();
        for (const Vell::XmlElement* sub : entry->children) {
            compound += '[';
            compound += sub->name;
            compound += ':';
            compound += ValueOf(*sub, table);
            compound += ']';
        }
        // The line is a NUL-terminated text: a NUL anywhere in the pieces ends it.
        result.Append(entry->name, compound);
    }
}

} // namespace Orvane
