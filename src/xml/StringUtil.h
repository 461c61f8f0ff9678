// Vell::StringUtil: stateless text operations of the reader. Each returns a
// new text and leaves its arguments unchanged.
#pragma once

#include "xml/Exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Vell {

class StringUtil {
public:
    using Exception = ReaderException<StringUtil>;

    // Removes the bytes of `characters` from both ends of `text`.
    static std::string Trim(std::string_view text, std::string_view characters);
    // Trim with space, tab, CR and LF.
    static std::string Trim(std::string_view text);

    // Replaces the leftmost occurrence of `pattern` again and again, each
    // search starting over from the beginning, so text joined by a
    // replacement is matched again. Linear in the text.
    static std::string ReplaceAll(std::string text, std::string_view pattern, std::string_view replacement);

    // Resolves &amp; &quot; &#39; &lt; &gt; in that order, each pass over the
    // previous pass's result; nothing else is decoded.
    static std::string DecodeCharacterReferences(std::string_view text);
    // The same decoding over the `length` bytes at `text`, written over them
    // (a decoded text is never longer than its source); returns the decoded
    // length.
    static std::size_t DecodeCharacterReferencesInPlace(char* text, std::size_t length);

    // The whole content of the file at `path` (UTF-8), byte for byte. Throws
    // Exception "unable to open file '<path>'" when the file cannot be opened.
    static std::string LoadFile(const std::string& path);
    // As above; a file longer than `maxBytes` throws Exception
    // "file too large '<path>'" once the limit is passed.
    static std::string LoadFile(const std::string& path, std::uint64_t maxBytes);

    // A whole file's bytes, in storage that the read fills without clearing
    // it first.
    struct FileBytes {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };
    // LoadFile(path, maxBytes), with the same faults, into FileBytes.
    static FileBytes LoadFileBytes(const std::string& path, std::uint64_t maxBytes);
};

} // namespace Vell
