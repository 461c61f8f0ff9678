// The lint rules: one pass over what each export reads, in the order the
// exports read it, plus a pass over every element for what the reader drops
// or decodes unlike XML. Each check is linear in what it reads.
#include "Lint.h"

#include "NameHash.h"
#include "TuningModel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Orvane::Tool {

std::string_view SeverityName(Severity severity) {
    switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Note: return "note";
    }
    // Reached when the value is none of the three enumerators, for example one made by a cast.
    // Without it the function would run off its end with no return value, which is undefined.
    return "error";
}

// The table is built on the first call and stays const from then on, so the addresses of its rules
// hold for the rest of the run. Diagnostics rely on that: they store a pointer to their rule, not
// a copy. The ids are also the keys Rule searches by, so changing one here means changing each
// place that names it.
const std::vector<LintRule>& LintRules() {
    static const std::vector<LintRule> kRules = {
        {"unreadable-file", Severity::Error, "The file cannot be opened or read."},
        {"empty-file", Severity::Error, "The file is empty or holds no element."},
        {"byte-order-mark", Severity::Error, "The file is UTF-16 or UTF-32; the reader reads bytes."},
        {"unclosed-element", Severity::Error, "An element is never closed."},
        {"parse-error", Severity::Error, "The reader refuses the file."},
        {"root-not-device-data", Severity::Error, "The root element is not device_data."},
        {"no-format-version", Severity::Error, "No xml_version element with a value: GetFormatVersion writes nothing."},
        {"no-endpoint", Severity::Error, "No endpoint element: GetBrandAndModel writes nothing."},
        {"no-brand", Severity::Error, "The first endpoint has no brand: GetBrandAndModel writes nothing."},
        {"no-model", Severity::Error, "The first endpoint has no model: GetBrandAndModel writes no model."},
        {"no-settings", Severity::Error, "No setting element: ParseSettings gives NULL."},
        {"setting-without-value", Severity::Error, "A setting without a value: ParseSettings gives NULL."},
        {"no-frequency", Severity::Error, "No frequency constant: every tuning query gives NULL."},
        {"undefined-preset", Severity::Error, "A preset names a constant the document does not define."},
        {"constant-without-value", Severity::Warning, "A constant with none of target, gain, fs_48000 is skipped."},
        {"constant-redefined", Severity::Warning, "A constant defined twice: the later value wins."},
        {"endpoint-without-type", Severity::Warning, "An endpoint without type: no tuning query selects it."},
        {"profile-without-type", Severity::Warning, "A profile without type: no tuning query selects it."},
        {"unreachable", Severity::Warning, "An endpoint or profile that an earlier one always answers first."},
        {"profile-without-sections", Severity::Warning, "A profile with neither tuning-cp nor tuning-vlldp."},
        {"entry-without-value", Severity::Warning, "An entry whose first attribute is neither value nor preset."},
        {"ignored-value", Severity::Warning, "A value or preset attribute that is not read."},
        {"misspelt-name", Severity::Warning, "A name close to one the library reads."},
        {"unquoted-attribute", Severity::Warning, "An attribute without a quoted value is dropped."},
        {"repeated-attribute", Severity::Warning, "A repeated attribute: the first one counts."},
        {"control-byte-in-value", Severity::Warning, "A value with CR, LF or NUL."},
        {"unresolved-reference", Severity::Note, "A character reference the reader leaves as written."},
        {"double-decoded-reference", Severity::Note, "Text that the reader decodes twice."},
    };
    return kRules;
}

// Reads the severity through d.rule, so each diagnostic passed in must have its rule set. Warnings
// and notes do not count, and an empty list gives false.
bool HasError(const std::vector<Diagnostic>& diagnostics) {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const Diagnostic& d) { return d.rule->severity == Severity::Error; });
}

// Appends to what `out` already holds and adds no line end. With a position the result looks like
// `a.xml:12:5: warning: MESSAGE [misspelt-name]`; without one the path is followed directly by `:
// error: ...`.
void AppendDiagnosticLine(std::string& out, const std::string& path, const Diagnostic& diagnostic) {
    out.append(path);
    if (diagnostic.hasPosition) {
        // ":LINE:COLUMN", written in place: a report may have many thousand lines.
        char line[std::numeric_limits<std::size_t>::digits10 + 2];
        // digits10 is one less than the number of digits the largest value can need: 19 against 20
        // for a 64-bit size_t. Adding 2 covers that digit and leaves one byte spare, so to_chars
        // cannot run out of room and its error code needs no check.
        char column[std::numeric_limits<std::size_t>::digits10 + 2];
        out += ':';
        // to_chars writes no terminating NUL. The text ends at the pointer it returns, so the
        // append takes the range from the buffer's start to that pointer.
        out.append(line, std::to_chars(std::begin(line), std::end(line), diagnostic.position.line).ptr);
        out += ':';
        out.append(column, std::to_chars(std::begin(column), std::end(column), diagnostic.position.column).ptr);
    }
    out.append(": ").append(SeverityName(diagnostic.rule->severity)).append(": ");
    out.append(diagnostic.message).append(" [").append(diagnostic.rule->id).append("]");
}

std::string DiagnosticLine(const std::string& path, const Diagnostic& diagnostic) {
    std::string line;
    AppendDiagnosticLine(line, path, diagnostic);
    return line;
}

