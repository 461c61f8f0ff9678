// Trimming and character-reference decoding for the texts the parser stores.
#include "xml/StringUtil.h"

#include "xml/ByteScan.h"

#include <cstring>

namespace Vell {

namespace {
constexpr std::string_view kWhiteSpace = " \t\r\n";

bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           std::memcmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}
} // namespace

std::string StringUtil::Trim(std::string_view text, std::string_view characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return std::string();
    const std::size_t last = text.find_last_not_of(characters);
    return std::string(text.substr(first, last - first + 1));
}

std::string StringUtil::Trim(std::string_view text) { return Trim(text, kWhiteSpace); }

// Streaming form of the rescan-from-the-start loop. The output never holds an
// occurrence of the pattern; each input byte is appended and, when the output
// then ends with the pattern, that occurrence is the leftmost one of the
// whole working text. It is removed and the replacement is fed back as input,
// so anything the replacement joins together is matched again, exactly as a
// rescan from index 0 would. Every replacement shortens the text, so the
// total work is linear in the text's length.
std::string StringUtil::ReplaceAll(std::string text, std::string_view pattern, std::string_view replacement) {
    if (pattern.empty()) return text;
    const std::size_t start = std::string_view(text).find(pattern);
    if (start == std::string_view::npos) return text;

    // A replacement at least as long as the pattern would never let the
    // rescan loop end when it holds the pattern; such a replacement is not
    // fed back.
    const bool rescanReplacement = replacement.size() < pattern.size();
    const char last = pattern.back();

    std::string out(text, 0, start);
    out.reserve(text.size());
    std::string pending;  // bytes to feed before text[next], in reverse order
    std::size_t next = start;
    while (!pending.empty() || next < text.size()) {
        char c;
        if (!pending.empty()) {
            c = pending.back();
            pending.pop_back();
        } else {
            c = text[next++];
        }
        out.push_back(c);
        if (c == last && EndsWith(out, pattern)) {
            out.resize(out.size() - pattern.size());
            if (rescanReplacement) {
                pending.append(replacement.rbegin(), replacement.rend());
            } else {
                out.append(replacement);
            }
        }
    }
    return out;
}

std::string StringUtil::DecodeCharacterReferences(std::string_view text) {
    std::string result(text);
    result.resize(DecodeCharacterReferencesInPlace(result.data(), result.size()));
    return result;
}

// One pass gives the result of the five rescanning passes in their order.
// Each reference is matched forward from its '&'. "&amp;" leaves its '&' in
// place, where the bytes that follow may complete a further reference, as
// the first pass's rescan finds; so after a '&' every "amp;" is skipped
// before the other four are tried. No byte that a replacement writes ('&'
// aside) occurs in any reference, so no later pass finds a reference that
// this match misses. Nothing before the first '&' changes, and the bytes
// between references move down as whole runs.
std::size_t StringUtil::DecodeCharacterReferencesInPlace(char* text, std::size_t length) {
    const char* const end = text + length;
    const char* in = FindByte(text, end, '&');
    char* out = text + (in - text);
    const auto follows = [&](const char* reference, std::size_t size) {
        return static_cast<std::size_t>(end - in) >= size && std::memcmp(in, reference, size) == 0;
    };
    while (in != end) {
        ++in;  // past the '&'
        while (follows("amp;", 4)) in += 4;
        char decoded = '&';
        if (follows("lt;", 3)) {
            decoded = '<';
            in += 3;
        } else if (follows("gt;", 3)) {
            decoded = '>';
            in += 3;
        } else if (follows("quot;", 5)) {
            decoded = '"';
            in += 5;
        } else if (follows("#39;", 4)) {
            decoded = '\'';
            in += 4;
        }
        *out++ = decoded;
        if (in == end || *in == '&') continue;
        const char* const next = FindByte(in, end, '&');
        const std::size_t run = static_cast<std::size_t>(next - in);
        std::memmove(out, in, run);
        out += run;
        in = next;
    }
    return static_cast<std::size_t>(out - text);
}

} // namespace Vell
