// The firmware-update part of a test object, with the polled status forwarded to getState as a
// concrete class forwards it.
#pragma once

#include "source/features/firmware/cFirmwareUpdate.h"

#include <cstdint>
#include <string>

namespace qztest {

class tStateReportingUpdate : public nQZPXISYSEXPERT_4_0_1::cFirmwareUpdate {
public:
    using cFirmwareUpdate::cFirmwareUpdate;

    void getUpdateStatus(uint32_t& a_rState, uint32_t& a_rProgress, std::u16string& a_rMessage,
                         nQZQUOBES100::tStatus* a_pStatus) override {
        int32_t l_state = 0;
        int32_t l_progress = 0;
        getState(l_state, a_rMessage, l_progress, a_pStatus);
        a_rState = static_cast<uint32_t>(l_state);
        a_rProgress = static_cast<uint32_t>(l_progress);
    }
};

} // namespace qztest
