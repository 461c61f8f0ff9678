// explain's account of the tuning walk against the library itself: for every
// seed document of the fuzzers and every selection drawn from the
// document's own attribute values, the text explain builds is the text
// ParseTuningData returns, and a NULL comes with a reason. The source map
// behind the positions is checked against the reader's tree on the same
// documents.
#include "Explain.h"
#include "SourceMap.h"
#include "ToolDocument.h"

#include "orvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef ORVANE_CORPUS_DIR
#error "ORVANE_CORPUS_DIR must name the fuzzers' seed documents"
#endif

namespace {

using namespace Orvane::Tool;

// Takes the regular files directly in the corpus directory, without descending into
// subdirectories. The iterator gives no fixed order, so the paths are sorted to make runs visit
// the files alike. A missing directory throws, which fails the test.
std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(ORVANE_CORPUS_DIR))) {
        if (entry.is_regular_file()) files.push_back(entry.path().u8string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every element of the tree is placed at the '<' before its qualified name as
// written, and each of its attributes at its name.
void ExpectTreePlaced(const ToolDocument& document) {
    std::vector<Located> stack{document.Root()};
    while (!stack.empty()) {
        const Located current = stack.back();
        stack.pop_back();
        const std::string prefix(current.element->prefix.view());
        const std::string name(current.element->name.view());
        const std::size_t at = ElementOffset(*document.map, current);
        const std::string qualified(QualifiedName(*document.map, current));
        // Guards the index into the text on the next line. A failed ASSERT here returns only from
        // this helper, so the calling test goes on.
        ASSERT_LT(at, document.text.size());
        EXPECT_EQ(document.text[at], '<');
        EXPECT_EQ(document.text.substr(at + 1, qualified.size()), qualified);
        // An element without a prefix may be written "a" or ":a". The name rebuilt from the tree
        // has no leading colon, so both spellings are accepted.
        EXPECT_TRUE(qualified == (prefix.empty() ? name : prefix + ":" + name) || qualified == ":" + name)
            << qualified;
        for (std::size_t i = 0; i < current.element->attributes.size(); ++i) {
            const std::string_view attribute = current.element->attributes[i]->name.view();
            EXPECT_EQ(document.text.substr(AttributeOffset(*document.map, current, i), attribute.size()), attribute);
        }
        ForEachChild(current, [&](const Located& child) { stack.push_back(child); });
    }
}

// The values a selection may take: those of the attributes it is compared
// with, anywhere among the root's endpoints and their profiles, and empty.
struct Choices {
    // Sets drop repeated values, so the test tries each distinct combination once per file. Each
    // of these five starts with one entry, so the nested loops run even for a root without
    // endpoints.
    std::set<std::string> type{""}, mode{""}, brand{""}, model{""}, profile{""};
    std::set<std::string> names{"frequency"};  // constant names the walk may look up
};

Choices ChoicesOf(const Vell::XmlElement& root) {
    // The whole tree is searched, so endpoints and profiles count wherever they stand. A value too
    // many only adds a selection on which explain and the library must still agree.
    Choices choices;
    const auto add = [](std::set<std::string>& set, const Vell::XmlElement& element, const char* attribute) {
        if (const Vell::XmlAttribute* found = element.FindAttribute(attribute)) set.insert(std::string(found->value));
    };
    std::vector<const Vell::XmlElement*> stack{&root};
    while (!stack.empty()) {
        const Vell::XmlElement* element = stack.back();
        stack.pop_back();
        if (element->name == "endpoint") {
            add(choices.type, *element, "type");
            add(choices.mode, *element, "operating_mode");
            add(choices.brand, *element, "brand");
            add(choices.model, *element, "model");
        }
        if (element->name == "profile") add(choices.profile, *element, "type");
        add(choices.names, *element, "preset");
        // A constant can go by its element's name, as the element warm with a target defines warm.
        // Taking every element name covers those the document defines this way, and the preset
        // values cover those it only refers to.
        choices.names.insert(std::string(element->name));
        for (const Vell::XmlElement* child : element->children) stack.push_back(child);
    }
    return choices;
}

// The tool's table set to what the library's table holds for `names`, so both
// walks start from the same constants whatever ran before in this process.
void TakeLibraryTable(ToolConstantTable& table, const std::set<std::string>& names) {
    table.clear();
    for (const std::string& name : names) {
        // A name for which the library returns NULL gets no entry, which keeps a missing constant
        // apart from one with an empty value.
        if (const char* value = GetXmlConstantValue(name.c_str())) table[name].value = value;
    }
}

TEST(ExplainTest, TheTextIsParseTuningDatasForEveryCorpusFileAndSelection) {
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_FALSE(files.empty());
    std::size_t answered = 0;
    std::size_t refused = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::unique_ptr<ToolDocument> document = ReadToolDocument(path);
        OrvaneDocument* handle = OpenTuningFile(path.c_str());
        // The tool and the library read the file separately and must agree on whether it opens at
        // all. After this line a NULL handle therefore also means that there is no root to walk.
        ASSERT_EQ(handle != nullptr, document->root != nullptr);
        if (handle == nullptr) continue;
        ExpectTreePlaced(*document);

        const Choices choices = ChoicesOf(*document->root);
        ToolConstantTable table;
        for (const std::string& type : choices.type)
            for (const std::string& mode : choices.mode)
                for (const std::string& brand : choices.brand)
                    for (const std::string& model : choices.model)
                        for (const std::string& profile : choices.profile) {
                            SCOPED_TRACE(type + "|" + mode + "|" + brand + "|" + model + "|" + profile);
                            // Has to come before ParseTuningData, which loads the document's
                            // constants into the library's table; a copy taken afterwards would
                            // already hold them and could hide a constant that explain failed to
                            // load. It is repeated for each selection because the calls of the
                            // previous one may have changed both tables.
                            TakeLibraryTable(table, choices.names);
                            const Explanation explanation =
                                ExplainTuning(*document, TuningQuery{type, mode, brand, model, profile}, table);
                            char* text = ParseTuningData(handle, type.c_str(), mode.c_str(), brand.c_str(),
                                                         model.c_str(), profile.c_str());
                            ASSERT_EQ(text != nullptr, explanation.answered) << explanation.reason;
                            if (text != nullptr) {
                                EXPECT_EQ(explanation.text, std::string(text));
                                ++answered;
                            } else {
                                EXPECT_FALSE(explanation.reason.empty());
                                ++refused;
                            }
                            // Runs for a refused selection too, where text is NULL. Each call's
                            // text is released here, while the handle serves all selections of the
                            // file and is closed after the last.
                            FreeBuffer(text);
                        }
        CloseTuningFile(handle);
    }
    // The corpus holds both outcomes, so neither side of the check is idle.
    EXPECT_GT(answered, 0u);
    EXPECT_GT(refused, 0u);
}

TEST(ExplainTest, ANullNamesTheReasonThatMadeItFail) {
    struct Case {
        const char* name;
        std::string text;
        TuningQuery query;
        std::string reason;
    };
    // Defines frequency in the rows meant to fail for another reason, so that a missing frequency
    // cannot be what refused them. Its element has fs_48000 as the only attribute, which is the
    // form that sets frequency.
    const std::string frequency = "<constant><rate fs_48000=\"48000\"/></constant>";
    // In the night row the endpoint has no operating_mode, and an absent attribute does not
    // satisfy a wanted value. The preset row has a line feed before its eq element, so preset
    // starts at 2:5, behind the '<', the two letters and a blank.
    const Case cases[] = {
        {"other root", "<tuning/>", {"speaker", "", "", "", "music"},
         "the root element is <tuning>, not device_data: the call loads no constants"},
        {"no endpoint", "<device_data>" + frequency + "</device_data>", {"speaker", "", "", "", "music"},
         "the root has no endpoint element"},
        {"no endpoint matches",
         "<device_data>" + frequency + "<endpoint type=\"speaker\"><profile type=\"music\"/></endpoint></device_data>",
         {"speaker", "night", "", "", "music"}, "no endpoint matches the query"},
        {"the matching endpoint lacks the profile",
         "<device_data>" + frequency + "<endpoint type=\"speaker\"><profile type=\"movie\"/></endpoint></device_data>",
         {"speaker", "", "", "", "music"}, "no matching endpoint holds a profile of type \"music\""},
        {"no frequency",
         "<device_data><endpoint type=\"speaker\"><profile type=\"music\"/></endpoint></device_data>",
         {"speaker", "", "", "", "music"},
         "no frequency constant: neither this document nor one tuned before defines it (a constant child with only "
         "fs_48000, or one named frequency with target or gain)"},
        {"a preset names a missing constant",
         "<device_data>" + frequency +
             "<endpoint type=\"speaker\"><profile type=\"music\"><tuning-cp>\n<eq preset=\"warm\"/>"
             "</tuning-cp></profile></endpoint></device_data>",
         {"speaker", "", "", "", "music"},
         "preset \"warm\" at 2:5 names a constant that neither this document nor one tuned before defines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ToolDocument> document = ReadToolText(c.text);
        ASSERT_NE(document->root, nullptr);
        // A new table for each row, so no constant loaded by an earlier row can stand in for a
        // missing one.
        ToolConstantTable table;
        const Explanation explanation = ExplainTuning(*document, c.query, table);
        EXPECT_FALSE(explanation.answered);
        EXPECT_EQ(explanation.reason, c.reason);
    }
}

TEST(ExplainTest, StepsSayWhatWasComparedAndWhereEachValueCameFrom) {
    // The first endpoint holds the wanted profile but the wrong brand, so a walk that looked at
    // the profile alone would stop there. The second puts a movie profile first, so the steps also
    // show a rejected profile before the chosen one.
    const std::unique_ptr<ToolDocument> document = ReadToolText(
        "<device_data>\n"
        "<constant><rate fs_48000=\"48000\"/><warm target=\"1,2\"/></constant>\n"
        "<endpoint type=\"speaker\" brand=\"A\"><profile type=\"music\"/></endpoint>\n"
        "<endpoint type=\"speaker\" brand=\"B\">\n"
        "  <profile type=\"movie\"/>\n"
        "  <profile type=\"music\"><tuning-cp><eq preset=\"warm\"/><lvl value=\"5\"/></tuning-cp></profile>\n"
        "</endpoint>\n"
        "</device_data>");
    ToolConstantTable table;
    const Explanation explanation = ExplainTuning(*document, TuningQuery{"speaker", "", "B", "", "music"}, table);
    ASSERT_TRUE(explanation.answered) << explanation.reason;
    EXPECT_EQ(explanation.text, "frequency=48000\r\n\r\n[tuning-cp] :\r\neq=1,2\r\nlvl=5");
    // Positions are line:column of the element or attribute concerned. For 2:41, the constant tag
    // fills 10 columns, the rate element 24 and the start of warm with its blank 6, so target
    // begins at 41. The query's empty operating_mode and model are not listed among the attributes
    // that matched.
    EXPECT_EQ(explanation.steps,
              "ParseTuningData(type \"speaker\", operating_mode \"\", brand \"B\", model \"\", profile \"music\")\n"
              "constants loaded from <constant> at 2:1:\n"
              "  2:17  frequency = \"48000\"  (fs_48000 of <rate>)\n"
              "  2:41  warm = \"1,2\"  (target of <warm>)\n"
              "endpoints, in document order:\n"
              "  3:1  endpoint: no match: brand wanted \"B\", found \"A\" at 3:26\n"
              "  4:1  endpoint: matches (type \"speaker\", brand \"B\")\n"
              "    5:3  profile: no match: type wanted \"music\", found \"movie\"\n"
              "    6:3  profile: type \"music\": chosen\n"
              "the profile has no tuning-vlldp: the text gets no heading for it\n"
              "lines of the text:\n"
              "  1  \"frequency=48000\"  <- fs_48000 of <rate> at 2:17\n"
              "  2  \n"
              "  3  \"[tuning-cp] :\"  <- <tuning-cp> at 6:25\n"
              "  4  \"eq=1,2\"  <- preset \"warm\" at 6:40 -> target at 2:41\n"
              "  5  \"lvl=5\"  <- value at 6:60\n");
}

} // namespace
