// The eight exports as a host sees them: function pointers looked up by name
// in the built library, and helpers that hand results back through them.
#pragma once

#include "HostLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace HostTests {

// A host knows the handle only as an opaque pointer.
struct HostDocument;
using DocumentHandle = HostDocument*;

using OpenTuningFileFn = DocumentHandle(const char* path);
using CloseTuningFileFn = void(DocumentHandle handle);
using FreeBufferFn = void(char* buffer);
using GetFormatVersionFn = void(const char* path, char* buffer, std::int32_t size);
using GetBrandAndModelFn = void(const char* path, char* brandBuffer, std::int32_t brandSize, char* modelBuffer,
                                std::int32_t modelSize);
using ParseSettingsFn = char*(DocumentHandle handle);
using ParseTuningDataFn = char*(DocumentHandle handle, const char* endpointType, const char* operatingMode,
                                const char* endpointBrand, const char* endpointModel, const char* profileType);
using GetXmlConstantValueFn = const char*(const char* constantName);

struct Exports {
    OpenTuningFileFn* OpenTuningFile = nullptr;
    CloseTuningFileFn* CloseTuningFile = nullptr;
    FreeBufferFn* FreeBuffer = nullptr;
    GetFormatVersionFn* GetFormatVersion = nullptr;
    GetBrandAndModelFn* GetBrandAndModel = nullptr;
    ParseSettingsFn* ParseSettings = nullptr;
    ParseTuningDataFn* ParseTuningData = nullptr;
    GetXmlConstantValueFn* GetXmlConstantValue = nullptr;
    // The names the library does not export, each after a blank; empty when
    // all eight were found.
    std::string missing;
};

// Looks the exports up once per process.
inline const Exports& LookUpExports() {
    static const Exports exports = [] {
        const HostLibrary& library = HostLibrary::Get();
        Exports found;
        auto lookUp = [&](auto*& slot, const char* name) {
            using Function = std::remove_pointer_t<std::remove_reference_t<decltype(slot)>>;
            slot = library.Function<Function>(name);
            if (slot == nullptr) found.missing += std::string(" ") + name;
        };
        lookUp(found.OpenTuningFile, "OpenTuningFile");
        lookUp(found.CloseTuningFile, "CloseTuningFile");
        lookUp(found.FreeBuffer, "FreeBuffer");
        lookUp(found.GetFormatVersion, "GetFormatVersion");
        lookUp(found.GetBrandAndModel, "GetBrandAndModel");
        lookUp(found.ParseSettings, "ParseSettings");
        lookUp(found.ParseTuningData, "ParseTuningData");
        lookUp(found.GetXmlConstantValue, "GetXmlConstantValue");
        return found;
    }();
    return exports;
}

// Base of every host test: the body runs only when all eight exports resolve.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(api.missing, "") << "exports missing from the built library"; }

    const Exports& api = LookUpExports();
};

// Closes a handle through CloseTuningFile when it goes out of scope.
struct DocumentCloser {
    void operator()(HostDocument* handle) const { LookUpExports().CloseTuningFile(handle); }
};
using Document = std::unique_ptr<HostDocument, DocumentCloser>;

// Copies a result text and releases it through FreeBuffer; nullopt for null.
inline std::optional<std::string> TakeText(char* text) {
    if (text == nullptr) return std::nullopt;
    std::string copy(text);
    LookUpExports().FreeBuffer(text);
    return copy;
}

// A constant's value copied out of the library's table; nullopt for null.
inline std::optional<std::string> ConstantValue(const char* name) {
    const char* value = LookUpExports().GetXmlConstantValue(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The byte that fills caller buffers before a call, so that a byte the call
// did not write is still this one afterwards. A letter, so that expected
// buffers read as text: "1.0\0ZZZZ".
constexpr char kUntouched = 'Z';

} // namespace HostTests
