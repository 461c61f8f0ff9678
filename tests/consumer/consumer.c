/*
 * A host program in C that links Orvane through its installed package: it
 * opens a tuning file, prints the tuning text of one endpoint and profile,
 * and releases the text and the handle.
 *
 *   orvane_consumer FILE ENDPOINT_TYPE PROFILE_TYPE
 *
 * Exit status 0 with the text on stdout, 1 when the file does not open or
 * gives no text, 2 for a wrong command line.
 */
#include "orvane.h"

#include <stdio.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
    DocumentHandle document;
    char* tuning;

    if (argc != 4) {
        fprintf(stderr, "usage: orvane_consumer FILE ENDPOINT_TYPE PROFILE_TYPE\n");
        return 2;
    }
    document = OpenTuningFile(argv[1]);
    if (document == NULL) {
        fprintf(stderr, "orvane_consumer: %s does not open\n", argv[1]);
        return 1;
    }
    /* Empty operating mode, brand and model: any endpoint of the type. */
    tuning = ParseTuningData(document, argv[2], "", "", "", argv[3]);
    CloseTuningFile(document); /* the text stays valid without its handle */
    if (tuning == NULL) {
        fprintf(stderr, "orvane_consumer: no tuning text for %s / %s\n", argv[2], argv[3]);
        return 1;
    }
#ifdef _WIN32
    /* The text's lines already end in CR LF; a text-mode stdout would write
       each as CR CR LF. */
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    fputs(tuning, stdout);
    FreeBuffer(tuning);
    return fflush(stdout) == 0 ? 0 : 1;
}
