// Vell::XmlElement: one element of a parsed document, owning its attributes
// and its subtree. A tree is built once, by the constructor of its root, and
// never changes afterwards.
#pragma once

#include "xml/Exception.h"
#include "xml/Parser.h"
#include "xml/XmlAttribute.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vell {

class XmlElement {
public:
    using Exception = ReaderException<XmlElement>;

    // Deepest nesting the parser accepts, the root counting as level 1. Real
    // tuning files nest a handful of levels; the bound keeps the recursive
    // destruction of a tree well inside a 256 KiB thread stack.
    static constexpr int kMaxDepth = 256;

    // Parses one element, its attributes, text and whole subtree, starting
    // where the parser's cursor stands, and leaves the cursor just behind it.
    // Throws Parser::Exception, XmlElement::Exception or std::bad_alloc; a
    // failed construction leaves nothing allocated.
    explicit XmlElement(Parser& parser);
    ~XmlElement() = default;

    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    // First direct child / attribute, in document order, whose name equals
    // `name` byte for byte; null when there is none.
    const XmlElement* FindChild(std::string_view childName) const noexcept;
    const XmlAttribute* FindAttribute(std::string_view attributeName) const noexcept;

    std::string prefix;
    std::string name;
    std::string value;
    std::vector<std::unique_ptr<XmlAttribute>> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;

private:
    struct EmptyTag {};

public:
    // An element with empty fields, filled in place by the parse of its parent.
    explicit XmlElement(EmptyTag) {}

private:
    void Parse(Parser& parser);
    bool ParseStartTag(Parser& parser);
    void ParseCloseTag(Parser& parser) const;
};

} // namespace Vell
