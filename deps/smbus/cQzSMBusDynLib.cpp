/*
 * Binds the names of the SMBus library's exports to the function pointers of the class and loads,
 * checks and clears them as one table. Load fills the table, IsLoaded tells whether it is
 * complete, and the destructor empties it and frees the module. All three go through entries(), so
 * a new entry point has to be added there to take part.
 */
#include "deps/smbus/cQzSMBusDynLib.h"

#include "deps/wrapper/entryTable.h"
#include "deps/wrapper/tStatusExchange.h"

namespace nQZPXISYSEXPERT_4_0_1 {

namespace {

constexpr tQzStatusLocation kNullEntryPoint =
    qzwrapper::site("pxismbuswrapper\\cqzsmbusdynlib", __LINE__);

} // namespace

// The return type is deduced, so this definition has to stand above its callers. The order of the
// list is the order of resolving.
auto cQzSMBusDynLib::entries() {
    using qzwrapper::entry;
    return qzwrapper::tEntryTable{entry("QZSMBusOpen", m_pfOpen),
                                  entry("QZSMBusClose", m_pfClose),
                                  entry("QZSMBusGetAttribute", m_pfGetAttribute),
                                  entry("QZSMBusSetAttribute", m_pfSetAttribute),
                                  entry("QZSMBusQuickWrite", m_pfQuickWrite),
                                  entry("QZSMBusQuickRead", m_pfQuickRead),
                                  entry("QZSMBusSendByte", m_pfSendByte),
                                  entry("QZSMBusReceiveByte", m_pfReceiveByte),
                                  entry("QZSMBusWriteByte", m_pfWriteByte),
                                  entry("QZSMBusReadByte", m_pfReadByte),
                                  entry("QZSMBusWriteWord", m_pfWriteWord),
                                  entry("QZSMBusReadWord", m_pfReadWord),
                                  entry("QZSMBusProcessCall", m_pfProcessCall),
                                  entry("QZSMBusWriteBlock", m_pfWriteBlock),
                                  entry("QZSMBusReadBlock", m_pfReadBlock),
                                  entry("QZSMBusGetChassisEEPROM", m_pfGetChassisEEPROM),
                                  entry("QZSMBusReadI2CEEPROM", m_pfReadI2CEEPROM),
                                  entry("QZSMBusWriteFirmware", m_pfWriteFirmware)};
}

cQzSMBusDynLib::~cQzSMBusDynLib() {
    entries().clear();
    qzdynlib::Free(m_Module);
}

void cQzSMBusDynLib::Load(nQZQUOBES100::tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Releases the module of an earlier Load before m_Module is filled again, so that its handle
    // is not lost.
    qzdynlib::Free(m_Module);
    {
        // The inner block ends the exchange object before checkResolved looks at a_pStatus.
        qzwrapper::tStatusExchange l_json(a_pStatus);
        qzwrapper::loadLibrary(m_Module, "qzsmbus.dll", entries(), l_json.get());
    }
    qzwrapper::checkResolved(entries(), kEntryPointMissing, kNullEntryPoint, a_pStatus);
}

bool cQzSMBusDynLib::IsLoaded() {
    return entries().allResolved();
}

} // namespace nQZPXISYSEXPERT_4_0_1
