// Where things stand in a document's bytes: a second pass over the text that
// follows the reader's grammar step for step and records the offset of every
// element and attribute it reads, in the order the reader stores them. The
// reader's tree keeps no positions; pairing the two by document order gives
// them back without changing the reader.
#pragma once

#include "DocumentCheck.h"
#include "xml/XmlElement.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Orvane::Tool {

inline constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

// Offsets and indices are 32-bit, as the library's own documents are: a
// text the tool maps is below 4 GiB. kNoSourceIndex marks no element.
inline constexpr std::uint32_t kNoSourceIndex = UINT32_MAX;

struct SourceElement {
    std::uint32_t offset = 0;      // of the '<' of its start tag; the name follows
    std::uint32_t nameLength = 0;  // of its qualified name
    std::uint32_t firstChild = kNoSourceIndex;
    std::uint32_t nextSibling = kNoSourceIndex;
    std::uint32_t firstAttribute = 0;  // into SourceMap::attributes
    std::uint32_t attributeCount = 0;  // the stored ones, as in the tree
};

struct SourceAttribute {
    std::uint32_t offset = 0;  // of its name
    std::uint32_t nameLength = 0;
    std::uint32_t valueOffset = 0;  // the raw value, between the quotes, as written
    std::uint32_t valueLength = 0;
    bool hasReference = false;  // the raw value holds an '&'
};

inline std::size_t ToIndex(std::uint32_t index) { return index == kNoSourceIndex ? kNoIndex : index; }

// An attribute the reader reads but does not store.
struct DroppedAttribute {
    std::size_t element = 0;
    std::size_t offset = 0;
    std::string_view name;
    bool unquotedValue = false;  // written name=value without quotes; else a bare name
};

// Lines and columns of offsets: one count of the LFs before each block of
// kBlock bytes, so that a lookup counts within one block only.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    TextPosition At(std::size_t offset) const;

    static constexpr std::size_t kBlock = 256;

private:

    std::string_view text_;
    // Per block, and one for the end: the LFs before its first byte, and
    // where the line that holds its first byte starts.
    std::vector<std::size_t> linesBefore_;
    std::vector<std::size_t> lineStart_;
};

// Where the pass stopped when the text ended before the root was complete.
enum class SourceEnd {
    Complete,      // the root was read to its end
    NoElement,     // no '<' that starts an element
    InContent,     // inside the content of the open elements
    InValue,       // inside a quoted attribute value (`openValue`)
    Elsewhere,     // inside a tag, a declaration or a comment, or a fault other than the end
};

struct SourceMap {
    std::string_view text;
    std::vector<SourceElement> elements;  // in document order; the root first
    std::vector<SourceAttribute> attributes;
    std::vector<DroppedAttribute> dropped;
    SourceEnd end = SourceEnd::Complete;
    std::vector<std::size_t> openElements;  // when the text ended inside them, outermost first
    std::size_t openValue = 0;              // offset of the quote of a value never closed
    std::string_view openValueName;
    LineIndex lines;

    explicit SourceMap(std::string_view source) : text(source), lines(source) {}
    TextPosition PositionOf(std::size_t offset) const { return lines.At(offset); }
    std::string_view QualifiedName(const SourceElement& element) const {
        return text.substr(element.offset + 1, element.nameLength);
    }
    std::string_view Name(const SourceAttribute& attribute) const {
        return text.substr(attribute.offset, attribute.nameLength);
    }
    std::string_view RawValue(const SourceAttribute& attribute) const {
        return text.substr(attribute.valueOffset, attribute.valueLength);
    }
};

// Reads `text` (below 4 GiB) as the reader does and records where each
// element and attribute stands. Never throws for any text other than by running out of
// memory; a text the reader refuses gives a map of what came before the fault.
SourceMap MapSource(std::string_view text);

// An element of the reader's tree together with its place in the source.
struct Located {
    const Vell::XmlElement* element = nullptr;
    std::size_t index = kNoIndex;
};

// Calls `visit` with each child of `parent` and its source place (kNoIndex
// where the map has none for it).
template <class Visit>
void ForEachChild(const SourceMap& map, const Located& parent, Visit&& visit) {
    std::size_t index = parent.index < map.elements.size() ? ToIndex(map.elements[parent.index].firstChild) : kNoIndex;
    for (const Vell::XmlElement* child : parent.element->children) {
        visit(Located{child, index});
        if (index != kNoIndex) index = ToIndex(map.elements[index].nextSibling);
    }
}

// Where an element's start tag, or its k-th stored attribute, begins; the
// element's own offset when the map has no entry for the attribute.
std::size_t ElementOffset(const SourceMap& map, const Located& element);
std::size_t AttributeOffset(const SourceMap& map, const Located& element, std::size_t attribute);
std::string_view RawValue(const SourceMap& map, const Located& element, std::size_t attribute);

} // namespace Orvane::Tool
