// The built library loads at run time, as a host loads it, and every export
// is found by its undecorated name.
#include "HostLibrary.h"

#include <gtest/gtest.h>

namespace {

TEST(HostLoadTest, EveryExportIsFoundByName) {
    static const char* const kExports[] = {
        "OpenTuningFile",
        "CloseTuningFile",
        "FreeBuffer",
        "GetFormatVersion",
        "GetBrandAndModel",
        "ParseSettings",
        "ParseTuningData",
        "GetXmlConstantValue",
    };
    const HostLibrary& library = HostLibrary::Get();
    for (const char* name : kExports) {
        SCOPED_TRACE(name);
        EXPECT_NE(library.Symbol(name), nullptr);
    }
    EXPECT_EQ(library.Symbol("OpenTuningFil"), nullptr);
}

} // namespace
