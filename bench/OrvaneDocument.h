// An Orvane document held open by the benchmarks that query a loaded file,
// and the tuning query they time.
#pragma once

#include "BenchRegistry.h"
#include "TuningDocumentGenerator.h"

#include "orvane.h"

#include <memory>

namespace Orvane::Bench {

struct OpenDocument {
    explicit OpenDocument(DocumentHandle opened) : handle(opened) {}
    ~OpenDocument() { CloseTuningFile(handle); }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;
    DocumentHandle handle;
};

// `file` opened once and kept in the loaded-document slot; null when it
// does not open.
inline OpenDocument* OrvaneLoaded(const DocumentFile& file) {
    return LoadedDocumentSlot::Get<OpenDocument>("orvane:" + file.path, [&] {
        const DocumentHandle handle = OpenTuningFile(file.path.c_str());
        return handle != nullptr ? std::make_shared<OpenDocument>(handle) : nullptr;
    });
}

inline char* OrvaneTuning(DocumentHandle handle, const TuningSelectionArgs& s) {
    return ParseTuningData(handle, s.endpointType.c_str(), s.operatingMode.c_str(), s.endpointBrand.c_str(),
                           s.endpointModel.c_str(), s.profileType.c_str());
}

} // namespace Orvane::Bench
