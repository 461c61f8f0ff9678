// The element parser: a lenient reader of elements, quoted attributes, text
// before the first child, self-closing tags and matching close tags, with
// declarations, processing instructions, comments and doctypes passed over.
//
// The descent over nested elements keeps its own stack of open elements
// instead of recursing, so the depth of a document never reaches the
// machine stack. The root keeps the document's bytes, and every stored text
// is a view into them (references are decoded in place, since decoding
// never lengthens a text). Nodes go into the root's arena: an element's
// attributes are built there as they are read, and its children, gathered on
// a scratch stack, are copied there once the element is complete.
#include "xml/XmlElement.h"

#include "xml/StringUtil.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace Vell {

namespace {

constexpr ByteSet kTagNameStops("\t\r\n />");
constexpr ByteSet kTagNameStopsAndColon("\t\r\n />:");
constexpr ByteSet kAttributeNameStops("\t\r\n =/>");
constexpr ByteSet kValueLeadIn("\t\r\n =");
constexpr ByteSet kWhiteSpace("\t\r\n ");
constexpr ByteSet kCloseNameStops("\t\r\n >");
constexpr ByteSet kCloseNameStopsAndColon("\t\r\n >:");
// A quoted value ends at its quote; an '&' on the way marks a value that may
// hold references.
constexpr ByteSet kDoubleQuoteOrReference("\"&");
constexpr ByteSet kSingleQuoteOrReference("'&");

// The bytes a tag name can start with: ASCII letters, '_', ':' and every
// byte of 0x80 or more.
constexpr std::array<bool, 256> MakeNameStarts() {
    std::array<bool, 256> starts{};
    for (int b = 0; b < 256; ++b) {
        starts[static_cast<std::size_t>(b)] =
            (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' || b == ':' || b >= 0x80;
    }
    return starts;
}
constexpr std::array<bool, 256> kNameStarts = MakeNameStarts();

bool CanStartName(char c) { return kNameStarts[static_cast<unsigned char>(c)]; }

std::string_view View(const char* from, const char* to) {
    return std::string_view(from, static_cast<std::size_t>(to - from));
}

// `text` without the white space at its end.
std::string_view TrimTrailingWhiteSpace(std::string_view text) {
    std::size_t last = text.size();
    while (last > 0 && kWhiteSpace.Contains(text[last - 1])) --last;
    return text.substr(0, last);
}

// Tree storage grows in blocks of twice the text, at most 64 KiB: a tree
// takes about 1.5 times its text, so a small file's tree fits one block and
// its open allocates once for it. General-purpose allocators serve blocks
// that small from their heap, where the memory of a released document is
// reused by the next one; larger blocks tend to be mapped fresh from the
// system, and every page of them then faults in again on each open. A tree
// of a text of 16 MiB or more is larger than what allocators keep for reuse,
// so it faults in fresh on every open whatever the block size: it gets
// blocks of 4 MiB, backed by large pages where the system has them, one
// fault per 2 MiB instead of per 4 KiB.
constexpr std::size_t kLargeText = std::size_t{16} << 20;

std::size_t ArenaBlockSize(std::size_t textSize) {
    if (textSize >= kLargeText) return DocumentArena::kLargeBlockSize;
    return std::clamp<std::size_t>(textSize * 2, 4096, std::size_t{64} << 10);
}

} // namespace

class XmlElement::Builder {
public:
    // Elements deeper than `storedDepth` (the root is at depth 1) are read
    // and checked but not stored.
    // `text` is the parser's text, writable: references are decoded over it.
    Builder(Parser& parser, char* text, DocumentArena& arena, std::size_t storedDepth)
        : parser_(parser),
          text_(text),
          arena_(arena),
          storedDepth_(storedDepth),
          addressesFit_(ByteString::FitsWord(parser.end, 0)) {}

