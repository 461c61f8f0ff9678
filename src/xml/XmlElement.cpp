// The element parser: a lenient reader of elements, quoted attributes, text
// before the first child, self-closing tags and matching close tags, with
// declarations, processing instructions, comments and doctypes passed over.
//
// The descent over nested elements keeps its own stack of open elements
// instead of recursing, so the depth of a document never reaches the
// machine stack.
#include "xml/XmlElement.h"

#include "xml/StringUtil.h"

#include <cstring>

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

} // namespace

XmlElement::XmlElement(Parser& parser) { Parse(parser); }

const XmlElement* XmlElement::FindChild(std::string_view childName) const noexcept {
    for (const auto& child : children) {
        if (child->name == childName) return child.get();
    }
    return nullptr;
}

const XmlAttribute* XmlElement::FindAttribute(std::string_view attributeName) const noexcept {
    for (const auto& attribute : attributes) {
        if (attribute->name == attributeName) return attribute.get();
    }
    return nullptr;
}

// Reads from before the start tag up to the start of the content. Returns
// false when the element is already complete (self-closing, or the text ends
// right behind its start tag); true when its content follows, with the cursor
// on the first '<' of the content.
bool XmlElement::ParseStartTag(Parser& parser) {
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
    prefix.assign(tagPrefix);
    name.assign(tagName);

    // The byte at q, not the byte at the cursor, decides each step.
    for (;;) {
        if (q != parser.end && *q == '/') {
            parser.Expect('/');
            parser.Expect('>');
            return false;
        }
        if (q != parser.end && *q == '>') break;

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
                attributes.push_back(std::make_unique<XmlAttribute>(
                    std::string(View(nameBegin, nameEnd)),
                    StringUtil::DecodeCharacterReferences(View(valueBegin, valueEnd)), std::string()));
            }
            // Without a quote the value is dropped; its bytes are read as the
            // name of a further attribute, which is dropped as well.
        }
        parser.SkipAny(kWhiteSpace);
    }

    parser.Expect('>');
    if (parser.AtEnd()) return false;
    const char* textBegin = parser.cursor;
    const char* textEnd = parser.SkipTo('<');
    value = StringUtil::DecodeCharacterReferences(TrimWhiteSpace(View(textBegin, textEnd)));
    return true;
}

void XmlElement::ParseCloseTag(Parser& parser) const {
    parser.Expect('/');
    const char* p = parser.cursor;
    const char* q = parser.ScanToAny(kCloseNameStops);
    std::string_view closePrefix;
    std::string_view closeName;
    SplitName(View(p, q), closePrefix, closeName);
    if (closeName != name || closePrefix != prefix) {
        std::string message = "expecting close tag for ";
        message.append(prefix).append(":").append(name).append(", but found ");
        message.append(closePrefix).append(":").append(closeName);
        throw Exception(std::move(message));
    }
    // Whatever stands here, normally the '>', is passed over unseen.
    parser.Advance();
    parser.SkipAny(kWhiteSpace);
}

void XmlElement::Parse(Parser& parser) {
    if (!ParseStartTag(parser)) return;

    // Elements whose content is being read, innermost last. The cursor stands
    // on a '<' inside the content of the innermost one.
    std::vector<XmlElement*> open{this};
    for (;;) {
        XmlElement& current = *open.back();
        const char* tagStart = parser.cursor;
        parser.Expect('<');
        if (!parser.AtEnd() && *parser.cursor == '/') {
            current.ParseCloseTag(parser);
            open.pop_back();
            if (open.empty()) return;
        } else {
            if (open.size() >= static_cast<std::size_t>(kMaxDepth)) {
                throw Exception("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
            }
            // The child starts over at its '<', so it passes over any
            // declarations or comments before its own start tag.
            parser.SetPosition(tagStart);
            current.children.push_back(std::make_unique<XmlElement>(EmptyTag{}));
            XmlElement& child = *current.children.back();
            if (child.ParseStartTag(parser)) {
                open.push_back(&child);
                continue;
            }
        }
        // Text after a child is passed over.
        parser.SkipTo('<');
    }
}

} // namespace Vell
