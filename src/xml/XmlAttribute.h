// Vell::XmlAttribute: one attribute of an element, as the parser stored it.
// Its texts are copies held by the document's arena.
#pragma once

#include "xml/ByteString.h"

namespace Vell {

class XmlAttribute {
public:
    XmlAttribute(ByteString name_, ByteString value_, ByteString prefix_)
        : prefix(prefix_), name(name_), value(value_) {}

    ByteString prefix;  // always empty as the parser builds it
    ByteString name;    // exactly as written, not split at a colon
    ByteString value;   // between the quotes, references resolved, untrimmed
};

} // namespace Vell
