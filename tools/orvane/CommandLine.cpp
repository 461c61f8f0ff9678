// The `orvane` subcommands. version, brand-model, settings, tuning and
// constant answer through the library's exports only, exactly as a host
// calls them; check, tree, lint, explain and endpoints read the file with the
// library's reader, which gives positions too, since the exports drop the
// reader's messages and show no tree.
#include "CommandLine.h"

#include "DocumentCheck.h"
#include "Explain.h"
#include "Lint.h"
#include "LintReport.h"
#include "ToolDocument.h"
#include "TreeOutput.h"
#include "TuningModel.h"

#include "orvane.h"
#include "xml/StringUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>

#ifndef ORVANE_TOOL_VERSION
#error "ORVANE_TOOL_VERSION must give the project's version"
#endif

namespace Orvane::Tool {

namespace {

// Goes to stdout when help is asked for and to stderr when the command line is empty. Nothing ties
// this list to the table in Commands(), so a command added, renamed or removed there needs its
// line here changed by hand. The text starts right behind the opening parenthesis, which keeps a
// blank line from being printed first.
constexpr std::string_view kOverview = R"(Usage: orvane COMMAND FILE [ARGUMENTS...]

Reads a device tuning file through the Orvane library and prints what the
library answers.

Commands:
  version FILE             the file's format version
  brand-model FILE         the brand and model of the file's first endpoint
  settings FILE            the settings, one name=value line each
  tuning FILE --type T --profile P [--mode M] [--brand B] [--model M]
                           the tuning text of one endpoint and profile
  constant FILE NAME...    named constants, once the file's constants are loaded
  check FILE               whether the file opens and its queries can answer;
                           if not, why and where
  tree FILE [--json] [--positions]
                           the element tree as the library's reader builds it
  lint FILE... [--format text|json|sarif]
                           every problem a host would meet, with its position
  explain FILE --type T --profile P [--mode M] [--brand B] [--model M]
                           how the tuning query answers, step by step
  endpoints FILE [--json]  the endpoints and profiles, and the query for each

'orvane COMMAND --help' (or 'orvane help COMMAND') explains a command;
'orvane --version' prints the tool's version.

Texts from the library are printed byte for byte, their lines separated by
CR LF as the library returns them, with a line end after the last line;
--lf (settings, tuning) ends lines with LF instead. Errors go to stderr.
Exit status: 0 with an answer, 1 without one, 2 for a wrong command line.
)";

// Each help text is printed whole by RunTool and belongs to one row of Commands(). The conditions
// for status 1 given here are those under which RunVersion returns Fail.
constexpr std::string_view kVersionHelp = R"(Usage: orvane version FILE

Prints the "value" attribute of the root's first "xml_version" child
(GetFormatVersion). When there is none, the file does not open or its root
is not device_data, prints an error and exits with status 1.
)";

constexpr std::string_view kBrandModelHelp = R"(Usage: orvane brand-model FILE

Prints brand=BRAND and model=MODEL: the "brand" and "model" attributes of the
root's first "endpoint" child (GetBrandAndModel). The model line is left out
when that endpoint has a brand but no model. Without a brand, or when the
file does not open or its root is not device_data, prints an error and exits
with status 1.
)";

constexpr std::string_view kSettingsHelp = R"(Usage: orvane settings FILE [--lf]

Prints the settings (ParseSettings): one name=value line for each child of
the root's first "setting" element, in document order, with the child's
"value" attribute. A "setting" element without children prints nothing.
Without a "setting" element, with a setting that has no "value", or when the
file does not open or its root is not device_data, prints an error and exits
with status 1.

  --lf    end lines with LF instead of the library's CR LF
)";

// The options marked as required are enforced through requiredOptions in Commands(), not by
// RunTuning.
constexpr std::string_view kTuningHelp = R"(Usage: orvane tuning FILE --type T --profile P [--mode M] [--brand B] [--model M] [--lf]

Prints the tuning text of one endpoint and profile (ParseTuningData): the
frequency line, then the [tuning-cp] : and [tuning-vlldp] : sections. The
file's constants are loaded first. The endpoint is the first "endpoint" child
of the root whose type is T, whose operating_mode, brand and model match, and
which has a "profile" child of type P; its first such profile is used. Values
match byte for byte. A --mode, --brand or --model left out, or given empty,
matches anything.

  --type T       endpoint type (required)
  --profile P    profile type (required)
  --mode M       operating mode
  --brand B      brand
  --model M      model
  --lf           end lines with LF instead of the library's CR LF

An option's value is the next argument, or follows '=' (--type=speaker).
When nothing matches, or the frequency constant or a preset's constant is
missing, prints an error and exits with status 1; 'orvane explain' with the
same options says which.
)";

constexpr std::string_view kConstantHelp = R"(Usage: orvane constant FILE NAME...

Loads the file's constants into the library's constant table, as every
tuning query does first, then prints NAME=VALUE for each NAME
(GetXmlConstantValue). A name the table does not hold is reported on stderr
while the others are still printed, and the exit status is 1.
)";

// The exit status promised here rests on RunCheck passing over lint's warnings and notes: only a
// diagnostic of severity Error gives 1.
constexpr std::string_view kCheckHelp = R"(Usage: orvane check FILE

Reads FILE as the library opens it and says whether it opens:
  FILE: opens, root element device_data
When the reader refuses it, prints why and where the reader stopped:
  FILE:LINE:COLUMN: MESSAGE
