/*
 * Holds what the hardware objects have in common: a property bag for the host, a link to the
 * configuration API and a list of worker threads. Initialisation registers for change
 * notifications, then fills the bag; later notifications refresh tags in it and tell the host.
 * Host writes take two passes, setProperties to validate and collect tags, then applyProperties to
 * commit them and copy them to the bag. Notifications wait until the owner calls setBuilt, and
 * refreshes are serialised by m_PropertyLock. The owner should call uninitialize before
 * destruction, so that callbacks and threads end while the object is whole.
 */
#include "source/object_hierarchy/iObject.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cPxiSystemCache.h"
#include "source/object_hierarchy/privilegedAccessCode.h"

#include "kzcom/CkzDynamicPropertyBag.h"

#include "foundation/pxidrivertools/stringutil.h"
#include "foundation/quobe/memoryallocation.h"
#include "foundation/qz/olm/StringBase.h"

#include "platform/wintypes.h"

#include <mutex>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQzPxiCfgWrapper::tCfgApiNotification;
using nQZQUOBES100::tStatus;

// Configuration attributes the base reads.
constexpr uint32_t kAttributeName = 282;

// The place of a built event that cannot be made.
constexpr uint32_t kBuiltEventLine = 1298;

// Written tags that are committed but never kept in the object's own bag; the access code
// among them, so it is never handed out with the object's properties.
bool isKeptOutOfBag(uint32_t a_Tag) {
    return a_Tag == 0x106D000 || a_Tag == 0x106E000 || a_Tag == kTagAccessCode;
}

// Callers pass named line constants together with kObjectFile, so the reported place does not
// shift when the code here is edited.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, iObject::kObjectFile, a_Line);
}

// For bag calls made directly here, reported as if a host accessor had made them.
void recordAccessor(tStatus* a_pStatus, HRESULT a_Result, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Result, nullptr, kHostAccessorFile, a_Line);
}

// A place the object base names no line for.
void recordHere(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// The link name in the bag. An absent one is empty, so that a first name counts as a change.
void readLinkName(IkzSysPropertyBag4* a_pBag, std::string& a_rText, tStatus* a_pStatus) {
    if (a_pBag != nullptr && a_pBag->HasProperty(kTagBrelLinkName) != S_OK) {
        a_rText.clear();
        return;
    }
    getHostStringProperty(a_pBag, kTagBrelLinkName, a_rText, a_pStatus);
}

} // namespace

// Construction stops at the first failure and leaves the remaining members empty, so the other
// methods test the event, the bag and the thread lock for null. No notification handler is
// registered yet; that is left to initialize.
iObject::iObject(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus)
    : m_pParent(a_pParent), m_Item(a_Item) {
    if (!a_pStatus->isError()) {
        // Manual reset: once set, the event stays set, so one setBuilt releases every present and
        // later waiter.
        m_pBuiltEvent.reset(new (std::nothrow) qzplat::tEvent(qzplat::tEventReset::kManual, false));
        if (m_pBuiltEvent == nullptr) {
            recordHere(a_pStatus, kQUOBEStatusOSFault, kBuiltEventLine);
        }
    }
    if (a_pStatus->isError()) {
        return;
    }
    m_pBag = createPropertyBag(a_pStatus);
    if (!a_pStatus->isError()) {
        m_pThreadListLock.reset(nQZQUOBE000::allocateObject<nQZQUOBE000::tFastMutex>(a_pStatus));
    }
}

// Callbacks are cut off first, then the threads are waited for, and only then are the lock, event
// and bag released that they may still use.
iObject::~iObject() {
    // Nothing when the owner ran uninitialize, as it should.
    if (m_Registered) {
        unregister();
    }
    joinAllThreads();
    m_pThreadListLock.reset();
    m_pBuiltEvent.reset();
    if (m_pBag != nullptr) {
        m_pBag->Release();
        m_pBag = nullptr;
    }
}

// Returns null and records kNoSession when there is no wrapper; callers skip their read on null
// and let the status carry the reason.
nQzPxiCfgWrapper::cCfgApiWrapper* iObject::configApiOrReport(tStatus* a_pStatus, uint32_t a_Line) {
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi = getConfigApi();
    if (l_pConfigApi == nullptr) {
        recordHere(a_pStatus, nQzPxiCfgWrapper::cCfgApiWrapper::kNoSession, a_Line);
    }
    return l_pConfigApi;
}

