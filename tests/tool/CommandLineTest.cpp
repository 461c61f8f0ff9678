// The orvane subcommands run in-process on small tuning files: what each
// prints on stdout and stderr, and its exit status.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>
// Names the process id function without calling it, so the place of use adds the parentheses.
// Windows declares it as _getpid in process.h, other platforms as getpid in unistd.h. Scratch
// builds its folder name from the id, so test processes running at the same time do not share
// files.
#define ORVANE_PROCESS_ID _getpid
#else
#include <unistd.h>
#define ORVANE_PROCESS_ID getpid
#endif

#ifndef ORVANE_TOOL_VERSION
#error "ORVANE_TOOL_VERSION must give the project's version"
#endif

namespace {

using Orvane::Tool::RunTool;

constexpr const char* kSpeaker = R"(<?xml version="1.0"?>
<device_data>
  <xml_version value="3.2"/>
  <setting>
    <volume value="7"/>
    <label value="A&amp;B"/>
  </setting>
  <constant>
    <rate fs_48000="48000"/>
    <warm target="1,2,3"/>
    <empty gain=""/>
  </constant>
  <endpoint type="speaker" operating_mode="normal" brand="Kestrel" model="K1">
    <profile type="music">
      <tuning-cp><level value="5"/><eq preset="warm"/></tuning-cp>
      <tuning-vlldp><bands><lo value="0"/><hi value="-3"/></bands></tuning-vlldp>
    </profile>
  </endpoint>
  <endpoint type="speaker" operating_mode="quiet" brand="Kestrel" model="K2">
    <profile type="music">
      <tuning-cp><level value="2"/></tuning-cp>
    </profile>
  </endpoint>
</device_data>
)";

// This process's scratch folder, removed with its files at exit.
class Scratch {
public:
    // The folder name ends in the process id, as in orvane-tool-4711. Both file system calls in
    // the body use the throwing overloads, so a folder that cannot be set up stops the test that
    // first asks for it.
    Scratch()
        : folder_(std::filesystem::temp_directory_path() /
                  ("orvane-tool-" + std::to_string(static_cast<long>(ORVANE_PROCESS_ID())))) {
        // Process ids are reused, so a folder of this name may remain from an earlier run that
        // ended without cleaning up. It is emptied first so that old files cannot affect the
        // results.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~Scratch() {
        // The overload with an error_code reports failure without throwing. An exception leaving a
        // destructor would end the process, and a file that cannot be deleted is no reason to fail
        // the run.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // Writes `bytes` to a file of that name and returns its path (UTF-8).
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = folder_ / name;
        // Binary mode keeps "\n" as one byte on Windows, so the file holds exactly the given
        // bytes. The stream is a temporary that closes at the end of the statement, so the content
        // is written out before the path is returned. Writing to a name already used replaces that
        // file.
        std::ofstream(path, std::ios::binary) << bytes;
        // Up to C++17 u8string() returns a std::string. From C++20 on it returns std::u8string,
        // and this return, like the one in Missing, would not compile.
        return path.u8string();
    }
    // Only a path is built here and nothing is created. It stays a missing file as long as no test
    // writes under the name missing.xml.
    std::string Missing() const { return (folder_ / "missing.xml").u8string(); }

private:
    std::filesystem::path folder_;
};

