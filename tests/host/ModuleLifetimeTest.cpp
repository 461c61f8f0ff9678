// Loading and unloading the library many times in one process, as a host
// with plug-ins does: each load starts with an empty constant table, answers
// every export, and gives back at unload what it took (on Windows: TLS and
// FLS slots, counted before and after). A host that used up every TLS slot
// before it loaded the library still gets its answers.
//
// Wine shows the slot leak and exhaustion as Windows has them (Wine's TLS has
// a fixed number of slots too, though not the same number), and its loader
// gives a dynamically loaded module its implicit TLS block as Windows does.
// It cannot show what other DLLs of a real host take meanwhile.
#include "ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace HostTests {
namespace {

// A copy of the built library under a name of its own: the loader would hand
// out the instance the other host tests hold for the built one itself, so
// only the copy's loads are fresh ones.
const std::string& LibraryCopy() {
    static const std::string copy = [] {
#ifdef _WIN32
        const std::string path = TempPath("Orvane-cycles.dll");
#else
        const std::string path = TempPath("libOrvane-cycles.so");
#endif
        std::error_code error;
        std::filesystem::copy_file(FileSystemPath(NativePath(ORVANE_LIBRARY_PATH)), FileSystemPath(path),
                                   std::filesystem::copy_options::overwrite_existing, error);
        EXPECT_FALSE(error) << error.message();
        return path;
    }();
    return copy;
}

// One load of the library copy, with its exports, unloaded again at
// destruction.
class LoadedModule {
public:
    LoadedModule() {
        const std::string& path = LibraryCopy();
#ifdef _WIN32
        const int units = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(units), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], units);
        fresh_ = GetModuleHandleW(wide.c_str()) == nullptr;
        module_ = LoadLibraryW(wide.c_str());
#else
        // glibc keeps some libraries mapped after dlclose (a sanitizer's
        // runtime, or C++ unique symbols, can pin them): then a load is no
        // fresh one.
        void* kept = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        fresh_ = kept == nullptr;
        if (kept != nullptr) dlclose(kept);
        module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~LoadedModule() {
        if (module_ == nullptr) return;
#ifdef _WIN32
        FreeLibrary(module_);
#else
        dlclose(module_);
#endif
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // Whether this load made a new instance rather than reusing a kept one.
    bool fresh() const { return fresh_; }

    template <class F>
    F* Function(const char* name) const {
#ifdef _WIN32
        return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
#else
        return reinterpret_cast<F*>(dlsym(module_, name));
#endif
    }

private:
    bool fresh_ = false;
#ifdef _WIN32
    HMODULE module_;
#else
    void* module_;
#endif
};

constexpr char kDocument[] = R"(<device_data>
  <xml_version value="2.1"/>
  <setting><volume value="7"/></setting>
  <constant><rate fs_48000="44100"/><cycle_gain gain="-3"/></constant>
  <endpoint type="speaker" brand="B" model="M"><profile type="music"><tuning-cp><a value="1"/></tuning-cp></profile></endpoint>
</device_data>)";
constexpr char kTuning[] = "frequency=44100\r\n\r\n[tuning-cp] :\r\na=1";

