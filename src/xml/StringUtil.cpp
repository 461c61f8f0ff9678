// Trimming and character-reference decoding for the texts the parser stores.
#include "xml/StringUtil.h"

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

namespace {

// `decoded` .. `out` is the text decoded so far, ending in a ';'. When it ends
// with one of the five references, that reference is resolved; returns the
// new end. At most one can match: no reference holds a '&' after its first
// byte, so none is the tail of another. The byte before the ';' tells which
// reference it can be, so each ';' costs a few byte comparisons.
char* ResolveReferenceAtEnd(const char* decoded, char* out) {
    const std::size_t length = static_cast<std::size_t>(out - decoded);
    const auto endsWith = [&](const char* reference, std::size_t size) {
        return length >= size && std::memcmp(out - size, reference, size) == 0;
    };
    const auto replace = [&](std::size_t size, char byte) {
        out -= size;
        *out++ = byte;
        return out;
    };
    if (length < 4) return out;
    switch (out[-2]) {
    case 'p':
        // "&amp;" leaves its '&' in place, where the bytes that follow may
        // complete a further reference.
        if (endsWith("&amp;", 5)) return out - 4;
        break;
    case 't':
        if (out[-4] == '&' && out[-3] == 'l') return replace(4, '<');
        if (out[-4] == '&' && out[-3] == 'g') return replace(4, '>');
        if (endsWith("&quot;", 6)) return replace(6, '"');
        break;
    case '9':
        if (endsWith("&#39;", 5)) return replace(5, '\'');
        break;
    default:
        break;
    }
    return out;
}

} // namespace

// One pass gives the result of the five rescanning passes in their order.
// Every reference ends at its ';', and no byte that a replacement writes
// ('&' aside) occurs in any reference, so a reference that some pass would
// find is exactly one that the text decoded so far ends with when its ';'
// arrives. The '&' that "&amp;" leaves behind may begin another reference,
// as the first pass's rescan finds. Nothing before the first '&' changes.
std::size_t StringUtil::DecodeCharacterReferencesInPlace(char* text, std::size_t length) {
    if (length == 0) return 0;
    char* const first = static_cast<char*>(std::memchr(text, '&', length));
    if (first == nullptr) return length;
    const char* in = first;
    const char* const end = text + length;
    char* out = first;
    for (; in != end; ++in) {
        const char c = *in;
        *out++ = c;
        if (c == ';') out = ResolveReferenceAtEnd(text, out);
    }
    return static_cast<std::size_t>(out - text);
}

} // namespace Vell
