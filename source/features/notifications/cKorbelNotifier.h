// The interface through which the system reports item events to the host: the expert implements
// it by posting to its notification handler, so no reporter ever calls the host itself.
#pragma once

#include "foundation/qz/olm/StringBase.h"
#include "foundation/status/tStatus.h"

#include <cstdint>

namespace nQZPXISYSEXPERT_4_0_1 {

class cKorbelNotificationHandler;

class cKorbelNotifier {
public:
    virtual ~cKorbelNotifier();
    // Each posts one event with the one name (host codes 1, 2 and 3); nothing when the status
    // holds an error.
    virtual void notifyItemAdded(const qz::olm::WideString& a_rName,
                                 nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void notifyItemRemoved(const qz::olm::WideString& a_rName,
                                   nQZQUOBES100::tStatus* a_pStatus) = 0;
    virtual void notifyItemChanged(const qz::olm::WideString& a_rName,
                                   nQZQUOBES100::tStatus* a_pStatus) = 0;
    // Asks the host to run the expert again, so that every item is read anew (a chassis whose
    // number changed). Nothing by default: a notifier without a re-run thread has none to wake.
    virtual void requestRerun() {}

protected:
    // The work of the three operations for a notifier that posts to a_pHandler: nothing when
    // the status holds an error; without a handler (before Initialize, after Uninitialize) the
    // event is dropped. Exhaustion records -52000.
    static void postItemAdded(cKorbelNotificationHandler* a_pHandler,
                              const qz::olm::WideString& a_rName, nQZQUOBES100::tStatus* a_pStatus);
    static void postItemRemoved(cKorbelNotificationHandler* a_pHandler,
                                const qz::olm::WideString& a_rName,
                                nQZQUOBES100::tStatus* a_pStatus);
    static void postItemChanged(cKorbelNotificationHandler* a_pHandler,
                                const qz::olm::WideString& a_rName,
                                nQZQUOBES100::tStatus* a_pStatus);
};

} // namespace nQZPXISYSEXPERT_4_0_1
