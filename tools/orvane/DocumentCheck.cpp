// The check behind `orvane check`: the library's own load and parse, with
// the reader's exception caught here and its cursor turned into a line and
// a column.
#include "DocumentCheck.h"

#include "xml/Parser.h"
#include "xml/StringUtil.h"
#include "xml/XmlElement.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>

namespace Orvane::Tool {

TextPosition PositionOf(std::string_view text, std::size_t offset) {
    TextPosition position;
    const std::string_view before = text.substr(0, offset);
    std::size_t lineStart = 0;
    for (std::size_t found = before.find('\n'); found != std::string_view::npos;
         found = before.find('\n', found + 1)) {
        ++position.line;
        lineStart = found + 1;
    }
    position.column = before.size() - lineStart + 1;
    return position;
}

namespace {

void AppendVisible(std::string& out, std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7F) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
}

// The length of the reader's head before its quote of `rest`, or npos when
// `message` does not end with such a quote. what() gives the message as a C
// text, so a quote of a rest that holds a NUL byte ends just before it.
std::size_t QuotedRestStart(std::string_view message, std::string_view rest) {
    constexpr std::string_view kOpenQuote = ": [";
    const std::size_t nul = rest.find('\0');
    const std::string ending = nul == std::string_view::npos
                                   ? std::string(kOpenQuote).append(rest).append("]")
                                   : std::string(kOpenQuote).append(rest.substr(0, nul));
    if (message.size() < ending.size() || message.substr(message.size() - ending.size()) != ending) {
        return std::string_view::npos;
    }
    return message.size() - ending.size();
}

} // namespace

std::string ShortenMessage(std::string_view message, std::string_view text, std::size_t offset) {
    const std::string_view rest = text.substr(std::min(offset, text.size()));
    std::string out;
    // The cursor's faults quote the whole rest of the document, which may be
    // most of the file: only the start of its first line is worth showing.
    const std::size_t headEnd = QuotedRestStart(message, rest);
    if (headEnd != std::string_view::npos) {
        const std::size_t cut = std::min({rest.find_first_of("\r\n"), kExcerptBytes, rest.size()});
        AppendVisible(out, message.substr(0, headEnd));
        out += ": [";
        AppendVisible(out, rest.substr(0, cut));
        if (cut < rest.size()) out += "...";
        out += "]";
        return out;
    }
    AppendVisible(out, message);
    return out;
}

CheckResult CheckText(std::string_view text) {
    CheckResult result;
    Vell::Parser parser(text.data(), text.size());
    try {
        const auto root = std::make_unique<Vell::XmlElement>(parser);
        result.opens = true;
        result.rootPrefix = std::string(root->prefix.view());
        result.rootName = std::string(root->name.view());
        return result;
    } catch (const std::exception& fault) {
        result.message = fault.what();
    }
    // Every fault of the reader is raised with the cursor where it was found.
    result.hasPosition = true;
    result.offset = static_cast<std::size_t>(parser.cursor - parser.begin);
    result.position = PositionOf(text, result.offset);
    result.shortMessage = ShortenMessage(result.message, text, result.offset);
    return result;
}

CheckResult CheckFile(const std::string& path) {
    std::string text;
    try {
        // The library's limit: a document's length is a 32-bit count.
        text = Vell::StringUtil::LoadFile(path, UINT32_MAX);
    } catch (const std::exception& fault) {
        CheckResult result;
        result.message = fault.what();
        result.shortMessage = ShortenMessage(result.message, std::string_view(), 0);
        return result;
    }
    return CheckText(text);
}

} // namespace Orvane::Tool
