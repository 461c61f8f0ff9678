// rapidxml as a benchmark peer: the whole file read into a buffer the
// document keeps (rapidxml parses in place and its tree points into it),
// set up like the other peers to store what Orvane stores: references
// decoded, no white-space rewriting, element text trimmed. Header-only, so
// the Windows driver compiles it with the library's own compiler and flags.
#pragma once

#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Orvane::Bench {

// Declarations and comments are skipped by default, as Orvane skips them.
constexpr int kRapidxmlParseFlags = rapidxml::parse_trim_whitespace;

struct RapidxmlDocument {
    std::vector<char> text;  // the file and a NUL; the tree's names and values live in it
    rapidxml::xml_document<> tree;
};

// The whole file, or false when it cannot be read.
inline bool ReadWholeFile(const std::string& path, std::vector<char>& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool read = std::fseek(file, 0, SEEK_END) == 0;
    const long size = read ? std::ftell(file) : -1;
    read = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (read) {
        text.resize(static_cast<std::size_t>(size));
        read = std::fread(text.data(), 1, text.size(), file) == text.size();
    }
    std::fclose(file);
    return read;
}

// Null when the file cannot be read or does not parse.
inline std::unique_ptr<RapidxmlDocument> LoadWithRapidxml(const std::string& path) {
    auto document = std::make_unique<RapidxmlDocument>();
    if (!ReadWholeFile(path, document->text)) return nullptr;
    document->text.push_back('\0');
    try {
        document->tree.parse<kRapidxmlParseFlags>(document->text.data());
    } catch (const rapidxml::parse_error&) {
        return nullptr;
    }
    return document;
}

struct RapidxmlDom {
    using Element = const rapidxml::xml_node<>*;
    using Attribute = const rapidxml::xml_attribute<>*;

    static Element SkipToElement(Element node) {
        while (node != nullptr && node->type() != rapidxml::node_element) node = node->next_sibling();
        return node;
    }
    static Element FirstChild(Element e) { return SkipToElement(e->first_node()); }
    static Element NextSibling(Element e) { return SkipToElement(e->next_sibling()); }
    static Element FindChild(Element e, const char* name) { return e->first_node(name); }
    static const char* Name(Element e) { return e->name(); }
    static Attribute FindAttribute(Element e, const char* name) { return e->first_attribute(name); }
    static Attribute FirstAttribute(Element e) { return e->first_attribute(); }
    static const char* AttributeName(Attribute a) { return a->name(); }
    static const char* AttributeValue(Attribute a) { return a->value(); }

    static Element Root(const RapidxmlDocument& document) { return SkipToElement(document.tree.first_node()); }
};

struct RapidxmlPeer {
    static constexpr const char* kName = "rapidxml";
    using Dom = RapidxmlDom;
    using Document = RapidxmlDocument;
    static std::unique_ptr<Document> Load(const std::string& path) { return LoadWithRapidxml(path); }
};

} // namespace Orvane::Bench
