// Positions in a document: read off the reader's tree, whose names and
// values are views into the copy it parsed, and the pass over the bytes for a
// text the reader refuses. The pass takes the same steps as the reader (the
// same byte sets, the same order of tests, the same place for every fault),
// so its elements, and the attributes the reader drops, come out as the
// reader meets them.
#include "SourceMap.h"

#include "xml/ByteScan.h"
#include "xml/Parser.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Orvane::Tool {

namespace {

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at `p` is an LF.
unsigned LineFeeds16(const char* p) {
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('\n'))));
}
#endif

// Counts the LFs of `bytes`, which stand at `offset`, into `lines`, and
// moves `lineStart` behind the last of them.
void CountLineFeeds(std::size_t offset, std::string_view bytes, std::size_t& lines, std::size_t& lineStart) {
    const char* s = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t p = 0;
#if defined(__SSE2__)
    for (; p + 16 <= n; p += 16) {
        unsigned found = LineFeeds16(s + p);
        if (found != 0) {
            lineStart = offset + p + static_cast<std::size_t>(31 - __builtin_clz(found)) + 1;
            for (; found != 0; found &= found - 1) ++lines;
        }
    }
#endif
    for (; p < n; ++p) {
        if (s[p] == '\n') {
            ++lines;
            lineStart = offset + p + 1;
        }
    }
}

} // namespace

TextPosition TextIndex::At(std::size_t offset) const {
    // The LFs before `offset` (all of them for an offset past the end) and
    // the last of them, counted from the start of its block.
    const std::size_t stop = std::min(offset, text_.size());
    const std::size_t block = stop / kBlock;
    std::size_t lines = linesBefore_[block];
    std::size_t lineStart = lineStart_[block];
    CountLineFeeds(block * kBlock, text_.substr(block * kBlock, stop - block * kBlock), lines, lineStart);
    TextPosition position;
    position.line = lines + 1;
    position.column = offset - lineStart + 1;
    return position;
}

bool TextIndex::FindAmpersand(std::size_t from, std::size_t to) const {
    const char* end = text_.data() + to;
    return Vell::FindByte(text_.data() + from, end, '&') != end;
}

namespace {

constexpr Vell::ByteSet kTagNameStops("\t\r\n />");
constexpr Vell::ByteSet kAttributeNameStops("\t\r\n =/>");
constexpr Vell::ByteSet kValueLeadIn("\t\r\n =");
constexpr Vell::ByteSet kWhiteSpace("\t\r\n ");
constexpr Vell::ByteSet kCloseNameStops("\t\r\n >");

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The next `c` at or after `from` in the `n` bytes at `s`, or kNotFound.
// Most searches end a few bytes on: the reader's inline scan, not a call.
std::size_t FindByte(const char* s, std::size_t n, char c, std::size_t from) {
    if (from >= n) return kNotFound;
    const char* found = Vell::FindByte(s + from, s + n, c);
    return found == s + n ? kNotFound : static_cast<std::size_t>(found - s);
}

bool CanStartName(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b == ':' || b >= 0x80;
}

bool SameQualifiedName(std::string_view a, std::string_view b) {
    const auto split = [](std::string_view name) {
        // Names are short: a plain loop, not a call.
        const std::size_t colon = static_cast<std::size_t>(std::find(name.begin(), name.end(), ':') - name.begin());
        if (colon == name.size()) return std::make_pair(std::string_view(), name);
        return std::make_pair(name.substr(0, colon), name.substr(colon + 1));
    };
    return split(a) == split(b);
}

class Scanner {
public:
    explicit Scanner(SourceScan& map) : map_(map), s_(map.text.data()), n_(map.text.size()) {}

    void Run();

private:
    enum class Tag { Fault, Complete, Content };

    std::size_t Find(char c, std::size_t from) const { return FindByte(s_, n_, c, from); }
    std::size_t ScanTo(const Vell::ByteSet& set, std::size_t from) const {
        std::size_t p = from;
#if defined(__SSE2__)
        // Sixteen bytes a step, as the reader scans.
        for (; p + 16 <= n_; p += 16) {
            for (unsigned found = set.Candidates16(s_ + p); found != 0; found &= found - 1) {
                const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(found));
                if (!set.Approximate() || set.Contains(s_[at])) return at;
            }
        }
#endif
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

    Tag StartTag();
    void Record(std::size_t offset, std::string_view qualifiedName);

