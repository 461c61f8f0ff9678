// The `orvane` subcommands. version, brand-model, settings, tuning and
// constant answer through the library's exports only, exactly as a host
// calls them; check and tree read the file with the library's reader, since
// the exports drop its messages and show no tree.
#include "CommandLine.h"

#include "DocumentCheck.h"
#include "TreeOutput.h"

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
  check FILE               whether the file opens; if not, why and where
  tree FILE [--json]       the element tree as the library's reader builds it

'orvane COMMAND --help' (or 'orvane help COMMAND') explains a command;
'orvane --version' prints the tool's version.

Texts from the library are printed byte for byte, their lines separated by
CR LF as the library returns them, with a line end after the last line;
--lf (settings, tuning) ends lines with LF instead. Errors go to stderr.
Exit status: 0 with an answer, 1 without one, 2 for a wrong command line.
)";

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
missing, prints an error and exits with status 1.
)";

constexpr std::string_view kConstantHelp = R"(Usage: orvane constant FILE NAME...

Loads the file's constants into the library's constant table, as every
tuning query does first, then prints NAME=VALUE for each NAME
(GetXmlConstantValue). A name the table does not hold is reported on stderr
while the others are still printed, and the exit status is 1.
)";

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

Exit status: 0 when the file opens with the root device_data, 1 otherwise.
)";

constexpr std::string_view kTreeHelp = R"(Usage: orvane tree FILE [--json]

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

When the file does not open, prints what check would, on stderr, and exits
with status 1.
)";

// The command line of one subcommand, once read.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // option name (without "--") to value
    std::set<std::string> flags;

    bool Has(const std::string& option) const { return values.count(option) != 0; }
    const std::string& Value(const std::string& option) const {
        static const std::string kEmpty;
        const auto found = values.find(option);
        return found != values.end() ? found->second : kEmpty;
    }
};

struct Output {
    std::ostream& out;
    std::ostream& err;
    std::string command;

    int Fail(const std::string& message) const {
        err << "orvane: " << command << ": " << message << '\n';
        return kNoAnswer;
    }
};

using Handler = int (*)(const Arguments&, const Output&);

struct Command {
    std::string_view name;
    std::string_view help;
    std::vector<std::string> valuedOptions;
    std::vector<std::string> flagOptions;
    std::vector<std::string> requiredOptions;
    std::size_t minPositional;  // FILE counts
    std::size_t maxPositional;  // SIZE_MAX for no limit
    Handler run;
};

// --- Calling the library -----------------------------------------------------

// Owns a handle from OpenTuningFile.
struct DocumentCloser {
    void operator()(OrvaneDocument* handle) const { CloseTuningFile(handle); }
};
using Document = std::unique_ptr<OrvaneDocument, DocumentCloser>;

// Owns a text from ParseSettings or ParseTuningData.
struct TextReleaser {
    void operator()(char* text) const { FreeBuffer(text); }
};
using LibraryText = std::unique_ptr<char, TextReleaser>;

std::string CannotOpen(const std::string& path) {
    return "the library cannot open " + path + " (orvane check " + path + " tells why)";
}

bool Opens(const std::string& path) { return Document(OpenTuningFile(path.c_str())) != nullptr; }

// A caller buffer for GetFormatVersion or GetBrandAndModel, filled with a
// byte other than NUL so that an untouched buffer can be told from a written
// one.
class AnswerBuffer {
public:
    explicit AnswerBuffer(std::size_t size) : bytes_(size, '\x01') {}
    char* data() { return bytes_.data(); }
    std::int32_t size() const { return static_cast<std::int32_t>(bytes_.size()); }
    bool Written() const { return std::memchr(bytes_.data(), '\0', bytes_.size()) != nullptr; }
    // Written, but as the empty text: an empty value, or one that did not fit.
    bool WrittenEmpty() const { return bytes_[0] == '\0'; }
    std::string Text() const { return std::string(bytes_.data()); }

private:
    std::string bytes_;
};

// Room for any value of the file at `path`: a value is never longer than its
// file. The library never truncates a value that does not fit; it writes the
// empty text, which with this much room can only be an empty value.
std::size_t RoomForAnyValue(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::u8path(path), error);
    if (error) return std::size_t{1} << 16;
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
    if (rest.empty()) return;
    for (std::size_t found = rest.find("\r\n"); plainLineEnds && found != std::string_view::npos;
         found = rest.find("\r\n")) {
        printed.append(rest.substr(0, found)).append("\n");
        rest.remove_prefix(found + 2);
    }
    printed.append(rest).append(lineEnd);
    output.out << printed;
}