// The folder is made on the first call and shared by all tests in the process. As a function-local
// static it is destroyed at normal program exit, which removes the files; until then, paths
// returned by Write stay usable.
const Scratch& Files() {
    static const Scratch scratch;
    return scratch;
}

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs one command line with string streams in place of stdout and stderr. The arguments leave out
// the program name, so the first is the subcommand or a global option such as --help.
ToolRun Tool(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunTool(arguments, out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLineTest, EachQueryPrintsWhatTheLibraryAnswers) {
    const std::string file = Files().Write("speaker.xml", kSpeaker);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string out;
    };
    // The library's texts have no final line end, and the tool adds one in the style of the text:
    // "\r\n" by default, "\n" with --lf, which also converts the line ends inside. The quiet
    // endpoint comes second in the document, so level=2 shows that --mode was passed on. frequency
    // can be asked for as a constant although the document defines it through fs_48000 on rate.
    const Case cases[] = {
        {"version", {"version", file}, "3.2\n"},
        {"brand-model", {"brand-model", file}, "brand=Kestrel\nmodel=K1\n"},
        {"settings keep CR LF", {"settings", file}, "volume=7\r\nlabel=A&B\r\n"},
        {"settings --lf", {"settings", "--lf", file}, "volume=7\nlabel=A&B\n"},
        {"tuning", {"tuning", file, "--type", "speaker", "--profile", "music"},
         "frequency=48000\r\n\r\n[tuning-cp] :\r\nlevel=5\r\neq=1,2,3\r\n\r\n[tuning-vlldp] :\r\nbands=[lo:0][hi:-3]\r\n"},
        {"tuning by mode, options with '='", {"tuning", file, "--type=speaker", "--mode=quiet", "--profile=music", "--lf"},
         "frequency=48000\n\n[tuning-cp] :\nlevel=2\n"},
        {"tuning: an empty option matches anything", {"tuning", file, "--type", "speaker", "--brand", "", "--model", "K2", "--profile", "music", "--lf"},
         "frequency=48000\n\n[tuning-cp] :\nlevel=2\n"},
        {"constant", {"constant", file, "warm", "empty", "frequency"}, "warm=1,2,3\nempty=\nfrequency=48000\n"},
        {"check", {"check", file}, file + ": opens, root element device_data\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Tool(c.arguments);
        EXPECT_EQ(run.status, Orvane::Tool::kAnswered);
        EXPECT_EQ(run.out, c.out);
        // A successful query leaves stderr empty, so a caller can treat any text there as a
        // problem.
        EXPECT_EQ(run.err, "");
    }
}

TEST(CommandLineTest, AnswersThatTakeMoreThanAFirstBuffer) {
    struct Case {
        const char* name;
        std::string document;
        std::vector<std::string> command;
        std::string out;
    };
    // These lengths are far above the short answers of the other tests, so a result cut to a fixed
    // first size would show. In the brand and model case only the model is long: the two answers
    // come from one call, and each must be given in full independently of the other.
    const std::string longVersion(10000, 'v');
    const std::string longModel(5000, 'm');
    // An empty answer is still an answer, with status kAnswered. An empty version prints a bare
    // "\n", while a setting element without children prints nothing at all. A brand without a
    // model leaves out the model line instead of printing an empty one.
    const Case cases[] = {
        {"empty version", R"(<device_data><xml_version value=""/></device_data>)", {"version"}, "\n"},
        {"long version", "<device_data><xml_version value=\"" + longVersion + "\"/></device_data>", {"version"},
         longVersion + "\n"},
        {"short brand, long model", "<device_data><endpoint brand=\"b\" model=\"" + longModel + "\"/></device_data>",
         {"brand-model"}, "brand=b\nmodel=" + longModel + "\n"},
        {"brand without a model", R"(<device_data><endpoint brand="b"/></device_data>)", {"brand-model"},
         "brand=b\n"},
        {"setting element without children", "<device_data><setting/></device_data>", {"settings"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case is const and its path is known only once the file is written, so the command is
        // copied and the path appended to the copy.
        std::vector<std::string> arguments = c.command;
        arguments.push_back(Files().Write("answer.xml", c.document));
        const ToolRun run = Tool(arguments);
        EXPECT_EQ(run.status, Orvane::Tool::kAnswered);
        EXPECT_EQ(run.out, c.out);
    }
}

// No answer: exit status 1. The queries say so on stderr; check and tree say
// why a file does not open, check on stdout since that is its answer.
TEST(CommandLineTest, FilesWithoutAnAnswerGiveStatusOne) {
    const std::string file = Files().Write("speaker.xml", kSpeaker);
    const std::string broken = Files().Write("broken.xml", "<device_data>\n  <xml_version value=\"1\">\n</device_data>\n");
    // An element name may not start with a digit. The expected position 2:4 is the "1": two blanks
    // and the "<" come before it.
    const std::string badName = Files().Write("bad-name.xml", "<device_data>\n  <1st/>\n</device_data>\n");
    const std::string bare = Files().Write("bare.xml", "<device_data/>");
    // This parses, since the undeclared prefix x does not stop the file from opening. It therefore
    // tests the root element check separately from a parse error.
    const std::string otherRoot = Files().Write("other.xml", "<x:tuning/>");
    const std::string missing = Files().Missing();
    // The path is UTF-8, so it is turned back with u8path. On Windows, building a path from a
    // plain std::string would read the bytes in the system code page and could name a different
    // folder.
    const std::string folder = std::filesystem::u8path(file).parent_path().u8string();
    // The queries report only that the file does not open and point to check for the reason, so
    // this message carries no position. explain reports the reason itself, which is why its case
    // spells out another text.
    const std::string cannotOpen = "the library cannot open " + broken + " (orvane check " + broken + " tells why)";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
    };
    // Status 1 does not mean that nothing was printed: constant still writes warm, which it found,
    // and names only cold on stderr. Likewise explain and lint put their findings on stdout, since
    // those are what was asked for. After "--" an argument that starts with dashes is a plain
    // name, so "--warm" is looked up as a constant. The model positions differ by one column,
    // 13:68 and 19:67, because "quiet" is one letter shorter than "normal".
    const Case cases[] = {
        {"version of a broken file", {"version", broken}, "", "orvane: version: " + cannotOpen + "\n"},
        {"settings of a broken file", {"settings", broken}, "", "orvane: settings: " + cannotOpen + "\n"},
        {"version missing", {"version", bare}, "",
         "orvane: version: " + bare +
             " has no format version: its root is not device_data, or it has no xml_version child with a value attribute\n"},
        {"brand missing", {"brand-model", bare}, "",
         "orvane: brand-model: " + bare +
             " has no brand: its root is not device_data, it has no endpoint child, or its first endpoint has no brand attribute\n"},
        {"settings missing", {"settings", bare}, "",
         "orvane: settings: " + bare +
             " has no settings: its root is not device_data, it has no setting child, or a setting has no value attribute\n"},
        {"tuning without a match", {"tuning", file, "--type", "speaker", "--model", "K9", "--profile", "music"}, "",
         "orvane: tuning: no tuning text for type 'speaker', model 'K9', profile 'music' in " + file +
             ": no endpoint and profile match, the root is not device_data, or the frequency constant or a preset's "
             "constant is missing ('orvane explain' with the same options tells which)\n"},
        {"one constant of two missing", {"constant", file, "warm", "cold"}, "warm=1,2,3\n",
         "orvane: constant: no constant 'cold' once the constants of " + file + " are loaded\n"},
        {"a name after --", {"constant", file, "--", "--warm"}, "",
         "orvane: constant: no constant '--warm' once the constants of " + file + " are loaded\n"},
        {"check of a broken file", {"check", badName}, badName + ":2:4: problem parsing\n", ""},
        {"check of a missing file", {"check", missing}, missing + ": unable to open file '" + missing + "'\n", ""},
        {"check of a file that opens but whose queries fail", {"check", bare},
         bare + ":1:1: error: no xml_version element: GetFormatVersion writes nothing [no-format-version]\n", ""},
        {"explain of a broken file", {"explain", broken, "--type", "speaker", "--profile", "music"}, "",
         "orvane: explain: the library cannot open " + broken + ": " + broken +
             ":3:14: error: expecting close tag for :xml_version, but found :device_data [parse-error]\n"},
        {"explain without a match", {"explain", file, "--type", "speaker", "--model", "K9", "--profile", "music"},
         "ParseTuningData(type \"speaker\", operating_mode \"\", brand \"\", model \"K9\", profile \"music\")\n"
         "constants loaded from <constant> at 8:3:\n"
         "  9:11  frequency = \"48000\"  (fs_48000 of <rate>)\n"
         "  10:11  warm = \"1,2,3\"  (target of <warm>)\n"
         "  11:12  empty = \"\"  (gain of <empty>)\n"
         "endpoints, in document order:\n"
         "  13:3  endpoint: no match: model wanted \"K9\", found \"K1\" at 13:68\n"
         "  19:3  endpoint: no match: model wanted \"K9\", found \"K2\" at 19:67\n"
         "ParseTuningData gives NULL: no endpoint matches the query\n",
         ""},
        {"lint of a file with an error", {"lint", bare, file},
         bare + ":1:1: error: no xml_version element: GetFormatVersion writes nothing [no-format-version]\n" + bare +
             ":1:1: error: no endpoint element: GetBrandAndModel writes nothing and every tuning query gives NULL "
             "[no-endpoint]\n" +
             bare + ":1:1: error: no setting element: ParseSettings gives NULL [no-settings]\n" + bare +
             ":1:1: error: no frequency constant (a constant child with only fs_48000, or one named frequency with "
             "target or gain): every tuning query gives NULL, unless the host tuned another document first that "
             "defines it [no-frequency]\n",
         ""},
        {"lint of a folder", {"lint", folder},
         folder + ": error: cannot read the file: it is a directory [unreadable-file]\n", ""},
        {"check of another root", {"check", otherRoot},
         otherRoot + ": opens, but its root element x:tuning is not device_data: the library's queries refuse it\n", ""},
        {"tree of a broken file", {"tree", badName}, "", "orvane: tree: " + badName + ":2:4: problem parsing\n"},
        {"tree of a missing file", {"tree", "--json", missing}, "",
         "orvane: tree: " + missing + ": unable to open file '" + missing + "'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Tool(c.arguments);
        // Both streams are compared in full below, so the status and the place of each message are
        // checked together for every case.
        EXPECT_EQ(run.status, Orvane::Tool::kNoAnswer);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(CommandLineTest, TreePrintsTheReadersTree) {
    const std::string file = Files().Write("small.xml", "<device_data>\n  <setting>\n    <volume value=\"7\"/>\n  </setting>\n</device_data>");
    // Each level is indented by two blanks. The line breaks and blanks between the elements do not
    // appear as text, and the JSON form below likewise gives "" as the value of device_data and
    // setting.
    EXPECT_EQ(Tool({"tree", file}).out, "device_data\n  setting\n    volume value=\"7\"\n");
    // The JSON is one line with a single line end after it. The option comes after the file here,
    // while another case puts it before, so both orders must be accepted.
    EXPECT_EQ(Tool({"tree", file, "--json"}).out,
              R"({"prefix":"","name":"device_data","value":"","attributes":[],"children":[)"
              R"({"prefix":"","name":"setting","value":"","attributes":[],"children":[)"
              R"({"prefix":"","name":"volume","value":"","attributes":[["value","7"]],"children":[]}]}]})"
              "\n");
}

TEST(CommandLineTest, PositionsExplainAndEndpoints) {
    const std::string file = Files().Write("speaker.xml", kSpeaker);
    // This replaces the small.xml that the tree test may have written. Each test writes the files
    // it reads, so the tests can run in any order or alone.
    const std::string small = Files().Write("small.xml", "<device_data>\n  <setting b=\"1\"/>\n</device_data>");
    EXPECT_EQ(Tool({"tree", small, "--positions"}).out, "device_data  @1:1\n  setting b=\"1\"  @2:3\n");
    EXPECT_EQ(Tool({"tree", small, "--json", "--positions"}).out,
              R"({"line":1,"column":1,"prefix":"","name":"device_data","value":"","attributes":[],"children":[)"
              R"({"line":2,"column":3,"prefix":"","name":"setting","value":"","attributes":[["b","1",2,12]],"children":[]}]})"
              "\n");

    const ToolRun explained = Tool({"explain", file, "--type", "speaker", "--mode", "quiet", "--profile", "music"});
    EXPECT_EQ(explained.status, Orvane::Tool::kAnswered);
    const std::string ending = "  19:3  endpoint: matches (type \"speaker\", operating_mode \"quiet\")\n"
                               "    20:5  profile: type \"music\": chosen\n"
                               "the profile has no tuning-vlldp: the text gets no heading for it\n"
                               "lines of the text:\n"
                               "  1  \"frequency=48000\"  <- fs_48000 of <rate> at 9:11\n"
                               "  2  \n"
                               "  3  \"[tuning-cp] :\"  <- <tuning-cp> at 21:7\n"
                               "  4  \"level=2\"  <- value at 21:25\n"
                               "text, as ParseTuningData returns it:\n"
                               "frequency=48000\r\n\r\n[tuning-cp] :\r\nlevel=2\r\n";
    // Without this stop, a shorter output would make the unsigned subtraction below wrap to a huge
    // position, and substr would throw std::out_of_range instead of giving a readable failure.
    ASSERT_GE(explained.out.size(), ending.size());
    EXPECT_EQ(explained.out.substr(explained.out.size() - ending.size()), ending);

    // Both typed endpoints have type s and brand it's. The second adds an empty model, but asking
    // for an empty model means not comparing it, so no query can tell the two apart and the first
    // one answers for profile p. The last profile and the last endpoint have no type at all, so no
    // query reaches them.
    const std::string shadowed = Files().Write(
        "shadowed.xml",
        "<device_data>\n<endpoint type=\"s\" brand=\"it's\"><profile type=\"p\"/></endpoint>\n"
        "<endpoint type=\"s\" brand=\"it's\" model=\"\"><profile type=\"p\"/><profile/></endpoint>\n"
        "<endpoint brand=\"x\"/>\n</device_data>");
    // The suggested options are quoted for a shell. A single quote cannot stand inside a
    // single-quoted word, so the word is closed, an escaped quote is added and the word is opened
    // again: it's becomes 'it'\''s'.
    EXPECT_EQ(Tool({"endpoints", shadowed}).out,
              "2:1 endpoint type=\"s\" brand=\"it's\"\n"
              "  2:33 profile type=\"p\": --type s --brand 'it'\\''s' --profile p\n"
              "3:1 endpoint type=\"s\" brand=\"it's\" model=\"\"\n"
              "  3:42 profile type=\"p\": never selected: the profile at 2:33 answers first\n"
              "  3:61 profile: no type attribute, never selected\n"
              "4:1 endpoint brand=\"x\": no type attribute, never selected\n");
    // null marks an attribute that is missing and "" one that is present but empty, as the two
    // models show. A profile that can be selected has a query and a null answered_by; a shadowed
    // one has a null query and the position of the profile that answers first. With both null, as
    // at 3:61, the profile has no type to ask for.
    EXPECT_EQ(Tool({"endpoints", shadowed, "--json"}).out,
              R"({"endpoints":[{"line":2,"column":1,"type":"s","operating_mode":null,"brand":"it's","model":null,)"
              R"("profiles":[{"line":2,"column":33,"type":"p","query":{"type":"s","brand":"it's","profile":"p"},)"
              R"("answered_by":null}]},)"
              R"({"line":3,"column":1,"type":"s","operating_mode":null,"brand":"it's","model":"","profiles":[)"
              R"({"line":3,"column":42,"type":"p","query":null,"answered_by":{"line":2,"column":33}},)"
              R"({"line":3,"column":61,"type":null,"query":null,"answered_by":null}]},)"
              R"({"line":4,"column":1,"type":null,"operating_mode":null,"brand":"x","model":null,"profiles":[]}]})"
              "\n");
}

TEST(CommandLineTest, WrongCommandLinesAreUsageErrors) {
    const std::string file = Files().Write("speaker.xml", kSpeaker);
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    };
    // Mistakes within a known command point to the help of that command, and an unknown command
    // points to the general help. "valued option twice" gives --type once with a separate value
    // and once with "=", and the two spellings count as the same option. A flag refuses a value
    // even when it looks harmless, as in --json=yes.
    const Case cases[] = {
        {"unknown command", {"frobnicate", file}, "orvane: no command 'frobnicate'\nTry 'orvane --help'.\n"},
        {"help for an unknown command", {"help", "frobnicate"}, "orvane: no command 'frobnicate'\nTry 'orvane --help'.\n"},
        {"no file", {"version"}, "orvane: version: no FILE given\nTry 'orvane version --help'.\n"},
        {"two files", {"version", file, "other.xml"},
         "orvane: version: unexpected argument 'other.xml'\nTry 'orvane version --help'.\n"},
        {"required option missing", {"tuning", file, "--profile", "music"},
         "orvane: tuning: option '--type' is required\nTry 'orvane tuning --help'.\n"},
        {"option without its value", {"tuning", file, "--profile", "music", "--type"},
         "orvane: tuning: option '--type' needs a value\nTry 'orvane tuning --help'.\n"},
        {"option of another command", {"settings", file, "--json"},
         "orvane: settings: unknown option '--json'\nTry 'orvane settings --help'.\n"},
        {"short option", {"tree", file, "-j"}, "orvane: tree: unknown option '-j'\nTry 'orvane tree --help'.\n"},
        {"flag given a value", {"tree", file, "--json=yes"},
         "orvane: tree: option '--json' takes no value\nTry 'orvane tree --help'.\n"},
        {"constant without a name", {"constant", file}, "orvane: constant: no NAME given\nTry 'orvane constant --help'.\n"},
        {"valued option twice", {"tuning", file, "--type", "a", "--profile", "music", "--type=b"},
         "orvane: tuning: option '--type' given twice\nTry 'orvane tuning --help'.\n"},
        {"flag twice", {"tree", file, "--json", "--json"},
         "orvane: tree: option '--json' given twice\nTry 'orvane tree --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Tool(c.arguments);
        // Usage errors have a status of their own, apart from kNoAnswer, so a script can tell a
        // wrong command line from a file without an answer. Nothing goes to stdout, even where the
        // file itself is valid.
        EXPECT_EQ(run.status, Orvane::Tool::kUsageError);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
    // An empty command line is an error, so its usage text goes to stderr. The same opening line
    // is on stdout when help is asked for.
    const ToolRun bare = Tool({});
    EXPECT_EQ(bare.status, Orvane::Tool::kUsageError);
    // rfind with start position 0 can find a match only at the very beginning, so a result of 0
    // means that the text starts with this prefix. The wording after it is left open.
    EXPECT_EQ(bare.err.rfind("Usage: orvane COMMAND", 0), 0u) << bare.err;
}

TEST(CommandLineTest, HelpOnEveryLevel) {
    const ToolRun overview = Tool({"--help"});
    EXPECT_EQ(overview.status, Orvane::Tool::kAnswered);
    EXPECT_EQ(overview.out.rfind("Usage: orvane COMMAND", 0), 0u);
    // All three spellings must give the same text, so it is compared with the first output instead
    // of being written out again.
    EXPECT_EQ(Tool({"help"}).out, overview.out);
    EXPECT_EQ(Tool({"-h"}).out, overview.out);

    for (const char* command : {"version", "brand-model", "settings", "tuning", "constant", "check", "tree"}) {
        SCOPED_TRACE(command);
        // The two blanks before the name and the one after it tie the match to an entry in the
        // command list. The bare word "version" could also be found inside "--version" or in a
        // description.
        EXPECT_NE(overview.out.find(std::string("  ") + command + " "), std::string::npos);
        const ToolRun help = Tool({command, "--help"});
        EXPECT_EQ(help.status, Orvane::Tool::kAnswered);
        EXPECT_EQ(help.out.rfind(std::string("Usage: orvane ") + command + " ", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(Tool({"help", command}).out, help.out);
        // Help wins over anything else on the line, a missing file included.
        EXPECT_EQ(Tool({command, "no-such-file.xml", "--bogus", "-h"}).out, help.out);
    }
    // The macro must expand to a string literal for this addition to compile. Its value comes from
    // the build, so a new version number needs no change here.
    EXPECT_EQ(Tool({"--version"}).out, std::string("orvane ") + ORVANE_TOOL_VERSION + "\n");
}

} // namespace
