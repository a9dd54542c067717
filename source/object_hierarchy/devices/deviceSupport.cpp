/*
 * Gives the device classes one guarded way to read configuration attributes and one place that
 * reports exhausted memory. Each reader asks configApiOf for the wrapper and does its work only
 * when a pointer comes back. The integer readers share the readValue template, while text and
 * location call the wrapper themselves.
 */
#include "source/object_hierarchy/devices/deviceSupport.h"

#include "foundation/status/statusCodes.h"

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// Null stands for two cases: an error already held, which is left as it is, and no wrapper, which
// is recorded here. Callers therefore need only the null test. a_Line is the reader's own
// __LINE__, so the status names the reader and not this helper.
nQzPxiCfgWrapper::cCfgApiWrapper* configApiOf(iObject& a_rObject, tStatus* a_pStatus,
                                              uint32_t a_Line) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = a_rObject.getConfigApi();
    if (l_pConfigApi == nullptr) {
        nQZQUOBES100::setStatusWithComponent(
            a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, nullptr, __FILE__, a_Line);
    }
    return l_pConfigApi;
}

template <class tValue>
void readValue(iObject& a_rObject, uint32_t a_Attribute, tValue& a_rValue, tStatus* a_pStatus,
               uint32_t a_Line) {
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
            configApiOf(a_rObject, a_pStatus, a_Line)) {
        // The wrapper writes into a copy, so a read that fails halfway cannot disturb the caller's
        // value or default.
        tValue l_value = a_rValue;
        l_pConfigApi->GetAttribute(a_rObject.getItemHandle(), a_Attribute, l_value, a_pStatus);
        if (!a_pStatus->isError()) {
            a_rValue = l_value;
        }
    }
}

} // namespace

void readConfigText(iObject& a_rObject, uint32_t a_Attribute, std::string& a_rText,
                    tStatus* a_pStatus) {
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
            configApiOf(a_rObject, a_pStatus, __LINE__)) {
        l_pConfigApi->GetAttributeString(a_rObject.getItemHandle(), a_Attribute, a_rText,
                                         a_pStatus);
    }
}

void readConfigU32(iObject& a_rObject, uint32_t a_Attribute, uint32_t& a_rValue,
                   tStatus* a_pStatus) {
    readValue(a_rObject, a_Attribute, a_rValue, a_pStatus, __LINE__);
}

void readConfigI32(iObject& a_rObject, uint32_t a_Attribute, int32_t& a_rValue,
                   tStatus* a_pStatus) {
    readValue(a_rObject, a_Attribute, a_rValue, a_pStatus, __LINE__);
}

// Called by the template in the header, so the recorded place is here whichever body ran out of
// memory.
void recordAllocationFailure(tStatus* a_pStatus) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, kQUOBEStatusMemoryFull, nullptr, __FILE__,
                                         __LINE__);
}

void readConfigLocation(iObject& a_rObject, uint8_t& a_rBus, uint8_t& a_rDevice,
                        uint8_t& a_rFunction, tStatus* a_pStatus) {
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
            configApiOf(a_rObject, a_pStatus, __LINE__)) {
        l_pConfigApi->GetDeviceBusDevFunc(a_rObject.getItemHandle(), a_rBus, a_rDevice, a_rFunction,
                                          a_pStatus);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