int RunVersion(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    AnswerBuffer version(kFirstRoom);
    GetFormatVersion(path.c_str(), version.data(), version.size());
    if (version.WrittenEmpty()) {
        version = AnswerBuffer(RoomForAnyValue(path));
        GetFormatVersion(path.c_str(), version.data(), version.size());
    }
    if (!version.Written()) {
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
    if (brand.WrittenEmpty() || model.WrittenEmpty()) {
        const std::size_t room = RoomForAnyValue(path);
        brand = AnswerBuffer(room);
        model = AnswerBuffer(room);
        GetBrandAndModel(path.c_str(), brand.data(), brand.size(), model.data(), model.size());
    }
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
    const LibraryText settings(ParseSettings(document.get()));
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
    const LibraryText tuning(ParseTuningData(document.get(), arguments.Value("type").c_str(),
                                             arguments.Value("mode").c_str(), arguments.Value("brand").c_str(),
                                             arguments.Value("model").c_str(), arguments.Value("profile").c_str()));
    if (tuning == nullptr) {
        std::string selection = "type '" + arguments.Value("type") + "'";
        for (const char* option : {"mode", "brand", "model"}) {
            if (!arguments.Value(option).empty()) selection += std::string(", ") + option + " '" + arguments.Value(option) + "'";
        }
        selection += ", profile '" + arguments.Value("profile") + "'";
        return output.Fail("no tuning text for " + selection + " in " + path +
                           ": no endpoint and profile match, the root is not device_data, or the frequency "
                           "constant or a preset's constant is missing");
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
    for (std::size_t i = 1; i < arguments.positional.size(); ++i) {
        const std::string& name = arguments.positional[i];
        const char* value = GetXmlConstantValue(name.c_str());
        if (value == nullptr) {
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

std::string QualifiedName(const std::string& prefix, const std::string& name) {
    return prefix.empty() ? name : prefix + ":" + name;
}

int RunCheck(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    const CheckResult result = CheckFile(path);
    if (!result.opens) {
        output.out << Diagnosis(path, result) << '\n';
        return kNoAnswer;
    }
    const std::string root = QualifiedName(result.rootPrefix, result.rootName);
    if (result.rootName != "device_data") {
        output.out << path << ": opens, but its root element " << root
                   << " is not device_data: the library's queries refuse it\n";
        return kNoAnswer;
    }
    output.out << path << ": opens, root element " << root << '\n';
    return kAnswered;
}

int RunTree(const Arguments& arguments, const Output& output) {
    const std::string& path = arguments.positional[0];
    std::string text;
    try {
        text = Vell::StringUtil::LoadFile(path, UINT32_MAX);
    } catch (const std::exception&) {
        return output.Fail(Diagnosis(path, CheckFile(path)));
    }
    Vell::Parser parser(text.data(), text.size());
    std::unique_ptr<Vell::XmlElement> root;
    try {
        root = std::make_unique<Vell::XmlElement>(parser);
    } catch (const std::exception&) {
        return output.Fail(Diagnosis(path, CheckText(text)));
    }
    std::string printed;
    if (arguments.flags.count("json") != 0) {
        AppendTreeJson(printed, *root);
    } else {
        AppendTreeText(printed, *root);
    }
    output.out << printed;
    return kAnswered;
}

const std::vector<Command>& Commands() {
    static const std::vector<Command> kCommands = {
        {"version", kVersionHelp, {}, {}, {}, 1, 1, RunVersion},
        {"brand-model", kBrandModelHelp, {}, {}, {}, 1, 1, RunBrandModel},
        {"settings", kSettingsHelp, {}, {"lf"}, {}, 1, 1, RunSettings},
        {"tuning", kTuningHelp, {"type", "profile", "mode", "brand", "model"}, {"lf"}, {"type", "profile"}, 1, 1,
         RunTuning},
        {"constant", kConstantHelp, {}, {}, {}, 2, SIZE_MAX, RunConstant},
        {"check", kCheckHelp, {}, {}, {}, 1, 1, RunCheck},
        {"tree", kTreeHelp, {}, {"json"}, {}, 1, 1, RunTree},
    };
    return kCommands;
}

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
        if (word == "--") return false;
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
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            arguments.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word.compare(0, 2, "--") != 0) return "unknown option '" + word + "'";
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        if (Contains(command.valuedOptions, name)) {
            if (equals != std::string::npos) {
                arguments.values[name] = word.substr(equals + 1);
            } else if (i + 1 < words.size()) {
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
    for (const std::string& required : command.requiredOptions) {
        if (!arguments.Has(required)) return "option '--" + required + "' is required";
    }
    if (arguments.positional.empty()) return "no FILE given";
    if (arguments.positional.size() < command.minPositional) return "no NAME given";
    if (arguments.positional.size() > command.maxPositional) {
        return "unexpected argument '" + arguments.positional[command.maxPositional] + "'";
    }
    return std::string();
}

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

int RunTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.empty()) {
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
        const Command* command = FindCommand(arguments[1]);
        if (command == nullptr) return UsageError(err, "no command '" + arguments[1] + "'", std::string_view());
        if (arguments.size() > 2) return UsageError(err, "help: one command at a time", std::string_view());
        out << command->help;
        return kAnswered;
    }
    const Command* command = FindCommand(first);
    if (command == nullptr) return UsageError(err, "no command '" + first + "'", std::string_view());

    const std::vector<std::string> words(arguments.begin() + 1, arguments.end());
    if (WantsHelp(words)) {
        out << command->help;
        return kAnswered;
    }
    Arguments parsed;
    const std::string problem = ReadArguments(*command, words, parsed);
    if (!problem.empty()) return UsageError(err, std::string(command->name) + ": " + problem, command->name);

    const Output output{out, err, std::string(command->name)};
    try {
        return command->run(parsed, output);
    } catch (const std::exception& fault) {
        return output.Fail(fault.what());
    }
}

} // namespace Orvane::Tool
