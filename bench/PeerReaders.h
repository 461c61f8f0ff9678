// The general XML readers the benchmarks compare Orvane with, set up to
// store the same values Orvane stores: attribute values with references
// decoded and nothing else changed (no line-end or white-space rewriting),
// element text trimmed. Plus their adapters for PeerQueries. rapidxml has a
// header of its own, which the Windows driver uses alone.
#pragma once

#include "RapidxmlReader.h"

#include <pugixml.hpp>
#include <tinyxml2.h>

#include <memory>
#include <string>

namespace Orvane::Bench {

// No line-end normalisation and no white-space conversion in attribute
// values (Orvane keeps those bytes), references decoded, element text
// trimmed; declarations and comments are skipped as Orvane skips them.
constexpr unsigned kPugixmlParseOptions = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_trim_pcdata;

// Null when the file cannot be read or does not parse.
inline std::unique_ptr<pugi::xml_document> LoadWithPugixml(const std::string& path) {
    auto document = std::make_unique<pugi::xml_document>();
    if (!document->load_file(path.c_str(), kPugixmlParseOptions)) return nullptr;
    return document;
}

// References decoded (tinyxml2 decodes a value when it is first read),
// white space kept.
inline std::unique_ptr<tinyxml2::XMLDocument> LoadWithTinyxml2(const std::string& path) {
    auto document = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document->LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) return nullptr;
    return document;
}

struct PugixmlDom {
    using Element = pugi::xml_node;
    using Attribute = pugi::xml_attribute;

    static Element SkipToElement(Element node) {
        while (node && node.type() != pugi::node_element) node = node.next_sibling();
        return node;
    }
    static Element FirstChild(Element e) { return SkipToElement(e.first_child()); }
    static Element NextSibling(Element e) { return SkipToElement(e.next_sibling()); }
    static Element FindChild(Element e, const char* name) { return e.child(name); }
    static const char* Name(Element e) { return e.name(); }
    static Attribute FindAttribute(Element e, const char* name) { return e.attribute(name); }
    static Attribute FirstAttribute(Element e) { return e.first_attribute(); }
    static const char* AttributeName(Attribute a) { return a.name(); }
    static const char* AttributeValue(Attribute a) { return a.value(); }

    static Element Root(const pugi::xml_document& document) { return document.document_element(); }
};

struct Tinyxml2Dom {
    using Element = const tinyxml2::XMLElement*;
    using Attribute = const tinyxml2::XMLAttribute*;

    static Element FirstChild(Element e) { return e->FirstChildElement(); }
    static Element NextSibling(Element e) { return e->NextSiblingElement(); }
    static Element FindChild(Element e, const char* name) { return e->FirstChildElement(name); }
    static const char* Name(Element e) { return e->Name(); }
    static Attribute FindAttribute(Element e, const char* name) { return e->FindAttribute(name); }
    static Attribute FirstAttribute(Element e) { return e->FirstAttribute(); }
    static const char* AttributeName(Attribute a) { return a->Name(); }
    static const char* AttributeValue(Attribute a) { return a->Value(); }

    static Element Root(const tinyxml2::XMLDocument& document) { return document.RootElement(); }
};

// What the benchmarks need to know of each peer.
struct PugixmlPeer {
    static constexpr const char* kName = "pugixml";
    using Dom = PugixmlDom;
    using Document = pugi::xml_document;
    static std::unique_ptr<Document> Load(const std::string& path) { return LoadWithPugixml(path); }
};

struct Tinyxml2Peer {
    static constexpr const char* kName = "tinyxml2";
    using Dom = Tinyxml2Dom;
    using Document = tinyxml2::XMLDocument;
    static std::unique_ptr<Document> Load(const std::string& path) { return LoadWithTinyxml2(path); }
};

} // namespace Orvane::Bench
