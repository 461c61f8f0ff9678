// Vell::XmlAttribute: one attribute of an element, as the parser stored it.
#pragma once

#include <string>

namespace Vell {

class XmlAttribute {
public:
    XmlAttribute(std::string name_, std::string value_, std::string prefix_)
        : prefix(std::move(prefix_)), name(std::move(name_)), value(std::move(value_)) {}

    std::string prefix;  // always empty as the parser builds it
    std::string name;    // exactly as written, not split at a colon
    std::string value;   // between the quotes, references resolved, untrimmed
};

} // namespace Vell
