// Loading a tuning file: read it whole, parse its root element over the
// bytes, then drop the bytes (the tree holds its own copies).
#include "xml/DocumentLoader.h"

#include "xml/Parser.h"
#include "xml/StringUtil.h"

#include <cstdint>

namespace Vell {

namespace {

std::unique_ptr<XmlElement> Load(const std::string& path, std::size_t storedDepth) {
    // A document's length is a 32-bit count; a longer file is refused rather
    // than parsed as a truncated prefix.
    const StringUtil::FileBytes text = StringUtil::LoadFileBytes(path, UINT32_MAX);
    Parser parser(text.data.get(), text.size);
    return std::make_unique<XmlElement>(parser, storedDepth);
}

} // namespace

std::unique_ptr<XmlElement> LoadTuningFile(const std::string& path) {
    return Load(path, static_cast<std::size_t>(XmlElement::kMaxDepth));
}

std::unique_ptr<XmlElement> LoadTuningFileHeader(const std::string& path) { return Load(path, 2); }

} // namespace Vell
