// The constant table and its refresh from a document's "constant" element.
#include "tuning/ConstantTable.h"

#include <new>
#include <type_traits>

namespace Orvane {

void ConstantTable::Set(std::string_view name, std::string_view value) {
    const auto found = entries_.find(name);
    if (found != entries_.end()) {
        // An unchanged value keeps its text where it is. A changed one is
        // copied in place, or into a new block before the old one is
        // released, so a failed copy leaves the old value whole.
        if (found->second != value) found->second.assign(value.data(), value.size());
    } else {
        entries_.emplace(std::string(name), std::string(value));
    }
}

const std::string* ConstantTable::Find(std::string_view name) const {
    const auto found = entries_.find(name);
    return found != entries_.end() ? &found->second : nullptr;
}

void LoadConstants(const Vell::XmlElement& root, ConstantTable& table) {
    const Vell::XmlElement* constants = root.FindChild("constant");
    if (constants == nullptr) return;
    for (const Vell::XmlElement* child : constants->children) {
        if (const Vell::XmlAttribute* target = child->FindAttribute("target")) {
            table.Set(child->name, target->value);
        } else if (const Vell::XmlAttribute* gain = child->FindAttribute("gain")) {
            table.Set(child->name, gain->value);
        } else if (const Vell::XmlAttribute* rate = child->FindAttribute("fs_48000")) {
            table.Set("frequency", rate->value);
        }
    }
}

namespace {
// Storage for the process-wide table, constructed and destroyed explicitly by
// the library's load and unload notifications.
std::aligned_storage_t<sizeof(ConstantTable), alignof(ConstantTable)> tableStorage;
ConstantTable* processTable = nullptr;
} // namespace

ConstantTable& ProcessConstantTable() {
    if (processTable == nullptr) CreateProcessConstantTable();
    return *processTable;
}

void CreateProcessConstantTable() {
    if (processTable == nullptr) processTable = new (&tableStorage) ConstantTable();
}

void DestroyProcessConstantTable() noexcept {
    if (processTable != nullptr) {
        processTable->~ConstantTable();
        processTable = nullptr;
    }
}

} // namespace Orvane