void AddCodePointColumns(const ToolDocument& document, std::vector<Diagnostic>& diagnostics) {
    // Findings come in document order: each one counts on from the one
    // before it on the same line, so a long line is counted once.
    const std::string_view text = document.text;
    const Diagnostic* previous = nullptr;
    for (Diagnostic& diagnostic : diagnostics) {
        if (!diagnostic.hasPosition) continue;
        // position.column counts bytes from 1, so stepping back column - 1 bytes from the finding
        // gives the first byte of its line. That is where the count starts unless an earlier
        // finding on the line can be built on.
        std::size_t from = diagnostic.offset - (diagnostic.position.column - 1);
        std::size_t column = 1;
        if (previous != nullptr && previous->position.line == diagnostic.position.line &&
            previous->offset <= diagnostic.offset) {
            // Continue from the previous finding: the column there already covers the bytes before
            // it. The offset test in the condition keeps this right for a list that is not in
            // order, where counting falls back to the start of the line.
            from = previous->offset;
            column = previous->codePointColumn;
        }
        // An offset may lie at or past the end of the text, so both ends of the range are held to
        // its size before any byte is read.
        const std::size_t to = std::min(diagnostic.offset, text.size());
        for (std::size_t p = std::min(from, to); p < to; ++p) {
            const auto b = static_cast<unsigned char>(text[p]);
            // Bytes 0x80 to 0xBF continue a UTF-8 sequence, so only the others start a new column.
            // After a two-byte letter such as C3 A9 at the start of a line, the next character has
            // byte column 3 but code point column 2.
            if (b < 0x80 || b > 0xBF) ++column;
        }
        diagnostic.codePointColumn = column;
        previous = &diagnostic;
    }
}

// Makes a value fit on one line of a report. Control bytes, the quote and the backslash become
// \xHH, so a tab shows as \x09 and a quote as \x22, while bytes from 0x80 up pass through. The
// limit of 60 counts bytes of the value before escaping, so the result can be longer than that.
std::string Quote(std::string_view value) {
    static const char kHex[] = "0123456789abcdef";
    constexpr std::size_t kShown = 60;
    std::string out = "\"";
    for (const char c : value.substr(0, kShown)) {
        // char may be signed. Without the cast, bytes from 0x80 up could be negative, would pass
        // the test for < 0x20 and would give a negative index into kHex.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '"' || c == '\\') {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
    if (value.size() > kShown) out += "...";
    out += '"';
    return out;
}

namespace {

// Maps ASCII capitals to small letters and '-' to '_', so that Tuning_CP and tuning-cp compare
// equal. It does not depend on the locale, and other bytes come back unchanged.
char Folded(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c == '-' ? '_' : c;
}

// Whether one substitution, insertion, deletion or swap of neighbours turns
// `a` into `b` (or they are equal), in one pass.
bool WithinOneEdit(std::string_view a, std::string_view b) {
    // From here on `a` is the longer one or both have the same length, so an insertion and a
    // deletion become one case: an extra byte in `a`.
    if (a.size() < b.size()) std::swap(a, b);
    if (a.size() - b.size() > 1) return false;
    std::size_t p = 0;
    while (p < b.size() && a[p] == b[p]) ++p;
    // The whole of `b` matched. Since `a` is at most one byte longer, the two are equal or `a` has
    // one extra byte at its end.
    if (p == b.size()) return true;
    // The byte at p must be the extra one: skip it in `a` and the rest has to match. For "vallue"
    // and "value", p stops at 3 and both rests are "ue".
    if (a.size() > b.size()) return a.substr(p + 1) == b.substr(p);
    if (a.substr(p + 1) == b.substr(p + 1)) return true;
    // What remains for equal lengths is a swap of neighbours. For "vlaue" and "value", p is 1, the
    // pairs "la" and "al" cross over and the rests "ue" match. As the lengths are equal here, the
    // check of p + 1 against a.size() guards the read of b[p + 1] too.
    return p + 1 < a.size() && a[p] == b[p + 1] && a[p + 1] == b[p] && a.substr(p + 2) == b.substr(p + 2);
}

// Optimal string alignment distance, for names of up to 64 bytes (longer
// ones count as far apart). Three rows of the table are enough.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    constexpr std::size_t kLongest = 64;
    // The value returned only has to be above the limits that IsNearMiss compares with, which are
    // 1 and 2. The check also keeps the indexes below inside the arrays of 65.
    if (a.size() > kLongest || b.size() > kLongest) return kLongest;
    std::array<std::size_t, kLongest + 1> before, previous, current;
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    // Gives `before` defined contents for the first pass of the row loop. Its cells are first read
    // at i = 2, and by then it holds row 0.
    before = previous;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // The last two bytes of both prefixes are the same pair crossed over, so one swap on
            // top of the cell two rows up and two columns left is a candidate. This makes "ab" to
            // "ba" cost 1, where substitutions alone would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // The order matters: `before` has to take the old `previous` before that is overwritten
        // with the row just finished. Afterwards the two hold rows i - 1 and i for the next pass.
        before = previous;
        previous = current;
    }
    return previous[b.size()];
}

} // namespace

// An exact match is not a near miss, so callers can test a name against the whole list of known
// names without first ruling out the right ones. A difference only in case or between '-' and '_'
// counts at any length; real typing slips count only for known names of at least four bytes,
// because short names are within an edit of too many others.
bool IsNearMiss(std::string_view name, std::string_view known) {
    if (name == known || name.empty()) return false;
    if (name.size() == known.size() &&
        std::equal(name.begin(), name.end(), known.begin(), [](char a, char b) { return Folded(a) == Folded(b); })) {
        return true;
    }
    if (known.size() < 4) return false;
    // Longer names are allowed more slips: "endpoint", with 8 bytes, accepts two edits, while
    // "value", with 5, accepts one.
    const std::size_t limit = known.size() >= 8 ? 2 : 1;
    const std::size_t longer = std::max(name.size(), known.size());
    const std::size_t shorter = std::min(name.size(), known.size());
    // Each insertion or deletion changes the length by one, so a length difference above the limit
    // already rules the pair out without computing a distance.
    if (longer - shorter > limit) return false;
    return limit == 1 ? WithinOneEdit(name, known) : EditDistance(name, known) <= limit;
}