MESSAGE is the reader's own message; when it quotes the rest of the document
("...: [rest]"), the quote is cut at its first line end or after 60 bytes
("..."). LINE counts lines from 1, each ended by an LF byte. COLUMN counts
bytes from 1, not characters: a tab is one column, a UTF-8 character takes
as many columns as it has bytes, and a byte-order mark takes three.
A file that cannot be read at all gives FILE: MESSAGE. A root element other
than device_data opens, but the library's queries refuse it: check says so.
When the file opens but one of the library's queries would fail on it,
check prints the first error 'orvane lint' finds:
  FILE:LINE:COLUMN: error: MESSAGE [RULE]

Exit status: 0 when the file opens with the root device_data and lint finds
no error, 1 otherwise.
)";

constexpr std::string_view kTreeHelp = R"(Usage: orvane tree FILE [--json] [--positions]

Prints the element tree as the library's reader builds it: for each element
its prefix and name, its text (the text before its first child, trimmed, with
character references resolved), its attributes in document order, and then
its children.

Without --json, one line per element, indented two spaces per level:
prefix:name name="value"...; the text, when there is one, follows quoted on a
line of its own at the indentation of the children. Quoted texts use \" \\ \r
\n \t, and \xHH for the other control bytes.

  --json   one JSON object per element, all on one line:
           {"prefix":P,"name":N,"value":V,"attributes":[[NAME,VALUE],...],"children":[...]}
           In every string the bytes 0x20 to 0x7E other than " and \ stand as
           themselves, and every other byte is written \u00XX, one escape per
           byte: each escape gives back exactly one byte of the file.
  --positions
           where each element starts: "  @LINE:COLUMN" at the end of its
           line; with --json, "line" and "column" keys, and each attribute
           as [NAME,VALUE,LINE,COLUMN] with where its name starts.

When the file does not open, prints what check would, on stderr, and exits
with status 1.
)";

// A file with nothing but warnings and notes leaves the status at 0, because RunLint counts errors
// alone.
constexpr std::string_view kLintHelp = R"(Usage: orvane lint FILE... [--format text|json|sarif]

Reads each FILE as the library does and reports every problem a host of the
library would meet, in document order, one line each:
  FILE:LINE:COLUMN: error|warning|note: MESSAGE [RULE]
An error is a query of the library that fails, or answers what the author
did not mean: the file does not open, GetFormatVersion or GetBrandAndModel
writes nothing, ParseSettings or ParseTuningData gives NULL. A warning is
very likely a mistake (a part of the file that no query reads, a misspelt
name, an attribute the reader drops); a note is text the reader decodes
unlike XML. docs/lint.md describes each RULE. Positions count as in check:
lines by LF, columns in bytes.

  --format text    the lines above (the default)
  --format json    {"diagnostics":[{"file","line","column","severity","rule",
                   "message"},...]} on one line, in UTF-8
  --format sarif   a SARIF 2.1.0 log (columns in Unicode code points)

Exit status: 1 when any FILE has an error, 2 for a wrong command line,
0 otherwise.
)";

constexpr std::string_view kExplainHelp = R"(Usage: orvane explain FILE --type T --profile P [--mode M] [--brand B] [--model M] [--lf]

Tells how ParseTuningData answers for FILE, step by step: the constants
loaded (name, value, attribute and position), each endpoint in document
order and why it matched or not, the profile chosen, and each line of the
text with where its value came from. Then prints the text, byte for byte as
ParseTuningData returns it (--lf: with LF line ends), or the one reason it
gives NULL. The options select as for 'orvane tuning'. The constant table
starts empty, as in a host that has tuned no other document.

Exit status: 0 with a text, 1 when ParseTuningData gives NULL or the file
does not open, 2 for a wrong command line.
)";

constexpr std::string_view kEndpointsHelp = R"(Usage: orvane endpoints FILE [--json]

Lists the root's endpoint elements and their profiles with their positions,
and for each profile the 'orvane tuning' options that select it, or why no
query can: it or its endpoint has no type, or an earlier profile answers
every query that would select it.

  --json   {"endpoints":[{"line","column","type","operating_mode","brand",
           "model","profiles":[{"line","column","type","query","answered_by"}]}]}
           with null for a missing attribute; "query" is null, or an object
           of the options' values; "answered_by" is null, or the line and
           column of the profile that answers instead. Strings as in
           'orvane tree --json'.

Exit status: 0 when the file opens with the root device_data, 1 otherwise.
)";

// The command line of one subcommand, once read.
struct Arguments {
    // FILE first, then any further words. ReadArguments refuses a line without FILE, so the
    // handlers read element 0 without a check.
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // option name (without "--") to value
    // Names of the options given that take no value, also without "--".
    std::set<std::string> flags;

    // Tells an option given with an empty value from one left out; Value returns the empty text
    // for both.
    bool Has(const std::string& option) const { return values.count(option) != 0; }
    const std::string& Value(const std::string& option) const {
        // Static, so that the reference returned for a missing option stays valid after the call.
        // RunTuning passes its c_str() straight to the library.
        static const std::string kEmpty;
        const auto found = values.find(option);
        return found != values.end() ? found->second : kEmpty;
    }
};

// What a handler may write to. It holds references to the caller's streams, so it must not outlive
// the RunTool call that makes it.
struct Output {
    std::ostream& out;
    std::ostream& err;
    std::string command;

    // Returns the status as well as printing, so a handler can end with `return output.Fail(...)`.
    // RunConstant instead stores the status and goes on.
    int Fail(const std::string& message) const {
        err << "orvane: " << command << ": " << message << '\n';
        return kNoAnswer;
    }
};

using Handler = int (*)(const Arguments&, const Output&);

