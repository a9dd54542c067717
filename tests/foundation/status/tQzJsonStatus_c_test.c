/* The JSON status header used from C. */
#include "foundation/status/tQzJsonStatus.h"

#include <stdlib.h>
#include <string.h>

/* Returns nonzero when every step held, leaving the assertion to the caller. */
int qzTestJsonStatusFromC(void) {
    static const tQzStatusLocation kLocation = {"cfile", 3, QZ_STATUS_COMPONENT,
                                                "qzquobeerr_osFault"};
    tQzJsonStatus l_status = QZ_JSON_STATUS_INIT;
    /* The order matters: strcmp runs only after the error was set, so it has a text to read. */
    int l_ok = qzStatusSetError(&l_status, qzquobeerr_osFault, &kLocation) &&
               strcmp(l_status.text, "{\"error_constant\":\"qzquobeerr_osFault\",\"file\":"
                                     "\"cfile\",\"line\":3,\"component\":\"vorbex\"}") == 0 &&
               qzJsonGetInt(qzJsonFindMember(l_status.text, "line")) == 3;
    /* Resizing to 0 frees the text, also after a failed comparison. */
    l_status.resize(&l_status, 0);
    return l_ok && l_status.text == NULL;
}
