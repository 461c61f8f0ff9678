// Vell::XmlElement: one element of a parsed document. The root owns the
// storage of the whole tree (its nodes, lists and texts), and releases it all
// when it is destroyed. A tree is built once, by the constructor of its root,
// and never changes afterwards; node addresses are stable while the root
// lives.
#pragma once

#include "xml/ByteString.h"
#include "xml/DocumentArena.h"
#include "xml/Exception.h"
#include "xml/NodeList.h"
#include "xml/Parser.h"
#include "xml/XmlAttribute.h"

#include <memory>
#include <string_view>

namespace Vell {

class XmlElement {
public:
    using Exception = ReaderException<XmlElement>;

    // Deepest nesting the parser accepts, the root counting as level 1. Real
    // tuning files nest a handful of levels; any deeper text is refused with
    // "elements nested deeper than 256 levels". Neither the parse nor the
    // release of a tree recurses, so the bound is not a stack limit.
    static constexpr int kMaxDepth = 256;

    // Parses one element, its attributes, text and whole subtree, starting
    // where the parser's cursor stands, and leaves the cursor just behind it
    // (or, on a fault, where the fault was found). The tree keeps a copy of
    // the bytes from the cursor on, so the parser's text need not outlive it.
    // Throws Parser::Exception, XmlElement::Exception or std::bad_alloc; a
    // failed construction leaves nothing allocated.
    explicit XmlElement(Parser& parser);

    // The same parse, with the same faults, but elements deeper than
    // `storedDepth` (the root is at depth 1) are only checked, not stored:
    // for queries that read no further down than that.
    XmlElement(Parser& parser, std::size_t storedDepth);

    // The same parse over the `size` bytes of `text`, which the tree keeps:
    // its texts are views into those bytes, and references are decoded in
    // place. A cursor fault keeps them as well, for its message.
    XmlElement(std::shared_ptr<char[]> text, std::size_t size, std::size_t storedDepth);

    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    // First direct child / attribute, in document order, whose name equals
    // the argument byte for byte; null when there is none. Inline, so that
    // a literal name's length is known where the names are compared.
    const XmlElement* FindChild(std::string_view childName) const noexcept {
        for (const XmlElement* child : children) {
            if (child->name == childName) return child;
        }
        return nullptr;
    }
    const XmlAttribute* FindAttribute(std::string_view attributeName) const noexcept {
        for (const XmlAttribute* attribute : attributes) {
            if (attribute->name == attributeName) return attribute;
        }
        return nullptr;
    }

    ByteString prefix;  // before the tag name's first colon; empty without one
    ByteString name;    // after the first colon, or the whole tag name
    ByteString value;   // text before the first child, trimmed, references resolved
    NodeList<XmlAttribute> attributes;
    NodeList<XmlElement> children;

private:
    friend class DocumentArena;
    class Builder;

    // The fields of an element while it is being read.
    struct Record {
        ByteString prefix;
        ByteString name;
        ByteString value;
        NodeList<XmlAttribute> attributes;
        NodeList<XmlElement> children;
    };

    // Parses `parser`, which reads the `text` that the arena keeps, into this root.
    void ParseKept(const std::shared_ptr<char[]>& text, Parser& parser, std::size_t storedDepth);

    explicit XmlElement(const Record& record)
        : prefix(record.prefix),
          name(record.name),
          value(record.value),
          attributes(record.attributes),
          children(record.children) {}

    // Set on the root only: the storage of the whole tree, and its bytes.
    std::unique_ptr<DocumentArena> arena_;
};

} // namespace Vell
