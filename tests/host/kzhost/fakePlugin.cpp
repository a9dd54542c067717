// A plug-in that stands in for the real one where kzhost's own paths need an answer the real
// one cannot give yet: an accepted write with a message, an updatable item, a reset with a flag,
// a dynamic property. Items "dev" and "plain"; their bags are the host library's.
//
//   reads     0x5001000 (u32) of "dev" is dynamic: its bag keeps 0, each refresh of it counts
//             one more read of the process and gives that count. "plain" holds the same tag
//             with no dynamic tags. A refresh copies the other tags from the bag; none at all
//             is 0x80040371 with an empty bag
//   set       0x101F000 (string) accepted with the message "alias noted"; any other tag refused
//             with "<tag> is read-only"; a written bag whose reads are not the current count
//             (the bag's 0 never is) is refused with "written from a stale bag"; apply copies
//             the value and tells the sink "changed"
//   firmware  method 1 needs ".bin" and an image, method 2 none; the id "{UPDATE}"; a started
//             update reports -2 "writing" once, then 4 "done"; for version "3.0" 3 "waiting"
//             from then on; for version "9.9" state 5 and 0x8004038E with "device fault"
//   selftest  S_OK "all good"; reset: flag 1, "reset done"
#include "host/cHostPropertyBag.h"
#include "host/cHostUnknown.h"
#include "host/tComRef.h"

#include "tests/host/NameList.h"

#include "platform/bstr.h"
#include "platform/kzsys/expert.h"

#include <string>
#include <vector>