namespace {

// A linear search by id. An id that is not in the table yields the table's first entry instead of
// failing, so the ids used in this file have to match the table letter for letter.
const LintRule& Rule(std::string_view id) {
    for (const LintRule& rule : LintRules()) {
        if (rule.id == id) return rule;
    }
    return LintRules().front();
}

// The rule of `id`, looked up once per call site: findings of one rule can
// number one per element.
#define ORVANE_LINT_RULE(id)                                  \
    ([]() -> const LintRule& {                                \
        static const LintRule& kRule = Rule(id);              \
        return kRule;                                         \
    }())

std::string Element(const Vell::XmlElement& element) { return "<" + std::string(element.name.view()) + ">"; }

// The parts joined, in one allocation.
std::string Joined(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view part : parts) out.append(part);
    return out;
}

// Whether `text` is the literal, compared with the literal's constant length.
template <std::size_t N>
bool Is(std::string_view text, const char (&literal)[N]) {
    // N includes the literal's terminating NUL, hence N - 1: for "value" N is 6 and 5 bytes are
    // compared. The size is tested first, so memcmp does not read past the end of `text`.
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

// The names a document's constants define, looked up once per preset:
// open addressing over a power-of-two table kept at most half full, so a
// lookup is one hash and a compare or two, without a division or a node.
class NameSet {
public:
    void Insert(std::string_view name) {
        // Growing before the search guarantees a free slot, which ends the probe loops. A table of
        // 16 takes 8 names; the ninth gives 18 > 16 and doubles it to 32. On the first insert the
        // table is empty, and this also creates it.
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        Slot& slot = SlotOf(name);
        if (!slot.used) {
            slot = Slot{name, true};
            ++count_;
        }
    }
    bool Contains(std::string_view name) const {
        // Before the first insert there are no slots, and slots_.size() - 1 would wrap round to a
        // huge mask that indexes nothing valid.
        if (count_ == 0) return false;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = NameHash()(name) & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            // A free slot ends the search: an insert would have taken it before going further
            // along. This holds because names are not removed from the set.
            if (!slot.used) return false;
            if (slot.name == name) return true;
        }
    }

private:
    struct Slot {
        // A view, not a copy: the bytes must live as long as the set. Copying the set, as
        // Endpoints does for its workers, copies the views and leaves the bytes shared.
        std::string_view name;
        bool used = false;
    };

    Slot& SlotOf(std::string_view name) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = NameHash()(name) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (!slot.used || slot.name == name) return slot;
        }
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            // A slot's place depends on the mask, which changes with the size, so each name is
            // probed for again in the new table. The names are distinct already, so count_ stays
            // as it is.
            if (slot.used) SlotOf(slot.name) = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// Collects the findings of one document. The rules' findings go to out_, those about how tags are
// read go to early_, and Run joins, sorts and positions them. It keeps references to the document
// and its map, so both must outlive it. Its state is filled as the walk goes on and the result is
// moved out at the end, so an object serves for one Run. Endpoints makes further Linters, one per
// extra chunk, so that threads share no mutable state.
class Linter {
public:
    // The map is dereferenced here, before Run looks at `readable`, so document.map must be set
    // even for a file that could not be read. Zero workers counts as one.
    Linter(const ToolDocument& document, unsigned workers)
        : d_(document), map_(*document.map), workers_(workers != 0 ? workers : 1) {}

    std::vector<Diagnostic> Run();

private:
    void Add(std::string_view rule, std::size_t offset, std::string message) {
        Add(Rule(rule), offset, std::move(message));
    }
    void Add(const LintRule& rule, std::size_t offset, std::string message) {
        AddTo(out_, rule, offset, std::move(message));
    }
    // A finding about how the reader reads an element's tag: it comes before
    // the rules' findings at the same offset.
    void AddEarly(std::string_view rule, std::size_t offset, std::string message) {
        AddTo(early_, Rule(rule), offset, std::move(message));
    }
    // Stores the offset but leaves line and column unset; Run fills them in after sorting. The
    // rule is kept by address, so it must be one from LintRules.
    static void AddTo(std::vector<Diagnostic>& out, const LintRule& rule, std::size_t offset, std::string message) {
        Diagnostic diagnostic;
        diagnostic.rule = &rule;
        diagnostic.message = std::move(message);
        diagnostic.hasPosition = true;
        diagnostic.offset = offset;
        out.push_back(std::move(diagnostic));
    }
    std::string Where(std::size_t offset) const { return d_.Where(offset); }
    std::size_t At(const Located& element) const { return ElementOffset(map_, element); }
    std::size_t At(const Located& element, std::size_t attribute) const {
        return AttributeOffset(map_, element, attribute);
    }

    void Refused();
    void CheckTags(const Located& rootChild);
    void CheckTag(const TagToCheck& tag);
    void DroppedAttributes();
    void References(std::size_t offset, std::string_view raw);
    void Vocabulary();
    void ChildNames(const Located& parent, std::initializer_list<std::string_view> known);
    void AttributeNames(const Located& element, std::initializer_list<std::string_view> known);
    void ValueBytes(const Located& element, std::size_t attribute, bool inResultText);
    void Settings(const Located& setting);
    void Constants(const ConstantSection& constants);
    void Endpoints();
    void Endpoint(const EndpointEntry& endpoint);
    void MarkChecked(const Located& rootChild) { checked_[RootChildIndex(rootChild)] = true; }
    // The index is a pointer difference, so it needs the root's children to lie next to each other
    // in one array, in the order of the children list. The argument must be a direct child of the
    // root; for a deeper element the result would mean nothing.
    std::size_t RootChildIndex(const Located& rootChild) const {
        return static_cast<std::size_t>(rootChild.element - d_.root->children.front());
    }
    void Section(const Located& section);
    void ValueSource(const Located& element);

    void SortFindings();

