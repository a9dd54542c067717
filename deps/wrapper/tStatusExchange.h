// The JSON status a library table or loader reports into, made from its owner's status record.
#pragma once

#include "foundation/status/tQzJsonStatus.h"
#include "foundation/status/tStatus.h"

namespace qzwrapper {

// Made from the record (its code, file, line and component); when the exchange ends, a non-zero
// JSON code is carried back into the record (code, component of at most 9 characters, file of
// at most its last 100, line; the first error stays) and the JSON text is freed. Use it around
// the construction of a library table, so that a load failure keeps the loader's place:
//
//     qzwrapper::tStatusExchange l_json(a_pStatus);
//     qzwrapper::loadLibrary(m_Module, "qzpxicfgapi.dll", entries(), l_json.get());
class tStatusExchange {
public:
    explicit tStatusExchange(nQZQUOBES100::tStatus* a_pStatus);
    ~tStatusExchange();
    tStatusExchange(const tStatusExchange&) = delete;
    tStatusExchange& operator=(const tStatusExchange&) = delete;

    tQzJsonStatus* get() { return &m_Json; }

private:
    nQZQUOBES100::tStatus* m_pStatus;
    tQzJsonStatus m_Json;
};

} // namespace qzwrapper
