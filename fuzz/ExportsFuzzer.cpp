// libFuzzer target: each input becomes a tuning file, and every export runs
// over it (ExerciseExports). The constant table starts empty for each input,
// so that an input behaves the same whatever ran before it.
#include "ExportsExercise.h"

#include "orvane.h"
#include "tuning/ConstantTable.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct LinkedExports {
    decltype(&::OpenTuningFile) OpenTuningFile = &::OpenTuningFile;
    decltype(&::CloseTuningFile) CloseTuningFile = &::CloseTuningFile;
    decltype(&::FreeBuffer) FreeBuffer = &::FreeBuffer;
    decltype(&::GetFormatVersion) GetFormatVersion = &::GetFormatVersion;
    decltype(&::GetBrandAndModel) GetBrandAndModel = &::GetBrandAndModel;
    decltype(&::ParseSettings) ParseSettings = &::ParseSettings;
    decltype(&::ParseTuningData) ParseTuningData = &::ParseTuningData;
    decltype(&::GetXmlConstantValue) GetXmlConstantValue = &::GetXmlConstantValue;
};

// One scratch file per fuzzing process, written for each input and removed
// after it (libFuzzer may end the process without running exit handlers).
const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        std::string name = (folder != nullptr && *folder != '\0') ? folder : "/tmp";
        return name + "/orvane-exports-fuzz-" + std::to_string(static_cast<long>(getpid())) + ".xml";
    }();
    return path;
}

bool WriteScratchFile(std::string_view bytes) {
    std::FILE* out = std::fopen(ScratchPath().c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!WriteScratchFile(bytes)) {
        std::fprintf(stderr, "cannot write %s\n", ScratchPath().c_str());
        std::abort();
    }
    Orvane::DestroyProcessConstantTable();
    Orvane::CreateProcessConstantTable();
    OrvaneFuzz::ExerciseExports(LinkedExports{}, ScratchPath(), bytes, [](const std::string& message) {
        std::fprintf(stderr, "check failed: %s\n", message.c_str());
        std::abort();
    });
    std::remove(ScratchPath().c_str());
    return 0;
}
