// The exports that manage lifetimes: opening and closing documents, and
// releasing result texts.
#include "orvane.h"

#include "api/ExceptionBarrier.h"
#include "api/ResultText.h"
#include "xml/DocumentLoader.h"

extern "C" {

ORVANE_API DocumentHandle OpenTuningFile(const char* path) {
    return Orvane::RunBehindBarrier<DocumentHandle>(nullptr, [&]() -> DocumentHandle {
        if (path == nullptr) return nullptr;
        return reinterpret_cast<DocumentHandle>(Vell::LoadTuningFile(path).release());
    });
}

ORVANE_API void CloseTuningFile(DocumentHandle handle) {
    std::unique_ptr<Vell::XmlElement> root(reinterpret_cast<Vell::XmlElement*>(handle));
}

ORVANE_API void FreeBuffer(char* buffer) { Orvane::FreeResultText(buffer); }

} // extern "C"