    const ToolDocument& d_;
    const SourceMap& map_;
    const unsigned workers_;  // threads Endpoints may lint on
    std::vector<Diagnostic> out_;
    std::vector<Diagnostic> early_;
    NameSet constants_;  // names this document's constants define
    // Per child of the root: whether the tags of its subtree are checked.
    std::vector<bool> checked_;
    bool dropped_ = false;  // a tag holds bytes that no stored attribute accounts for
    // Kept as a member so that CheckTags can clear and refill it for each subtree without
    // allocating anew. seen_ is kept for the same reason.
    std::vector<TagToCheck> tags_;
    std::unordered_map<std::string_view, std::size_t, NameHash> seen_;
};

// A file that could not be read gives one finding without a position, and one the reader refused
// gives the single reason from Refused. Otherwise the root's tag is checked first, then the rules
// run, then the tags of the root's children that no rule reached. DroppedAttributes comes last
// because it depends on dropped_, which any of the tag checks may set.
std::vector<Diagnostic> Linter::Run() {
    if (!d_.readable) {
        Diagnostic diagnostic;
        diagnostic.rule = &Rule("unreadable-file");
        diagnostic.message = "cannot read the file: " + d_.readError;
        out_.push_back(std::move(diagnostic));
        // A member is not moved implicitly on return, so without std::move the whole list would be
        // copied.
        return std::move(out_);
    }
    if (d_.root == nullptr) {
        Refused();
    } else {
        checked_.assign(d_.root->children.size(), false);
        bool references = false;
        const bool accounted = ReadStartTag(map_, *d_.root, references);
        // The root's tag is checked on its own because CheckTags handles only the root's children
        // and their subtrees.
        CheckTag(TagToCheck{d_.root.get(), accounted, references});
        Vocabulary();
        ForEachChild(d_.Root(), [&](const Located& child) { CheckTags(child); });
        DroppedAttributes();
        if (!early_.empty()) {
            // out_ is appended behind early_, and the sort that follows is stable. That is how a
            // finding about a tag stays ahead of a rule's finding at the same offset.
            early_.insert(early_.end(), std::make_move_iterator(out_.begin()), std::make_move_iterator(out_.end()));
            out_ = std::move(early_);
        }
    }
    SortFindings();
    for (Diagnostic& diagnostic : out_) {
        if (!diagnostic.hasPosition) continue;
        diagnostic.position = map_.PositionOf(diagnostic.offset);
    }
    return std::move(out_);
}

// Findings without a position first, then by offset, each group in the order
// found. The keys are sorted, not the findings: a finding is moved once.
void Linter::SortFindings() {
    struct Key {
        std::size_t offset;  // 0 for a finding without a position
        std::size_t index;
        bool hasPosition;
        bool operator<(const Key& other) const {
            // True only when this key lacks a position and the other has one, which puts findings
            // without a position first. Two keys of the same kind are compared by offset alone;
            // equal offsets are left to the stable sort, which keeps them in the order found.
            if (hasPosition != other.hasPosition) return !hasPosition;
            return offset < other.offset;
        }
    };
    std::vector<Key> keys;
    keys.reserve(out_.size());
    for (std::size_t i = 0; i < out_.size(); ++i) keys.push_back(Key{out_[i].offset, i, out_[i].hasPosition});
    // Saves building a second list when the findings are already in order, as with an empty list
    // or a single finding.
    if (std::is_sorted(keys.begin(), keys.end())) return;
    std::stable_sort(keys.begin(), keys.end());
    std::vector<Diagnostic> sorted;
    sorted.reserve(out_.size());
    for (const Key& key : keys) sorted.push_back(std::move(out_[key.index]));
    out_ = std::move(sorted);
}

// Adds exactly one finding, for the first explanation that fits. The order goes from causes that
// make the rest meaningless, such as an empty text or a UTF-16 mark, to what the source scan can
// tell about where the text broke off, and ends with the reader's own message.
void Linter::Refused() {
    const std::string_view text = d_.text;
    struct Mark {
        std::string_view bytes;
        const char* name;
    };
    // UTF-32 first: its little-endian mark begins with UTF-16's.
    static const Mark kMarks[] = {
        {std::string_view("\xFF\xFE\0\0", 4), "UTF-32 (little-endian)"},
        {std::string_view("\0\0\xFE\xFF", 4), "UTF-32 (big-endian)"},
        {"\xFF\xFE", "UTF-16 (little-endian)"},
        {"\xFE\xFF", "UTF-16 (big-endian)"},
    };
    if (text.empty()) return Add("empty-file", 0, "file is empty");
    for (const Mark& mark : kMarks) {
        // substr stops at the end of the text, so a file shorter than the mark compares unequal
        // and nothing is read out of bounds.
        if (text.substr(0, mark.bytes.size()) == mark.bytes) {
            return Add("byte-order-mark", 0,
                       std::string("file starts with a ") + mark.name +
                           " byte-order mark: the reader reads bytes, not UTF-16 or UTF-32; save it as UTF-8");
        }
    }
    const SourceScan& scan = d_.scan;
    if (scan.end == SourceEnd::NoElement) return Add("empty-file", 0, "file holds no element");
    const std::size_t stop = d_.refusal.offset;
    // Blaming an open element is right only if the reader, too, got as far as the end of the text.
    // If it stopped earlier, something else made it refuse, and the last branch reports that at
    // the place where it stopped.
    if (scan.end == SourceEnd::InContent && !scan.openElements.empty() && stop == text.size()) {
        const SourceElement& open = scan.elements[scan.openElements.back()];
        return Add("unclosed-element", stop,
                   "element <" + std::string(scan.QualifiedName(open)) + "> opened at " + Where(open.offset) +
                       " is never closed");
    }
    if (scan.end == SourceEnd::InValue && stop == text.size()) {
        return Add("parse-error", stop,
                   "the value of attribute " + std::string(scan.openValueName) + " opened at " +
                       Where(scan.openValue) + " has no closing quote");
    }
    Add("parse-error", stop, d_.refusal.shortMessage);
}

