// libFuzzer target: the reader over arbitrary bytes. A parse either builds a
// tree or raises one of the reader's own exceptions with one of its known
// messages; a tree is walked whole, every byte of every name, value and
// attribute read, and checked against what the parser promises of it. The
// same bytes parsed storing only the top two levels must fail or succeed
// alike and give the same top.
#include "xml/Parser.h"
#include "xml/XmlElement.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "check failed: %s\n", message.c_str());
    std::abort();
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

bool Contains(std::string_view text, std::string_view bytes) {
    return text.find_first_of(bytes) != std::string_view::npos;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A running sum over every byte read, kept so that no read is optimised away.
volatile unsigned touched = 0;

void Touch(std::string_view text) {
    unsigned sum = 0;
    for (const char c : text) sum += static_cast<unsigned char>(c);
    touched = touched + sum;
}

void CheckElement(const Vell::XmlElement& element) {
    Touch(element.prefix);
    Touch(element.name);
    Touch(element.value);
    if (Contains(element.prefix, std::string_view("\t\r\n />:", 7))) Fail("prefix with a stop byte or colon");
    if (Contains(element.name, std::string_view("\t\r\n />", 6))) Fail("tag name with a stop byte");
    const std::string_view value = element.value;
    if (!value.empty() && (IsSpace(value.front()) || IsSpace(value.back()))) Fail("untrimmed element text");

    std::size_t attributes = 0;
    for (const Vell::XmlAttribute* attribute : element.attributes) {
        ++attributes;
        Touch(attribute->name);
        Touch(attribute->value);
        if (!attribute->prefix.empty()) Fail("attribute with a prefix");
        if (Contains(attribute->name, std::string_view("\t\r\n =/>", 7))) Fail("attribute name with a stop byte");
        const Vell::XmlAttribute* first = element.FindAttribute(attribute->name);
        if (first == nullptr || first->name != attribute->name || first > attribute) {
            Fail("FindAttribute missed the first attribute of a name");
        }
    }
    if (attributes != element.attributes.size()) Fail("attribute list size disagrees with its walk");

    std::size_t children = 0;
    for (const Vell::XmlElement* child : element.children) {
        ++children;
        const Vell::XmlElement* first = element.FindChild(child->name);
        if (first == nullptr || first->name != child->name || first > child) {
            Fail("FindChild missed the first child of a name");
        }
    }
    if (children != element.children.size()) Fail("child list size disagrees with its walk");
}

// Walks the whole tree without recursing; returns its depth.
int WalkTree(const Vell::XmlElement& root) {
    std::vector<std::pair<const Vell::XmlElement*, int>> pending{{&root, 1}};
    int deepest = 0;
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest) deepest = depth;
        CheckElement(*element);
        for (const Vell::XmlElement* child : element->children) pending.emplace_back(child, depth + 1);
    }
    return deepest;
}

bool SameTexts(const Vell::XmlElement& a, const Vell::XmlElement& b) {
    if (a.prefix != b.prefix || a.name != b.name || a.value != b.value) return false;
    if (a.attributes.size() != b.attributes.size()) return false;
    for (std::size_t i = 0; i < a.attributes.size(); ++i) {
        if (a.attributes[i]->name != b.attributes[i]->name || a.attributes[i]->value != b.attributes[i]->value) {
            return false;
        }
    }
    return true;
}

// A parse's tree, or the message of the reader exception it raised; any
// other exception escapes and is a finding.
struct Outcome {
    std::unique_ptr<Vell::XmlElement> root;
    std::string message;
    const char* stop = nullptr;  // the cursor after a tree
};

Outcome Parse(std::string_view bytes, std::size_t storedDepth) {
    Vell::Parser parser(bytes.data(), bytes.size());
    Outcome outcome;
    try {
        outcome.root = std::make_unique<Vell::XmlElement>(parser, storedDepth);
        outcome.stop = parser.cursor;
    } catch (const Vell::Parser::Exception& e) {
        outcome.message = e.Message();
        if (!(StartsWith(outcome.message, "Parse past end of buffer: [") ||
              StartsWith(outcome.message, "Skipping wrong character: [")) ||
            outcome.message.back() != ']') {
            Fail("unexpected cursor message: " + outcome.message);
        }
    } catch (const Vell::XmlElement::Exception& e) {
        outcome.message = e.message;
        if (outcome.message != "problem parsing" && outcome.message != "elements nested deeper than 256 levels" &&
            !StartsWith(outcome.message, "expecting close tag for ")) {
            Fail("unexpected element message: " + outcome.message);
        }
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Outcome full = Parse(bytes, Vell::XmlElement::kMaxDepth);
    const Outcome top = Parse(bytes, 2);
    if (full.message != top.message) {
        Fail("the two-level parse failed otherwise: [" + top.message + "] against [" + full.message + "]");
    }
    if (full.root == nullptr) return 0;

    if (full.stop < bytes.data() || full.stop > bytes.data() + bytes.size()) Fail("cursor outside the text");
    if (WalkTree(*full.root) > Vell::XmlElement::kMaxDepth) Fail("a tree deeper than the bound");
    if (WalkTree(*top.root) > 2) Fail("the two-level parse stored a third level");
    if (top.stop != full.stop) Fail("the two-level parse stopped elsewhere");
    const Vell::XmlElement& a = *full.root;
    const Vell::XmlElement& b = *top.root;
    if (!SameTexts(a, b) || a.children.size() != b.children.size()) Fail("the two-level parse has another root");
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (!SameTexts(*a.children[i], *b.children[i])) Fail("the two-level parse has other children");
    }
    return 0;
}