    // Reads the root and its subtree into `root`.
    void Parse(XmlElement& root);

private:
    // The tag name of an element being read, as it stands in the text.
    struct TagName {
        std::string_view prefix;
        std::string_view name;
    };
    // An element whose content is being read.
    static constexpr std::size_t kNotStored = static_cast<std::size_t>(-1);
    struct OpenElement {
        TagName tag;
        std::size_t record;      // index of its record in records_, or kNotStored
        std::size_t firstChild;  // index of its first child's record
    };

    // ParseStartTag reads through a local copy of the parser, which the
    // compiler can keep in registers; the builder's parser gets the copy's
    // position back on every way out, a fault's included.
    struct WriteBack {
        Parser& to;
        const Parser& from;
        ~WriteBack() { to.cursor = from.cursor; }
    };
    // Reads a tag name from the parser's cursor into `tag`, split at its
    // first colon, which is found on the way: the name ends at a byte of
    // `stops`, and `stopsAndColon` is that set with ':'. Without a colon the
    // prefix is a null view. Returns the name's end.
    static const char* ReadTagName(Parser& parser, const ByteSet& stops, const ByteSet& stopsAndColon, TagName& tag);
    bool ParseStartTag(Record* record, TagName& tag);
    void ParseCloseTag(const TagName& tag);
    ByteString StoreText(std::string_view raw);
    ByteString StoreDecoded(std::string_view raw);
    // `text`, bytes of the document, as a stored text.
    ByteString Stored(std::string_view text) {
        if (addressesFit_ && text.size() < ByteString::kLongLength) return ByteString::Word(text.data(), text.size());
        return arena_.Text(text);
    }

