// Writing an element tree as indented text or as byte-exact JSON. Both walk
// the tree with an explicit stack, like the parser that built it, so a deep
// document never reaches the machine stack.
#include "TreeOutput.h"

#include <cstddef>
#include <vector>

namespace Orvane::Tool {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char b) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

void AppendQuoted(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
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

void AppendTreeJson(std::string& out, const Vell::XmlElement& root) {
    const auto open = [&out](const Vell::XmlElement& element) {
        out += "{\"prefix\":";
        AppendJsonString(out, element.prefix.view());
        out += ",\"name\":";
        AppendJsonString(out, element.name.view());
        out += ",\"value\":";
        AppendJsonString(out, element.value.view());
        out += ",\"attributes\":[";
        bool first = true;
        for (const Vell::XmlAttribute* attribute : element.attributes) {
            if (!first) out += ',';
            first = false;
            out += '[';
            AppendJsonString(out, attribute->name.view());
            out += ',';
            AppendJsonString(out, attribute->value.view());
            out += ']';
        }
        out += "],\"children\":[";
    };

    std::vector<Visit> stack{{&root, 0}};
    open(root);
    while (!stack.empty()) {
        Visit& top = stack.back();
        if (top.nextChild == top.element->children.size()) {
            out += "]}";
            stack.pop_back();
            continue;
        }
        if (top.nextChild > 0) out += ',';
        const Vell::XmlElement* child = top.element->children[top.nextChild++];
        open(*child);
        stack.push_back({child, 0});
    }
    out += '\n';
}

void AppendTreeText(std::string& out, const Vell::XmlElement& root) {
    const auto line = [&out](const Vell::XmlElement& element, std::size_t depth) {
        out.append(2 * depth, ' ');
        if (!element.prefix.empty()) out.append(element.prefix.view()).append(":");
        out.append(element.name.view());
        for (const Vell::XmlAttribute* attribute : element.attributes) {
            out += ' ';
            out.append(attribute->name.view());
            out += '=';
            AppendQuoted(out, attribute->value.view());
        }
        out += '\n';
        if (!element.value.empty()) {
            out.append(2 * (depth + 1), ' ');
            AppendQuoted(out, element.value.view());
            out += '\n';
        }
    };

    std::vector<Visit> stack{{&root, 0}};
    line(root, 0);
    while (!stack.empty()) {
        Visit& top = stack.back();
        if (top.nextChild == top.element->children.size()) {
            stack.pop_back();
            continue;
        }
        const Vell::XmlElement* child = top.element->children[top.nextChild++];
        line(*child, stack.size());
        stack.push_back({child, 0});
    }
}

} // namespace Orvane::Tool