namespace {

using qzhost::cHostPropertyBag;
using qzhost::tComRef;

constexpr char16_t kItem[] = u"dev";
constexpr char16_t kPlainItem[] = u"plain";
constexpr ULONG kTagAlias = 0x101F000;
constexpr ULONG kTagReads = 0x5001000;

// The null test must come first, because a string_view cannot be built from a null pointer. Names
// are compared by content and with case, so "Dev" is no item.
bool isItem(LPCWSTR a_name) {
    return a_name != nullptr && std::u16string_view(a_name) == kItem;
}

bool isPlainItem(LPCWSTR a_name) {
    return a_name != nullptr && std::u16string_view(a_name) == kPlainItem;
}

// Each call allocates a new BSTR, which passes to whoever receives the out parameter and is theirs
// to free.
BSTR text(const char16_t* a_text) {
    return qzplat::sysAllocString(a_text);
}

// One object answers for all five interfaces, so a write, a refresh and a firmware update see the
// same state. Reads take clones or fresh bags, a write is judged by SetItemProperties and stored
// only by ApplyItemProperties, and an update goes from RequestFirmwareUpdate through start() to
// polls of GetFirmwareUpdateStatus.
class tFakeExpert : public qzhost::cHostUnknown<IkzSysExpert3>,
                    public IkzSysExpertPlugPlay,
                    public IkzSysExpertFirmware2,
                    public IkzSysExpertDiagnostic2,
                    public IkzSysExpertCreateDelete {
public:
    // The bags hold the lasting values. The 0 stored for kTagReads is never overwritten, so a
    // count above 0 in some bag proves that it came from a refresh.
    tFakeExpert() : m_bag(cHostPropertyBag::create()), m_plainBag(cHostPropertyBag::create()) {
        m_bag->SetString(0x101D000, kItem);
        m_bag->SetString(kTagAlias, u"PXIChassis1");
        m_bag->SetULong(0x1086000, 1);
        m_bag->SetULong(kTagReads, 0);
        m_plainBag->SetString(0x101D000, kPlainItem);
        m_plainBag->SetULong(kTagReads, 0);
    }

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override {
        *a_ppObject = nullptr;
        // IUnknown lies in several bases, so it is always answered through IkzSysExpert3, which
        // gives callers one stable identity pointer. Each cast matters, because the base
        // subobjects have different addresses and a plain this would be wrong for most of them.
        if (a_iid == IID_IUnknown || a_iid == IID_IkzSysExpert3) {
            *a_ppObject = static_cast<IkzSysExpert3*>(this);
        } else if (a_iid == IID_IkzSysExpertPlugPlay) {
            *a_ppObject = static_cast<IkzSysExpertPlugPlay*>(this);
        } else if (a_iid == IID_IkzSysExpertFirmware2) {
            *a_ppObject = static_cast<IkzSysExpertFirmware2*>(this);
        } else if (a_iid == IID_IkzSysExpertDiagnostic2) {
            *a_ppObject = static_cast<IkzSysExpertDiagnostic2*>(this);
        } else if (a_iid == IID_IkzSysExpertCreateDelete) {
            *a_ppObject = static_cast<IkzSysExpertCreateDelete*>(this);
        } else {
            return E_NOINTERFACE;
        }
        // Reached only when an interface was found: the caller gets a counted reference to
        // release, while the E_NOINTERFACE path leaves a null pointer and the count untouched.
        AddRef();
        return S_OK;
    }
    // One count for every interface.
    ULONG AddRef() override { return cHostUnknown::AddRef(); }
    ULONG Release() override { return cHostUnknown::Release(); }

    HRESULT GetClassId(GUID* a_pClassId) override {
        *a_pClassId = CLSID_QzRavelinExpert;
        return S_OK;
    }
    HRESULT GetName(BSTR* a_pName) override { return (*a_pName = text(u"fake")), S_OK; }
    HRESULT GetVersion(BSTR* a_pVersion) override { return (*a_pVersion = text(u"0.1")), S_OK; }
    HRESULT GetExpertId(BSTR* a_pId) override { return (*a_pId = text(u"fake")), S_OK; }
    HRESULT Initialize() override { return S_OK; }
    HRESULT Uninitialize() override {
        // Gives back the reference taken in SetNotificationSink, after which ApplyItemProperties
        // raises no more events.
        m_sink.reset();
        return S_OK;
    }
    HRESULT EnumerateItems(IkzSysItemSink* a_pSink) override {
        // "dev" comes before "plain" here and in EnumerateItemNames alike. The sink is given a
        // clone, not the fake's own bag, and the clone is released at the end of each round.
        for (cHostPropertyBag* l_pBag : {m_bag.get(), m_plainBag.get()}) {
            tComRef<IkzSysPropertyBag4> l_clone;
            l_pBag->Clone(l_clone.out());
            const HRESULT l_result = a_pSink->OnItem(l_clone.get());
            // A failure from the sink ends the enumeration and goes back to the caller unchanged.
            if (FAILED(l_result)) {
                return l_result;
            }
        }
        return S_OK;
    }
    HRESULT EnumerateItemNames(IkzSysEnumStringList** a_ppNames) override {
        *a_ppNames = new qztest::NameList({kItem, kPlainItem});
        return S_OK;
    }
    HRESULT GetItemProperties(LPCWSTR a_name, IkzSysPropertyBag4** a_ppBag) override {
        *a_ppBag = nullptr;
        cHostPropertyBag* const l_pBag = bagOf(a_name);
        // The clone carries the stored 0 for kTagReads, so a caller that wants the live count has
        // to ask RefreshItemProperties for it.
        return l_pBag != nullptr ? l_pBag->Clone(a_ppBag) : KZ_E_NO_SUCH_ITEM;
    }
    HRESULT RefreshItemProperties(LPCWSTR a_name, ULONG a_count, const ULONG* a_pTags,
                                  IkzSysPropertyBag4** a_ppBag) override {
        *a_ppBag = nullptr;
        cHostPropertyBag* const l_pBag = bagOf(a_name);
        if (l_pBag == nullptr) {
            return KZ_E_NO_SUCH_ITEM;
        }
        // Handed out before any tag is looked at, so the caller owns a bag even when the result is
        // KZ_E_NO_SUCH_PROPERTY; that bag is then empty.
        cHostPropertyBag* const l_pRefreshed = cHostPropertyBag::create();
        *a_ppBag = l_pRefreshed;
        bool l_copied = false;
        for (ULONG l_i = 0; l_i < a_count; ++l_i) {
            const ULONG l_tag = a_pTags[l_i];
            // The bag pointer tells the items apart: for "plain" the same tag falls through and is
            // read from its bag as an ordinary 0.
            if (l_tag == kTagReads && l_pBag == m_bag.get()) {
                // Incremented before use, so the first refresh gives 1. The count goes only into
                // the new bag, and a tag listed twice in one call counts twice.
                l_pRefreshed->SetULong(l_tag, ++m_reads);
                l_copied = true;
                continue;
            }
            const qzhost::tProperty l_property = qzhost::readProperty(l_pBag, l_tag);
            // A tag that the bag lacks is left out without an error of its own.
            if (l_property.value) {
                qzhost::writeProperty(l_pRefreshed, l_tag, *l_property.value);
                l_copied = true;
            }
        }
        // One tag found is enough for success: 0x5001000 with 0x7777 gives S_OK and a bag holding
        // only the first, while 0x7777 alone gives the error.
        return l_copied ? S_OK : KZ_E_NO_SUCH_PROPERTY;
    }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }

