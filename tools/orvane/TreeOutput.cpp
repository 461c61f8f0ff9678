// Writing an element tree as indented text or as byte-exact JSON. Both walk
// the tree with an explicit stack, like the parser that built it, so a deep
// document never reaches the machine stack.
#include "TreeOutput.h"

#include <cstddef>
#include <vector>

namespace Orvane::Tool {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The high nibble comes first and there are always two lowercase digits, so 0x0A gives "0a".
// Taking an unsigned char keeps both indexes within 0 to 15.
void AppendHexByte(std::string& out, unsigned char b) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

// Quoting for the text form, which is not JSON: control bytes become \x and two digits, such as
// \x1b, while bytes from 0x80 up pass through unchanged, so UTF-8 text stays legible.
void AppendQuoted(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xC3 would compare as negative, fall below 0x20 and
        // be escaped; the cast prevents that.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                out += "\\x";
                AppendHexByte(out, b);
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// An element on the walk's stack, with the index of its next child to visit.
struct Visit {
    const Vell::XmlElement* element;
    std::size_t nextChild;
};

// The visit of the next child of `top`, which moves on to the one after it.
Visit NextChild(Visit& top) { return Visit{top.element->children[top.nextChild++], 0}; }

// The separator is written between the two numbers, so one helper serves "12:5" in the text form
// and both the keyed and the bare pairs of the JSON.
void AppendPosition(std::string& out, const SourceMap& positions, std::size_t offset, const char* separator) {
    const TextPosition position = positions.PositionOf(offset);
    out += std::to_string(position.line);
    out += separator;
    out += std::to_string(position.column);
}

} // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7E && c != '"' && c != '\\') {
            out += c;
        } else {
            out += "\\u00";
            AppendHexByte(out, b);
        }
    }
    out += '"';
}

void AppendTreeJson(std::string& out, const Vell::XmlElement& root, const SourceMap* positions) {
    // Writes an element up to the opening of its children array and leaves it open; the walk below
    // writes the matching "]}" once the children are done.
    const auto open = [&out, positions](const Visit& visit) {
        const Vell::XmlElement& element = *visit.element;
        const Located located{visit.element};
        out += "{";
        if (positions != nullptr) {
            out += "\"line\":";
            AppendPosition(out, *positions, ElementOffset(*positions, located), ",\"column\":");
            out += ',';
        }
        out += "\"prefix\":";
        AppendJsonString(out, element.prefix.view());
        out += ",\"name\":";
        AppendJsonString(out, element.name.view());
        out += ",\"value\":";
        AppendJsonString(out, element.value.view());
        out += ",\"attributes\":[";
        for (std::size_t i = 0; i < element.attributes.size(); ++i) {
            if (i > 0) out += ',';
            out += '[';
            AppendJsonString(out, element.attributes[i]->name.view());
            out += ',';
            AppendJsonString(out, element.attributes[i]->value.view());
            // With positions an attribute is a four-entry array, such as ["a","1",3,7]; without
            // them it has just the name and value.
            if (positions != nullptr) {
                out += ',';
                AppendPosition(out, *positions, AttributeOffset(*positions, located, i), ",");
            }
            out += ']';
        }
        out += "],\"children\":[";
    };

    std::vector<Visit> stack{Visit{&root, 0}};
    open(stack.back());
    while (!stack.empty()) {
        Visit& top = stack.back();
        // A leaf arrives here on the first look at it, which gives it an empty children array.
        if (top.nextChild == top.element->children.size()) {
            out += "]}";
            stack.pop_back();
            continue;
        }
        // This has to be tested before NextChild advances the index: 0 still means that no sibling
        // has been written.
        if (top.nextChild > 0) out += ',';
        const Visit child = NextChild(top);
        open(child);
        // The push may reallocate the stack and leave `top` dangling, so the child is taken by
        // value and `top` is not used afterwards.
        stack.push_back(child);
    }
    out += '\n';
}

// Each element's line is written before its children's, and indentation alone shows the nesting,
// so popping a finished element writes nothing.
void AppendTreeText(std::string& out, const Vell::XmlElement& root, const SourceMap* positions) {
    const auto line = [&out, positions](const Visit& visit, std::size_t depth) {
        const Vell::XmlElement& element = *visit.element;
        out.append(2 * depth, ' ');
        if (!element.prefix.empty()) out.append(element.prefix.view()).append(":");
        out.append(element.name.view());
        for (const Vell::XmlAttribute* attribute : element.attributes) {
            out += ' ';
            out.append(attribute->name.view());
            out += '=';
            AppendQuoted(out, attribute->value.view());
        }
        if (positions != nullptr) {
            out += "  @";
            AppendPosition(out, *positions, ElementOffset(*positions, Located{visit.element}), ":");
        }
        out += '\n';
        // The value gets a line of its own at the indentation of the children; its opening quote
        // tells it apart from an element line.
        if (!element.value.empty()) {
            out.append(2 * (depth + 1), ' ');
            AppendQuoted(out, element.value.view());
            out += '\n';
        }
    };

    std::vector<Visit> stack{Visit{&root, 0}};
    line(stack.back(), 0);
    while (!stack.empty()) {
        Visit& top = stack.back();
        if (top.nextChild == top.element->children.size()) {
            stack.pop_back();
            continue;
        }
        const Visit child = NextChild(top);
        // Before the push, the stack holds exactly the child's ancestors, so its size is the
        // child's depth: 1 under the root, hence two spaces. Pushing first would indent one level
        // too far.
        line(child, stack.size());
        stack.push_back(child);
    }
}

} // namespace Orvane::Tool
