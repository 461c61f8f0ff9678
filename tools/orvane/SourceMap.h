// Where things stand in a document's bytes. The reader parses a copy of the
// file's bytes in place, and every name and value of its tree is a view into
// that copy at the offset where it was written: an element's or attribute's
// offset is its name's address less the copy's. The bytes as written stay
// beside the copy, for raw values, lines and columns. Where the reader refuses
// a text there is no tree; a pass over the bytes that follows the reader's
// grammar (ScanSource) says how far it got.
#pragma once

#include "DocumentCheck.h"
#include "xml/XmlElement.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvane::Tool {

inline constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

// Offsets are 32-bit, as the library's own documents are: a text the tool
// scans is below 4 GiB.
struct SourceElement {
    std::uint32_t offset = 0;      // of the '<' of its start tag; the name follows
    std::uint32_t nameLength = 0;  // of its qualified name
};

// An attribute the reader reads but does not store.
struct DroppedAttribute {
    std::size_t offset = 0;
    std::string_view name;
    bool unquotedValue = false;  // written name=value without quotes; else a bare name
};

// One pass over a text for what lookups need later: the lines and columns
// of offsets, from a count of the LFs before each block of kBlock bytes, so
// that a lookup counts within one block only; and which stretches of
// kAmpersandBlock bytes hold an '&', so that most values are known to hold
// none without a look at their bytes.
class TextIndex {
public:
    explicit TextIndex(std::string_view text) : TextIndex(text, nullptr) {}
    // The same, copying the text to `copy` (of text.size() bytes) on the way.
    TextIndex(std::string_view text, char* copy);
    TextPosition At(std::size_t offset) const;
    // Whether bytes [from, to) of the text hold an '&'.
    bool HoldsAmpersand(std::size_t from, std::size_t to) const {
        to = std::min(to, text_.size());
        if (from >= to) return false;
        for (std::size_t block = from / kAmpersandBlock; block <= (to - 1) / kAmpersandBlock; ++block) {
            if ((ampersands_[block / 64] >> (block % 64)) & 1u) return FindAmpersand(from, to);
        }
        return false;
    }

    static constexpr std::size_t kBlock = 256;
    static constexpr std::size_t kAmpersandBlock = 64;

private:
    bool FindAmpersand(std::size_t from, std::size_t to) const;

    std::string_view text_;
    // Per block, and one for the end: the LFs before its first byte, and
    // where the line that holds its first byte starts. Texts are below 4 GiB.
    std::vector<std::uint32_t> linesBefore_;
    std::vector<std::uint32_t> lineStart_;
    std::vector<std::uint64_t> ampersands_;  // one bit per kAmpersandBlock bytes
};

// Where the pass stopped when the text ended before the root was complete.
enum class SourceEnd {
    Complete,      // the root was read to its end
    NoElement,     // no '<' that starts an element
    InContent,     // inside the content of the open elements
    InValue,       // inside a quoted attribute value (`openValue`)
    Elsewhere,     // inside a tag, a declaration or a comment, or a fault other than the end
};

// The pass over the bytes: every element in document order, the attributes
// the reader drops, and where the text ended when the reader refuses it.
struct SourceScan {
    std::string_view text;
    std::vector<SourceElement> elements;  // in document order; the root first
    std::vector<DroppedAttribute> dropped;
    SourceEnd end = SourceEnd::Complete;
    std::vector<std::size_t> openElements;  // when the text ended inside them, outermost first
    std::size_t openValue = 0;              // offset of the quote of a value never closed
    std::string_view openValueName;

    std::string_view QualifiedName(const SourceElement& element) const {
        return text.substr(element.offset + 1, element.nameLength);
    }
};

// Reads `text` (below 4 GiB) as the reader does. Never throws for any text
// other than by running out of memory; a text the reader refuses gives what
// came before the fault.
SourceScan ScanSource(std::string_view text);

// A document's bytes as written, the copy its tree views (null when the
// reader refused it), and their index.
struct SourceMap {
    std::string_view text;
    const char* parsed = nullptr;
    TextIndex index;

    explicit SourceMap(std::string_view source) : text(source), index(source) {}
    SourceMap(std::string_view source, const char* parsedCopy, TextIndex textIndex)
        : text(source), parsed(parsedCopy), index(std::move(textIndex)) {}
    TextPosition PositionOf(std::size_t offset) const { return index.At(offset); }
    // The offset of `bytes` of the tree; kNoIndex when they are not a view
    // into the parsed copy.
    std::size_t OffsetOf(const Vell::ByteString& bytes) const {
        const char* data = bytes.data();
        if (parsed == nullptr || data < parsed || data > parsed + text.size()) return kNoIndex;
        return static_cast<std::size_t>(data - parsed);
    }
};

// An element of the reader's tree.
struct Located {
    const Vell::XmlElement* element = nullptr;
};

// Calls `visit` with each child of `parent`.
template <class Visit>
void ForEachChild(const Located& parent, Visit&& visit) {
    for (const Vell::XmlElement* child : parent.element->children) visit(Located{child});
}

// Where an element's start tag, or its k-th stored attribute, begins (the
// element's own offset past its last attribute), and that attribute's value
// as written. 0 and an empty value for an element the tree does not place.
std::size_t ElementOffset(const SourceMap& map, const Located& element);
std::size_t AttributeOffset(const SourceMap& map, const Located& element, std::size_t attribute);
std::string_view RawValue(const SourceMap& map, const Located& element, std::size_t attribute);
// The element's qualified name as written (its name where the tree does not
// place it).
std::string_view QualifiedName(const SourceMap& map, const Located& element);

// Checks `element`'s start tag against the bytes as written. Returns false
// when the tag holds bytes that none of its stored attributes accounts for,
// where the reader may have dropped an attribute (ScanSource tells which).
// Sets `references` when the raw value of a stored attribute holds an '&'.
bool ReadStartTag(const SourceMap& map, const Vell::XmlElement& element, bool& references);

// An element whose start tag needs more than a glance: it has more than one
// attribute, a raw value holding an '&', or bytes that no stored attribute
// accounts for.
struct TagToCheck {
    const Vell::XmlElement* element = nullptr;
    bool accounted = true;
    bool references = false;
};

// Reads the start tags of `top` and its whole subtree, and appends those
// that need more than a glance to `out`, in document order.
void FindTagsToCheck(const SourceMap& map, const Vell::XmlElement& top, std::vector<TagToCheck>& out);

} // namespace Orvane::Tool
