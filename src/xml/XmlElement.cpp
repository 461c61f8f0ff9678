// The element parser: a lenient reader of elements, quoted attributes, text
// before the first child, self-closing tags and matching close tags, with
// declarations, processing instructions, comments and doctypes passed over.
//
// The descent over nested elements keeps its own stack of open elements
// instead of recursing, so the depth of a document never reaches the
// machine stack. Nodes and texts go into the root's arena; each element's
// lists are gathered on scratch stacks and copied into the arena once
// complete.
#include "xml/XmlElement.h"

#include "xml/StringUtil.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Vell {

namespace {

constexpr ByteSet kTagNameStops("\t\r\n />");
constexpr ByteSet kAttributeNameStops("\t\r\n =/>");
constexpr ByteSet kValueLeadIn("\t\r\n =");
constexpr ByteSet kWhiteSpace("\t\r\n ");
constexpr ByteSet kCloseNameStops("\t\r\n >");

bool CanStartName(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b == ':' || b >= 0x80;
}

// Splits a qualified name at its first colon: "a:b:c" gives "a" and "b:c".
void SplitName(std::string_view qualified, std::string_view& prefix, std::string_view& local) {
    const std::size_t colon = qualified.find(':');
    if (colon == std::string_view::npos) {
        prefix = std::string_view();
        local = qualified;
    } else {
        prefix = qualified.substr(0, colon);
        local = qualified.substr(colon + 1);
    }
}

std::string_view View(const char* from, const char* to) {
    return std::string_view(from, static_cast<std::size_t>(to - from));
}

std::string_view TrimWhiteSpace(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && kWhiteSpace.Contains(text[first])) ++first;
    while (last > first && kWhiteSpace.Contains(text[last - 1])) --last;
    return text.substr(first, last - first);
}

// Tree storage grows in blocks of about half the text, within bounds, so a
// document needs only a few blocks whatever its size.
std::size_t ArenaBlockSize(const Parser& parser) {
    const auto textSize = static_cast<std::size_t>(parser.end - parser.cursor);
    return std::clamp<std::size_t>(textSize / 2, 4096, std::size_t{8} << 20);
}

} // namespace

class XmlElement::Builder {
public:
    Builder(Parser& parser, DocumentArena& arena) : parser_(parser), arena_(arena) {}

    void Parse(XmlElement& root);

private:
    bool ParseStartTag(XmlElement& element);
    void ParseCloseTag(const XmlElement& element);
    std::string_view StoreText(std::string_view raw);

    template <class Node>
    NodeList<Node> StoreList(std::vector<Node*>& scratch, std::size_t first) {
        const std::size_t count = scratch.size() - first;
        if (count == 0) return NodeList<Node>();
        auto** items = static_cast<Node**>(arena_.Allocate(count * sizeof(Node*), alignof(Node*)));
        std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(first), scratch.end(), items);
        scratch.resize(first);
        return NodeList<Node>(items, count);
    }

    Parser& parser_;
    DocumentArena& arena_;
    std::vector<XmlAttribute*> attributes_;  // of the start tag being read
    std::vector<XmlElement*> children_;      // of all open elements, innermost last
    struct OpenElement {
        XmlElement* element;
        std::size_t firstChild;  // index of its first child in children_
    };
    std::vector<OpenElement> open_;
};

XmlElement::XmlElement(Parser& parser) : arena_(std::make_unique<DocumentArena>(ArenaBlockSize(parser))) {
    Builder(parser, *arena_).Parse(*this);
}

const XmlElement* XmlElement::FindChild(std::string_view childName) const noexcept {
    for (const XmlElement* child : children) {
        if (child->name == childName) return child;
    }
    return nullptr;
}

const XmlAttribute* XmlElement::FindAttribute(std::string_view attributeName) const noexcept {
    for (const XmlAttribute* attribute : attributes) {
        if (attribute->name == attributeName) return attribute;
    }
    return nullptr;
}

// A stored text: references resolved, copied into the arena.
std::string_view XmlElement::Builder::StoreText(std::string_view raw) {
    if (raw.find('&') == std::string_view::npos) return arena_.Copy(raw);
    return arena_.Copy(StringUtil::DecodeCharacterReferences(raw));
}

