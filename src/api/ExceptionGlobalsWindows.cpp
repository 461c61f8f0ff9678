// Orvane.dll's own per-thread exception state, in the module's implicit TLS
// block. The C++ runtime's version keeps it in emulated thread-locals, which
// take a TlsAlloc slot on first use that FreeLibrary never returns, and abort
// the host when no slot is left. The loader gives every thread its own copy
// of the block and frees it at unload, and it takes no TlsAlloc slot.
#include <windows.h>

namespace __cxxabiv1 {
// The layout the C++ runtime's exception handling expects.
struct __cxa_eh_globals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};
} // namespace __cxxabiv1

// From the runtime's start-up code: the module's TLS directory and its index.
extern "C" const IMAGE_TLS_DIRECTORY64 _tls_used;
extern "C" ULONG _tls_index;

namespace {

// Part of the TLS template: the loader copies it, zeroed, for every thread.
// The sections .tls$* follow the template's start in name order.
__attribute__((section(".tls$ORV"), aligned(16))) __cxxabiv1::__cxa_eh_globals threadTemplate = {nullptr, 0};

} // namespace

extern "C" __cxxabiv1::__cxa_eh_globals* __cxa_get_globals_fast() noexcept {
    // The thread's TLS vector is at gs:0x58 in its TEB on x64; entry
    // _tls_index is this module's copy of the template. Read with a plain
    // instruction: the optimiser takes __readgsqword's constant address for
    // an access out of bounds and warns.
    char* const* vector;
    __asm__("movq %%gs:0x58, %0" : "=r"(vector));
    const auto offset = reinterpret_cast<ULONG_PTR>(&threadTemplate) - _tls_used.StartAddressOfRawData;
    return reinterpret_cast<__cxxabiv1::__cxa_eh_globals*>(vector[_tls_index] + offset);
}

extern "C" __cxxabiv1::__cxa_eh_globals* __cxa_get_globals() noexcept { return __cxa_get_globals_fast(); }