void iObject::notifyChanged() {
    cKorbelNotifier* const l_pExpert = m_pParent != nullptr ? m_pParent->getExpert() : nullptr;
    if (l_pExpert == nullptr) {
        return;
    }
    // There is no caller to report to on the notification path, so the outcome stays in this local
    // status.
    tStatus l_status;
    try {
        const qz::olm::WideString l_name(m_Name.data(), m_Name.data() + m_Name.size());
        l_pExpert->notifyItemChanged(l_name, &l_status);
    } catch (...) {
        // Out of memory: this event is lost; the configuration library's thread goes on.
    }
}

// To be called once the object is complete. Until then each notification for it blocks in
// onNotification, and so does waitUntilBuilt.
void iObject::setBuilt() {
    if (m_pBuiltEvent != nullptr) {
        m_pBuiltEvent->set();
    }
}

void iObject::waitUntilBuilt() {
    if (m_pBuiltEvent != nullptr) {
        m_pBuiltEvent->wait();
    }
}

// Called by the configuration library through the handler registered in initialize. A link change
// is handled by itself and reported only when the name differs; other kinds refresh the collected
// tags.
void iObject::onNotification(const tCfgApiNotification* a_pNotification) {
    if (a_pNotification == nullptr || m_pBuiltEvent == nullptr) {
        return;
    }
    // Waits before taking m_PropertyLock, so a notification that arrives early does not block the
    // refreshes that initialize still has to make.
    m_pBuiltEvent->wait();
    tStatus l_status;
    if (a_pNotification->kind == kQzPxiCfgApiLinkChanged) {
        // The lock spans both reads and the refresh, so a concurrent refreshProperties cannot
        // change the name between them. An absent name followed by "A" notifies the host; "A"
        // followed by "A" does not.
        std::lock_guard l_guard(m_PropertyLock);
        std::string l_old;
        std::string l_new;
        readLinkName(m_pBag, l_old, &l_status);
        refreshProperty(kTagBrelLinkName, &l_status);
        readLinkName(m_pBag, l_new, &l_status);
        // Only a name read before and after the refresh can have changed; a first name has.
        if (!l_status.isError() && l_old != l_new) {
            notifyChanged();
        }
        return;
    }
    tTagList l_tags;
    collectPropertyTags(l_tags, a_pNotification, &l_status);
    refreshProperties(l_tags, &l_status);
    // Tested on the list and not on the status: the host is told even when some of the refreshes
    // failed.
    if (!l_tags.empty()) {
        notifyChanged();
    }
}

// Registers first and reads afterwards, so a change made during the reads still raises a
// notification, which waits for setBuilt. Item 0 has no configuration entry: it gets no handler
// and its name is not read.
void iObject::initialize(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (m_Item != 0) {
        // The filter is a member because its address is given to both the registration and the
        // removal, so it has to keep its place for as long as the handler is registered.
        m_Filter = {m_Item, 0xFFFFFFFFu, 0};
        if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
                configApiOrReport(a_pStatus, __LINE__)) {
            l_pConfigApi->RegisterNotificationHandler(kQzPxiCfgApiAttributesChanged, &m_Filter,
                                                      this, a_pStatus);
        }
        // Set only after a registration without error, so that unregister is not run for a handler
        // that was never taken.
        if (!a_pStatus->isError()) {
            m_Registered = true;
        }
        // Must come before the item name is stored below, since it fills m_Name.
        refreshName(a_pStatus);
    }
    setHostProperty(m_pBag, kTagItemName, m_Name.c_str(), a_pStatus);
    setHostLongProperty(m_pBag, 0x101C000, 1, a_pStatus);
    setHostLongProperty(m_pBag, 0x102A000, 4000, a_pStatus);
    setHostULongProperty(m_pBag, 0x1037000, 0x1A0003, a_pStatus);
    setHostLongProperty(m_pBag, 0x1024000, 1, a_pStatus);
    // The two virtual hooks run after the common tags, so a subclass may overwrite those with its
    // own values.
    initializeLocation(a_pStatus);
    initializeCategory(a_pStatus);
    tTagList l_tags;
    collectPropertyTags(l_tags, nullptr, a_pStatus);
    if (!l_tags.empty()) {
        refreshProperties(l_tags, a_pStatus);
    }
}

