// Opening a document file, and reading it whole into memory.
#include "xml/FileInputStream.h"

#include "platform/Platform.h"
#include "xml/StringUtil.h"

#include <limits>

namespace Vell {

FileInputStream::FileInputStream(const std::string& path) {
    clear();
    if (Orvane::Platform::OpenForSharedReading(*rdbuf(), path)) {
        clear();
    } else {
        setstate(std::ios::failbit);
    }
}

std::string StringUtil::LoadFile(const std::string& path) {
    return LoadFile(path, std::numeric_limits<std::uint64_t>::max());
}

std::string StringUtil::LoadFile(const std::string& path, std::uint64_t maxBytes) {
    FileInputStream stream(path);
    if (!stream.is_open()) throw Exception("unable to open file '" + path + "'");

    // Read in large blocks straight into the result until the stream ends. The
    // file's current size only sizes the first buffer (one byte more, so that
    // the end is seen without growing); a file that grows or shrinks
    // meanwhile still reads to its end. A read error ends the text where it
    // happened.
    constexpr std::size_t kBlock = 64 * 1024;
    const std::uint64_t hint = Orvane::Platform::FileSizeHint(path);
    if (hint > maxBytes) throw Exception("file too large '" + path + "'");
    std::string text;
    if (hint < text.max_size()) text.resize(static_cast<std::size_t>(hint) + 1);
    std::size_t length = 0;
    std::streambuf& buffer = *stream.rdbuf();
    for (;;) {
        if (text.size() == length) text.resize(text.size() < kBlock ? kBlock : text.size() * 2);
        const std::streamsize got =
            buffer.sgetn(&text[length], static_cast<std::streamsize>(text.size() - length));
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
        if (length > maxBytes) throw Exception("file too large '" + path + "'");
    }
    text.resize(length);
    return text;
}

} // namespace Vell
