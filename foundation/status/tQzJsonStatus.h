/* The JSON status: a status code with a growable JSON text of details, edited in place.
 *
 * Buffer layout whenever text is not null: a NUL-terminated compact JSON object ("{}" when
 * empty), then zero bytes, and the end marker 'J' in the last byte (index capacity - 1). The
 * free room is the number of bytes strictly between the text's NUL and the marker; the text
 * writers find it from a position alone. Usable from C and C++. */
#ifndef QZ_FOUNDATION_STATUS_TQZJSONSTATUS_H
#define QZ_FOUNDATION_STATUS_TQZJSONSTATUS_H

#include "foundation/status/statusCodes.h"

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tQzJsonStatus tQzJsonStatus;

/* The default buffer hook: 0 frees the buffer; a larger size grows it to 512 bytes or the next
 * power of two, keeping the text. */
bool qzStatusJsonRealloc(tQzJsonStatus* a_pStatus, uint32_t a_newCapacity);

/* A fresh record is {0, 0, qzStatusJsonRealloc, null}; its owner releases the buffer by calling
 * resize with 0. */
struct tQzJsonStatus {
#ifdef __cplusplus
    int32_t code = 0;
    uint32_t capacity = 0;
    bool (*resize)(tQzJsonStatus*, uint32_t) = qzStatusJsonRealloc;
    char* text = nullptr;
#else
    int32_t code;
    uint32_t capacity;
    bool (*resize)(tQzJsonStatus*, uint32_t);
    char* text;
#endif
};

#define QZ_JSON_STATUS_INIT                                                                        \
    { 0, 0, qzStatusJsonRealloc, NULL }

/* One static constant record per reporting site. */
typedef struct tQzStatusLocation {
    const char* file;
    uint32_t line;
    const char* component;      /* always QZ_STATUS_COMPONENT */
    const char* error_constant; /* the code's name, or the text of the failing call */
} tQzStatusLocation;

/* Status operations. Null texts count as empty. */
char* qzStatusJsonReset(tQzJsonStatus* a_pStatus, const char* a_text);
bool qzStatusSetError(tQzJsonStatus* a_pStatus, int32_t a_code,
                      const tQzStatusLocation* a_pLocation);
bool qzStatusSetCodeAndLocation(tQzJsonStatus* a_pStatus, int32_t a_code,
                                const tQzStatusLocation* a_pLocation);

/* The status's grow function for writer cursors (a_context is the status): doubles the buffer
 * and returns the position at the same offset in the new text, or null when it cannot grow. */
char* qzStatusTextGrow(char* a_position, void* a_context);

/* Text writers: each takes a position inside a text laid out as above. */
char* qzJsonInsertSpace(char* a_position, size_t a_count);
char* qzJsonEscapeCopy(char* a_destination, const char* a_source);
size_t qzJsonEscapedLength(const char* a_source);
char* qzJsonAddIntMember(char* a_position, const char* a_name, int32_t a_value);
char* qzJsonAddUIntMember(char* a_position, const char* a_name, uint32_t a_value);
char* qzJsonAddLine(char* a_position, int32_t a_value);

/* Text readers: they read no further than the text's terminating NUL. */
const char* qzJsonFindEnd(const char* a_text);
const char* qzJsonFindMember(const char* a_object, const char* a_key);
const char* qzJsonGetString(const char* a_value, size_t* a_pLength);
void qzJsonUnescapeCopy(const char* a_raw, size_t a_count, char* a_destination);
int32_t qzJsonGetInt(const char* a_value);

#ifdef __cplusplus
}
#endif

#endif