void iObject::unregister() {
    nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
        m_pParent != nullptr ? m_pParent->getConfigApi() : nullptr;
    if (l_pConfigApi != nullptr) {
        // Removal is done on the way out, where a failure could not be acted on. The flag is
        // cleared regardless, so the destructor does not repeat the removal after uninitialize.
        tStatus l_ignored;
        l_pConfigApi->UnregisterNotificationHandler(kQzPxiCfgApiAttributesChanged, &m_Filter, this,
                                                    &l_ignored);
    }
    m_Registered = false;
}

// Takes ownership of the thread object. With a valid handle it blocks until the thread ends, so it
// must not be called from that same thread; without one there is nothing to wait for.
void iObject::joinAndDelete(iObjectThread* a_pThread) {
    if (a_pThread->isHandleValid()) {
        static_cast<void>(a_pThread->handle().wait());
        a_pThread->clearRunning();
    }
    delete a_pThread;
}

void iObject::joinAllThreads() {
    if (m_pThreadListLock == nullptr) {
        return; // no thread was ever taken
    }
    // The lock stays held during the waits, so a listed thread must not depend on another thread
    // getting into addThread before it can finish.
    std::lock_guard l_guard(*m_pThreadListLock);
    for (iObjectThread* const l_pThread : m_Threads) {
        joinAndDelete(l_pThread);
    }
    m_Threads.clear();
}

// Removes the handler before joining, as the destructor does. A second call finds the flag cleared
// and the list empty and does nothing.
void iObject::uninitialize() {
    if (m_Registered) {
        unregister();
    }
    joinAllThreads();
}

// Owns the thread from the call on, whatever the outcome: it ends up in the list, or it is joined
// and deleted here.
void iObject::addThread(std::unique_ptr<iObjectThread> a_pThread, tStatus* a_pStatus) {
    if (a_pThread == nullptr) {
        return;
    }
    // A started thread that is not taken must not outlive what it uses.
    if (a_pStatus->isError() || m_pThreadListLock == nullptr) {
        joinAndDelete(a_pThread.release());
        return;
    }
    std::lock_guard l_guard(*m_pThreadListLock);
    reapFinishedThreads();
    try {
        // The pointer is released only after push_back has succeeded. If the list cannot grow,
        // a_pThread still owns the thread, and the handler below can join it.
        m_Threads.push_back(a_pThread.get());
        static_cast<void>(a_pThread.release());
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, kThreadListLine);
        joinAndDelete(a_pThread.release());
    }
}

void iObject::reapFinishedThreads() {
    if (m_pThreadListLock == nullptr) {
        return;
    }
    std::lock_guard l_guard(*m_pThreadListLock);
    for (auto l_it = m_Threads.begin(); l_it != m_Threads.end();) {
        // Only finished threads are joined here, so the wait is short; running ones stay in the
        // list. erase returns the next element, which is why the iterator advances only in the
        // other branch.
        if ((*l_it)->isFinished()) {
            joinAndDelete(*l_it);
            l_it = m_Threads.erase(l_it);
        } else {
            ++l_it;
        }
    }
}

// Refreshes each tag in turn and tells "not handled" apart from "failed". A tag that no class
// handles is tolerated as long as another one was refreshed or the bag already holds an
// unrefreshed one.
void iObject::refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (m_pBag == nullptr) {
        recordHere(a_pStatus, E_POINTER, __LINE__);
        return;
    }
    std::lock_guard l_guard(m_PropertyLock);
    bool l_refreshed = false;
    bool l_failingPresent = false;
    for (const uint32_t l_tag : a_rTags) {
        if (a_pStatus->isError()) {
            break;
        }
        // Each tag gets its own status, so that its result can be judged before it touches the
        // caller's.
        tStatus l_private;
        refreshProperty(l_tag, &l_private);
        // Code 1 is S_FALSE, the answer of refreshProperty for a tag it does not handle; it is no
        // error, yet nothing was refreshed. Code 0 counts as refreshed, and a negative code goes
        // on to the merge.
        if (l_private.code >= 0 && l_private.code != 1) {
            l_refreshed = true;
            continue;
        }
        if (!l_failingPresent) {
            l_failingPresent = m_pBag->HasProperty(l_tag) == S_OK;
        }
        a_pStatus->merge(l_private);
    }
    // With chassis number refreshed and kTagSubclassRefresh answered by S_FALSE, l_refreshed is
    // true and nothing is recorded. With the latter as the sole tag and absent from the bag, the
    // result is KZ_E_NO_SUCH_PROPERTY.
    if (!a_pStatus->isError() && !l_refreshed && !l_failingPresent) {
        record(a_pStatus, KZ_E_NO_SUCH_PROPERTY, kNothingRefreshedLine);
    }
}

