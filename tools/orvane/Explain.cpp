// The tuning walk, retold. Each step does what the library's walk does, in
// the same order, with the same first-match lookups, the same NUL cuts of
// the result text's lines and the same size limit, and writes down why.
#include "Explain.h"

#include "Lint.h"

#include <cstdint>

namespace Orvane::Tool {

namespace {

// The result text's bound: a line that would make it longer than this fails
// the whole call.
constexpr std::int64_t kMaxResultBytes = std::int64_t{1} << 30;

// With no NUL, find gives npos and substr keeps the whole text.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Holds the state of one run. The document, query, table and explanation are references to the
// caller's objects, so they must outlive the walk, and document.map must not be null. A method
// that fails writes the reason through Fail and returns false, a failed Value or an empty Located;
// its caller then has only to stop. Run is meant for one call per object, since lines_ and the
// explanation only grow.
class Walk {
public:
    Walk(const ToolDocument& document, const TuningQuery& query, ToolConstantTable& table, Explanation& out)
        : d_(document), map_(*document.map), query_(query), table_(table), out_(out) {}

    void Run();

private:
    // An empty text with failed false is a valid empty value. When failed is true, ValueOf has
    // already written the reason and the whole call must end.
    struct Value {
        std::string text;
        std::string source;
        bool failed = false;
    };

    std::string Where(std::size_t offset) const { return d_.Where(offset); }
    std::size_t At(const Located& element) const { return ElementOffset(map_, element); }
    std::size_t At(const Located& element, std::size_t attribute) const {
        return AttributeOffset(map_, element, attribute);
    }
    void Step(const std::string& line) { out_.steps.append(line).append("\n"); }
    // Overwrites an earlier reason, so callers return at once after a failure to keep the first
    // one.
    void Fail(std::string reason) { out_.reason = std::move(reason); }

    void LoadConstants();
    bool EndpointMatches(const Located& endpoint);
    Located ChooseProfile();
    bool AppendLine(std::string_view key, std::string_view value, const std::string& source);
    bool AppendHeading(std::string_view key, const std::string& source);
    bool Section(const Located& profile, std::string_view name);
    Value ValueOf(const Located& element);

