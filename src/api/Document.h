// What a DocumentHandle is inside the library, and the root check.
#pragma once

#include "orvane.h"
#include "xml/XmlElement.h"

namespace Orvane {

inline const Vell::XmlElement* RootOf(DocumentHandle handle) {
    return reinterpret_cast<const Vell::XmlElement*>(handle);
}

// The only root the queries accept: named exactly "device_data".
inline bool IsTuningRoot(const Vell::XmlElement& root) { return root.name == "device_data"; }

} // namespace Orvane
