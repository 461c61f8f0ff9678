// Loading a tuning file: read it whole, then parse its root element over the
// bytes, which the tree keeps: its texts are views into them. A cursor fault
// keeps them too, since its message quotes them.
#include "xml/DocumentLoader.h"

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
    return std::make_unique<XmlElement>(std::shared_ptr<char[]>(std::move(file.data)), file.size, storedDepth);
}

} // namespace

std::unique_ptr<XmlElement> LoadTuningFile(const std::string& path) {
    return Load(path, static_cast<std::size_t>(XmlElement::kMaxDepth));
}

std::unique_ptr<XmlElement> LoadTuningFileHeader(const std::string& path) { return Load(path, 2); }

} // namespace Vell