    const ToolDocument& d_;
    const SourceMap& map_;
    const TuningQuery& query_;
    ToolConstantTable& table_;
    Explanation& out_;
    // Each line as appended, with where its value came from.
    std::vector<std::pair<std::string, std::string>> lines_;
};

void Walk::LoadConstants() {
    const ConstantSection constants = ReadConstants(d_);
    // Fills the table before any lookup: both the frequency line and the preset values read from
    // it later.
    LoadToolConstants(d_, constants, table_);
    if (constants.element.element == nullptr) {
        Step("constants: the root has no constant element; the table keeps what it held");
        return;
    }
    Step("constants loaded from <constant> at " + Where(At(constants.element)) + ":");
    for (const ConstantChild& child : constants.children) {
        const std::string name(child.element.element->name.view());
        // This test must come before the indexing below, because kNoAttribute is no valid index
        // into the attributes.
        if (child.attribute == kNoAttribute) {
            Step("  " + Where(At(child.element)) + "  <" + name + "> skipped: none of target, gain, fs_48000");
            continue;
        }
        const std::string attribute(child.element.element->attributes[child.attribute]->name.view());
        Step("  " + Where(At(child.element, child.attribute)) + "  " + std::string(child.storedAs) + " = " +
             Quote(child.value) + "  (" + attribute + " of <" + name + ">)");
    }
}

// Compares attribute by attribute and stops at the first mismatch, so the steps name one cause per
// refused endpoint. An attribute that is absent never matches, even when the wanted type is empty.
bool Walk::EndpointMatches(const Located& endpoint) {
    const Vell::XmlElement& element = *endpoint.element;
    const std::string where = "  " + Where(At(endpoint)) + "  endpoint: ";
    // Paired by index with EndpointAttributes::kNames, so both must keep the same order. With type
    // "a", brand "b" and the rest empty, only indexes 0 and 2 are compared.
    const std::string_view wanted[EndpointAttributes::kCount] = {query_.type, query_.mode, query_.brand,
                                                                 query_.model};
    std::string compared;
    for (std::size_t i = 0; i < EndpointAttributes::kCount; ++i) {
        const std::string name(EndpointAttributes::kNames[i]);
        // The type is always compared; the others only when the query gives them.
        if (i > 0 && wanted[i].empty()) continue;
        const std::size_t index = AttributeIndex(element, name);
        if (index == kNoAttribute) {
            Step(where + "no match: " + name + " wanted " + Quote(wanted[i]) + ", but it has no " + name +
                 " attribute");
            return false;
        }
        const std::string_view found = AttributeValue(element, index);
        if (found != wanted[i]) {
            Step(where + "no match: " + name + " wanted " + Quote(wanted[i]) + ", found " + Quote(found) + " at " +
                 Where(At(endpoint, index)));
            return false;
        }
        compared += (compared.empty() ? "" : ", ") + name + " " + Quote(found);
    }
    Step(where + "matches (" + compared + ")");
    return true;
}

// Takes the first profile of the wanted type inside a matching endpoint, in document order. A
// matching endpoint without such a profile does not end the search: if the first match holds only
// "music" and the second holds "voice", a query for "voice" gets the second. Returns a Located
// with a null element, and the reason set, when nothing fits.
Located Walk::ChooseProfile() {
    Step("endpoints, in document order:");
    Located chosen;
    bool anyEndpoint = false;
    bool anyMatch = false;
    ForEachChild(d_.Root(), [&](const Located& child) {
        // The callback cannot end the iteration, so once a profile is chosen the remaining
        // children are passed over here without a step.
        if (chosen.element != nullptr || child.element->name != "endpoint") return;
        anyEndpoint = true;
        if (!EndpointMatches(child)) return;
        anyMatch = true;
        ForEachChild(child, [&](const Located& profile) {
            if (chosen.element != nullptr || profile.element->name != "profile") return;
            const std::string where = "    " + Where(At(profile)) + "  profile: ";
            const std::size_t type = AttributeIndex(*profile.element, "type");
            if (type == kNoAttribute) {
                Step(where + "no match: it has no type attribute");
            } else if (AttributeValue(*profile.element, type) != query_.profile) {
                Step(where + "no match: type wanted " + Quote(query_.profile) + ", found " +
                     Quote(AttributeValue(*profile.element, type)));
            } else {
                Step(where + "type " + Quote(query_.profile) + ": chosen");
                chosen = profile;
            }
        });
        if (chosen.element == nullptr) Step("    no profile of type " + Quote(query_.profile) + " here: the walk goes on");
    });
    // The two flags tell how far the search came, so the reason names the first stage that found
    // nothing.
    if (chosen.element == nullptr) {
        if (!anyEndpoint) {
            Fail("the root has no endpoint element");
        } else if (!anyMatch) {
            Fail("no endpoint matches the query");
        } else {
            Fail("no matching endpoint holds a profile of type " + Quote(query_.profile));
        }
    }
    return chosen;
}

// Adds one "key=value" line to the text and the same line with its source to lines_. Key and value
// are cut separately, so a NUL in the key does not lose the value: key "a", NUL, "b" with value
// "1" gives "a=1".
bool Walk::AppendLine(std::string_view key, std::string_view value, const std::string& source) {
    key = UpToNul(key);
    value = UpToNul(value);
    // The 4 covers the "=" and the CR LF before the line, and counts one byte more. Key "gain" and
    // value "10" count as 10 bytes while at most 9 are written. A total equal to the limit still
    // passes.
    const auto room = static_cast<std::int64_t>(key.size() + value.size() + 4);
    if (static_cast<std::int64_t>(out_.text.size()) + room > kMaxResultBytes) {
        Fail("the tuning text would grow past the library's limit of 1 GiB");
        return false;
    }
    if (!out_.text.empty()) out_.text += "\r\n";
    out_.text.append(key).append("=").append(value);
    lines_.emplace_back(std::string(key).append("=").append(value), source);
    return true;
}

// The 5 in the size test covers the two CR LF pairs before a heading and counts one byte more, as
// in AppendLine.
bool Walk::AppendHeading(std::string_view key, const std::string& source) {
    key = UpToNul(key);
    if (static_cast<std::int64_t>(out_.text.size() + key.size() + 5) > kMaxResultBytes) {
        Fail("the tuning text would grow past the library's limit of 1 GiB");
        return false;
    }
    if (!out_.text.empty()) {
        out_.text += "\r\n\r\n";
        // The blank line gets an entry of its own, so the numbers Run prints count it too.
        lines_.emplace_back();
    }
    out_.text.append(key);
    lines_.emplace_back(std::string(key), source);
    return true;
}

// The value rule: the first attribute alone decides.
Walk::Value Walk::ValueOf(const Located& element) {
    const Vell::XmlElement& e = *element.element;
    Value value;
    // An element without attributes is no failure: its value is empty and its line is still
    // written.
    if (e.attributes.empty()) {
        value.source = "no attributes: empty";
        return value;
    }
    const Vell::XmlAttribute& first = *e.attributes.front();
    const std::string where = Where(At(element, 0));
    // A value attribute in second place is not looked at: <gain unit="dB" value="3"/> gives an
    // empty value.
    if (first.name == "value") {
        value.text = std::string(first.value.view());
        value.source = "value at " + where;
    } else if (first.name == "preset") {
        const auto found = table_.find(first.value.view());
        // Unlike an unknown attribute, an unknown preset fails the whole call instead of giving an
        // empty value.
        if (found == table_.end()) {
            value.failed = true;
            Fail("preset " + Quote(first.value.view()) + " at " + where +
                 " names a constant that neither this document nor one tuned before defines");
            return value;
        }
        value.text = found->second.value;
        // An offset can be turned into a place only in the document it came from, so a constant
        // left by an earlier one is described without a position.
        value.source = "preset " + Quote(first.value.view()) + " at " + where + " -> " +
                       (found->second.thisDocument ? found->second.attribute + " at " + Where(found->second.offset)
                                                   : std::string("left by a document tuned before"));
    } else {
        value.source = "first attribute " + std::string(first.name.view()) + " at " + where +
                       " is neither value nor preset: empty";
    }
    return value;
}

// Writes the heading and one line per entry of the profile's first child called `name`. A missing
// section counts as success; false means that a preset was unknown or the size limit was reached,
// with the reason already set.
bool Walk::Section(const Located& profile, std::string_view name) {
    Located section;
    ForEachChild(profile, [&](const Located& child) {
        if (section.element == nullptr && child.element->name == name) section = child;
    });
    if (section.element == nullptr) {
        Step("the profile has no " + std::string(name) + ": the text gets no heading for it");
        return true;
    }
    if (!AppendHeading("[" + std::string(section.element->name.view()) + "] :",
                       "<" + std::string(name) + "> at " + Where(At(section)))) {
        return false;
    }
    bool ok = true;
    ForEachChild(section, [&](const Located& entry) {
        if (!ok) return;
        // An entry without children takes its value from its own first attribute. One with
        // children is built from theirs alone, and its own attributes are ignored.
        if (entry.element->children.empty()) {
            const Value value = ValueOf(entry);
            ok = !value.failed && AppendLine(entry.element->name.view(), value.text, value.source);
            return;
        }
        std::string compound;
        std::string sources = "from its children:";
        ForEachChild(entry, [&](const Located& sub) {
            if (!ok) return;
            const Value value = ValueOf(sub);
            if (value.failed) {
                ok = false;
                return;
            }
            // Children are joined without a separator: <eq><low value="1"/><high value="2"/></eq>
            // becomes "eq=[low:1][high:2]". AppendLine cuts the joined text, so a NUL in one
            // child's value also drops the children behind it.
            compound.append("[").append(sub.element->name.view()).append(":").append(value.text).append("]");
            sources.append(" ").append(sub.element->name.view()).append(": ").append(value.source).append(";");
        });
        if (ok) {
            // Drops the ";" behind the last child's source.
            sources.pop_back();
            ok = AppendLine(entry.element->name.view(), compound, sources);
        }
    });
    return ok;
}

void Walk::Run() {
    Step("ParseTuningData(type " + Quote(query_.type) + ", operating_mode " + Quote(query_.mode) + ", brand " +
         Quote(query_.brand) + ", model " + Quote(query_.model) + ", profile " + Quote(query_.profile) + ")");
    const Located root = d_.Root();
    // Tested before the constants are loaded, so a document with another root leaves the table as
    // it was.
    if (root.element->name != "device_data") {
        Fail("the root element is <" + std::string(root.element->name.view()) +
             ">, not device_data: the call loads no constants");
        return;
    }
    // Comes before the choice of a profile, so the constants stay in the table for later calls
    // even when this query finds no answer.
    LoadConstants();
    const Located profile = ChooseProfile();
    if (profile.element == nullptr) return;

    // The constant may come from this document or from one tuned before. Without it there is no
    // answer, even though a profile was found.
    const auto frequency = table_.find(std::string_view("frequency"));
    if (frequency == table_.end()) {
        Fail("no frequency constant: neither this document nor one tuned before defines it (a constant child with "
             "only fs_48000, or one named frequency with target or gain)");
        return;
    }
    const std::string frequencySource =
        frequency->second.thisDocument
            ? frequency->second.attribute + " of <" + frequency->second.element + "> at " + Where(frequency->second.offset)
            : std::string("left by a document tuned before");
    if (!AppendLine("frequency", frequency->second.value, frequencySource)) return;
    // The order of the two calls is the order of the sections in the text. A failure in the first
    // skips the second, and the partly built text is dropped.
    if (!Section(profile, "tuning-cp") || !Section(profile, "tuning-vlldp")) {
        out_.text.clear();
        return;
    }
    // Set only after every line was appended; each earlier return leaves a reason instead.
    out_.answered = true;

    Step("lines of the text:");
    std::size_t number = 0;
    for (const auto& line : lines_) {
        const std::string shown = line.first.empty() ? std::string() : Quote(line.first);
        Step("  " + std::to_string(++number) + "  " + shown + (line.second.empty() ? "" : "  <- " + line.second));
    }
}

} // namespace

// Builds a fresh Walk for each call, while the table belongs to the caller and carries constants
// from one call to the next. Passing the same table in the same order of documents is what makes a
// preset "left by a document tuned before" resolve.
Explanation ExplainTuning(const ToolDocument& document, const TuningQuery& query, ToolConstantTable& table) {
    Explanation explanation;
    Walk(document, query, table, explanation).Run();
    // Guarantees for every way out of Run that an unanswered explanation carries no text, only
    // steps and a reason.
    if (!explanation.answered) explanation.text.clear();
    return explanation;
}

} // namespace Orvane::Tool