// One row of the table in Commands(): what ReadArguments accepts and which handler runs. The rows
// are filled in by position, so the order of these fields is part of the table's layout.
struct Command {
    std::string_view name;
    std::string_view help;
    // Option names are listed without "--", the form in which ReadArguments looks them up.
    std::vector<std::string> valuedOptions;
    std::vector<std::string> flagOptions;
    // Each name here must stand in valuedOptions too: the check uses Arguments::Has, which does
    // not look at flags.
    std::vector<std::string> requiredOptions;
    std::size_t minPositional;  // FILE counts
    std::size_t maxPositional;  // SIZE_MAX for no limit
    Handler run;
};

// --- Calling the library -----------------------------------------------------

// Owns a handle from OpenTuningFile.
struct DocumentCloser {
    // unique_ptr calls this only for a handle that is not null, so a file that did not open closes
    // nothing.
    void operator()(OrvaneDocument* handle) const { CloseTuningFile(handle); }
};
using Document = std::unique_ptr<OrvaneDocument, DocumentCloser>;

// Owns a text from ParseSettings or ParseTuningData.
struct TextReleaser {
    // The text goes back through the library's own FreeBuffer, not delete, which unique_ptr would
    // use by default.
    void operator()(char* text) const { FreeBuffer(text); }
};
using LibraryText = std::unique_ptr<char, TextReleaser>;

std::string CannotOpen(const std::string& path) {
    return "the library cannot open " + path + " (orvane check " + path + " tells why)";
}

// The temporary Document closes the handle again before the function returns. It is asked only
// after a query left its buffer untouched, to tell a file that does not open from one that lacks
// the value.
bool Opens(const std::string& path) { return Document(OpenTuningFile(path.c_str())) != nullptr; }

// A caller buffer for GetFormatVersion or GetBrandAndModel, filled with a
// byte other than NUL so that an untouched buffer can be told from a written
// one.
class AnswerBuffer {
public:
    explicit AnswerBuffer(std::size_t size) : bytes_(size, '\x01') {}
    char* data() { return bytes_.data(); }
    // The exports take the size as a 32-bit signed number. The cast keeps the value because
    // RoomForAnyValue stops at INT32_MAX and kFirstRoom is far below it.
    std::int32_t size() const { return static_cast<std::int32_t>(bytes_.size()); }
    // Looks for the terminating NUL anywhere in the buffer. The filler holds none, so finding one
    // means the library has written a text, whatever its length.
    bool Written() const { return std::memchr(bytes_.data(), '\0', bytes_.size()) != nullptr; }
    // Written, but as the empty text: an empty value, or one that did not fit.
    bool WrittenEmpty() const { return bytes_[0] == '\0'; }
    // Meant for a buffer that was Written(). On an untouched one it would return the filler bytes.
    std::string Text() const { return std::string(bytes_.data()); }

private:
    std::string bytes_;
};

// Room for any value of the file at `path`: a value is never longer than its
// file. The library never truncates a value that does not fit; it writes the
// empty text, which with this much room can only be an empty value.
std::size_t RoomForAnyValue(const std::string& path) {
    std::error_code error;
    // The path is taken as UTF-8. The overload with an error code reports a missing file through
    // `error` instead of throwing, so the caller can still go on and find out the reason.
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    // Without a known size, 64 KiB is offered.
    if (error) return std::size_t{1} << 16;
    // One byte more than the file for the terminating NUL: a file of 10 bytes gives 11. The sum is
    // at least 1 even for an empty file, which WrittenEmpty needs because it reads the first byte.
    return static_cast<std::size_t>(std::min<std::uintmax_t>(size + 1, INT32_MAX));
}

// Most values are short: a first call with this much room, and a second one
// with room for anything only when an answer came back empty.
constexpr std::size_t kFirstRoom = 4096;

// The library's text as printed: its bytes, CR LF turned into LF when
// `plainLineEnds`, and a line end after the last line. The empty text has no
// lines and prints nothing.
void PrintLibraryText(const Output& output, const char* text, bool plainLineEnds) {
    const std::string_view lineEnd = plainLineEnds ? "\n" : "\r\n";
    std::string printed;
    std::string_view rest(text);
    // Has to come before the line end is appended, or a "setting" element without children would
    // print a blank line.
    if (rest.empty()) return;
    // Only runs for --lf: `plainLineEnds` is part of the condition, so otherwise `rest` is still
    // the whole text and is printed untouched. With it, "a=1\r\nb=2" gives "a=1\n" here and leaves
    // "b=2" for the append below the loop.
    for (std::size_t found = rest.find("\r\n"); plainLineEnds && found != std::string_view::npos;
         found = rest.find("\r\n")) {
        printed.append(rest.substr(0, found)).append("\n");
        // Skips both bytes of the pair. A CR or LF standing alone is never matched and passes
        // through as it is.
        rest.remove_prefix(found + 2);
    }
    // The last line has no line end of its own in the library's text, so exactly one is added, in
    // the style chosen.
    printed.append(rest).append(lineEnd);
    output.out << printed;
}

// Asks by path, without a handle, up to twice. After that the buffer's state decides: untouched
// means no answer, and anything written is one, so an empty version prints a blank line with
// status 0.
int RunVersion(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    AnswerBuffer version(kFirstRoom);
    GetFormatVersion(path.c_str(), version.data(), version.size());
    // Empty here is ambiguous: the value is empty or was too long for 4096 bytes. An untouched
    // buffer starts with the filler and does not enter this branch.
    if (version.WrittenEmpty()) {
        // A new buffer carries fresh filler, so Written() below speaks of the second call alone.
        version = AnswerBuffer(RoomForAnyValue(path));
        GetFormatVersion(path.c_str(), version.data(), version.size());
    }
    if (!version.Written()) {
        // The export gives no reason, so the file is opened once more just to choose the right
        // message.
        if (!Opens(path)) return output.Fail(CannotOpen(path));
        return output.Fail(path + " has no format version: its root is not device_data, or it has no "
                                  "xml_version child with a value attribute");
    }
    output.out << version.Text() << '\n';
    return kAnswered;
}

