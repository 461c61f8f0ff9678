// The exports that manage lifetimes: opening and closing documents, and
// releasing result texts.
#include "orvane.h"

#include "api/ExceptionBarrier.h"
#include "tuning/ResultText.h"
#include "xml/DocumentLoader.h"

#include <memory>

extern "C" {

ORVANE_API DocumentHandle OpenTuningFile(const char* path) {
    return Orvane::RunBehindBarrier<DocumentHandle>(nullptr, [&]() -> DocumentHandle {
        if (path == nullptr) return nullptr;
        return reinterpret_cast<DocumentHandle>(Vell::LoadTuningFile(path).release());
    });
}

// Neither body throws today; like every export, they still run behind the
// barrier, so that no later change to them can let an exception out.
ORVANE_API void CloseTuningFile(DocumentHandle handle) {
    Orvane::RunBehindBarrier([&] { std::unique_ptr<Vell::XmlElement> root(reinterpret_cast<Vell::XmlElement*>(handle)); });
}

ORVANE_API void FreeBuffer(char* buffer) {
    Orvane::RunBehindBarrier([&] { Orvane::FreeResultText(buffer); });
}

} // extern "C"