// What the reader does to every element alike: attributes it drops or keeps
// twice, and references it decodes unlike XML. Each child of the root has
// its subtree checked once, right before the rules read it, while its nodes
// and bytes are still in the cache; the rest at the end.
void Linter::CheckTags(const Located& rootChild) {
    const std::size_t index = RootChildIndex(rootChild);
    // Settings, Constants and Endpoint call this for the children they read, and Run calls it
    // again for every child of the root. The mark makes the later call do nothing, so a tag's
    // findings are not reported twice.
    if (index >= checked_.size() || checked_[index]) return;
    checked_[index] = true;
    tags_.clear();
    FindTagsToCheck(map_, *rootChild.element, tags_);
    for (const TagToCheck& tag : tags_) CheckTag(tag);
}

void Linter::CheckTag(const TagToCheck& tag) {
    // Bytes that no stored attribute accounts for send the whole text
    // through the pass that finds the attributes the reader dropped.
    if (!tag.accounted) dropped_ = true;
    const Vell::XmlElement& element = *tag.element;
    const Located located{&element};
    const std::size_t count = element.attributes.size();
    const auto name = [&element](std::size_t i) { return element.attributes[i]->name.view(); };
    const auto repeated = [&](std::size_t later, std::size_t first) {
        AddEarly("repeated-attribute", At(located, later),
                 "attribute " + std::string(name(later)) + " is repeated: the first one, at " +
                     Where(At(located, first)) + ", counts");
    };
    // Most elements have a few attributes: compared pairwise; a long list
    // through a hash table, so that it stays linear.
    if (count > 1 && count <= 8) {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (name(j) == name(i)) {
                    repeated(i, j);
                    // Stopping at the first match ties each repeat to the earliest copy: with
                    // three attributes of one name, the second and the third both point to the
                    // first. The hash table branch gives the same result, because emplace leaves
                    // an existing entry alone.
                    break;
                }
            }
        }
    } else if (count > 8) {
        seen_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const auto inserted = seen_.emplace(name(i), i);
            if (!inserted.second) repeated(i, inserted.first->second);
        }
    }
    // Without a reference in the tag there is nothing left to look for, which spares most tags the
    // fetching of each raw value.
    if (!tag.references) return;
    for (std::size_t i = 0; i < count; ++i) {
        // The raw bytes from the source are needed here, as the stored value has been decoded
        // already and no longer shows how it was written.
        const std::string_view raw = RawValue(map_, located, i);
        if (raw.find('&') != std::string_view::npos) References(At(located, i), raw);
    }
}

void Linter::DroppedAttributes() {
    // This pass scans the whole text again, so it runs once at most, and only if some tag had
    // bytes left unexplained.
    if (!dropped_) return;
    for (const DroppedAttribute& attribute : ScanSource(d_.text).dropped) {
        const std::string name(attribute.name);
        AddEarly("unquoted-attribute", attribute.offset,
                 attribute.unquotedValue ? "attribute " + name + " has no quotes around its value: the reader drops it"
                                         : "attribute " + name + " has no value: the reader drops it");
    }
}

// The reader resolves &amp; &quot; &#39; &lt; &gt; in that order, each over
// the result of the one before: other references stay as written, and an
// &amp; that makes one of the five is decoded again.
void Linter::References(std::size_t offset, std::string_view raw) {
    static const std::pair<std::string_view, std::string_view> kDecoded[] = {
        {"amp;", "&"}, {"quot;", "\""}, {"#39;", "'"}, {"lt;", "<"}, {"gt;", ">"}};
    for (std::size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', at + 1)) {
        // References are short: the ';' is looked for nearby only, so that a
        // long run of '&' stays linear.
        const std::size_t near = raw.substr(at + 1, 32).find(';');
        if (near == std::string_view::npos) continue;
        // For the raw value `&amp;lt;`, at is 0, near is 3 and semicolon is 4. The reference is
        // then `&amp;` and body is `amp;`. The text from offset 5 starts with `lt;`, so the loop
        // below reports a double decoding to `<`.
        const std::size_t semicolon = at + 1 + near;
        const std::string_view reference = raw.substr(at, semicolon - at + 1);
        const std::string_view body = reference.substr(1);
        const bool known = std::any_of(std::begin(kDecoded), std::end(kDecoded),
                                       [&](const auto& entry) { return entry.first == body; });
        if (!known) {
            // Only letters, digits and '#' make a reference worth a note, so a plain ampersand in
            // text such as `a & b;` is passed over because of the space. The size test leaves out
            // `&;`, whose body is just the semicolon.
            const bool wellFormed = body.size() > 1 && std::all_of(body.begin(), body.end() - 1, [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
            });
            if (wellFormed) {
                AddEarly("unresolved-reference", offset,
                         "the reader leaves " + std::string(reference) + " as written: the value holds those bytes");
            }
            continue;
        }
        // Of the five, only `&amp;` produces an '&', and it is decoded first. It is therefore the
        // one whose result can form a new reference for a later step.
        if (body != "amp;") continue;
        for (const auto& entry : kDecoded) {
            if (raw.substr(semicolon + 1, entry.first.size()) == entry.first) {
                AddEarly("double-decoded-reference", offset,
                         "the reader decodes " + std::string(reference) + std::string(entry.first) + " twice, to " +
                             std::string(entry.second));
                break;
            }
        }
    }
}

void Linter::ChildNames(const Located& parent, std::initializer_list<std::string_view> known) {
    ForEachChild(parent, [&](const Located& child) {
        const std::string_view name = child.element->name.view();
        for (const std::string_view candidate : known) {
            if (IsNearMiss(name, candidate)) {
                Add("misspelt-name", At(child),
                    "element " + Element(*child.element) + " is not read by the library: did you mean " +
                        std::string(candidate) + "?");
                // Leaves the lambda, not ChildNames: one child gets one suggestion, the first
                // candidate that is close, and the walk goes on with the next child.
                return;
            }
        }
    });
}

