// The second pass over a document's bytes. It takes the same steps as the
// reader (the same byte sets, the same order of tests, the same place for
// every fault), so its elements and stored attributes come out in the same
// order and number as the reader's tree.
#include "SourceMap.h"

#include "xml/Parser.h"

#include <algorithm>
#include <cstring>

namespace Orvane::Tool {

TextPosition LineIndex::At(std::size_t offset) const {
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    TextPosition position;
    position.line = static_cast<std::size_t>(after - lineStarts_.begin());
    position.column = offset - *(after - 1) + 1;
    return position;
}

namespace {

constexpr Vell::ByteSet kTagNameStops("\t\r\n />");
constexpr Vell::ByteSet kAttributeNameStops("\t\r\n =/>");
constexpr Vell::ByteSet kValueLeadIn("\t\r\n =");
constexpr Vell::ByteSet kWhiteSpace("\t\r\n ");
constexpr Vell::ByteSet kCloseNameStops("\t\r\n >");

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The next `c` at or after `from` in the `n` bytes at `s`, or kNotFound.
std::size_t FindByte(const char* s, std::size_t n, char c, std::size_t from) {
    if (from >= n) return kNotFound;
    const void* found = std::memchr(s + from, static_cast<unsigned char>(c), n - from);
    return found == nullptr ? kNotFound : static_cast<std::size_t>(static_cast<const char*>(found) - s);
}

bool CanStartName(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b == ':' || b >= 0x80;
}

bool SameQualifiedName(std::string_view a, std::string_view b) {
    const auto split = [](std::string_view name) {
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos) return std::make_pair(std::string_view(), name);
        return std::make_pair(name.substr(0, colon), name.substr(colon + 1));
    };
    return split(a) == split(b);
}

class Scanner {
public:
    explicit Scanner(SourceMap& map) : map_(map), s_(map.text.data()), n_(map.text.size()) {}

    void Run();

private:
    enum class Tag { Fault, Complete, Content };

    std::size_t Find(char c, std::size_t from) const { return FindByte(s_, n_, c, from); }
    std::size_t ScanTo(const Vell::ByteSet& set, std::size_t from) const {
        std::size_t p = from;
        // Four bytes a round while four remain, as the reader scans.
        for (; p + 4 <= n_; p += 4) {
            if (set.Contains(s_[p])) return p;
            if (set.Contains(s_[p + 1])) return p + 1;
            if (set.Contains(s_[p + 2])) return p + 2;
            if (set.Contains(s_[p + 3])) return p + 3;
        }
        for (; p < n_; ++p) {
            if (set.Contains(s_[p])) return p;
        }
        return kNotFound;
    }
    std::size_t Skip(const Vell::ByteSet& set, std::size_t from) const {
        std::size_t p = from;
        while (p < n_ && set.Contains(s_[p])) ++p;
        return p;
    }
    Tag Fault(SourceEnd end) {
        map_.end = end;
        return Tag::Fault;
    }

    Tag StartTag(std::size_t parent, std::size_t& lastChild);
    void Record(std::size_t offset, std::string_view qualifiedName, std::size_t parent, std::size_t& lastChild);

