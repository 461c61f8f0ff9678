// A compact, exact text form of an element tree for test expectations:
//   prefix|name{attr=value;...}'text'[child,child]
// with each part after the name left out when empty.
#pragma once

#include "xml/XmlElement.h"

#include <string>

inline std::string DumpTree(const Vell::XmlElement& element) {
    std::string out = std::string(element.prefix) + "|" + std::string(element.name);
    if (!element.attributes.empty()) {
        out += "{";
        for (std::size_t i = 0; i < element.attributes.size(); ++i) {
            const Vell::XmlAttribute& a = *element.attributes[i];
            if (i > 0) out += ";";
            if (!a.prefix.empty()) out.append(a.prefix).append("?");
            out.append(a.name).append("=").append(a.value);
        }
        out += "}";
    }
    if (!element.value.empty()) out.append("'").append(element.value).append("'");
    if (!element.children.empty()) {
        out += "[";
        for (std::size_t i = 0; i < element.children.size(); ++i) {
            if (i > 0) out += ",";
            out += DumpTree(*element.children[i]);
        }
        out += "]";
    }
    return out;
}