void Linter::AttributeNames(const Located& element, std::initializer_list<std::string_view> known) {
    std::size_t index = 0;
    for (const Vell::XmlAttribute* attribute : element.element->attributes) {
        for (const std::string_view candidate : known) {
            if (IsNearMiss(attribute->name.view(), candidate) &&
                AttributeIndex(*element.element, candidate) == kNoAttribute) {
                Add("misspelt-name", At(element, index),
                    "attribute " + std::string(attribute->name.view()) + " is not read by the library: did you mean " +
                        std::string(candidate) + "?");
                break;
            }
        }
        // Runs for each attribute, reported or not, because At finds an attribute in the source by
        // its index in this list.
        ++index;
    }
}

// A NUL is reported for any value, a line break only where the value goes into line-based result
// text. So xml_version, brand and model are passed with false, while settings, constants and
// entries are passed with true. A value with both kinds of byte gets two findings at the same
// place.
void Linter::ValueBytes(const Located& element, std::size_t attribute, bool inResultText) {
    const std::string_view value = AttributeValue(*element.element, attribute);
    // One test per byte: every byte above CR is none of NUL, CR and LF.
    if (std::none_of(value.begin(), value.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b <= '\r' && (b == '\0' || b == '\r' || b == '\n');
        })) {
        return;
    }
    const std::string name(element.element->attributes[attribute]->name.view());
    if (value.find('\0') != std::string_view::npos) {
        Add("control-byte-in-value", At(element, attribute),
            "the " + name + " value of " + Element(*element.element) +
                " holds a NUL byte: the library's answer ends there");
    }
    if (inResultText && std::any_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; })) {
        Add("control-byte-in-value", At(element, attribute),
            "the " + name + " value of " + Element(*element.element) +
                " holds a line break: it splits its line of the result text");
    }
}

void Linter::Vocabulary() {
    const Located root = d_.Root();
    const Vell::XmlElement& rootElement = *root.element;
    if (rootElement.name != "device_data") {
        std::string message = "root element is <" +
                              std::string(QualifiedName(map_, root)) +
                              ">, not device_data: every query of the library refuses the file";
        if (IsNearMiss(rootElement.name.view(), "device_data")) message += " (did you mean device_data?)";
        // Nothing else is checked under a wrong root, since findings about its content would only
        // follow from this one. The tag checks in Run still go over the whole tree.
        return Add("root-not-device-data", At(root), message);
    }
    ChildNames(root, {"xml_version", "setting", "constant", "endpoint"});

    Located version, setting, endpoint;
    ForEachChild(root, [&](const Located& child) {
        const std::string_view name = child.element->name.view();
        // The null test keeps the first element of each kind; later ones of the same name do not
        // replace it. Constants are not picked out here because ReadConstants finds them.
        if (version.element == nullptr && name == "xml_version") version = child;
        if (setting.element == nullptr && name == "setting") setting = child;
        if (endpoint.element == nullptr && name == "endpoint") endpoint = child;
    });

    if (version.element == nullptr) {
        Add("no-format-version", At(root), "no xml_version element: GetFormatVersion writes nothing");
    } else {
        AttributeNames(version, {"value"});
        const std::size_t value = AttributeIndex(*version.element, "value");
        if (value == kNoAttribute) {
            Add("no-format-version", At(version), "xml_version has no value attribute: GetFormatVersion writes nothing");
        } else {
            ValueBytes(version, value, false);
        }
    }

    if (endpoint.element == nullptr) {
        Add("no-endpoint", At(root), "no endpoint element: GetBrandAndModel writes nothing and every tuning query gives NULL");
    } else {
        // Brand and model are looked up independently, so an endpoint that lacks both gets both
        // findings.
        const std::size_t brand = AttributeIndex(*endpoint.element, "brand");
        const std::size_t model = AttributeIndex(*endpoint.element, "model");
        if (brand == kNoAttribute) {
            Add("no-brand", At(endpoint), "the first endpoint has no brand attribute: GetBrandAndModel writes nothing");
        } else {
            ValueBytes(endpoint, brand, false);
        }
        if (model == kNoAttribute) {
            Add("no-model", At(endpoint), "the first endpoint has no model attribute: GetBrandAndModel writes no model");
        } else {
            ValueBytes(endpoint, model, false);
        }
    }

    if (setting.element == nullptr) {
        Add("no-settings", At(root), "no setting element: ParseSettings gives NULL");
    } else {
        Settings(setting);
    }

    // The constants have to be read before the endpoints: this fills constants_, which ValueSource
    // asks about each preset. In the other order, every preset would look undefined.
    const ConstantSection constants = ReadConstants(d_);
    Constants(constants);
    if (!constants_.Contains("frequency")) {
        // Points at the constant element if there is one, and otherwise at the root, so that the
        // finding has a position in either case.
        Add("no-frequency", constants.element.element != nullptr ? At(constants.element) : At(root),
            "no frequency constant (a constant child with only fs_48000, or one named frequency with target or "
            "gain): every tuning query gives NULL, unless the host tuned another document first that defines it");
    }
    Endpoints();
}

void Linter::Settings(const Located& setting) {
    CheckTags(setting);
    ForEachChild(setting, [&](const Located& child) {
        // Only a missing attribute is an error; an empty value passes. Close spellings are looked
        // for just in the missing case, where they may explain it.
        const std::size_t value = AttributeIndex(*child.element, "value");
        if (value == kNoAttribute) {
            AttributeNames(child, {"value"});
            Add("setting-without-value", At(child),
                "setting " + Element(*child.element) + " has no value attribute: ParseSettings gives NULL");
            return;
        }
        ValueBytes(child, value, true);
    });
}

