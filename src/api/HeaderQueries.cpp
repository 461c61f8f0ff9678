// GetFormatVersion and GetBrandAndModel: one or two attributes near the top
// of a file named by its path, written into the caller's buffers.
#include "orvane.h"

#include "api/Document.h"
#include "api/ExceptionBarrier.h"
#include "tuning/ResultText.h"
#include "xml/DocumentLoader.h"

namespace {

// Writes an attribute's value whole or as the empty text; a missing attribute
// leaves the buffer untouched. Returns whether the attribute was there.
bool WriteAttribute(const Vell::XmlElement& element, const char* name, char* buffer, int32_t size) {
    const Vell::XmlAttribute* attribute = element.FindAttribute(name);
    if (attribute == nullptr) return false;
    Orvane::FormatIntoBuffer(buffer, size, "%s", attribute->value);
    return true;
}

} // namespace

extern "C" {

ORVANE_API void GetFormatVersion(const char* path, char* buffer, int32_t size) {
    Orvane::RunBehindBarrier([&] {
        if (path == nullptr) return;
        const std::unique_ptr<Vell::XmlElement> root = Vell::LoadTuningFileHeader(path);
        if (!Orvane::IsTuningRoot(*root)) return;
        if (const Vell::XmlElement* version = root->FindChild("xml_version")) {
            WriteAttribute(*version, "value", buffer, size);
        }
    });
}

ORVANE_API void GetBrandAndModel(const char* path, char* brandBuffer, int32_t brandSize, char* modelBuffer,
                                 int32_t modelSize) {
    Orvane::RunBehindBarrier([&] {
        if (path == nullptr) return;
        const std::unique_ptr<Vell::XmlElement> root = Vell::LoadTuningFileHeader(path);
        if (!Orvane::IsTuningRoot(*root)) return;
        const Vell::XmlElement* endpoint = root->FindChild("endpoint");
        if (endpoint == nullptr) return;
        if (!WriteAttribute(*endpoint, "brand", brandBuffer, brandSize)) return;
        WriteAttribute(*endpoint, "model", modelBuffer, modelSize);
    });
}

} // extern "C"
