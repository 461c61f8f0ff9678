// ParseSettings: the children of the root's first "setting" element as
// name=value lines.
#include "orvane.h"

#include "api/Document.h"
#include "api/ExceptionBarrier.h"
#include "tuning/ResultText.h"

extern "C" {

ORVANE_API char* ParseSettings(DocumentHandle handle) {
    return Orvane::RunBehindBarrier<char*>(nullptr, [&]() -> char* {
        if (handle == nullptr) return nullptr;
        const Vell::XmlElement& root = *Orvane::RootOf(handle);
        if (!Orvane::IsTuningRoot(root)) return nullptr;
        const Vell::XmlElement* settings = root.FindChild("setting");
        if (settings == nullptr) return nullptr;

        Orvane::ResultText result;
        for (const Vell::XmlElement* setting : settings->children) {
            const Vell::XmlAttribute* value = setting->FindAttribute("value");
            if (value == nullptr) return nullptr;
            result.Append(setting->name, value->value);
        }
        return result.Release();
    });
}

} // extern "C"
