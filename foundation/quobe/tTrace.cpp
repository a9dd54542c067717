/*
 * Formats text and sends it to the debugger output, and provides the pieces of a trace line. Both
 * write functions of the console destination end in qzsdbg_printf, which formats on its own stack
 * and shares no buffer between threads. The global trace object only holds a pointer to the global
 * destination.
 */
#include "foundation/quobe/tTrace.h"

#include "platform/debugout.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000 {
namespace {

constexpr size_t kOutputSize = 512;
constexpr char kDescription[] = " --destination quobe";

// Defined before g_trace, which keeps its address, and so destroyed after it.
tConsoleTraceDestination g_consoleDestination;
tTrace g_trace(&g_consoleDestination);

// The last a_width characters of a text (all of a shorter one); null counts as empty.
const char* lastCharacters(const char* a_pText, size_t a_width) {
    if (a_pText == nullptr) {
        return "";
    }
    const size_t l_length = std::strlen(a_pText);
    return l_length > a_width ? a_pText + (l_length - a_width) : a_pText;
}

} // namespace

tTrace& theTrace() {
    return g_trace;
}

void qzsdbg_printf(const char* a_pFormat, ...) {
    char l_buffer[kOutputSize];
    va_list l_arguments;
    va_start(l_arguments, a_pFormat);
    const int l_result = std::vsnprintf(l_buffer, sizeof l_buffer, a_pFormat, l_arguments);
    va_end(l_arguments);
    // A formatting error leaves the buffer contents unspecified, so an empty text is sent instead.
    if (l_result < 0) {
        l_buffer[0] = '\0';
    }
    l_buffer[sizeof l_buffer - 1] = '\0';
    qzplat::outputDebugText(l_buffer);
}

void tConsoleTraceDestination::writeCounted(const char* a_pText, uint32_t a_length) {
    if (a_pText == nullptr) {
        return;
    }
    // No more than the output buffer keeps, so the precision always fits an int.
    const int l_precision = static_cast<int>(std::min<uint32_t>(a_length, kOutputSize - 1));
    // The text is passed as an argument, so percent signs in it are not taken as formats. The
    // precision also bounds the reading: a_pText needs no terminator within a_length characters.
    qzsdbg_printf("%.*s", l_precision, a_pText);
}

void tConsoleTraceDestination::write(const char* a_pText) {
    if (a_pText == nullptr) {
        return;
    }
    qzsdbg_printf("%s", a_pText);
}

char* tConsoleTraceDestination::describe(char* a_pBuffer, int32_t a_size, uint32_t* a_pRequired) {
    if (a_pRequired != nullptr) {
        *a_pRequired = sizeof kDescription;
    }
    // Comes after the required size is stored, so a null buffer can be used to ask for it.
    // Rejecting sizes below 1 also keeps the subtraction below from wrapping.
    if (a_pBuffer == nullptr || a_size <= 0) {
        return a_pBuffer;
    }
    // The description has 20 characters: a_size 10 copies 9 of them, puts the NUL at index 9 and
    // returns its address.
    const size_t l_count = std::min(sizeof kDescription - 1, static_cast<size_t>(a_size) - 1);
    std::memcpy(a_pBuffer, kDescription, l_count);
    a_pBuffer[l_count] = '\0';
    return a_pBuffer + l_count;
}

char* formatTracePrefix(char* a_pBuffer, size_t a_size, const tQzStatusLocation& a_rLocation) {
    if (a_pBuffer == nullptr || a_size == 0) {
        return a_pBuffer;
    }
    // The pieces stop where the buffer is full: the whole prefix, cut to the buffer.
    char l_prefix[64];
    const int l_length = std::snprintf(
        l_prefix, sizeof l_prefix, "[%10s|%32s|%04u] ", lastCharacters(QZ_STATUS_COMPONENT, 10),
        lastCharacters(a_rLocation.file, 32), static_cast<unsigned>(a_rLocation.line % 10000));
    // A negative snprintf result counts as an empty prefix.
    const size_t l_count = std::min(static_cast<size_t>(std::max(l_length, 0)), a_size - 1);
    std::memcpy(a_pBuffer, l_prefix, l_count);
    a_pBuffer[l_count] = '\0';
    return a_pBuffer + l_count;
}

} // namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000