int RunBrandModel(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    AnswerBuffer brand(kFirstRoom);
    AnswerBuffer model(kFirstRoom);
    GetBrandAndModel(path.c_str(), brand.data(), brand.size(), model.data(), model.size());
    // One call fills both buffers, so an empty answer in either repeats the query for both.
    if (brand.WrittenEmpty() || model.WrittenEmpty()) {
        const std::size_t room = RoomForAnyValue(path);
        brand = AnswerBuffer(room);
        model = AnswerBuffer(room);
        GetBrandAndModel(path.c_str(), brand.data(), brand.size(), model.data(), model.size());
    }
    // Only the brand decides between success and failure. A missing model leaves its line out
    // further down and keeps the status at 0.
    if (!brand.Written()) {
        if (!Opens(path)) return output.Fail(CannotOpen(path));
        return output.Fail(path + " has no brand: its root is not device_data, it has no endpoint child, or "
                                  "its first endpoint has no brand attribute");
    }
    output.out << "brand=" << brand.Text() << '\n';
    if (model.Written()) output.out << "model=" << model.Text() << '\n';
    return kAnswered;
}

int RunSettings(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    const Document document(OpenTuningFile(path.c_str()));
    if (document == nullptr) return output.Fail(CannotOpen(path));
    // Declared after `document`, so it is destroyed first: the text is released while the handle
    // is still open. RunTuning and RunExplain keep the same order.
    const LibraryText settings(ParseSettings(document.get()));
    // NULL is a failure, but an empty text is an answer: it prints nothing and ends with status 0.
    if (settings == nullptr) {
        return output.Fail(path + " has no settings: its root is not device_data, it has no setting child, or "
                                  "a setting has no value attribute");
    }
    PrintLibraryText(output, settings.get(), arguments.flags.count("lf") != 0);
    return kAnswered;
}

int RunTuning(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    const Document document(OpenTuningFile(path.c_str()));
    if (document == nullptr) return output.Fail(CannotOpen(path));
    // The order is type, mode, brand, model, profile, unlike that of the command line. All five
    // are C strings, so the compiler would not notice two of them swapped. An option left out
    // arrives as the empty text; for mode, brand and model that matches anything.
    const LibraryText tuning(ParseTuningData(document.get(), arguments.Value("type").c_str(),
                                             arguments.Value("mode").c_str(), arguments.Value("brand").c_str(),
                                             arguments.Value("model").c_str(), arguments.Value("profile").c_str()));
    if (tuning == nullptr) {
        std::string selection = "type '" + arguments.Value("type") + "'";
        for (const char* option : {"mode", "brand", "model"}) {
            // Only the filters that narrowed the search are named, since an empty one played no
            // part in it.
            if (!arguments.Value(option).empty()) selection += std::string(", ") + option + " '" + arguments.Value(option) + "'";
        }
        selection += ", profile '" + arguments.Value("profile") + "'";
        return output.Fail("no tuning text for " + selection + " in " + path +
                           ": no endpoint and profile match, the root is not device_data, or the frequency "
                           "constant or a preset's constant is missing ('orvane explain' with the same options "
                           "tells which)");
    }
    PrintLibraryText(output, tuning.get(), arguments.flags.count("lf") != 0);
    return kAnswered;
}

int RunConstant(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    const Document document(OpenTuningFile(path.c_str()));
    if (document == nullptr) return output.Fail(CannotOpen(path));
    // Every tuning query first loads the document's constants; one that
    // selects nothing loads them and returns no text.
    FreeBuffer(ParseTuningData(document.get(), "", "", "", "", ""));
    int status = kAnswered;
    // Starts behind FILE. The table asks for at least two words, so there is one NAME or more.
    for (std::size_t i = 1; i < arguments.positional.size(); ++i) {
        const std::string& name = arguments.positional[i];
        const char* value = GetXmlConstantValue(name.c_str());
        if (value == nullptr) {
            // Nothing sets the status back, so one missing name makes the whole command end with 1
            // even when later names are found and printed.
            status = output.Fail("no constant '" + name + "' once the constants of " + path + " are loaded");
        } else {
            output.out << name << '=' << value << '\n';
        }
    }
    return status;
}

// "FILE:LINE:COLUMN: MESSAGE", or "FILE: MESSAGE" without a position.
std::string Diagnosis(const std::string& path, const CheckResult& result) {
    if (!result.hasPosition) return path + ": " + result.shortMessage;
    return path + ":" + std::to_string(result.position.line) + ":" + std::to_string(result.position.column) + ": " +
           result.shortMessage;
}

// "p" and "a" give "p:a"; an empty prefix gives the name without a colon.
std::string QualifiedName(const std::string& prefix, const std::string& name) {
    return prefix.empty() ? name : prefix + ":" + name;
}