    SourceMap& map_;
    const char* s_;
    std::size_t n_;
    std::size_t c_ = 0;  // the cursor
    std::vector<std::size_t> open_;
    std::vector<std::size_t> lastChild_;  // per open element: its last child so far
};

void Scanner::Record(std::size_t offset, std::string_view qualifiedName, std::size_t parent, std::size_t& lastChild) {
    const auto index = static_cast<std::uint32_t>(map_.elements.size());
    SourceElement element;
    element.offset = static_cast<std::uint32_t>(offset);
    element.nameLength = static_cast<std::uint32_t>(qualifiedName.size());
    element.firstAttribute = static_cast<std::uint32_t>(map_.attributes.size());
    map_.elements.push_back(element);
    if (parent != kNoIndex) {
        if (lastChild == kNoIndex) {
            map_.elements[parent].firstChild = index;
        } else {
            map_.elements[lastChild].nextSibling = index;
        }
        lastChild = index;
    }
}

// From just behind a '<' to the start of the content, as the reader's start
// tag step: declarations and comments first, then the name and attributes.
Scanner::Tag Scanner::StartTag(std::size_t parent, std::size_t& lastChild) {
    std::size_t p = c_;
    while (p < n_ && (s_[p] == '?' || s_[p] == '!')) {
        if (s_[p] == '?') {
            const std::size_t question = Find('?', p + 1);
            if (question == kNotFound || question + 1 >= n_ || s_[question + 1] != '>') {
                return Fault(SourceEnd::Elsewhere);
            }
            p = question + 2;
        } else {
            const std::size_t close = Find('>', p);
            if (close == kNotFound) return Fault(SourceEnd::Elsewhere);
            p = close + 1;
        }
        const std::size_t next = Find('<', p);
        if (next == kNotFound) return Fault(SourceEnd::Elsewhere);
        p = next + 1;
    }
    if (p >= n_ || !CanStartName(s_[p])) return Fault(SourceEnd::Elsewhere);
    std::size_t q = ScanTo(kTagNameStops, p);
    if (q == kNotFound) return Fault(SourceEnd::Elsewhere);
    Record(p - 1, std::string_view(s_ + p, q - p), parent, lastChild);
    const std::size_t element = map_.elements.size() - 1;

    std::size_t cursor = q;
    std::size_t unquotedValue = kNotFound;
    for (;;) {
        if (q < n_ && (s_[q] == '/' || s_[q] == '>')) break;
        cursor = Skip(kWhiteSpace, cursor);
        const std::size_t nameBegin = cursor;
        q = ScanTo(kAttributeNameStops, cursor);
        if (q == kNotFound) return Fault(SourceEnd::Elsewhere);
        const std::string_view name(s_ + nameBegin, q - nameBegin);
        cursor = q;
        if (kValueLeadIn.Contains(s_[q])) {
            const std::size_t leadIn = q;
            q = Skip(kValueLeadIn, cursor);
            cursor = q;
            if (q < n_ && (s_[q] == '"' || s_[q] == '\'')) {
                const std::size_t close = Find(s_[q], q + 1);
                if (close == kNotFound) {
                    map_.openValue = q;
                    map_.openValueName = name;
                    return Fault(SourceEnd::InValue);
                }
                SourceAttribute attribute;
                attribute.offset = static_cast<std::uint32_t>(nameBegin);
                attribute.nameLength = static_cast<std::uint32_t>(name.size());
                attribute.valueOffset = static_cast<std::uint32_t>(q + 1);
                attribute.valueLength = static_cast<std::uint32_t>(close - q - 1);
                attribute.hasReference = FindByte(s_, close, '&', q + 1) != kNotFound;
                map_.attributes.push_back(attribute);
                ++map_.elements[element].attributeCount;
                q = close + 1;
                cursor = q;
            } else if (!name.empty() && nameBegin != unquotedValue) {
                const bool equals = std::memchr(s_ + leadIn, '=', q - leadIn) != nullptr;
                map_.dropped.push_back({element, nameBegin, name, equals});
                // The value's bytes are read next as a name: one fault, one entry.
                if (equals) unquotedValue = q;
            }
        } else if (!name.empty() && nameBegin != unquotedValue) {
            map_.dropped.push_back({element, nameBegin, name, false});
        }
        cursor = Skip(kWhiteSpace, cursor);
    }
    if (s_[q] == '/') {
        if (q + 1 >= n_ || s_[q + 1] != '>') return Fault(SourceEnd::Elsewhere);
        c_ = q + 2;
        return Tag::Complete;
    }
    c_ = q + 1;
    if (c_ == n_) return Tag::Complete;
    const std::size_t text = Find('<', c_);
    if (text == kNotFound) {
        for (const std::size_t open : open_) map_.openElements.push_back(open);
        map_.openElements.push_back(element);
        return Fault(SourceEnd::InContent);
    }
    c_ = text;
    return Tag::Content;
}

void Scanner::Run() {
    const std::size_t first = Find('<', 0);
    if (first == kNotFound) {
        map_.end = SourceEnd::NoElement;
        return;
    }
    c_ = first + 1;
    std::size_t noParent = kNoIndex;
    const Tag root = StartTag(kNoIndex, noParent);
    if (root != Tag::Content) return;
    open_.push_back(0);
    lastChild_.push_back(kNoIndex);
    while (!open_.empty()) {
        ++c_;  // over the '<' the cursor stands on
        if (c_ < n_ && s_[c_] == '/') {
            const std::size_t p = c_ + 1;
            const std::size_t q = ScanTo(kCloseNameStops, p);
            if (q == kNotFound ||
                !SameQualifiedName(std::string_view(s_ + p, q - p), map_.QualifiedName(map_.elements[open_.back()]))) {
                map_.end = SourceEnd::Elsewhere;
                return;
            }
            c_ = Skip(kWhiteSpace, q + 1);
            open_.pop_back();
            lastChild_.pop_back();
            if (open_.empty()) break;
        } else {
            if (open_.size() >= static_cast<std::size_t>(Vell::XmlElement::kMaxDepth)) {
                map_.end = SourceEnd::Elsewhere;
                return;
            }
            const Tag child = StartTag(open_.back(), lastChild_.back());
            if (child == Tag::Fault) return;
            if (child == Tag::Content) {
                open_.push_back(map_.elements.size() - 1);
                lastChild_.push_back(kNoIndex);
                continue;
            }
        }
        const std::size_t next = Find('<', c_);
        if (next == kNotFound) {
            map_.openElements = open_;
            map_.end = SourceEnd::InContent;
            return;
        }
        c_ = next;
    }
    map_.end = SourceEnd::Complete;
}

} // namespace

LineIndex::LineIndex(std::string_view text) {
    lineStarts_.push_back(0);
    for (std::size_t p = FindByte(text.data(), text.size(), '\n', 0); p != kNotFound;
         p = FindByte(text.data(), text.size(), '\n', p + 1)) {
        lineStarts_.push_back(p + 1);
    }
}

SourceMap MapSource(std::string_view text) {
    SourceMap map(text);
    Scanner(map).Run();
    return map;
}

std::size_t ElementOffset(const SourceMap& map, const Located& element) {
    return element.index < map.elements.size() ? map.elements[element.index].offset : 0;
}

std::size_t AttributeOffset(const SourceMap& map, const Located& element, std::size_t attribute) {
    if (element.index >= map.elements.size()) return 0;
    const SourceElement& source = map.elements[element.index];
    if (attribute >= source.attributeCount) return source.offset;
    return map.attributes[source.firstAttribute + attribute].offset;
}

std::string_view RawValue(const SourceMap& map, const Located& element, std::size_t attribute) {
    if (element.index >= map.elements.size()) return std::string_view();
    const SourceElement& source = map.elements[element.index];
    if (attribute >= source.attributeCount) return std::string_view();
    return map.RawValue(map.attributes[source.firstAttribute + attribute]);
}

} // namespace Orvane::Tool