    HRESULT SetItemProperties(LPCWSTR a_name, IkzSysPropertyBag4* a_pWritten,
                              IkzSysEnumPropertyTag** a_ppAccepted, BSTR* a_pMessage) override {
        if (!isItem(a_name)) {
            return KZ_E_NO_SUCH_ITEM;
        }
        // A write is checked against the item's current state, which the host copied.
        ULONG l_reads = 0;
        // The test for 0 is needed besides the comparison: before the first refresh m_reads is 0
        // too, so an unrefreshed bag would otherwise match. After two refreshes only a bag holding
        // 2 passes.
        if (a_pWritten->GetULong(kTagReads, &l_reads) != S_OK || l_reads == 0 ||
            l_reads != m_reads) {
            *a_ppAccepted = qzhost::cHostTagEnum::create({});
            *a_pMessage = text(u"written from a stale bag");
            return KZ_E_INVALID_VALUE;
        }
        tComRef<IkzSysEnumPropertyTag> l_modified;
        a_pWritten->GetModifiedTags(l_modified.out());
        std::vector<ULONG> l_accepted;
        std::u16string l_message;
        // Only the tags changed since the bag was handed out are judged. The rest, the count among
        // them, are there as the copy of the item.
        for (ULONG l_tag : qzhost::drainTags(l_modified.get())) {
            if (l_tag == kTagAlias) {
                l_accepted.push_back(l_tag);
                l_message += u"alias noted";
            } else {
                l_message += u"tag is read-only";
            }
        }
        *a_ppAccepted = qzhost::cHostTagEnum::create(l_accepted);
        *a_pMessage = l_message.empty() ? nullptr : text(l_message.c_str());
        // Success means that at least one tag was accepted, not all of them, so the host has to
        // read the accepted list. Nothing is stored yet; that is left to ApplyItemProperties.
        return l_accepted.empty() ? KZ_E_INVALID_VALUE : S_OK;
    }
    HRESULT ApplyItemProperties(LPCWSTR a_name, IkzSysPropertyBag4* a_pWritten,
                                ULONG* a_pFlag) override {
        if (!isItem(a_name)) {
            return KZ_E_NO_SUCH_ITEM;
        }
        tComRef<IkzSysEnumPropertyTag> l_modified;
        a_pWritten->GetModifiedTags(l_modified.out());
        for (ULONG l_tag : qzhost::drainTags(l_modified.get())) {
            // Stricter than validation: one foreign tag fails the whole call, which shows whether
            // the host really dropped the refused tags before applying.
            if (l_tag != kTagAlias) {
                return E_INVALIDARG;
            }
            BSTR l_value = nullptr;
            a_pWritten->GetString(l_tag, &l_value);
            m_bag->SetString(l_tag, l_value);
            // GetString handed over a string of its own, and freeing it here relies on the bag
            // keeping a copy.
            qzplat::sysFreeString(l_value);
        }
        *a_pFlag = 1;
        // The event is raised before this method returns, so the host hears of the change ahead of
        // the apply result. The name list lives on the stack and is valid only during the call.
        if (m_sink) {
            qztest::NameList l_names({kItem});
            m_sink->OnItemEvent(this, kKzSysEventItemChanged, &l_names);
        }
        return S_OK;
    }
    HRESULT GetDynamicPropertyTags(LPCWSTR a_name, IkzSysEnumPropertyTag** a_ppTags) override {
        *a_ppTags = nullptr;
        // Three answers are told apart: a list for "dev", S_FALSE with a null list for "plain",
        // which has no dynamic tags, and an error for an unknown name.
        if (isItem(a_name)) {
            *a_ppTags = qzhost::cHostTagEnum::create({kTagReads});
            return S_OK;
        }
        return isPlainItem(a_name) ? S_FALSE : KZ_E_NO_SUCH_ITEM;
    }

    HRESULT SetNotificationSink(IkzSysNotificationSink* a_pSink) override {
        if (a_pSink != nullptr) {
            // tComRef takes over a reference without adding one, so it is added here first. The
            // assignment then releases the former sink, and a null sink just clears it.
            a_pSink->AddRef();
        }
        m_sink = tComRef<IkzSysNotificationSink>(a_pSink);
        return S_OK;
    }