// Works in three steps, each reached only when the one before found nothing: can the reader open
// the file, is its root the expected one, does lint find an error. All verdicts go to stdout, the
// bad ones too, because they are the answer this command is asked for.
int RunCheck(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    const CheckResult result = CheckFile(path);
    if (!result.opens) {
        output.out << Diagnosis(path, result) << '\n';
        return kNoAnswer;
    }
    const std::string root = QualifiedName(result.rootPrefix, result.rootName);
    // Compares the name without its prefix, so a root written x:device_data passes too and is
    // printed with its prefix.
    if (result.rootName != "device_data") {
        output.out << path << ": opens, but its root element " << root
                   << " is not device_data: the library's queries refuse it\n";
        return kNoAnswer;
    }
    // CheckFile has handed back only its result, so the file is read again here to get the
    // document that Lint needs.
    const std::unique_ptr<ToolDocument> document = ReadToolDocument(path);
    for (const Diagnostic& diagnostic : Lint(*document)) {
        // Warnings and notes do not stop the library's queries from answering, so they are passed
        // over. The first error ends the command.
        if (diagnostic.rule->severity != Severity::Error) continue;
        output.out << DiagnosticLine(path, diagnostic) << '\n';
        return kNoAnswer;
    }
    output.out << path << ": opens, root element " << root << '\n';
    return kAnswered;
}

// Takes one of two ways to the same output. With --positions the tree comes from a ToolDocument,
// whose map knows the offsets; without it the file is loaded and parsed directly and no map is
// passed on. Both collect the whole output in `printed` first, so a refused file leaves stdout
// empty.
int RunTree(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    const bool json = arguments.flags.count("json") != 0;
    std::string printed;
    if (arguments.flags.count("positions") != 0) {
        // Positions come from a tree over the bytes as the tool reads them.
        const std::unique_ptr<ToolDocument> document = ReadToolDocument(path);
        // Two different failures: a file that could not be read at all has no refusal to show and
        // is diagnosed by CheckFile, while one that was read but refused brings its own in
        // `refusal`.
        if (!document->readable) return output.Fail(Diagnosis(path, CheckFile(path)));
        if (document->root == nullptr) return output.Fail(Diagnosis(path, document->refusal));
        if (json) {
            AppendTreeJson(printed, *document->root, document->map.get());
        } else {
            AppendTreeText(printed, *document->root, document->map.get());
        }
        output.out << printed;
        return kAnswered;
    }
    // Declared outside the try blocks, because the parser works on these bytes and the second
    // handler examines them again.
    std::string text;
    try {
        text = Vell::StringUtil::LoadFile(path, UINT32_MAX);
    } catch (const std::exception&) {
        // Loading failed, so there are no bytes to examine and the path is checked instead.
        return output.Fail(Diagnosis(path, CheckFile(path)));
    }
    Vell::Parser parser(text.data(), text.size());
    std::unique_ptr<Vell::XmlElement> root;
    try {
        root = std::make_unique<Vell::XmlElement>(parser);
    } catch (const std::exception&) {
        // Checks the bytes already in memory rather than the file, so the position belongs to
        // exactly the text that was refused.
        return output.Fail(Diagnosis(path, CheckText(text)));
    }
    if (json) {
        AppendTreeJson(printed, *root);
    } else {
        AppendTreeText(printed, *root);
    }
    output.out << printed;
    return kAnswered;
}

int RunLint(const Arguments& arguments, const Output& output) {
    // Asks Has rather than testing for an empty value, so "--format=" is refused below instead of
    // quietly meaning text.
    const std::string format = arguments.Has("format") ? arguments.Value("format") : std::string("text");
    // Tested before a file is read, so a wrong format costs no work and prints no partial report.
    // ReadArguments checks option names only, which is why a wrong value is caught here.
    if (format != "text" && format != "json" && format != "sarif") {
        output.err << "orvane: lint: --format must be text, json or sarif, not '" << format << "'\n"
                   << "Try 'orvane lint --help'.\n";
        return kUsageError;
    }
    std::vector<LintedFile> files;
    bool anyError = false;
    for (const std::string& path : arguments.positional) {
        const std::unique_ptr<ToolDocument> document = ReadToolDocument(path);
        // The results are kept in command-line order and outlive `document`, which ends with each
        // turn of the loop.
        files.push_back({path, Lint(*document)});
        // Only SARIF counts columns in code points. The conversion needs the document itself, so
        // it has to happen within this turn.
        if (format == "sarif") AddCodePointColumns(*document, files.back().diagnostics);
        anyError = anyError || HasError(files.back().diagnostics);
    }
    if (format == "json") {
        output.out << LintJson(files);
    } else if (format == "sarif") {
        output.out << LintSarif(files, ORVANE_TOOL_VERSION);
    } else {
        output.out << LintText(files);
    }
    // Warnings and notes alone leave the status at kAnswered. One file with an error is enough for
    // kNoAnswer, wherever it stands in the list.
    return anyError ? kNoAnswer : kAnswered;
}

// The document for explain and endpoints, or the reason it gives no answer.
std::unique_ptr<ToolDocument> OpenedDocument(const std::string& path, const Output& output) {
    std::unique_ptr<ToolDocument> document = ReadToolDocument(path);
    // A root means the reader accepted the text, and the caller becomes the owner of the document.
    if (document->root != nullptr) return document;
    const std::vector<Diagnostic> diagnostics = Lint(*document);
    // The status from Fail is dropped here because the function returns a pointer; the callers
    // turn nullptr into kNoAnswer themselves. The test for an empty list keeps front() from being
    // called on one.
    output.Fail("the library cannot open " + path + ": " +
                (diagnostics.empty() ? std::string("the reader refuses it") : DiagnosticLine(path, diagnostics.front())));
    return nullptr;
}