// Handles the two tags the base reads from the configuration. An override passes on the tags it
// does not know, and S_FALSE at the end tells refreshProperties that nobody took the tag.
void iObject::refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_Tag == kTagIsMakerVendor) {
        std::string l_vendor;
        if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
                configApiOrReport(a_pStatus, __LINE__)) {
            l_pConfigApi->GetAttributeString(m_Item, kQzPxiCfgApiAttrVendor, l_vendor, a_pStatus);
        }
        // An item without a vendor attribute is an ordinary case: the error is dropped and the
        // empty text compares unequal to kMakerName, which stores false.
        if (a_pStatus->code == kQzPxiCfgApiErrAttributeNotFound) {
            a_pStatus->clear();
            l_vendor.clear();
        }
        setHostBoolProperty(m_pBag, kTagIsMakerVendor, l_vendor == kMakerName, a_pStatus);
        return;
    }
    if (a_Tag == kTagChassisNumber) {
        uint32_t l_number = 0;
        if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
                configApiOrReport(a_pStatus, __LINE__)) {
            l_pConfigApi->GetAttribute(m_Item, kQzPxiCfgApiAttrChassisNumber, l_number, a_pStatus);
        }
        // Any failure, including a missing wrapper, becomes chassis number 0, so this tag is
        // stored even when the number cannot be read.
        if (a_pStatus->isError() || l_number == 0) {
            a_pStatus->clear();
            l_number = 0;
        }
        setHostULongProperty(m_pBag, kTagChassisNumber, l_number, a_pStatus);
        return;
    }
    record(a_pStatus, S_FALSE, kNotHandledLine);
}

// Adds nothing by default; a hook for subclasses whose tags are known only at run time.
void iObject::addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) {
    static_cast<void>(a_rTags);
    static_cast<void>(a_pStatus);
}

// First pass of a host write: validates every modified tag but changes nothing in this object.
// Accepted tags and message texts are appended to the caller's containers, which are not cleared
// here, and the accepted list is what applyProperties expects.
void iObject::setProperties(IkzSysPropertyBag4* a_pWritten, tTagList& a_rAccepted,
                            std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pWritten == nullptr) {
        record(a_pStatus, E_POINTER, kSetNullBagLine);
        return;
    }
    const tHostBagLock l_bagLock(a_pWritten);

    IkzSysEnumPropertyTag* l_pTags = nullptr;
    if (a_pWritten->GetModifiedTags(&l_pTags) != S_OK || l_pTags == nullptr) {
        record(a_pStatus, S_FALSE, kNoModifiedTagsLine);
    } else {
        ULONG l_tag = 0;
        ULONG l_fetched = 0;
        // Fetches one tag at a time and stops at the first real error or when the enumerator has
        // no more.
        while (!a_pStatus->isError() && l_pTags->Next(1, &l_tag, &l_fetched) == S_OK) {
            std::u16string l_part;
            validateProperty(a_pWritten, l_tag, l_part, a_pStatus);
            // S_FALSE means the tag is not one this object takes. It is skipped together with its
            // message, and the status is cleared so the next tag starts without it.
            if (a_pStatus->code == S_FALSE) {
                a_pStatus->clear();
                continue;
            }
            if (!a_pStatus->isError()) {
                try {
                    a_rAccepted.push_back(l_tag);
                } catch (const std::bad_alloc&) {
                    record(a_pStatus, kQUOBEStatusMemoryFull, kAcceptedListLine);
                }
            }
            // Collected for a refused value as well, so the text explaining the refusal reaches
            // the host. Each part ends in a line break.
            if (!l_part.empty()) {
                try {
                    a_rMessage.append(l_part).append(u"\r\n");
                } catch (const std::bad_alloc&) {
                    record(a_pStatus, kQUOBEStatusMemoryFull, kMessageLine);
                }
            }
        }
        if (a_rAccepted.empty()) {
            record(a_pStatus, S_FALSE, kNoneAcceptedLine);
        }
    }

    if (l_pTags != nullptr) {
        // The enumerator is released on this one path; the loop above ends through the status and
        // not by returning.
        l_pTags->Release();
    }
}

