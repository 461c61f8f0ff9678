// Writing lint's findings as text, JSON and SARIF.
#include "LintReport.h"

#include "platform/Platform.h"

namespace Orvane::Tool {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8Sequence(std::string_view text) {
    // Reads the first byte unchecked, so `text` must not be empty; AppendJsonText calls this only
    // while bytes remain.
    const auto lead = static_cast<unsigned char>(text[0]);
    // The lead byte gives only a candidate length: 0xE2 gives 3, and a continuation byte such as
    // 0x82 gives 0. Leads like 0xC0 or 0xFF get past this step, so validity rests on the check of
    // the whole sequence below.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() < length) return 0;
    return Platform::IsWellFormedUtf8(text.substr(0, length)) ? length : 0;
}

void AppendNumberOrNull(std::string& out, bool present, std::size_t number) {
    out += present ? std::to_string(number) : "null";
}

// SARIF's levels are the words SeverityName returns, so rewording those would change this log as
// well as the JSON form.
std::string_view SarifLevel(Severity severity) { return SeverityName(severity); }

} // namespace

void AppendJsonText(std::string& out, std::string_view text) {
    out += '"';
    // The loop header has no increment because each branch moves `i` itself: by one byte, or by a
    // whole UTF-8 sequence.
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (b < 0x20 || b == 0x7F) {
                out += "\\u00";
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
            } else {
                out += c;
            }
            ++i;
            continue;
        }
        const std::size_t length = Utf8Sequence(text.substr(i));
        if (length == 0) {
            // Only one byte is passed over, so scanning resumes at the very next one: a text
            // ending in the cut-off sequence 0xE2 0x82 gives two replacement characters.
            out += "\\ufffd";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    out += '"';
}

std::string PathUri(std::string_view path) {
    std::string slashed(path);
    for (char& c : slashed) {
        if (c == '\\') c = '/';
    }
    const bool drive = slashed.size() >= 2 && slashed[1] == ':' &&
                       ((slashed[0] >= 'A' && slashed[0] <= 'Z') || (slashed[0] >= 'a' && slashed[0] <= 'z'));
    std::string uri;
    if (drive) {
        uri = "file:///";
    } else if (!slashed.empty() && slashed[0] == '/') {
        uri = "file://";
    }
    for (std::size_t i = 0; i < slashed.size(); ++i) {
        const char c = slashed[i];
        const auto b = static_cast<unsigned char>(c);
        // A colon stays plain only behind a drive letter. Elsewhere it is encoded, so the relative
        // path "ab:c" becomes "ab%3Ac" and its start can't be read as a URI scheme.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || (drive && i == 1);
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kUpperHex[b >> 4];
            uri += kUpperHex[b & 0x0F];
        }
    }
    return uri;
}

std::string LintText(const std::vector<LintedFile>& files) {
    // Room for every line at once: a report of many thousand findings would
    // otherwise be copied over at each doubling.
    constexpr std::size_t kLineFrame = 64;  // position, severity, rule id, separators
    // An estimate for reserve, not a limit: a longer line still fits, at the cost of a
    // reallocation.
    std::size_t size = 0;
    for (const LintedFile& file : files) {
        for (const Diagnostic& diagnostic : file.diagnostics) {
            size += file.path.size() + diagnostic.message.size() + kLineFrame;
        }
    }
    std::string out;
    out.reserve(size);
    for (const LintedFile& file : files) {
        for (const Diagnostic& diagnostic : file.diagnostics) {
            AppendDiagnosticLine(out, file.path, diagnostic);
            out += '\n';
        }
    }
    return out;
}

std::string LintJson(const std::vector<LintedFile>& files) {
    std::string out = "{\"diagnostics\":[";
    // Kept outside both loops, since the findings of all files share one array; a file without
    // findings adds nothing, not even a comma.
    bool first = true;
    for (const LintedFile& file : files) {
        for (const Diagnostic& diagnostic : file.diagnostics) {
            if (!first) out += ',';
            first = false;
            out += "{\"file\":";
            AppendJsonText(out, file.path);
            out += ",\"line\":";
            AppendNumberOrNull(out, diagnostic.hasPosition, diagnostic.position.line);
            out += ",\"column\":";
            // This column counts bytes, unlike the one LintSarif writes.
            AppendNumberOrNull(out, diagnostic.hasPosition, diagnostic.position.column);
            out += ",\"severity\":";
            AppendJsonText(out, SeverityName(diagnostic.rule->severity));
            out += ",\"rule\":";
            AppendJsonText(out, diagnostic.rule->id);
            out += ",\"message\":";
            AppendJsonText(out, diagnostic.message);
            out += '}';
        }
    }
    out += "]}\n";
    return out;
}

std::string LintSarif(const std::vector<LintedFile>& files, std::string_view toolVersion) {
    const std::vector<LintRule>& rules = LintRules();
    std::string out = "{\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{\"name\":\"orvane\",\"version\":";
    AppendJsonText(out, toolVersion);
    out += ",\"rules\":[";
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (i > 0) out += ',';
        out += "{\"id\":";
        AppendJsonText(out, rules[i].id);
        out += ",\"shortDescription\":{\"text\":";
        AppendJsonText(out, rules[i].summary);
        out += "},\"defaultConfiguration\":{\"level\":";
        AppendJsonText(out, SarifLevel(rules[i].severity));
        out += "}}";
    }
    out += "]}},\"columnKind\":\"unicodeCodePoints\",\"results\":[";
    bool first = true;
    for (const LintedFile& file : files) {
        for (const Diagnostic& diagnostic : file.diagnostics) {
            if (!first) out += ',';
            first = false;
            out += "{\"ruleId\":";
            AppendJsonText(out, diagnostic.rule->id);
            // The index comes from pointer subtraction, so `rule` must point into the vector
            // LintRules returns, not at a copy. It matches the rules array above because that is
            // written in the same order: the third rule gives 2.
            out += ",\"ruleIndex\":" + std::to_string(diagnostic.rule - rules.data());
            out += ",\"level\":";
            AppendJsonText(out, SarifLevel(diagnostic.rule->severity));
            out += ",\"message\":{\"text\":";
            AppendJsonText(out, diagnostic.message);
            out += "},\"locations\":[{\"physicalLocation\":{\"artifactLocation\":{\"uri\":";
            AppendJsonText(out, PathUri(file.path));
            out += '}';
            if (diagnostic.hasPosition) {
                // `codePointColumn` stays 0 until AddCodePointColumns has run, while SARIF counts
                // columns from 1.
                out += ",\"region\":{\"startLine\":" + std::to_string(diagnostic.position.line) +
                       ",\"startColumn\":" + std::to_string(diagnostic.codePointColumn) +
                       ",\"byteOffset\":" + std::to_string(diagnostic.offset) + '}';
            }
            // Closes the physicalLocation, the location, the locations array and the result;
            // artifactLocation and region are closed already.
            out += "}}]}";
        }
    }
    out += "]}]}\n";
    return out;
}

} // namespace Orvane::Tool
