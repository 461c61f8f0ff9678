// The second pass over a document's bytes. It takes the same steps as the
// reader (the same byte sets, the same order of tests, the same place for
// every fault), so its elements and stored attributes come out in the same
// order and number as the reader's tree.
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

std::uint32_t KeptBytes::Keep(const char* text, std::size_t offset, std::size_t length) {
    const auto index = static_cast<std::uint32_t>(regions_.size());
    regions_.push_back(Region{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length),
                              static_cast<std::uint32_t>(bytes_.size())});
    bytes_.append(text + offset, length);
    if (length != 0) {
        const std::size_t last = (offset + length - 1) >> kBlockShift;
        if (touched_.size() <= last) touched_.resize(last + 1);
        for (std::size_t block = offset >> kBlockShift; block <= last; ++block) touched_[block] = true;
    }
    return index;
}

void KeptBytes::Restore(char* text) const {
    for (const Region& region : regions_) std::memcpy(text + region.offset, bytes_.data() + region.at, region.length);
}

TextPosition LineIndex::At(std::size_t offset, const KeptBytes& kept) const {
    // The LFs before `offset` (all of them for an offset past the end) and
    // the last of them, counted from the start of its block.
    const std::size_t stop = std::min(offset, text_.size());
    const std::size_t block = stop / kBlock;
    std::size_t lines = linesBefore_[block];
    std::size_t lineStart = lineStart_[block];
    kept.ForEachSpan(text_, block * kBlock, stop,
                     [&](std::size_t at, std::string_view bytes) { CountLineFeeds(at, bytes, lines, lineStart); });
    TextPosition position;
    position.line = lines + 1;
    position.column = offset - lineStart + 1;
    return position;
}

namespace {

constexpr Vell::ByteSet kTagNameStops("\t\r\n />");
constexpr Vell::ByteSet kAttributeNameStops("\t\r\n =/>");
constexpr Vell::ByteSet kValueLeadIn("\t\r\n =");
constexpr Vell::ByteSet kWhiteSpace("\t\r\n ");
constexpr Vell::ByteSet kCloseNameStops("\t\r\n >");

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
// Texts of this size or more get their records on large pages, as the
// reader's tree does.
constexpr std::size_t kLargeText = std::size_t{16} << 20;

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
    explicit Scanner(SourceMap& map) : map_(map), s_(map.text.data()), n_(map.text.size()) {}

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
    // The next `quote` at or after `from`, or kNotFound; `reference` tells
    // whether an '&' comes before it. One pass over a value or text for both.
    std::size_t FindValueEnd(char quote, std::size_t from, bool& reference) const {
        std::size_t p = from;
#if defined(__SSE2__)
        const __m128i quotes = _mm_set1_epi8(quote);
        const __m128i ampersands = _mm_set1_epi8('&');
        for (; p + 16 <= n_; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s_ + p));
            const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quotes)));
            const auto amps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ampersands)));
            if (found != 0) {
                const unsigned at = static_cast<unsigned>(__builtin_ctz(found));
                if ((amps & ((1u << at) - 1)) != 0) reference = true;
                return p + at;
            }
            if (amps != 0) reference = true;
        }
#endif
        for (; p < n_; ++p) {
            if (s_[p] == quote) return p;
            if (s_[p] == '&') reference = true;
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
    // Filled in place: a whole record copied in would be read back from
    // the stack before its last field's store reached it.
    SourceElement& element = map_.elements.emplace_back();
    element.offset = static_cast<std::uint32_t>(offset);
    element.nameLength = static_cast<std::uint32_t>(qualifiedName.size());
    element.firstAttribute = static_cast<std::uint32_t>(map_.attributes.size());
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
                bool reference = false;
                const std::size_t close = FindValueEnd(s_[q], q + 1, reference);
                if (close == kNotFound) {
                    map_.openValue = q;
                    map_.openValueName = name;
                    return Fault(SourceEnd::InValue);
                }
                SourceAttribute& attribute = map_.attributes.emplace_back();
                attribute.offset = static_cast<std::uint32_t>(nameBegin);
                attribute.nameLength = static_cast<std::uint32_t>(name.size());
                attribute.valueOffset = static_cast<std::uint32_t>(q + 1);
                attribute.valueLength = static_cast<std::uint32_t>(close - q - 1);
                if (reference) attribute.kept = map_.kept.Keep(s_, q + 1, close - q - 1);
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
    // The element's text, which the reader stores and decodes when it holds an '&'.
    bool reference = false;
    const std::size_t text = FindValueEnd('<', c_, reference);
    if (reference && text != kNotFound) map_.kept.Keep(s_, c_, text - c_);
    if (text == kNotFound) {
        for (const std::size_t open : open_) map_.openElements.push_back(open);
        map_.openElements.push_back(element);
        return Fault(SourceEnd::InContent);
    }
    c_ = text;
    return Tag::Content;
}

void Scanner::Run() {
    // Tuning files hold an element and an attribute every few dozen bytes.
    map_.elements.reserve(n_ / 32);
    map_.attributes.reserve(n_ / 32);
    if (n_ >= kLargeText) {
        // Records this many are larger than what allocators keep for reuse:
        // they fault in fresh on every run, better a 2 MiB page at a time.
        Platform::HintLargeBuffer(map_.elements.data(), map_.elements.capacity() * sizeof(SourceElement));
        Platform::HintLargeBuffer(map_.attributes.data(), map_.attributes.capacity() * sizeof(SourceAttribute));
    }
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

LineIndex::LineIndex(std::string_view text) : text_(text) {
    const char* s = text.data();
    const std::size_t n = text.size();
    const std::size_t blocks = n / kBlock + 1;
    linesBefore_.resize(blocks);
    lineStart_.resize(blocks);
    std::size_t lines = 0;
    std::size_t lineStart = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        linesBefore_[block] = lines;
        lineStart_[block] = lineStart;
        const std::size_t begin = block * kBlock;
        const std::size_t end = std::min(n, begin + kBlock);
        std::size_t p = begin;
#if defined(__SSE2__)
        if (end - begin == kBlock) {
            // A whole block: its LFs counted sixteen lanes at a time (at most
            // 16 per lane), its last LF looked for from the end.
            const __m128i lf = _mm_set1_epi8('\n');
            __m128i counts = _mm_setzero_si128();
            for (; p < end; p += 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, lf));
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
            continue;
        }
#endif
        for (; p < end; ++p) {
            if (s[p] == '\n') {
                ++lines;
                lineStart = p + 1;
            }
        }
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