    Parser& parser_;
    char* const text_;
    DocumentArena& arena_;
    const std::size_t storedDepth_;
    // Whether every address in the document fits a ByteString word.
    const bool addressesFit_;
    // The stored elements being read: each open element, followed by its
    // completed children, innermost last. A list moves into the arena when
    // its element closes.
    std::vector<Record> records_;
    std::vector<OpenElement> open_;
};

XmlElement::XmlElement(Parser& parser) : XmlElement(parser, static_cast<std::size_t>(kMaxDepth)) {}

const ByteString XmlAttribute::prefix;

// Parses a copy of the rest of the parser's text, then moves the parser's
// cursor as far as the copy's cursor went, also on a fault.
XmlElement::XmlElement(Parser& parser, std::size_t storedDepth)
    : arena_(std::make_unique<DocumentArena>(ArenaBlockSize(static_cast<std::size_t>(parser.end - parser.cursor)))) {
    const auto size = static_cast<std::size_t>(parser.end - parser.cursor);
    std::shared_ptr<char[]> copy(new char[size != 0 ? size : 1]);
    if (size != 0) std::memcpy(copy.get(), parser.cursor, size);
    Parser inner(copy.get(), size);
    struct CursorFollower {
        Parser& outer;
        const Parser& inner;
        const char* start;
        ~CursorFollower() { outer.cursor = start + (inner.cursor - inner.begin); }
    } follow{parser, inner, parser.cursor};
    ParseKept(copy, inner, storedDepth);
}

XmlElement::XmlElement(std::shared_ptr<char[]> text, std::size_t size, std::size_t storedDepth)
    : arena_(std::make_unique<DocumentArena>(ArenaBlockSize(size))) {
    Parser parser(text.get(), size);
    ParseKept(text, parser, storedDepth);
}

void XmlElement::ParseKept(const std::shared_ptr<char[]>& text, Parser& parser, std::size_t storedDepth) {
    arena_->KeepText(text);
    try {
        Builder(parser, text.get(), *arena_, storedDepth).Parse(*this);
    } catch (Parser::Exception& fault) {
        fault.KeepText(text);
        throw;
    }
}

// A stored text: references resolved.
ByteString XmlElement::Builder::StoreText(std::string_view raw) {
    if (FindByte(raw.data(), raw.data() + raw.size(), '&') == raw.data() + raw.size()) return Stored(raw);
    return StoreDecoded(raw);
}

// Decodes `raw`, which lies in the text behind the cursor, over itself.
ByteString XmlElement::Builder::StoreDecoded(std::string_view raw) {
    char* bytes = text_ + (raw.data() - parser_.begin);
    return Stored(std::string_view(bytes, StringUtil::DecodeCharacterReferencesInPlace(bytes, raw.size())));
}

// Inline, so that the start tag's copy of the parser stays in registers: an
// out-of-line call took it by address and cost 18 % more instructions.
inline const char* XmlElement::Builder::ReadTagName(Parser& parser, const ByteSet& stops,
                                                    const ByteSet& stopsAndColon, TagName& tag) {
    const char* p = parser.cursor;
    const char* q = parser.ScanToAny(stopsAndColon);
    if (*q != ':') {
        tag.prefix = std::string_view();
        tag.name = View(p, q);
        return q;
    }
    tag.prefix = View(p, q);
    const char* local = q + 1;
    q = parser.ScanToAny(stops);
    tag.name = View(local, q);
    return q;
}

// Reads from just behind the '<' that may open the element (declarations,
// comments and the like may come first) up to the start of the content,
// filling `record` when there is one. Returns false when the element is
// already complete (self-closing, or the text ends right behind its start
// tag); true when its content follows, with the cursor on the first '<' of
// the content.
bool XmlElement::Builder::ParseStartTag(Record* record, TagName& tag) {
    Parser parser = parser_;
    const WriteBack writeBack{parser_, parser};
    const char* p = parser.cursor;
    // Most tags start with their name at once.
    if (parser.AtEnd() || !CanStartName(*p)) {
        while (!parser.AtEnd() && (*p == '?' || *p == '!')) {
            if (*p == '?') {
                parser.Expect('?');
                parser.SkipTo('?');
                parser.Expect('?');
                parser.Expect('>');
            } else {
                parser.SkipTo('>');
                parser.Expect('>');
            }
            parser.SkipTo('<');
            p = parser.Expect('<');
        }
        if (parser.AtEnd() || !CanStartName(*p)) throw Exception("problem parsing");
    }

    const char* q = ReadTagName(parser, kTagNameStops, kTagNameStopsAndColon, tag);
    // A record starts out empty, so a name without a colon leaves its prefix
    // so; with one, the prefix (even an empty one) is a view into the text.
    if (record != nullptr) {
        if (tag.prefix.data() != nullptr) record->prefix = Stored(tag.prefix);
        record->name = Stored(tag.name);
    }

    // The byte at q, not the byte at the cursor, decides each step. The
    // white space before each attribute is skipped at the end of the step
    // before it; for the first, here (at a '/' or '>' this skips nothing).
    XmlAttribute* firstAttribute = nullptr;
    std::size_t attributeCount = 0;
    parser.SkipAny(kWhiteSpace);
    for (;;) {
        if (q != parser.end && (*q == '/' || *q == '>')) break;

        const char* nameBegin = parser.cursor;
        q = parser.ScanToAny(kAttributeNameStops);
        const char* nameEnd = q;
        if (kValueLeadIn.Contains(*q)) {
            q = parser.SkipAny(kValueLeadIn);
            if (q != parser.end && (*q == '"' || *q == '\'')) {
                const char quote = *q;
                const char* valueBegin = parser.Step();
                // Each set by name, so that each scan is built for its set.
                const char* valueEnd = quote == '"' ? parser.ScanToAny(kDoubleQuoteOrReference)
                                                    : parser.ScanToAny(kSingleQuoteOrReference);
                const bool hasReference = *valueEnd == '&';
                if (hasReference) valueEnd = parser.SkipTo(quote);
                q = parser.Step();
                if (record != nullptr) {
                    const std::string_view value = View(valueBegin, valueEnd);
                    const ByteString storedName = Stored(View(nameBegin, nameEnd));
                    const ByteString storedValue = hasReference ? StoreDecoded(value) : Stored(value);
                    new (arena_.AppendListNode(firstAttribute, attributeCount)) XmlAttribute(storedName, storedValue);
                    ++attributeCount;
                }
            }
            // Without a quote the value is dropped; its bytes are read as the
            // name of a further attribute, which is dropped as well.
        }
        parser.SkipAny(kWhiteSpace);
    }
    if (record != nullptr) record->attributes = arena_.FinishList(firstAttribute, attributeCount);

    // The cursor stands on q.
    if (*q == '/') {
        parser.Step();
        parser.Expect('>');
        return false;
    }
    parser.Expect('>');
    if (parser.AtEnd()) return false;
    // The text up to the next '<', trimmed: its leading white space (most
    // often all of it, a line break and an indent) is skipped on the way.
    const char* textBegin = parser.SkipAny(kWhiteSpace);
    const char* textEnd = parser.SkipTo('<');
    if (record != nullptr) record->value = StoreText(TrimTrailingWhiteSpace(View(textBegin, textEnd)));
    return true;
}

void XmlElement::Builder::ParseCloseTag(const TagName& tag) {
    parser_.Expect('/');
    TagName close;
    ReadTagName(parser_, kCloseNameStops, kCloseNameStopsAndColon, close);
    if (close.name != tag.name || close.prefix != tag.prefix) {
        std::string message = "expecting close tag for ";
        message.append(tag.prefix).append(":").append(tag.name).append(", but found ");
        message.append(close.prefix).append(":").append(close.name);
        throw Exception(std::move(message));
    }
    // Whatever stands here, normally the '>', is passed over unseen.
    parser_.Advance();
    parser_.SkipAny(kWhiteSpace);
}

void XmlElement::Builder::Parse(XmlElement& root) {
    // Room for a typical file's siblings, nesting and attributes at once, so
    // that the scratch stacks do not grow step by step on every open.
    records_.reserve(64);
    open_.reserve(16);
    records_.emplace_back();
    TagName rootTag;
    parser_.SkipTo('<');
    parser_.Step();
    if (ParseStartTag(&records_.front(), rootTag)) {
        // The cursor stands on a '<' inside the content of the innermost open
        // element.
        open_.push_back({rootTag, 0, records_.size()});
        std::size_t depth = 1;  // open elements, open_.size()
        for (;;) {
            parser_.Step();
            if (!parser_.AtEnd() && *parser_.cursor == '/') {
                const OpenElement& current = open_.back();
                ParseCloseTag(current.tag);
                if (current.record != kNotStored) {
                    const std::size_t count = records_.size() - current.firstChild;
                    records_[current.record].children =
                        arena_.CopyList<XmlElement>(records_.data() + current.firstChild, count);
                    records_.resize(current.firstChild);
                }
                open_.pop_back();
                if (--depth == 0) break;
            } else {
                if (depth >= static_cast<std::size_t>(kMaxDepth)) {
                    throw Exception("elements nested deeper than " + std::to_string(kMaxDepth) + " levels");
                }
                // The child starts at this '<', and passes over any
                // declarations or comments before its own start tag.
                std::size_t index = kNotStored;
                Record* record = nullptr;
                if (depth < storedDepth_) {
                    index = records_.size();
                    record = &records_.emplace_back();
                }
                TagName tag;
                if (ParseStartTag(record, tag)) {
                    open_.push_back({tag, index, records_.size()});
                    ++depth;
                    continue;
                }
            }
            // Text after a child is passed over.
            parser_.SkipTo('<');
        }
    }
    const Record& record = records_.front();
    root.prefix = record.prefix;
    root.name = record.name;
    root.value = record.value;
    root.attributes = record.attributes;
    root.children = record.children;
}

} // namespace Vell