// Reads from before the start tag up to the start of the content. Returns
// false when the element is already complete (self-closing, or the text ends
// right behind its start tag); true when its content follows, with the cursor
// on the first '<' of the content.
bool XmlElement::Builder::ParseStartTag(XmlElement& element) {
    Parser& parser = parser_;
    parser.SkipTo('<');
    const char* p = parser.Expect('<');
    while (!parser.AtEnd() && (*p == '?' || *p == '!')) {
        if (*p == '?') {
            parser.Expect('?');
            parser.SkipTo('?');
            parser.Expect('?');
            parser.Expect('>');
        } else {
            parser.SkipTo('>');
            parser.Expect('>');
        }
        parser.SkipTo('<');
        p = parser.Expect('<');
    }
    if (parser.AtEnd() || !CanStartName(*p)) throw Exception("problem parsing");

    const char* q = parser.ScanToAny(kTagNameStops);
    std::string_view tagPrefix;
    std::string_view tagName;
    SplitName(View(p, q), tagPrefix, tagName);
    element.prefix = arena_.Copy(tagPrefix);
    element.name = arena_.Copy(tagName);

    // The byte at q, not the byte at the cursor, decides each step.
    attributes_.clear();
    for (;;) {
        if (q != parser.end && (*q == '/' || *q == '>')) break;

        parser.SkipAny(kWhiteSpace);
        const char* nameBegin = parser.cursor;
        q = parser.ScanToAny(kAttributeNameStops);
        const char* nameEnd = q;
        if (kValueLeadIn.Contains(*q)) {
            q = parser.SkipAny(kValueLeadIn);
            if (q != parser.end && (*q == '"' || *q == '\'')) {
                const char quote = *q;
                const char* valueBegin = parser.Expect(quote);
                const char* valueEnd = parser.SkipTo(quote);
                q = parser.Expect(quote);
                const std::string_view name = arena_.Copy(View(nameBegin, nameEnd));
                const std::string_view value = StoreText(View(valueBegin, valueEnd));
                attributes_.push_back(arena_.Create<XmlAttribute>(name, value, std::string_view()));
            }
            // Without a quote the value is dropped; its bytes are read as the
            // name of a further attribute, which is dropped as well.
        }
        parser.SkipAny(kWhiteSpace);
    }
    element.attributes = StoreList(attributes_, 0);

    if (*q == '/') {
        parser.Expect('/');
        parser.Expect('>');
        return false;
    }
    parser.Expect('>');
    if (parser.AtEnd()) return false;
    const char* textBegin = parser.cursor;
    const char* textEnd = parser.SkipTo('<');
    element.value = StoreText(TrimWhiteSpace(View(textBegin, textEnd)));
    return true;
}

void XmlElement::Builder::ParseCloseTag(const XmlElement& element) {
    parser_.Expect('/');
    const char* p = parser_.cursor;
    const char* q = parser_.ScanToAny(kCloseNameStops);
    std::string_view closePrefix;
    std::string_view closeName;
    SplitName(View(p, q), closePrefix, closeName);
    if (closeName != element.name || closePrefix != element.prefix) {
        std::string message = "expecting close tag for ";
        message.append(element.prefix).append(":").append(element.name).append(", but found ");
        message.append(closePrefix).append(":").append(closeName);
        throw Exception(std::move(message));
    }
    // Whatever stands here, normally the '>', is passed over unseen.
    parser_.Advance();
    parser_.SkipAny(kWhiteSpace);
}

void XmlElement::Builder::Parse(XmlElement& root) {
    if (!ParseStartTag(root)) return;

    // The cursor stands on a '<' inside the content of the innermost open
    // element.
    open_.push_back({&root, children_.size()});
    for (;;) {
        const OpenElement current = open_.back();
        const char* tagStart = parser_.cursor;
        parser_.Expect('<');
        if (!parser_.AtEnd() && *parser_.cursor == '/') {
            ParseCloseTag(*current.element);
            current.element->children = StoreList(children_, current.firstChild);
            open_.pop_back();
            if (open_.empty()) return;
        } else {
            if (open_.size() >= static_cast<std::size_t>(kMaxDepth)) {
                throw Exception("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
            }
            // The child starts over at its '<', so it passes over any
            // declarations or comments before its own start tag.
            parser_.SetPosition(tagStart);
            XmlElement* child = arena_.Create<XmlElement>();
            children_.push_back(child);
            if (ParseStartTag(*child)) {
                open_.push_back({child, children_.size()});
                continue;
            }
        }
        // Text after a child is passed over.
        parser_.SkipTo('<');
    }
}

} // namespace Vell