// Calls every export of one freshly loaded module, through a good document
// and a broken one (whose fault is raised and caught inside); empty when all
// answers were right, else what went wrong.
std::string UseEveryExport(const LoadedModule& module, const std::string& good, const std::string& broken) {
    if (!module.loaded()) return "the library did not load";
    auto open = module.Function<OpenTuningFileFn>("OpenTuningFile");
    auto close = module.Function<CloseTuningFileFn>("CloseTuningFile");
    auto freeBuffer = module.Function<FreeBufferFn>("FreeBuffer");
    auto version = module.Function<GetFormatVersionFn>("GetFormatVersion");
    auto brandAndModel = module.Function<GetBrandAndModelFn>("GetBrandAndModel");
    auto settings = module.Function<ParseSettingsFn>("ParseSettings");
    auto tuning = module.Function<ParseTuningDataFn>("ParseTuningData");
    auto constant = module.Function<GetXmlConstantValueFn>("GetXmlConstantValue");
    if (!open || !close || !freeBuffer || !version || !brandAndModel || !settings || !tuning || !constant) {
        return "an export is missing";
    }
    if (module.fresh() && constant("cycle_gain") != nullptr) return "a fresh load's constant table is not empty";
    if (open(broken.c_str()) != nullptr) return "the broken document opened";
    char buffer[16] = "untouched";
    version(broken.c_str(), buffer, sizeof buffer);
    if (std::string(buffer) != "untouched") return "GetFormatVersion wrote for the broken document";
    version(good.c_str(), buffer, sizeof buffer);
    if (std::string(buffer) != "2.1") return "GetFormatVersion gave " + std::string(buffer);
    char brand[8] = "";
    char model[8] = "";
    brandAndModel(good.c_str(), brand, sizeof brand, model, sizeof model);
    if (std::string(brand) != "B" || std::string(model) != "M") return "GetBrandAndModel gave the wrong names";

    DocumentHandle document = open(good.c_str());
    if (document == nullptr) return "OpenTuningFile failed";
    std::string problem;
    char* settingsText = settings(document);
    if (settingsText == nullptr) problem = "ParseSettings failed";
    freeBuffer(settingsText);
    char* text = tuning(document, "speaker", "", "", "", "music");
    if (text == nullptr || std::string(text) != kTuning) problem = "ParseTuningData gave the wrong text";
    freeBuffer(text);
    const char* gain = constant("cycle_gain");
    if (gain == nullptr || std::string(gain) != "-3") problem = "GetXmlConstantValue gave the wrong value";
    close(document);
    return problem;
}

#ifdef _WIN32
// How many slots TlsAlloc (or FlsAlloc) still gives this process.
template <class Alloc, class Free>
std::size_t FreeSlots(Alloc alloc, Free release, DWORD outOfSlots) {
    std::vector<DWORD> taken;
    for (DWORD slot; (slot = alloc()) != outOfSlots;) taken.push_back(slot);
    for (DWORD slot : taken) release(slot);
    return taken.size();
}

std::size_t FreeTlsSlots() { return FreeSlots([] { return TlsAlloc(); }, TlsFree, TLS_OUT_OF_INDEXES); }
std::size_t FreeFlsSlots() { return FreeSlots([] { return FlsAlloc(nullptr); }, FlsFree, FLS_OUT_OF_INDEXES); }

TEST(ModuleLifetimeTest, LoadUseUnloadCyclesGiveBackEverySlot) {
    ScratchFile good("cycle-good.xml", kDocument);
    ScratchFile broken("cycle-broken.xml", "<device_data/ >");
    const std::size_t tlsBefore = FreeTlsSlots();
    const std::size_t flsBefore = FreeFlsSlots();
    for (int cycle = 0; cycle < 5000; ++cycle) {
        const LoadedModule module;
        ASSERT_TRUE(module.fresh()) << "cycle " << cycle << ": the last unload left the library loaded";
        const std::string problem = UseEveryExport(module, good.path(), broken.path());
        ASSERT_EQ(problem, "") << "cycle " << cycle;
    }
    EXPECT_EQ(FreeTlsSlots(), tlsBefore);
    EXPECT_EQ(FreeFlsSlots(), flsBefore);
}

TEST(ModuleLifetimeTest, AHostWithNoTlsSlotLeftGetsEveryAnswer) {
    ScratchFile good("exhausted-good.xml", kDocument);
    ScratchFile broken("exhausted-broken.xml", "<device_data/ >");
    std::vector<DWORD> taken;
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(slot);
    std::string problem;
    {
        const LoadedModule module;
        problem = UseEveryExport(module, good.path(), broken.path());
    }
    for (DWORD slot : taken) TlsFree(slot);
    EXPECT_FALSE(taken.empty());
    EXPECT_EQ(problem, "");
}
#else
// No slots to count on Linux; the cycles still show a clean start each time
// (and, under the sanitizers and valgrind, that nothing leaks).
TEST(ModuleLifetimeTest, LoadUseUnloadCyclesStartCleanEachTime) {
    ScratchFile good("cycle-good.xml", kDocument);
    ScratchFile broken("cycle-broken.xml", "<device_data/ >");
    for (int cycle = 0; cycle < 50; ++cycle) {
        const LoadedModule module;
        ASSERT_EQ(UseEveryExport(module, good.path(), broken.path()), "") << "cycle " << cycle;
    }
}
#endif

} // namespace
} // namespace HostTests
