// Reading a tuning file for the tool's own commands: the library's load and
// parse, then the second pass for positions.
#include "ToolDocument.h"

#include "xml/StringUtil.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Platform.h"

namespace Orvane::Tool {

std::string ToolDocument::Where(std::size_t offset) const {
    const TextPosition position = PositionOf(offset);
    return std::to_string(position.line) + ":" + std::to_string(position.column);
}

namespace {

std::string SystemReason(const std::string& path) {
    if (!Platform::IsWellFormedUtf8(path)) return "its name is not well-formed UTF-8, as the library needs";
    const std::filesystem::path file = std::filesystem::u8path(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error) return error.message();
    if (std::filesystem::is_directory(status)) return "it is a directory";
    if (!std::filesystem::is_regular_file(status)) return "it is not a regular file";
    errno = 0;
#ifdef _WIN32
    std::FILE* stream = _wfopen(Platform::Utf8ToWide(path).c_str(), L"rb");
#else
    std::FILE* stream = std::fopen(path.c_str(), "rb");
#endif
    if (stream == nullptr) {
        return errno != 0 ? std::generic_category().message(errno) : std::string("it cannot be opened");
    }
    std::fclose(stream);
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > UINT32_MAX) return "it is 4 GiB or larger, more than the library reads";
    return "it cannot be read";
}

} // namespace

std::string ReadFailureReason(const std::string& path) {
    try {
        return SystemReason(path);
    } catch (const std::exception&) {
        // A path that does not even convert to the system's form.
        return "it cannot be opened";
    }
}

namespace {

// Copies the bytes for the reader to parse in place, in the same pass that
// indexes their lines, so that `text` stays as written. A text the reader
// refuses is scanned for how far it got, and checked for its message.
void Parse(ToolDocument& document) {
    document.readable = true;
    const std::size_t size = document.text.size();
    std::shared_ptr<char[]> parsed(new char[size != 0 ? size : 1]);
    // A copy this large is fresh memory on every read, better faulted in a
    // large page at a time, as the reader's own blocks for such texts are.
    constexpr std::size_t kLargeText = std::size_t{16} << 20;
    if (size >= kLargeText) Platform::HintLargeBuffer(parsed.get(), size);
    document.map = std::make_unique<SourceMap>(document.text, parsed.get(), TextIndex(document.text, parsed.get()));
    try {
        document.root = std::make_unique<Vell::XmlElement>(std::move(parsed), size,
                                                           static_cast<std::size_t>(Vell::XmlElement::kMaxDepth));
    } catch (const std::exception&) {
        document.root.reset();
        document.map->parsed = nullptr;
        document.refusal = CheckText(document.text);
        document.scan = ScanSource(document.text);
    }
}

} // namespace

std::unique_ptr<ToolDocument> ReadToolDocument(const std::string& path) {
    auto owned = std::make_unique<ToolDocument>();
    ToolDocument& document = *owned;
    document.path = path;
    try {
        // The library's limit: a document's length is a 32-bit count.
        Vell::StringUtil::FileBytes file = Vell::StringUtil::LoadFileBytes(path, UINT32_MAX);
        document.bytes = std::move(file.data);
        document.text = std::string_view(document.bytes.get(), file.size);
    } catch (const std::exception&) {
        document.readError = ReadFailureReason(path);
        document.map = std::make_unique<SourceMap>(document.text);
        return owned;
    }
    Parse(document);
    return owned;
}

std::unique_ptr<ToolDocument> ReadToolText(std::string text) {
    auto owned = std::make_unique<ToolDocument>();
    owned->bytes = std::make_unique<char[]>(text.size() != 0 ? text.size() : 1);
    if (!text.empty()) std::memcpy(owned->bytes.get(), text.data(), text.size());
    owned->text = std::string_view(owned->bytes.get(), text.size());
    Parse(*owned);
    return owned;
}

} // namespace Orvane::Tool