// Computes the answer twice, once as an account with the tool's own walk and once through the
// library's exports, and prints the account only when both agree.
int RunExplain(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    const std::unique_ptr<ToolDocument> document = OpenedDocument(path, output);
    if (document == nullptr) return kNoAnswer;
    // Filled in by position: type, mode, brand, model, profile. The call to ParseTuningData below
    // passes them in the same order.
    const TuningQuery query{arguments.Value("type"), arguments.Value("mode"), arguments.Value("brand"),
                            arguments.Value("model"), arguments.Value("profile")};
    // A new table for each run, so only constants loaded during this walk can appear in the
    // account.
    ToolConstantTable table;
    const Explanation explanation = ExplainTuning(*document, query, table);

    // The library's own answer, which the account must agree with.
    const Document handle(OpenTuningFile(path.c_str()));
    // If the file no longer opens at this point, the missing handle counts as a NULL answer and is
    // compared like any other.
    const LibraryText library(handle == nullptr ? nullptr
                                                : ParseTuningData(handle.get(), query.type.c_str(), query.mode.c_str(),
                                                                  query.brand.c_str(), query.model.c_str(),
                                                                  query.profile.c_str()));
    // The first test catches one side answering while the other does not; the second catches two
    // answers that differ in their bytes. Only after both may the steps be shown.
    if ((library != nullptr) != explanation.answered ||
        (library != nullptr && explanation.text != library.get())) {
        return output.Fail("the library answers " + path + " otherwise than this account of its walk");
    }
    output.out << explanation.steps;
    // A NULL answer still prints its steps on stdout, with the reason as their last line, but ends
    // with status 1.
    if (!explanation.answered) {
        output.out << "ParseTuningData gives NULL: " << explanation.reason << '\n';
        return kNoAnswer;
    }
    output.out << "text, as ParseTuningData returns it:\n";
    // Prints the account's text, which the comparison above has shown to equal the library's.
    PrintLibraryText(output, explanation.text.c_str(), arguments.flags.count("lf") != 0);
    return kAnswered;
}

