// Loading a tuning file: read it whole, parse its root element over the
// bytes, then drop the bytes (the tree holds its own copies).
#include "xml/DocumentLoader.h"

#include "xml/Parser.h"
#include "xml/StringUtil.h"

#include <cstdint>

namespace Vell {

std::unique_ptr<XmlElement> LoadTuningFile(const std::string& path) {
    // A document's length is a 32-bit count; a longer file is refused rather
    // than parsed as a truncated prefix.
    const std::string text = StringUtil::LoadFile(path, UINT32_MAX);
    Parser parser(text.data(), text.size());
    return std::make_unique<XmlElement>(parser);
}

} // namespace Vell