void Linter::Constants(const ConstantSection& constants) {
    if (constants.element.element != nullptr) CheckTags(constants.element);
    std::unordered_map<std::string_view, std::size_t, NameHash> defined;  // name to the offset of its attribute
    for (const ConstantChild& child : constants.children) {
        if (child.attribute == kNoAttribute) {
            AttributeNames(child.element, {"target", "gain", "fs_48000"});
            Add("constant-without-value", At(child.element),
                "constant " + Element(*child.element.element) +
                    " has none of target, gain, fs_48000: LoadConstants skips it");
            continue;
        }
        const std::size_t offset = At(child.element, child.attribute);
        ValueBytes(child.element, child.attribute, true);
        // The key is the name the constant is stored under, not the name of its element, so two
        // children with different element names can still redefine each other.
        const auto inserted = defined.emplace(child.storedAs, offset);
        if (!inserted.second) {
            Add("constant-redefined", offset,
                "constant " + std::string(child.storedAs) + " is defined again: this value wins over the one at " +
                    Where(inserted.first->second));
            // Keeps the latest definition, so each finding names the value it replaces. With
            // definitions at offsets 10, 50 and 90, the one at 50 points to 10 and the one at 90
            // points to 50.
            inserted.first->second = offset;
        }
        constants_.Insert(child.storedAs);
    }
}

