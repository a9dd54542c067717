// Internal to the PXISA configuration: statuses with their "qzpxiTools_debug" detail object.
#pragma once

#include "foundation/status/qzJsonWriter.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000::detail {

inline bool holdsError(const tQzJsonStatus* a_pStatus) {
    return a_pStatus != nullptr && a_pStatus->code < 0;
}

// Records a_code at a_rLocation by the usual precedence (with the location's error constant
// when it has one) and opens the "qzpxiTools_debug" object; the cursor is inside it, or null
// when the code was refused or the text cannot be written.
qzjson::Writer reportWithDebug(tQzJsonStatus* a_pStatus, int32_t a_code,
                               const tQzStatusLocation& a_rLocation);

// Records a_code at a_rLocation with no details; true when it was recorded.
bool report(tQzJsonStatus* a_pStatus, int32_t a_code, const tQzStatusLocation& a_rLocation);

// Records -52000 (no memory).
void reportNoMemory(tQzJsonStatus* a_pStatus);

// A status of its own for one step, whose text is freed at the end.
class tLocalStatus {
public:
    tLocalStatus() = default;
    tLocalStatus(const tLocalStatus&) = delete;
    tLocalStatus& operator=(const tLocalStatus&) = delete;
    ~tLocalStatus() {
        if (m_Status.text != nullptr && m_Status.resize != nullptr) {
            m_Status.resize(&m_Status, 0);
        }
    }

    tQzJsonStatus* get() { return &m_Status; }
    bool holdsError() const { return m_Status.code < 0; }

private:
    tQzJsonStatus m_Status;
};

} // namespace nQZPXISYSEXPERT_4_0_1::nQZPXITOOLS000::detail
