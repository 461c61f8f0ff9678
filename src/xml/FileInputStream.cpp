// Vell::FileInputStream, and reading a document file whole into memory.
#include "xml/FileInputStream.h"

#include "platform/Platform.h"
#include "xml/StringUtil.h"

#include <cstring>
#include <limits>
#include <memory>
#include <utility>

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

namespace {

// Growable storage whose new bytes are left uninitialised, for reading into.
class ReadBuffer {
public:
    std::size_t size() const { return size_; }
    std::size_t max_size() const { return std::numeric_limits<std::size_t>::max(); }
    char* data() { return bytes_.get(); }
    // Keeps the first bytes up to the new size.
    void resize(std::size_t size) {
        if (size > capacity_) {
            std::unique_ptr<char[]> larger(new char[size]);
            Orvane::Platform::HintLargeBuffer(larger.get(), size);
            if (size_ != 0) std::memcpy(larger.get(), bytes_.get(), size_);
            bytes_ = std::move(larger);
            capacity_ = size;
        }
        size_ = size;
    }
    std::unique_ptr<char[]> Release() { return std::move(bytes_); }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Reads the file at `path` whole into `text` (a std::string or a
// ReadBuffer), in large reads straight into it until the file ends. The size
// of the open file sizes the buffer (one byte more, so that the end is seen
// without growing); a file that grows or shrinks meanwhile still reads to its
// end. A read error ends the text where it happened.
template <class Text>
void ReadWholeFile(const std::string& path, std::uint64_t maxBytes, Text& text) {
    Orvane::Platform::SharedFile file;
    if (!file.Open(path)) throw StringUtil::Exception("unable to open file '" + path + "'");

    constexpr std::size_t kBlock = 64 * 1024;
    const std::uint64_t size = file.Size();
    if (size > maxBytes) throw StringUtil::Exception("file too large '" + path + "'");
    if (size < text.max_size()) text.resize(static_cast<std::size_t>(size) + 1);
    std::size_t length = 0;
    for (;;) {
        if (text.size() == length) text.resize(text.size() < kBlock ? kBlock : text.size() * 2);
        const std::size_t wanted = text.size() - length;
        const std::size_t got = file.Read(text.data() + length, wanted);
        if (got == 0) break;
        length += got;
        if (length > maxBytes) throw StringUtil::Exception("file too large '" + path + "'");
        // A read that stops short exactly at the size the open file had is
        // at its end: the read that would confirm it is left out (a server
        // round trip under some systems). Any other short read reads on.
        if (got < wanted && length == size) break;
    }
    text.resize(length);
}

} // namespace

std::string StringUtil::LoadFile(const std::string& path, std::uint64_t maxBytes) {
    std::string text;
    ReadWholeFile(path, maxBytes, text);
    return text;
}

StringUtil::FileBytes StringUtil::LoadFileBytes(const std::string& path, std::uint64_t maxBytes) {
    ReadBuffer buffer;
    ReadWholeFile(path, maxBytes, buffer);
    FileBytes file;
    file.size = buffer.size();
    file.data = buffer.Release();
    return file;
}

} // namespace Vell