    SourceScan& map_;
    const char* s_;
    std::size_t n_;
    std::size_t c_ = 0;  // the cursor
    std::vector<std::size_t> open_;
};

void Scanner::Record(std::size_t offset, std::string_view qualifiedName) {
    // Filled in place: a whole record copied in would be read back from
    // the stack before its last field's store reached it.
    SourceElement& element = map_.elements.emplace_back();
    element.offset = static_cast<std::uint32_t>(offset);
    element.nameLength = static_cast<std::uint32_t>(qualifiedName.size());
}

// From just behind a '<' to the start of the content, as the reader's start
// tag step: declarations and comments first, then the name and attributes.
Scanner::Tag Scanner::StartTag() {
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
    Record(p - 1, std::string_view(s_ + p, q - p));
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
                q = close + 1;
                cursor = q;
            } else if (!name.empty() && nameBegin != unquotedValue) {
                const bool equals = std::memchr(s_ + leadIn, '=', q - leadIn) != nullptr;
                map_.dropped.push_back({nameBegin, name, equals});
                // The value's bytes are read next as a name: one fault, one entry.
                if (equals) unquotedValue = q;
            }
        } else if (!name.empty() && nameBegin != unquotedValue) {
            map_.dropped.push_back({nameBegin, name, false});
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
    const Tag root = StartTag();
    if (root != Tag::Content) return;
    open_.push_back(0);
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
            if (open_.empty()) break;
        } else {
            if (open_.size() >= static_cast<std::size_t>(Vell::XmlElement::kMaxDepth)) {
                map_.end = SourceEnd::Elsewhere;
                return;
            }
            const Tag child = StartTag();
            if (child == Tag::Fault) return;
            if (child == Tag::Content) {
                open_.push_back(map_.elements.size() - 1);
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

TextIndex::TextIndex(std::string_view text, char* copy) : text_(text) {
    const char* s = text.data();
    const std::size_t n = text.size();
    const std::size_t blocks = n / kBlock + 1;
    linesBefore_.resize(blocks);
    lineStart_.resize(blocks);
    ampersands_.assign(n / kAmpersandBlock / 64 + 1, 0);
    const auto markAmpersand = [this](std::size_t offset) {
        const std::size_t block = offset / kAmpersandBlock;
        ampersands_[block / 64] |= std::uint64_t{1} << (block % 64);
    };
    std::size_t lines = 0;
    std::size_t lineStart = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        linesBefore_[block] = static_cast<std::uint32_t>(lines);
        lineStart_[block] = static_cast<std::uint32_t>(lineStart);
        const std::size_t begin = block * kBlock;
        const std::size_t end = std::min(n, begin + kBlock);
        std::size_t p = begin;
#if defined(__SSE2__)
        if (end - begin == kBlock) {
            // A whole block, sixteen lanes at a time: its LFs counted (at
            // most kBlock / 16 per lane), its '&' bytes looked for, and the
            // last LF found from the end when there is one.
            const __m128i lf = _mm_set1_epi8('\n');
            const __m128i amp = _mm_set1_epi8('&');
            __m128i counts = _mm_setzero_si128();
            for (; p < end; p += kAmpersandBlock) {
                __m128i amps = _mm_setzero_si128();
                for (std::size_t q = p; q < p + kAmpersandBlock; q += 16) {
                    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + q));
                    counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lf));
                    amps = _mm_or_si128(amps, _mm_cmpeq_epi8(bytes, amp));
                    if (copy != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + q), bytes);
                }
                if (_mm_movemask_epi8(amps) != 0) markAmpersand(p);
            }
            const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
            const auto found = static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
            if (found != 0) {
                lines += found;
                for (std::size_t q = end; q > begin; q -= 16) {
                    const unsigned mask = LineFeeds16(s + q - 16);
                    if (mask != 0) {
                        lineStart = q - 16 + static_cast<std::size_t>(31 - __builtin_clz(mask)) + 1;
                        break;
                    }
                }
            }
        } else
#endif
        {
            if (copy != nullptr && p < end) std::memcpy(copy + p, s + p, end - p);
            for (; p < end; ++p) {
                if (s[p] == '\n') {
                    ++lines;
                    lineStart = p + 1;
                }
                if (s[p] == '&') markAmpersand(p);
            }
        }
    }
}

SourceScan ScanSource(std::string_view text) {
    SourceScan scan;
    scan.text = text;
    Scanner(scan).Run();
    return scan;
}

