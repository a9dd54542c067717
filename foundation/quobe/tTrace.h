// The trace facility: one process-wide trace object writing through one destination, the
// debugger output. It is set up and idle: nothing writes trace lines.
#pragma once

#include "foundation/quobe/tFastMutex.h"
#include "foundation/status/tQzJsonStatus.h"

#include <cstddef>
#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000 {

class iTraceDestination {
public:
    virtual ~iTraceDestination() = default;
    // Writes at most a_length characters of a_pText.
    virtual void writeCounted(const char* a_pText, uint32_t a_length) = 0;
    virtual void write(const char* a_pText) = 0;
    virtual void flush() = 0;
    // Copies the destination's description into a_pBuffer (cut to a_size, NUL-terminated when
    // a_size is not 0), stores its length + 1 through a_pRequired when that is not null and
    // returns the end of what was copied.
    virtual char* describe(char* a_pBuffer, int32_t a_size, uint32_t* a_pRequired) = 0;
    virtual bool isReady() = 0;
    virtual void reset() = 0;
    virtual const char* name() = 0;
};

// Writes to the debugger output.
class tConsoleTraceDestination final : public iTraceDestination {
public:
    void writeCounted(const char* a_pText, uint32_t a_length) override;
    void write(const char* a_pText) override;
    void flush() override {}
    char* describe(char* a_pBuffer, int32_t a_size, uint32_t* a_pRequired) override;
    bool isReady() override { return true; }
    void reset() override {}
    const char* name() override { return "qzsdbg_printf"; }
};

class tTrace {
public:
    explicit tTrace(iTraceDestination* a_pDestination) : m_pDestination(a_pDestination) {}
    tTrace(const tTrace&) = delete;
    tTrace& operator=(const tTrace&) = delete;
    virtual ~tTrace() = default;

    iTraceDestination* destination() const { return m_pDestination; }

private:
    iTraceDestination* m_pDestination;
    // Kept for the writers of trace lines, of which there are none yet.
    [[maybe_unused]] tFastMutex m_Lock;
};

// The process-wide trace object; its destination is the console destination.
tTrace& theTrace();

// Formats into a 512-byte buffer (longer output is cut, at most 511 characters are kept) and
// sends the text to the debugger output.
void qzsdbg_printf(const char* a_pFormat, ...) __attribute__((format(printf, 1, 2)));

// Writes the prefix of a trace line into a_pBuffer, cut to a_size with a terminating NUL:
// "[", the module name right-aligned in 10 columns, "|", the location's file right-aligned in
// 32 columns, "|", the line as 4 digits, "] ". A longer name or file keeps its last characters,
// a longer line number its last 4 digits. Returns the terminating NUL (a_pBuffer when a_size
// is 0).
char* formatTracePrefix(char* a_pBuffer, size_t a_size, const tQzStatusLocation& a_rLocation);

} // namespace nQZPXISYSEXPERT_4_0_1::nQZQUOBE000
