// ParseSettings: the children of the root's first "setting" element as
// name=value lines.
#include "orvane.h"

#include "api/Document.h"
#include "api/ExceptionBarrier.h"
#include "tuning/ResultText.h"

#include <cstdint>

extern "C" {

ORVANE_API char* ParseSettings(DocumentHandle handle) {
    return Orvane::RunBehindBarrier<char*>(nullptr, [&]() -> char* {
        if (handle == nullptr) return nullptr;
        const Vell::XmlElement& root = *Orvane::RootOf(handle);
        if (!Orvane::IsTuningRoot(root)) return nullptr;
        const Vell::XmlElement* settings = root.FindChild("setting");
        if (settings == nullptr) return nullptr;

        // The text's size before any of it is written, so that its block is
        // allocated once: a setting without a value fails before anything is
        // allocated, and a long text is not copied at each doubling. Values
        // cut by a NUL make this an upper bound.
        std::int64_t size = 1;
        for (const Vell::XmlElement* setting : settings->children) {
            const Vell::XmlAttribute* value = setting->FindAttribute("value");
            if (value == nullptr) return nullptr;
            size += static_cast<std::int64_t>(setting->name.size()) + static_cast<std::int64_t>(value->value.size()) + 3;
        }

        Orvane::ResultText result;
        result.Reserve(size);
        for (const Vell::XmlElement* setting : settings->children) {
            result.Append(setting->name, setting->FindAttribute("value")->value);
        }
        return result.Release();
    });
}

} // extern "C"