// Each endpoint's findings depend on the document alone and on the
// constants it defines: the endpoints of a large document are linted in
// chunks side by side, each into findings of its own, which are then joined
// in document order.
void Linter::Endpoints() {
    const std::vector<EndpointEntry> endpoints = ReadEndpoints(d_);
    // Limiting this to the number of endpoints avoids workers with nothing to do. A document
    // without endpoints gives 0, which takes the plain loop below and adds nothing.
    const std::size_t workers = std::min<std::size_t>(workers_, endpoints.size());
    if (workers <= 1) {
        for (const EndpointEntry& endpoint : endpoints) Endpoint(endpoint);
        return;
    }
    // Rounds up so that the chunks cover every endpoint: 10 endpoints for 4 workers give chunks of
    // 3, 3, 3 and 1. Rounding up can leave the last worker without any: with 5 endpoints and 4
    // workers a chunk is 2, the last one would start at 6, and its loop does not run.
    const std::size_t chunk = (endpoints.size() + workers - 1) / workers;
    std::vector<std::unique_ptr<Linter>> parts;
    for (std::size_t w = 1; w < workers; ++w) {
        parts.push_back(std::make_unique<Linter>(d_, 1));
        // Each part gets its own copy of the names, for ValueSource to look up presets in, and its
        // own checked_. The latter packs its flags as bits, so threads writing to one shared list
        // would clash even on different endpoints.
        parts.back()->constants_ = constants_;
        parts.back()->checked_.assign(checked_.size(), false);
    }
    // This thread lints the first chunk; the other chunks' endpoints are
    // checked by their own linters, so none is checked here again.
    for (std::size_t i = chunk; i < endpoints.size(); ++i) MarkChecked(endpoints[i].endpoint);
    // One slot per worker, each written by the run of that chunk alone, so no lock is needed.
    std::vector<std::exception_ptr> errors(workers);
    const auto run = [&](std::size_t w) {
        // An exception that leaves a thread's function ends the process. Here it is kept and
        // thrown again on the calling thread after the joins.
        try {
            Linter& linter = w == 0 ? *this : *parts[w - 1];
            for (std::size_t i = w * chunk; i < std::min(endpoints.size(), (w + 1) * chunk); ++i) {
                linter.Endpoint(endpoints[i]);
            }
        } catch (...) {
            errors[w] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> here{0};  // chunks this thread lints: its own, and any no thread could start for
    for (std::size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(run, w);
        } catch (const std::system_error&) {
            // The system may refuse another thread. Catching that here matters beyond the lost
            // chunk: leaving the function while started threads are still unjoined would terminate
            // the program.
            here.push_back(w);
        }
    }
    for (const std::size_t w : here) run(w);
    // The joins come before errors and the parts are read. They also have to come before a
    // rethrow, because the threads use local variables of this function.
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
    // The parts are appended in chunk order behind this linter's own findings, so the order
    // matches that of a run with one worker. dropped_ is carried over as well, or
    // DroppedAttributes would not run for tags that only a part has seen.
    for (const std::unique_ptr<Linter>& part : parts) {
        early_.insert(early_.end(), std::make_move_iterator(part->early_.begin()),
                      std::make_move_iterator(part->early_.end()));
        out_.insert(out_.end(), std::make_move_iterator(part->out_.begin()), std::make_move_iterator(part->out_.end()));
        dropped_ = dropped_ || part->dropped_;
    }
}

void Linter::Endpoint(const EndpointEntry& endpoint) {
    const Located& located = endpoint.endpoint;
    CheckTags(located);
    AttributeNames(located, {"type", "operating_mode", "brand", "model"});
    ChildNames(located, {"profile"});
    const bool hasType = endpoint.attributes.index[0] != kNoAttribute;
    if (!hasType) Add("endpoint-without-type", At(located), "endpoint has no type attribute: no tuning query selects it");
    bool anyTyped = false;
    bool allShadowed = true;
    for (const ProfileEntry& profile : endpoint.profiles) {
        if (profile.type != kNoAttribute) anyTyped = true;
        if (profile.type != kNoAttribute && profile.reachable) allShadowed = false;
    }
    // True when the endpoint has a type and at least one typed profile, and every typed profile is
    // answered earlier. The one finding for the endpoint then stands for all of them, and the loop
    // below does not repeat it for each profile. Untyped profiles do not affect this, as they get
    // a finding of their own.
    const bool endpointShadowed = hasType && anyTyped && allShadowed;
    if (endpointShadowed) {
        Add("unreachable", At(located),
            "endpoint is never reached: an earlier endpoint with the same attributes answers every query for "
            "it first (the profile at " + Where(At(endpoint.profiles.front().answeredBy)) + ")");
    }
    for (const ProfileEntry& profile : endpoint.profiles) {
        const Located& p = profile.profile;
        AttributeNames(p, {"type"});
        ChildNames(p, {"tuning-cp", "tuning-vlldp"});
        if (profile.type == kNoAttribute) {
            Add("profile-without-type", At(p), "profile has no type attribute: no tuning query selects it");
        } else if (hasType && !profile.reachable && !endpointShadowed) {
            Add("unreachable", At(p),
                "profile type=" + Quote(AttributeValue(*p.element, profile.type)) +
                    " is never reached: the profile at " + Where(At(profile.answeredBy)) +
                    " answers every query for it first");
        }
        Located cp, vlldp;
        ForEachChild(p, [&](const Located& child) {
            // The first tuning-cp and the first tuning-vlldp are taken, each on its own and in
            // either order. Further ones in the same profile are not linted as sections.
            if (cp.element == nullptr && child.element->name == "tuning-cp") cp = child;
            if (vlldp.element == nullptr && child.element->name == "tuning-vlldp") vlldp = child;
        });
        if (cp.element == nullptr && vlldp.element == nullptr) {
            Add("profile-without-sections", At(p),
                "profile has neither tuning-cp nor tuning-vlldp: its tuning text holds only the frequency line");
        }
        if (cp.element != nullptr) Section(cp);
        if (vlldp.element != nullptr) Section(vlldp);
    }
}

void Linter::Section(const Located& section) {
    ForEachChild(section, [&](const Located& entry) {
        // An entry without children carries its value itself. With children, each child is a value
        // source instead, and a value or preset on the entry is reported as ignored. The return
        // leaves the lambda, so the next entry follows.
        if (entry.element->children.empty()) return ValueSource(entry);
        std::size_t index = 0;
        for (const Vell::XmlAttribute* attribute : entry.element->attributes) {
            const std::string_view name = attribute->name.view();
            if (Is(name, "value") || Is(name, "preset")) {
                Add(ORVANE_LINT_RULE("ignored-value"), At(entry, index),
                    Joined({"entry <", entry.element->name.view(), "> has children: its own ", name,
                            " attribute is ignored"}));
            }
            ++index;
        }
        ForEachChild(entry, [&](const Located& sub) { ValueSource(sub); });
    });
}

// Only the first attribute decides what an entry's value is. An entry written with id="1"
// value="2" therefore gets two findings: its first attribute is neither value nor preset, and the
// value after it is ignored.
void Linter::ValueSource(const Located& element) {
    const Vell::XmlElement& e = *element.element;
    const auto what = [&e]() { return "entry " + Element(e); };
    if (e.attributes.empty()) {
        // Returns at once because the code below takes the first attribute, which an empty list
        // does not have.
        return Add(ORVANE_LINT_RULE("entry-without-value"), At(element),
                   Joined({"entry <", e.name.view(), "> has no attributes: its value is empty"}));
    }
    const std::string_view first = e.attributes.front()->name.view();
    if (Is(first, "value")) {
        ValueBytes(element, 0, true);
    } else if (Is(first, "preset")) {
        const std::string_view name = e.attributes.front()->value.view();
        // The name is looked up among all constants of the document, and Vocabulary has collected
        // them before any endpoint is linted. In a worker this reads that worker's own copy.
        if (!constants_.Contains(name)) {
            Add("undefined-preset", At(element, 0),
                "preset " + Quote(name) +
                    " names no constant of this document: the tuning query for this profile gives NULL, unless the "
                    "host tuned another document first that defines it");
        }
    } else if (IsNearMiss(first, "value") || IsNearMiss(first, "preset")) {
        Add("misspelt-name", At(element, 0),
            "attribute " + std::string(first) + " is not read by the library: did you mean " +
                (IsNearMiss(first, "value") ? "value" : "preset") + "? (" + what() + " gets the empty value)");
    } else {
        Add(ORVANE_LINT_RULE("entry-without-value"), At(element, 0),
            Joined({"entry <", e.name.view(), ">'s first attribute is ", first,
                    ", neither value nor preset: its value is empty"}));
    }
    // Starts at 1 because the first attribute is dealt with above. Only exact names count here, so
    // a misspelt one in a later place gets no finding.
    for (std::size_t i = 1; i < e.attributes.size(); ++i) {
        const std::string_view name = e.attributes[i]->name.view();
        if (Is(name, "value") || Is(name, "preset")) {
            Add(ORVANE_LINT_RULE("ignored-value"), At(element, i),
                Joined({"attribute ", name, " is not the first attribute of entry <", e.name.view(),
                        ">: only the first one is read, this one is ignored"}));
        }
    }
}

} // namespace

// The linter is a temporary that lives for this one call. The findings point to rules in the
// static table and hold their messages themselves.
std::vector<Diagnostic> Lint(const ToolDocument& document, unsigned workers) {
    return Linter(document, workers).Run();
}

std::vector<Diagnostic> Lint(const ToolDocument& document) {
    // Below this size a thread costs more to start than it saves.
    constexpr std::size_t kParallelBytes = std::size_t{1} << 20;
    constexpr unsigned kMaxWorkers = 8;
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown, so it is raised to 1. A text
    // of exactly 1 MiB already counts as large: on 4 cores it gets 4 workers, on 16 cores 8.
    // Endpoints lowers the number again if there are fewer endpoints.
    const unsigned workers = document.text.size() < kParallelBytes ? 1 : std::min(kMaxWorkers, std::max(cores, 1u));
    return Lint(document, workers);
}

} // namespace Orvane::Tool