// A word as a POSIX shell reads it back unchanged.
std::string ShellWord(std::string_view word) {
    // An empty word is not plain: unquoted it would vanish from the command line, so it becomes
    // ''. Any byte outside the listed ones, such as a blank, a $ or part of a UTF-8 character,
    // also leads to quotes.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_.,:/+=@%").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and the quote opened again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The tuning options that select `profile` of `endpoint`: the type, every
// other value the endpoint gives, and the profile's type.
std::vector<std::pair<std::string_view, std::string_view>> SelectingOptions(const EndpointEntry& endpoint,
                                                                            const ProfileEntry& profile) {
    // Runs parallel to the endpoint's attribute indexes, with the type at 0. The names are those
    // of the command line, so the attribute operating_mode is called mode here; a change of the
    // attribute order needs the same change in this list.
    static constexpr std::string_view kOptions[EndpointAttributes::kCount] = {"type", "mode", "brand", "model"};
    std::vector<std::pair<std::string_view, std::string_view>> options;
    for (std::size_t i = 0; i < EndpointAttributes::kCount; ++i) {
        const std::string_view value = AttributeValue(*endpoint.endpoint.element, endpoint.attributes.index[i]);
        // The type is kept even when empty, because the tuning command requires the option. The
        // other three are left out when missing or empty: an empty option matches anything, so it
        // would select nothing more narrowly.
        if (i == 0 || (endpoint.attributes.index[i] != kNoAttribute && !value.empty())) {
            options.emplace_back(kOptions[i], value);
        }
    }
    // The pairs are views of the values, not copies, so they are good only while the document they
    // come from exists.
    options.emplace_back("profile", AttributeValue(*profile.profile.element, profile.type));
    return options;
}

// Writes one line per endpoint and, indented below it, one per profile that ends in the options
// selecting it or in the reason why none can. The reasons are tried in a fixed order: profile
// without a type, endpoint without a type, then an earlier profile that answers first. Only the
// first that applies is printed.
void AppendEndpointsText(std::string& out, const ToolDocument& document, const std::vector<EndpointEntry>& endpoints) {
    const SourceMap& map = *document.map;
    for (const EndpointEntry& endpoint : endpoints) {
        out += document.Where(ElementOffset(map, endpoint.endpoint)) + " endpoint";
        for (std::size_t i = 0; i < EndpointAttributes::kCount; ++i) {
            // An absent attribute is left out of the line, while one that is present but empty is
            // still listed.
            if (endpoint.attributes.index[i] == kNoAttribute) continue;
            out.append(" ").append(EndpointAttributes::kNames[i]).append("=");
            out += Quote(AttributeValue(*endpoint.endpoint.element, endpoint.attributes.index[i]));
        }
        if (endpoint.attributes.index[0] == kNoAttribute) out += ": no type attribute, never selected";
        out += '\n';
        for (const ProfileEntry& profile : endpoint.profiles) {
            out += "  " + document.Where(ElementOffset(map, profile.profile)) + " profile";
            if (profile.type == kNoAttribute) {
                out += ": no type attribute, never selected\n";
                // Without a type there is neither a value to print nor a query to offer, so the
                // rest of the line is skipped.
                continue;
            }
            out += " type=" + Quote(AttributeValue(*profile.profile.element, profile.type));
            if (endpoint.attributes.index[0] == kNoAttribute) {
                out += ": never selected\n";
            } else if (!profile.reachable) {
                out += ": never selected: the profile at " + document.Where(ElementOffset(map, profile.answeredBy)) +
                       " answers first\n";
            } else {
                out += ":";
                // Each value goes through ShellWord, so the options can be copied into a shell as
                // they are. The command and FILE are not part of the line.
                for (const auto& option : SelectingOptions(endpoint, profile)) {
                    out.append(" --").append(option.first).append(" ").append(ShellWord(option.second));
                }
                out += '\n';
            }
        }
    }
}

// null stands for an attribute that is absent; one that is present but empty is written as an
// empty string, so a reader can tell them apart.
void AppendJsonAttribute(std::string& out, const Vell::XmlElement& element, std::size_t index) {
    if (index == kNoAttribute) {
        out += "null";
    } else {
        AppendJsonString(out, AttributeValue(element, index));
    }
}

// Writes the two keys without braces or a comma before or after them. Callers open the object
// first and start whatever follows with a comma of their own.
void AppendJsonPosition(std::string& out, const ToolDocument& document, std::size_t offset) {
    const TextPosition position = document.PositionOf(offset);
    out += "\"line\":" + std::to_string(position.line) + ",\"column\":" + std::to_string(position.column);
}

// Builds the same list as the text form, but leaves out the explanations: a profile that cannot be
// selected has a null "query", and "answered_by" points to the one that answers instead.
void AppendEndpointsJson(std::string& out, const ToolDocument& document, const std::vector<EndpointEntry>& endpoints) {
    const SourceMap& map = *document.map;
    out += "{\"endpoints\":[";
    for (std::size_t e = 0; e < endpoints.size(); ++e) {
        const EndpointEntry& endpoint = endpoints[e];
        if (e > 0) out += ',';
        out += '{';
        AppendJsonPosition(out, document, ElementOffset(map, endpoint.endpoint));
        // Each key brings its comma in front. That works without a test for the first one because
        // the position has already been written into the object.
        for (std::size_t i = 0; i < EndpointAttributes::kCount; ++i) {
            out.append(",\"").append(EndpointAttributes::kNames[i]).append("\":");
            AppendJsonAttribute(out, *endpoint.endpoint.element, endpoint.attributes.index[i]);
        }
        out += ",\"profiles\":[";
        for (std::size_t p = 0; p < endpoint.profiles.size(); ++p) {
            const ProfileEntry& profile = endpoint.profiles[p];
            if (p > 0) out += ',';
            out += '{';
            AppendJsonPosition(out, document, ElementOffset(map, profile.profile));
            out += ",\"type\":";
            AppendJsonAttribute(out, *profile.profile.element, profile.type);
            out += ",\"query\":";
            // Both halves are needed: even a profile that no earlier one hides cannot be selected
            // when its endpoint has no type.
            const bool selectable = profile.reachable && endpoint.attributes.index[0] != kNoAttribute;
            if (selectable) {
                out += '{';
                bool first = true;
                for (const auto& option : SelectingOptions(endpoint, profile)) {
                    if (!first) out += ',';
                    first = false;
                    // The keys are the names of the command-line options, so "mode" appears here
                    // while the endpoint's own key is "operating_mode".
                    AppendJsonString(out, option.first);
                    out += ':';
                    AppendJsonString(out, option.second);
                }
                out += '}';
            } else {
                out += "null";
            }
            out += ",\"answered_by\":";
            // Decided by the pointer alone, independently of "query": no element means that no
            // other profile answers in its place.
            if (profile.answeredBy.element != nullptr) {
                out += '{';
                AppendJsonPosition(out, document, ElementOffset(map, profile.answeredBy));
                out += '}';
            } else {
                out += "null";
            }
            out += '}';
        }
        out += "]}";
    }
    out += "]}\n";
}

int RunEndpoints(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    const std::unique_ptr<ToolDocument> document = OpenedDocument(path, output);
    if (document == nullptr) return kNoAnswer;
    // OpenedDocument accepts any root the reader can parse, so the name is tested here. As in
    // RunCheck, the prefix does not count.
    if (document->root->name != "device_data") {
        return output.Fail(path + ": its root element is not device_data: the library's queries refuse it");
    }
    // The entries point to elements of the tree, so `document` has to stay alive until the output
    // is built.
    const std::vector<EndpointEntry> endpoints = ReadEndpoints(*document);
    std::string printed;
    if (arguments.flags.count("json") != 0) {
        AppendEndpointsJson(printed, *document, endpoints);
    } else {
        AppendEndpointsText(printed, *document, endpoints);
    }
    output.out << printed;
    return kAnswered;
}

// Built at the first call and kept until the program ends, so the pointers FindCommand returns
// stay valid. A row gives name, help, options with a value, flags, required options, fewest and
// most words, and handler. A new command needs a row here, a help text and a line in kOverview.
const std::vector<Command>& Commands() {
    static const std::vector<Command> kCommands = {
        {"version", kVersionHelp, {}, {}, {}, 1, 1, RunVersion},
        {"brand-model", kBrandModelHelp, {}, {}, {}, 1, 1, RunBrandModel},
        {"settings", kSettingsHelp, {}, {"lf"}, {}, 1, 1, RunSettings},
        {"tuning", kTuningHelp, {"type", "profile", "mode", "brand", "model"}, {"lf"}, {"type", "profile"}, 1, 1,
         RunTuning},
        {"constant", kConstantHelp, {}, {}, {}, 2, SIZE_MAX, RunConstant},
        {"check", kCheckHelp, {}, {}, {}, 1, 1, RunCheck},
        {"tree", kTreeHelp, {}, {"json", "positions"}, {}, 1, 1, RunTree},
        {"lint", kLintHelp, {"format"}, {}, {}, 1, SIZE_MAX, RunLint},
        {"explain", kExplainHelp, {"type", "profile", "mode", "brand", "model"}, {"lf"}, {"type", "profile"}, 1, 1,
         RunExplain},
        {"endpoints", kEndpointsHelp, {}, {"json"}, {}, 1, 1, RunEndpoints},
    };
    return kCommands;
}

// Names must match whole and in the same case; an abbreviation finds nothing and the caller
// reports an unknown command.
const Command* FindCommand(std::string_view name) {
    for (const Command& command : Commands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// True when the words after the command's name ask for its help, which wins
// over anything wrong on the same line.
bool WantsHelp(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        // Behind "--" every word is positional, so a file that is really called --help can still
        // be named.
        if (word == "--") return false;
        // Looks at the words without knowing which of them are option values, so "--type --help"
        // asks for help too.
        if (word == "--help" || word == "-h") return true;
    }
    return false;
}

// Reads the words after the command's name. Returns an empty text on
// success, otherwise what is wrong.
std::string ReadArguments(const Command& command, const std::vector<std::string>& words, Arguments& arguments) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" and the empty word are shorter than two bytes and count as positional, as
        // does everything behind "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            arguments.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // No command has options with a single dash, so a word like -x is refused here. A file
        // whose name starts with a dash has to follow "--".
        if (word.compare(0, 2, "--") != 0) return "unknown option '" + word + "'";
        const std::size_t equals = word.find('=');
        // For "--type=speaker" the = stands at 6, so four bytes from 2 on give "type". Without =
        // the rest of the word is the name.
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        // Looks in both containers, so a repeat is caught whether the option takes a value or not,
        // and "--type a --type=b" is refused as well.
        if (arguments.Has(name) || arguments.flags.count(name) != 0) return "option '--" + name + "' given twice";
        if (Contains(command.valuedOptions, name)) {
            if (equals != std::string::npos) {
                // Splits at the first = only, so the value may contain more of them. "--mode="
                // stores an empty value, which still counts as given.
                arguments.values[name] = word.substr(equals + 1);
            } else if (i + 1 < words.size()) {
                // The next word is taken as it stands, even with a leading dash: "--type --lf"
                // sets the type to "--lf". The increment keeps the loop from reading it a second
                // time.
                arguments.values[name] = words[++i];
            } else {
                return "option '--" + name + "' needs a value";
            }
        } else if (Contains(command.flagOptions, name)) {
            if (equals != std::string::npos) return "option '--" + name + "' takes no value";
            arguments.flags.insert(name);
        } else {
            return "unknown option '" + word + "'";
        }
    }
    // Checked after the loop, since options may stand in any order, before or after FILE. A
    // required option given with an empty value passes.
    for (const std::string& required : command.requiredOptions) {
        if (!arguments.Has(required)) return "option '--" + required + "' is required";
    }
    if (arguments.positional.empty()) return "no FILE given";
    // With no words at all already handled, too few can only mean that the command wants more than
    // FILE, which in the table is `constant` alone.
    if (arguments.positional.size() < command.minPositional) return "no NAME given";
    // The word at index maxPositional is the first one too many, so it is the one quoted. With
    // SIZE_MAX as the limit the test never succeeds.
    if (arguments.positional.size() > command.maxPositional) {
        return "unexpected argument '" + arguments.positional[command.maxPositional] + "'";
    }
    return std::string();
}

