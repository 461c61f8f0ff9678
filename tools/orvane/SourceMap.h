// Where things stand in a document's bytes: a second pass over the text that
// follows the reader's grammar step for step and records the offset of every
// element and attribute it reads, in the order the reader stores them. The
// reader's tree keeps no positions; pairing the two by document order gives
// them back without changing the reader.
#pragma once

#include "DocumentCheck.h"
#include "xml/XmlElement.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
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
    // When the raw value holds an '&': its copy in SourceMap::kept, which
    // stays as written after the reader decodes over the text.
    std::uint32_t kept = kNoSourceIndex;

    bool HasReference() const { return kept != kNoSourceIndex; }
};

inline std::size_t ToIndex(std::uint32_t index) { return index == kNoSourceIndex ? kNoIndex : index; }

// An attribute the reader reads but does not store.
struct DroppedAttribute {
    std::size_t element = 0;
    std::size_t offset = 0;
    std::string_view name;
    bool unquotedValue = false;  // written name=value without quotes; else a bare name
};

// The reader decodes references over the bytes of the values and texts that
// hold them. The map reads the text before the reader does and keeps a copy
// of those regions as written, so that positions and raw values can still
// be read from the original bytes afterwards.
class KeptBytes {
public:
    // Copies the `length` bytes at `offset` of `text`; regions are kept in
    // document order and do not overlap. Returns the region's index.
    std::uint32_t Keep(const char* text, std::size_t offset, std::size_t length);
    std::string_view Bytes(std::uint32_t index) const {
        const Region& region = regions_[index];
        return std::string_view(bytes_.data() + region.at, region.length);
    }
    // Calls visit(offset, bytes) for the stretches of [from, to) of `text`
    // in order, with each kept region's original bytes in place of the
    // text's own.
    template <class Visit>
    void ForEachSpan(std::string_view text, std::size_t from, std::size_t to, Visit&& visit) const;
    // Writes the original bytes back over `text`, once nothing views the
    // decoded ones.
    void Restore(char* text) const;

private:
    struct Region {
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t at;  // into bytes_
    };
    // Per 256 bytes of the text: whether a region lies there, so that most
    // stretches are passed on whole without a search.
    static constexpr unsigned kBlockShift = 8;
    std::vector<bool> touched_;
    std::vector<Region> regions_;
    std::string bytes_;
};

template <class Visit>
void KeptBytes::ForEachSpan(std::string_view text, std::size_t from, std::size_t to, Visit&& visit) const {
    if (from >= to) return;
    bool touched = false;
    for (std::size_t block = from >> kBlockShift; block <= (to - 1) >> kBlockShift && block < touched_.size(); ++block) {
        if (touched_[block]) {
            touched = true;
            break;
        }
    }
    if (!touched) return visit(from, text.substr(from, to - from));
    // The first region that ends after `from`.
    auto region = std::partition_point(regions_.begin(), regions_.end(), [from](const Region& r) {
        return static_cast<std::size_t>(r.offset) + r.length <= from;
    });
    std::size_t p = from;
    for (; p < to && region != regions_.end(); ++region) {
        const std::size_t begin = region->offset;
        if (begin >= to) break;
        if (p < begin) {
            visit(p, text.substr(p, begin - p));
            p = begin;
        }
        const std::size_t end = std::min(to, begin + region->length);
        visit(p, std::string_view(bytes_.data() + region->at + (p - begin), end - p));
        p = end;
    }
    if (p < to) visit(p, text.substr(p, to - p));
}

// Lines and columns of offsets: one count of the LFs before each block of
// kBlock bytes, so that a lookup counts within one block only.
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    TextPosition At(std::size_t offset) const { return At(offset, KeptBytes()); }
    // The same, counting over the original bytes of the kept regions.
    TextPosition At(std::size_t offset, const KeptBytes& kept) const;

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
    // The values and texts that hold an '&', as written: the reader decodes
    // them over `text`.
    KeptBytes kept;

    explicit SourceMap(std::string_view source) : text(source), lines(source) {}
    TextPosition PositionOf(std::size_t offset) const { return lines.At(offset, kept); }
    std::string_view QualifiedName(const SourceElement& element) const {
        return text.substr(element.offset + 1, element.nameLength);
    }
    std::string_view Name(const SourceAttribute& attribute) const {
        return text.substr(attribute.offset, attribute.nameLength);
    }
    std::string_view RawValue(const SourceAttribute& attribute) const {
        if (attribute.kept != kNoSourceIndex) return kept.Bytes(attribute.kept);
        return text.substr(attribute.valueOffset, attribute.valueLength);
    }
    // Calls visit(offset, bytes) for the original bytes of [from, to).
    template <class Visit>
    void ForEachRawSpan(std::size_t from, std::size_t to, Visit&& visit) const {
        kept.ForEachSpan(text, from, std::min(to, text.size()), visit);
    }
};

// Reads `text` (below 4 GiB) as the reader does and records where each
// element and attribute stands, keeping the regions the reader decodes. Never
// throws for any text other than by running out of memory; a text the reader
// refuses gives a map of what came before the fault.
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
