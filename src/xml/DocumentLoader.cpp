// Loading a tuning file: read it whole, parse its root element over the
// bytes, then drop the bytes (the tree holds its own copies). A cursor fault
// takes the bytes with it, since its message quotes them.
#include "xml/DocumentLoader.h"

#include "xml/Parser.h"
#include "xml/StringUtil.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Vell {

namespace {

std::unique_ptr<XmlElement> Load(const std::string& path, std::size_t storedDepth) {
    // A document's length is a 32-bit count; a longer file is refused rather
    // than parsed as a truncated prefix.
    StringUtil::FileBytes file = StringUtil::LoadFileBytes(path, UINT32_MAX);
    const std::shared_ptr<const char[]> text(std::move(file.data));
    Parser parser(text.get(), file.size);
    try {
        return std::make_unique<XmlElement>(parser, storedDepth);
    } catch (Parser::Exception& fault) {
        fault.KeepText(text);
        throw;
    }
}

} // namespace

std::unique_ptr<XmlElement> LoadTuningFile(const std::string& path) {
    return Load(path, static_cast<std::size_t>(XmlElement::kMaxDepth));
}

std::unique_ptr<XmlElement> LoadTuningFileHeader(const std::string& path) { return Load(path, 2); }

} // namespace Vell
