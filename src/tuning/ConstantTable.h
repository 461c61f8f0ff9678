// ConstantTable: named value texts shared by every document of the process,
// and LoadConstants, which refreshes it from a document.
#pragma once

#include "xml/XmlElement.h"

#include <map>
#include <string>
#include <string_view>

namespace Orvane {

class ConstantTable {
public:
    // Inserts `name` with `value`, or replaces the value it has.
    void Set(std::string_view name, std::string_view value);
    // The stored value, or null. The text stays at its address until a later
    // Set of the same name or the table's destruction.
    const std::string* Find(std::string_view name) const;

private:
    std::map<std::string, std::string, std::less<>> entries_;
};

// Copies the constants of `root`'s first "constant" child into `table`: each
// child's "target" value, else its "gain" value, under the child's name; else
// its "fs_48000" value under "frequency". A child with none of the three is
// skipped. Entries are only added or overwritten, never removed.
void LoadConstants(const Vell::XmlElement& root, ConstantTable& table);

// The process-wide table, alive from library load to unload.
ConstantTable& ProcessConstantTable();
void CreateProcessConstantTable();
void DestroyProcessConstantTable() noexcept;

} // namespace Orvane
