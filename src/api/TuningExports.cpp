// ParseTuningData and GetXmlConstantValue: the tuning query and the constant
// lookup, both over the process-wide constant table.
#include "orvane.h"

#include "api/Document.h"
#include "api/ExceptionBarrier.h"
#include "tuning/ConstantTable.h"
#include "tuning/TuningWalk.h"

extern "C" {

ORVANE_API char* ParseTuningData(DocumentHandle handle, const char* endpointType, const char* operatingMode,
                                 const char* endpointBrand, const char* endpointModel, const char* profileType) {
    return Orvane::RunBehindBarrier<char*>(nullptr, [&]() -> char* {
        if (handle == nullptr) return nullptr;
        const Vell::XmlElement& root = *Orvane::RootOf(handle);
        if (!Orvane::IsTuningRoot(root)) return nullptr;

        Orvane::ConstantTable& table = Orvane::ProcessConstantTable();
        // Runs before the selection arguments are checked, so a call with a null endpointType
        // still refreshes the table before it returns null. Entries from earlier documents stay
        // unless this one sets the same name.
        Orvane::LoadConstants(root, table);
        if (endpointType == nullptr || operatingMode == nullptr || endpointBrand == nullptr ||
            endpointModel == nullptr || profileType == nullptr) {
            return nullptr;
        }
        const Orvane::TuningSelection selection{endpointType, operatingMode, endpointBrand, endpointModel,
                                                profileType};
        std::unique_ptr<Orvane::ResultText> result = Orvane::BuildTuningText(root, selection, table);
        // Release leaves the ResultText without a block, so its destructor does not free the text,
        // which now belongs to the caller.
        return result != nullptr ? result->Release() : nullptr;
    });
}

// The result points into the table's own string: the caller must not free it, and must copy it
// before a later ParseTuningData changes that constant or the table is destroyed.
ORVANE_API const char* GetXmlConstantValue(const char* constantName) {
    return Orvane::RunBehindBarrier<const char*>(nullptr, [&]() -> const char* {
        if (constantName == nullptr) return nullptr;
        const std::string* value = Orvane::ProcessConstantTable().Find(constantName);
        return value != nullptr ? value->c_str() : nullptr;
    });
}

} // extern "C"