// The base takes one tag, the access code. An empty text is valid because it switches the
// privileged mode off; an unknown code gets the same S_FALSE as a foreign tag, so setProperties
// passes over it.
void iObject::validateProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag,
                               std::u16string& a_rMessage, tStatus* a_pStatus) {
    static_cast<void>(a_rMessage);
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pWritten == nullptr) {
        record(a_pStatus, E_POINTER, kValidateNullBagLine);
        return;
    }
    if (a_Tag != kTagAccessCode) {
        record(a_pStatus, S_FALSE, kNotOwnPropertyLine);
        return;
    }
    std::u16string l_text;
    getHostWideStringProperty(a_pWritten, kTagAccessCode, l_text, a_pStatus);
    if (!a_pStatus->isError() && !l_text.empty() && !isPrivilegedAccessCode(l_text)) {
        record(a_pStatus, S_FALSE, kNotOwnPropertyLine);
    }
    // Reached after a failed read too, so the copied code does not stay in memory in either case.
    wipeAccessCodeText(l_text);
}

// Second pass of a host write, over the tags that setProperties accepted. A tag is committed first
// and copied to the object's bag only if that succeeded, so the bag does not show a value that was
// refused.
void iObject::applyProperties(IkzSysPropertyBag4* a_pWritten, const tTagList& a_rTags,
                              bool& a_rFlag, tStatus* a_pStatus) {
    if (a_pWritten == nullptr || a_pStatus->isError()) {
        record(a_pStatus, E_POINTER, kApplyNullBagLine);
        return;
    }
    for (const uint32_t l_tag : a_rTags) {
        bool l_flag = false;
        commitProperty(a_pWritten, l_tag, l_flag, a_pStatus);
        if (!a_pStatus->isError() && !isKeptOutOfBag(l_tag)) {
            applyProperty(a_pWritten, l_tag, a_pStatus);
        }
        // One tag that raises its flag is enough; later tags cannot take it back.
        a_rFlag = a_rFlag || l_flag;
    }
}

// An override handles its own tags and leaves the access code to the base, which answers other
// tags with E_NOTIMPL.
void iObject::commitProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, bool& a_rFlag,
                             tStatus* a_pStatus) {
    static_cast<void>(a_rFlag);
    if (a_pWritten == nullptr || a_pStatus->isError()) {
        record(a_pStatus, E_POINTER, kCommitNullBagLine);
        return;
    }
    if (a_Tag != kTagAccessCode) {
        record(a_pStatus, E_NOTIMPL, kNotCommittedLine);
        return;
    }
    std::u16string l_text;
    getHostWideStringProperty(a_pWritten, kTagAccessCode, l_text, a_pStatus);
    if (!a_pStatus->isError()) {
        // The code is checked again, independently of the validation pass. Empty text sets the
        // mode to 0, an accepted code sets it to 1, and anything else is an error that leaves the
        // mode as it was.
        if (l_text.empty()) {
            m_PrivilegedMode.exchange(0);
        } else if (isPrivilegedAccessCode(l_text)) {
            m_PrivilegedMode.exchange(1);
        } else {
            record(a_pStatus, E_NOTIMPL, kNotCommittedLine);
        }
    }
    wipeAccessCodeText(l_text);
}

// Asks the parent on each call and keeps no pointer, so a null result must be expected every time.
nQzPxiCfgWrapper::cCfgApiWrapper* iObject::getConfigApi() {
    return m_pParent != nullptr ? m_pParent->getConfigApi() : nullptr;
}

void iObject::applyProperty(IkzSysPropertyBag4* a_pWritten, uint32_t a_Tag, tStatus* a_pStatus) {
    if (!a_pStatus->isError()) {
        copyBagProperty(m_pBag, a_pWritten, a_Tag, a_pStatus);
    }
}

// Nothing by default; subclasses with a location store it here, between the common tags and the
// category.
void iObject::initializeLocation(tStatus* a_pStatus) {
    static_cast<void>(a_pStatus);
}

