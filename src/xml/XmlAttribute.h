// Vell::XmlAttribute: one attribute of an element, as the parser stored it.
// Its texts are copies held by the document's arena.
#pragma once

#include <string_view>

namespace Vell {

class XmlAttribute {
public:
    XmlAttribute(std::string_view name_, std::string_view value_, std::string_view prefix_)
        : prefix(prefix_), name(name_), value(value_) {}

    std::string_view prefix;  // always empty as the parser builds it
    std::string_view name;    // exactly as written, not split at a colon
    std::string_view value;   // between the quotes, references resolved, untrimmed
};

} // namespace Vell
