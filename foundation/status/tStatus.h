// The status record: a signed code and the place that recorded it; the first error wins.
#pragma once

#include "foundation/status/statusCodes.h"

#include <cstddef>
#include <cstdint>

namespace nQZQUOBES100 {

struct tStatus {
    static constexpr int32_t kResourceNotFound = -52006;
    static constexpr int32_t kEndOfData = -52012;

    static constexpr size_t kComponentSize = 10;
    static constexpr size_t kFileSize = 101;
    static constexpr size_t kExtensionWords = 10;

    // A record whose size is smaller than this is a short record: only size and code.
    static constexpr uint32_t kFullSize = 208;

    uint32_t size;
    int32_t code;
    char component[kComponentSize];
    char file[kFileSize];
    uint32_t line;
    uint64_t extension[kExtensionWords];

    tStatus() : size(kFullSize), code(0), line(0) {
        component[0] = '\0';
        file[0] = '\0';
        extension[0] = 0;
    }

    // Whether a record holding a_held takes a_new: 0 takes any non-zero code, a warning only an
    // error, an error nothing. The JSON status and the bridges use the same rule.
    static constexpr bool accepts(int32_t a_held, int32_t a_new) {
        return a_held == 0 ? a_new != 0 : (a_held > 0 && a_new < 0);
    }

    bool isFull() const { return size >= kFullSize; }
    bool isError() const { return code < 0; }
    bool isWarning() const { return code > 0; }

    tStatus& clear();

    // Records the code and its place when the precedence lets it; null texts count as empty.
    bool setCode(int32_t a_code, const char* a_component, const char* a_file, uint32_t a_line);

    // Takes the source's code, place and extension list under the same precedence.
    bool merge(const tStatus& a_source);
};

static_assert(sizeof(tStatus) == 208);
static_assert(offsetof(tStatus, size) == 0);
static_assert(offsetof(tStatus, code) == 4);
static_assert(offsetof(tStatus, component) == 8);
static_assert(offsetof(tStatus, file) == 18);
static_assert(offsetof(tStatus, line) == 120);
static_assert(offsetof(tStatus, extension) == 128);

// The status setter that supplies the component "vorbex"; the third argument is ignored.
bool setStatusWithComponent(tStatus* a_pStatus, int32_t a_code, const char* a_ignored,
                            const char* a_file, uint32_t a_line);

} // namespace nQZQUOBES100