    HRESULT Reserved3() override { return E_NOTIMPL; }
    HRESULT StartFirmwareUpdate(LPCWSTR a_name, LPCWSTR a_id, BOOL, void*,
                                IkzSysBinaryImage* a_pImage) override {
        // The empty version matches neither special case in start(), so an update from a file
        // always runs to "done".
        return start(a_name, a_id, a_pImage != nullptr, u"");
    }
    HRESULT StartCatalogueFirmwareUpdate(LPCWSTR a_name, LPCWSTR a_id, BOOL,
                                         LPCWSTR a_version) override {
        // The catalogue route brings no image, so true satisfies the image check in start(); the
        // version alone picks the outcome.
        return start(a_name, a_id, true, a_version);
    }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT GetFirmwareUpdateStatus(LPCWSTR a_name, ULONG*, ULONG* a_pState,
                                    BSTR* a_pMessage) override {
        if (!isItem(a_name)) {
            return KZ_E_NO_SUCH_ITEM;
        }
        // Tested before the poll is counted, so a failing update fails from its first poll and
        // never reports "writing".
        if (m_failing) {
            *a_pState = 5;
            *a_pMessage = text(u"device fault");
            return KZ_E_DEVICE_FAULT;
        }
        // The old value is compared, so just the first poll after start() is special. Version
        // "1.2" gives -2 and then 4 on every later poll; "3.0" gives -2 and then 3.
        const bool l_first = m_polls++ == 0;
        *a_pState = l_first ? static_cast<ULONG>(-2) : (m_waiting ? 3 : 4);
        *a_pMessage = text(l_first ? u"writing" : (m_waiting ? u"waiting" : u"done"));
        return S_OK;
    }
    HRESULT RequestFirmwareUpdate(LPCWSTR a_name, BOOL, ULONG a_method, LPCWSTR a_fileType, ULONG,
                                  IkzSysBinaryImage* a_pImage, BSTR* a_pUpdateId) override {
        if (!isItem(a_name)) {
            return KZ_E_NO_SUCH_ITEM;
        }
        if (a_method == 1 && (a_pImage == nullptr || a_fileType == nullptr ||
                              std::u16string_view(a_fileType) != u".bin")) {
            return KZ_E_FW_VENDOR_MODEL;
        }
        // Method 1 has already passed its own checks above. Of the others, only method 2 without
        // an image gets through; method 2 with one, or method 3, is not supported.
        if (a_method != 1 && (a_method != 2 || a_pImage != nullptr)) {
            return KZ_E_NOT_SUPPORTED;
        }
        *a_pUpdateId = text(u"{UPDATE}");
        return S_OK;
    }

    HRESULT Reset(LPCWSTR a_name, ULONG a_type) override {
        return ResetItem(a_name, a_type, nullptr, nullptr);
    }
    HRESULT RunSelfTest(LPCWSTR a_name, ULONG, BSTR* a_pMessage) override {
        *a_pMessage = text(u"all good");
        return isItem(a_name) ? S_OK : KZ_E_NO_SUCH_ITEM;
    }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT ResetItem(LPCWSTR a_name, ULONG, ULONG* a_pFlag, BSTR* a_pMessage) override {
        *a_pFlag = 1;
        *a_pMessage = text(u"reset done");
        return isItem(a_name) ? S_OK : KZ_E_NO_SUCH_ITEM;
    }

    HRESULT GetCreationTags(IkzSysPropertyBag4*, IkzSysEnumPropertyTag**) override {
        return S_FALSE;
    }
    HRESULT CreateItem(IkzSysPropertyBag4*, void*, IkzSysPropertyBag4**) override { return S_OK; }
    HRESULT DeleteItem(LPCWSTR, ULONG, ULONG* a_pResult) override {
        *a_pResult = 0;
        return KZ_E_NOT_SIMULATED;
    }

private:
    // Private, so that the object can go away only through its reference count.
    ~tFakeExpert() override = default;

    // Returns a borrowed pointer that needs no release, or null for an unknown or null name.
    cHostPropertyBag* bagOf(LPCWSTR a_name) const {
        return isItem(a_name) ? m_bag.get() : isPlainItem(a_name) ? m_plainBag.get() : nullptr;
    }

    // Shared by both ways of starting. The checks come before the state is touched, so a refused
    // start leaves the previous update as it was. a_version must not be null, as a string_view is
    // built from it.
    HRESULT start(LPCWSTR a_name, LPCWSTR a_id, bool a_hasImage, LPCWSTR a_version) {
        if (!isItem(a_name)) {
            return KZ_E_NO_SUCH_ITEM;
        }
        if (a_id == nullptr || std::u16string_view(a_id) != u"{UPDATE}" || !a_hasImage) {
            return E_INVALIDARG;
        }
        m_failing = std::u16string_view(a_version) == u"9.9";
        m_waiting = std::u16string_view(a_version) == u"3.0";
        // Makes the next status poll a first one again, so each update in the same process begins
        // with "writing".
        m_polls = 0;
        return S_OK;
    }

    tComRef<cHostPropertyBag> m_bag;
    tComRef<cHostPropertyBag> m_plainBag;
    tComRef<IkzSysNotificationSink> m_sink;
    // Links RefreshItemProperties, which raises it, with SetItemProperties, which demands the
    // current value. It belongs to the object, so a new expert starts at 0 again.
    ULONG m_reads = 0;
    bool m_failing = false;
    bool m_waiting = false;
    int m_polls = 0;
};

} // namespace

// C linkage keeps the name unmangled and the visibility attribute exports it even when other
// symbols are hidden, so a host can find it by name. The caller owns the new object's first
// reference.
extern "C" __attribute__((visibility("default"))) HRESULT
createRavlKorbelExpert(IkzSysExpert3** a_ppExpert) {
    if (a_ppExpert == nullptr) {
        return E_POINTER;
    }
    *a_ppExpert = new tFakeExpert();
    return S_OK;
}
