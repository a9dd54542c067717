/*
 * Keeps a JSON copy of a status record while the exchange lives; the record is not updated until
 * the destructor runs.
 */
#include "deps/wrapper/tStatusExchange.h"

#include "deps/wrapper/callSite.h"
#include "foundation/status/statusBridge.h"

namespace qzwrapper {

tStatusExchange::tStatusExchange(nQZQUOBES100::tStatus* a_pStatus) : m_pStatus(a_pStatus) {
    tStatusToJsonStatus(*m_pStatus, m_Json);
}

tStatusExchange::~tStatusExchange() {
    jsonStatusToTStatus(m_Json, *m_pStatus);
    releaseText(m_Json);
}

} // namespace qzwrapper
