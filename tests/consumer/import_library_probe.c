/*
 * Linked by Microsoft's linker interface (lld-link) against lib/Orvane.lib,
 * without any C runtime: it calls all eight exports, so the link fails when
 * the import library lacks one, and the exit status says whether the DLL
 * answered. ORVANE_PROBE_FILE is the path of a tuning file whose endpoint of
 * type "speaker" has a profile "music".
 */
#include "orvane.h"

static int StartsWith(const char* text, const char* prefix) {
    while (*prefix != '\0') {
        if (*text++ != *prefix++) return 0;
    }
    return 1;
}

int ProbeEntry(void) {
    static char version[64];
    static char brand[64];
    static char model[64];
    DocumentHandle document;
    char* settings;
    char* tuning;
    int ok;

    GetFormatVersion(ORVANE_PROBE_FILE, version, (int32_t)sizeof version);
    GetBrandAndModel(ORVANE_PROBE_FILE, brand, (int32_t)sizeof brand, model, (int32_t)sizeof model);
    document = OpenTuningFile(ORVANE_PROBE_FILE);
    if (document == 0) return 3;
    settings = ParseSettings(document);
    tuning = ParseTuningData(document, "speaker", "", "", "", "music");
    ok = version[0] != '\0' && brand[0] != '\0' && settings != 0 && tuning != 0 &&
         StartsWith(tuning, "frequency=") && GetXmlConstantValue("frequency") != 0;
    FreeBuffer(tuning);
    FreeBuffer(settings);
    CloseTuningFile(document);
    return ok ? 0 : 4;
}
