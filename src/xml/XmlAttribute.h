// Vell::XmlAttribute: one attribute of an element, as the parser stored it.
// Its texts are views into the document's bytes, held by the root.
#pragma once

#include "xml/ByteString.h"

namespace Vell {

class XmlAttribute {
public:
    XmlAttribute(ByteString name_, ByteString value_) : name(name_), value(value_) {}

    // Attribute names are never split at a colon, so every attribute's
    // prefix is the same empty text, kept once for all of them.
    static const ByteString prefix;
    ByteString name;   // exactly as written, not split at a colon
    ByteString value;  // between the quotes, references resolved, untrimmed
};

} // namespace Vell