namespace {

// The offset of the '<' that opens `element`'s start tag: its qualified name
// begins at the prefix when it has a colon, else at the name.
std::size_t TagOffset(const SourceMap& map, const Vell::XmlElement& element) {
    std::size_t name = map.OffsetOf(element.prefix);
    if (name == kNoIndex) name = map.OffsetOf(element.name);
    if (name == kNoIndex || name == 0) return kNoIndex;
    return name - 1;
}

// Where the raw value of a stored attribute ends (the offset of its closing
// quote) when it begins at `at` in the text and reads `decoded` after the
// reader's decoding, which only ever shortens it. The raw value holds no
// quote of its own kind, so the quote that ends it is the first one from
// there: at `at + decoded` exactly when nothing was decoded.
std::size_t RawValueEnd(const SourceMap& map, std::size_t at, std::size_t decoded) {
    const std::string_view text = map.text;
    const char quote = text[at - 1];
    const std::size_t end = at + decoded;
    if (end < text.size() && text[end] == quote) return end;
    const char* from = text.data() + std::min(end, text.size());
    return static_cast<std::size_t>(Vell::FindByte(from, text.data() + text.size(), quote) - text.data());
}

} // namespace

std::size_t ElementOffset(const SourceMap& map, const Located& element) {
    const std::size_t offset = TagOffset(map, *element.element);
    return offset != kNoIndex ? offset : 0;
}

std::size_t AttributeOffset(const SourceMap& map, const Located& element, std::size_t attribute) {
    const Vell::XmlElement& e = *element.element;
    if (attribute >= e.attributes.size()) return ElementOffset(map, element);
    const std::size_t offset = map.OffsetOf(e.attributes[attribute]->name);
    return offset != kNoIndex ? offset : ElementOffset(map, element);
}

std::string_view RawValue(const SourceMap& map, const Located& element, std::size_t attribute) {
    const Vell::XmlElement& e = *element.element;
    if (attribute >= e.attributes.size()) return std::string_view();
    const Vell::ByteString& value = e.attributes[attribute]->value;
    const std::size_t at = map.OffsetOf(value);
    if (at == kNoIndex || at == 0) return std::string_view();
    return map.text.substr(at, RawValueEnd(map, at, value.size()) - at);
}

std::string_view QualifiedName(const SourceMap& map, const Located& element) {
    const Vell::XmlElement& e = *element.element;
    const std::size_t tag = TagOffset(map, e);
    if (tag == kNoIndex) return e.name.view();
    return map.text.substr(tag + 1, map.OffsetOf(e.name) + e.name.size() - tag - 1);
}

namespace {

// ReadStartTag's check, inline in the walk of FindTagsToCheck.
inline bool CheckStartTag(const SourceMap& map, const Vell::XmlElement& element, bool& references) {
    const std::string_view text = map.text;
    std::size_t p = map.OffsetOf(element.name);
    if (p == kNoIndex) return false;
    p += element.name.size();
    // Behind the name, only white space up to each stored attribute, and
    // before the '/' or '>' that ends the tag: nothing there that the reader
    // read and dropped.
    bool accounted = true;
    for (const Vell::XmlAttribute* attribute : element.attributes) {
        const std::size_t at = map.OffsetOf(attribute->name);
        const std::size_t value = map.OffsetOf(attribute->value);
        if (at == kNoIndex || value == kNoIndex || value <= at) {
            accounted = false;
            continue;
        }
        if (at < p) accounted = false;
        for (; p < at; ++p) {
            if (!kWhiteSpace.Contains(text[p])) accounted = false;
        }
        const std::size_t decoded = attribute->value.size();
        const std::size_t end = RawValueEnd(map, value, decoded);
        // A value the reader decoded is shorter than the raw one.
        if (end - value != decoded || map.index.HoldsAmpersand(value, end)) references = true;
        p = end + 1;
    }
    while (p < text.size() && kWhiteSpace.Contains(text[p])) ++p;
    return accounted && p < text.size() && (text[p] == '/' || text[p] == '>');
}

} // namespace

bool ReadStartTag(const SourceMap& map, const Vell::XmlElement& element, bool& references) {
    return CheckStartTag(map, element, references);
}

void FindTagsToCheck(const SourceMap& map, const Vell::XmlElement& top, std::vector<TagToCheck>& out) {
    // One loop over the tags, with the walk's own stack of child lists:
    // most tags have one attribute and need nothing more.
    struct Children {
        const Vell::XmlElement* next;
        const Vell::XmlElement* end;
    };
    std::vector<Children> open;
    const Vell::XmlElement* element = &top;
    for (;;) {
        bool references = false;
        const bool accounted = CheckStartTag(map, *element, references);
        if (!accounted || references || element->attributes.size() > 1) {
            out.push_back(TagToCheck{element, accounted, references});
        }
        const std::size_t children = element->children.size();
        if (children != 0) open.push_back(Children{element->children.front(), element->children.front() + children});
        while (!open.empty() && open.back().next == open.back().end) open.pop_back();
        if (open.empty()) return;
        element = open.back().next++;
    }
}

} // namespace Orvane::Tool
