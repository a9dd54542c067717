/*
 * Turns one item name into a queued event for the notification handler. The three protected
 * operations differ only in the host code and the line number they pass to one helper, which puts
 * the name into a list of its own and gives that list to the handler's post. Failures are reported
 * through the caller's status.
 */
#include "source/features/notifications/cKorbelNotifier.h"

#include "source/features/notifications/cKorbelNotificationHandler.h"

#include "foundation/quobe/memoryallocation.h"

#include <memory>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

// The expert's places of the three operations.
constexpr char kExpertFile[] = "source\\cPxiSysExpert";
// Recorded when the name cannot be added to its list, so that the status tells which of the three
// operations ran out of memory.
constexpr uint32_t kItemAddedLine = 1091;
constexpr uint32_t kItemRemovedLine = 1120;
constexpr uint32_t kItemChangedLine = 1149;

void postItemEvent(cKorbelNotificationHandler* a_pHandler, uint32_t a_code, uint32_t a_line,
                   const qz::olm::WideString& a_rName, tStatus* a_pStatus) {
    if (a_pStatus->isError() || a_pHandler == nullptr) {
        return;
    }
    std::unique_ptr<tKorbelNameList> l_pNames(
        nQZQUOBE000::allocateObject<tKorbelNameList>(a_pStatus));
    if (l_pNames == nullptr) {
        return;
    }
    try {
        // The list holds a copy, as the event is delivered later on another thread, when the
        // caller's string may be gone.
        l_pNames->push_back(a_rName);
    } catch (const std::bad_alloc&) {
        nQZQUOBES100::setStatusWithComponent(a_pStatus, kQUOBEStatusMemoryFull, nullptr,
                                             kExpertFile, a_line);
        return;
    }
    a_pHandler->post(a_code, std::move(l_pNames), a_pStatus);
}

} // namespace

cKorbelNotifier::~cKorbelNotifier() = default;

void cKorbelNotifier::postItemAdded(cKorbelNotificationHandler* a_pHandler,
                                    const qz::olm::WideString& a_rName, tStatus* a_pStatus) {
    postItemEvent(a_pHandler, kKzSysEventItemAdded, kItemAddedLine, a_rName, a_pStatus);
}

void cKorbelNotifier::postItemRemoved(cKorbelNotificationHandler* a_pHandler,
                                      const qz::olm::WideString& a_rName, tStatus* a_pStatus) {
    postItemEvent(a_pHandler, kKzSysEventItemRemoved, kItemRemovedLine, a_rName, a_pStatus);
}

void cKorbelNotifier::postItemChanged(cKorbelNotificationHandler* a_pHandler,
                                      const qz::olm::WideString& a_rName, tStatus* a_pStatus) {
    postItemEvent(a_pHandler, kKzSysEventItemChanged, kItemChangedLine, a_rName, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
