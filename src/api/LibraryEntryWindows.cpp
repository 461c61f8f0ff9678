// Orvane.dll's entry point: the process-wide constant table lives from
// process attach to process detach. Every notification reports success.
#include "tuning/ConstantTable.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        try {
            Orvane::CreateProcessConstantTable();
        } catch (...) {
        }
        break;
    case DLL_PROCESS_DETACH:
        Orvane::DestroyProcessConstantTable();
        break;
    default:
        break;
    }
    return TRUE;
}