// An empty `command` points to the general help, used while no valid command is known; otherwise
// the hint names the help of the command that was misused.
int UsageError(std::ostream& err, const std::string& message, std::string_view command) {
    err << "orvane: " << message << '\n';
    if (command.empty()) {
        err << "Try 'orvane --help'.\n";
    } else {
        err << "Try 'orvane " << command << " --help'.\n";
    }
    return kUsageError;
}

} // namespace

// Settles the command line in a fixed order: nothing given, general help, version, help for one
// command, then a command to run. Everything is written to the two streams passed in, and the
// return value is the exit status.
int RunTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.empty()) {
        // Shown on stderr with the status of a wrong command line, because nobody asked for it;
        // the same text on request goes to stdout with kAnswered.
        err << kOverview;
        return kUsageError;
    }
    const std::string& first = arguments[0];
    if (first == "--help" || first == "-h" || (first == "help" && arguments.size() == 1)) {
        out << kOverview;
        return kAnswered;
    }
    if (first == "--version") {
        out << "orvane " << ORVANE_TOOL_VERSION << '\n';
        return kAnswered;
    }
    if (first == "help") {
        // A second word is certain here, as "help" alone was answered above.
        const Command* command = FindCommand(arguments[1]);
        if (command == nullptr) return UsageError(err, "no command '" + arguments[1] + "'", std::string_view());
        if (arguments.size() > 2) return UsageError(err, "help: one command at a time", std::string_view());
        out << command->help;
        return kAnswered;
    }
    const Command* command = FindCommand(first);
    if (command == nullptr) return UsageError(err, "no command '" + first + "'", std::string_view());

    const std::vector<std::string> words(arguments.begin() + 1, arguments.end());
    // Comes before ReadArguments, so "orvane tuning --help" works although FILE and the required
    // options are missing.
    if (WantsHelp(words)) {
        out << command->help;
        return kAnswered;
    }
    Arguments parsed;
    const std::string problem = ReadArguments(*command, words, parsed);
    // The handler is reached only with arguments that fit its row in the table, which is what lets
    // it index `positional` freely.
    if (!problem.empty()) return UsageError(err, std::string(command->name) + ": " + problem, command->name);

    const Output output{out, err, std::string(command->name)};
    // Turns an exception from a handler into an ordinary error line and kNoAnswer. Anything the
    // handler has already written to `out` stays there.
    try {
        return command->run(parsed, output);
    } catch (const std::exception& fault) {
        return output.Fail(fault.what());
    }
}

} // namespace Orvane::Tool
