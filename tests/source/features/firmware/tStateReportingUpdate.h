// The firmware-update part of a test object, with the polled status forwarded to getState as
// every concrete class forwards it.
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
        reportUpdateStatus(a_rState, a_rProgress, a_rMessage, a_pStatus);
    }
};

} // namespace qztest