void iObject::refreshName(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // m_Name is written only after the read succeeded, so a failed read keeps the previous name.
    std::string l_text;
    if (nQzPxiCfgWrapper::cCfgApiWrapper* const l_pConfigApi =
            configApiOrReport(a_pStatus, __LINE__)) {
        l_pConfigApi->GetAttributeString(m_Item, kAttributeName, l_text, a_pStatus);
    }
    if (!a_pStatus->isError()) {
        nQzPxiDriverTools_1_0::utf8ToWide(l_text.c_str(), m_Name,
                                          nQzPxiDriverTools_1_0::kEncodingUtf8, a_pStatus);
    }
}

// The base ignores the notification record and lists the same tags for every change; null is what
// initialize passes. An override can use the record to narrow the list.
void iObject::collectPropertyTags(tTagList& a_rTags, const tCfgApiNotification* a_pRecord,
                                  tStatus* a_pStatus) {
    static_cast<void>(a_pRecord);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        // Both tags are read from the item's configuration attributes, which item 0 does not have.
        if (m_Item != 0) {
            a_rTags.push_back(kTagChassisNumber);
            a_rTags.push_back(kTagIsMakerVendor);
        }
        a_rTags.push_back(kTagSubclassRefresh);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, kTagListLine);
    }
}

// Copies one value between bags without the caller knowing its type: the source is asked for the
// kind, and the matching getter and setter pair moves it. Both accessors share the status, and the
// copy has the same tag as the original.
void iObject::copyBagProperty(IkzSysPropertyBag4* a_pDestination, IkzSysPropertyBag4* a_pSource,
                              uint32_t a_Tag, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_pDestination == nullptr || a_pSource == nullptr) {
        record(a_pStatus, E_POINTER, kPropertyTypeLine);
        return;
    }
    ULONG l_kind = 0;
    record(a_pStatus, a_pSource->GetPropertyType(a_Tag, &l_kind), kPropertyTypeLine);
    if (a_pStatus->isError()) {
        return;
    }
    switch (l_kind) {
    case kKzSysKindBool: {
        bool l_value = false;
        getHostBoolProperty(a_pSource, a_Tag, l_value, a_pStatus);
        setHostBoolProperty(a_pDestination, a_Tag, l_value, a_pStatus);
        break;
    }
    case kKzSysKindLong: {
        int32_t l_value = 0;
        getHostLongProperty(a_pSource, a_Tag, l_value, a_pStatus);
        setHostLongProperty(a_pDestination, a_Tag, l_value, a_pStatus);
        break;
    }
    case kKzSysKindULong: {
        uint32_t l_value = 0;
        getHostULongProperty(a_pSource, a_Tag, l_value, a_pStatus);
        setHostULongProperty(a_pDestination, a_Tag, l_value, a_pStatus);
        break;
    }
    case kKzSysKindDouble: {
        double l_value = 0.0;
        getHostDoubleProperty(a_pSource, a_Tag, l_value, a_pStatus);
        setHostDoubleProperty(a_pDestination, a_Tag, l_value, a_pStatus);
        break;
    }
    case kKzSysKindGuid: {
        GUID l_value{};
        // Guids are moved by raw bag calls that know no status, so the result is tested here;
        // otherwise a failed read would store an all-zero value.
        const HRESULT l_read = a_pSource->GetGuid(a_Tag, &l_value);
        recordAccessor(a_pStatus, l_read, kGetGuidLine);
        if (SUCCEEDED(l_read)) {
            recordAccessor(a_pStatus, a_pDestination->SetGuid(a_Tag, &l_value), kSetGuidLine);
        }
        break;
    }
    case kKzSysKindString: {
        std::string l_value;
        getHostStringProperty(a_pSource, a_Tag, l_value, a_pStatus);
        setHostStringProperty(a_pDestination, a_Tag, l_value.c_str(), a_pStatus);
        break;
    }
    case kKzSysKindTimestamp: {
        kzSysAttrTimestampUTC l_value{};
        getHostTimestampProperty(a_pSource, a_Tag, l_value, a_pStatus);
        setHostTimestampProperty(a_pDestination, a_Tag, &l_value, a_pStatus);
        break;
    }
    default:
        // A kind without a branch above is reported and nothing is written, so a new kind needs a
        // case here before its tags can be applied.
        record(a_pStatus, E_FAIL, kUnknownKindLine);
        break;
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
