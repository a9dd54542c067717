// The expert object the host drives: identity, start and stop of the process-wide services, and
// every item request, which it checks and hands to the system cache; the cache's final status
// becomes the HRESULT the host receives. The host gets it from createRavlKorbelExpert as a
// CQZComObject<cPxiSysExpert>.
#pragma once

#include "source/cRunKzsExpertThread.h"
#include "source/features/notifications/cKorbelNotificationHandler.h"
#include "source/features/notifications/cKorbelNotifier.h"

#include "kzcom/CQZComObject.h"

#include "platform/kzsys/expert.h"

#include <memory>
#include <shared_mutex>

namespace nQZPXISYSEXPERT_4_0_1 {

class cPxiSysExpert : public virtual CQZComObjectRootEx<CQZComMultiThreadModelNoCS>,
                      public IkzSysExpert3,
                      public IkzSysExpertPlugPlay,
                      public cKorbelNotifier,
                      public IkzSysExpertFirmware2,
                      public IkzSysExpertDiagnostic2,
                      public IkzSysExpertCreateDelete {
public:
    using cRunKzsExpertThread = ::nQZPXISYSEXPERT_4_0_1::cRunKzsExpertThread;

    static constexpr char kExpertFile[] = "source\\cPxiSysExpert";
    // The tag list of a refresh could not be built.
    static constexpr uint32_t kRefreshListLine = 399;
    // The written bag of an apply has no modified tags.
    static constexpr uint32_t kNoModifiedTagsLine = 586;

    static constexpr char16_t kDisplayName[] = u"QZ Ravelin";
    static constexpr char kVersion[] = "26.3";
    static constexpr char16_t kExpertId[] = u"tarsel";

    cPxiSysExpert() = default;
    // Stops the re-run thread and the notification handler if they are still there.
    ~cPxiSysExpert() override;

    QZ_BEGIN_COM_MAP(cPxiSysExpert)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysExpert3, IkzSysExpert3)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysExpert2, IkzSysExpert3)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysExpert, IkzSysExpert3)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysExpertInfo, IkzSysExpert3)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysExpertPlugPlay, IkzSysExpertPlugPlay)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysExpertFirmware2, IkzSysExpertFirmware2)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysExpertFirmware, IkzSysExpertFirmware2)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysExpertDiagnostic2, IkzSysExpertDiagnostic2)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysExpertDiagnostic, IkzSysExpertDiagnostic2)
    QZ_COM_INTERFACE_ENTRY_IID(IID_IkzSysExpertCreateDelete, IkzSysExpertCreateDelete)
    QZ_END_COM_MAP()

    // IkzSysExpert3 and its bases.
    HRESULT GetClassId(GUID* a_pClassId) override;
    HRESULT GetName(BSTR* a_pName) override;
    HRESULT GetVersion(BSTR* a_pVersion) override;
    HRESULT GetExpertId(BSTR* a_pExpertId) override;
    // Starts the re-run thread, the description database, the notification handler and the
    // cache; on any failure undoes it all with Uninitialize. A second call keeps the cache.
    HRESULT Initialize() override;
    // Always S_OK; the initialised flag stays as it is.
    HRESULT Uninitialize() override;
    HRESULT EnumerateItems(IkzSysItemSink* a_pSink) override;
    HRESULT EnumerateItemNames(IkzSysEnumStringList** a_ppNames) override;
    HRESULT GetItemProperties(LPCWSTR a_itemName, IkzSysPropertyBag4** a_ppBag) override;
    HRESULT RefreshItemProperties(LPCWSTR a_itemName, ULONG a_count, const ULONG* a_pTags,
                                  IkzSysPropertyBag4** a_ppBag) override;
    HRESULT Reserved13() override;
    HRESULT Reserved14() override;
    HRESULT SetItemProperties(LPCWSTR a_itemName, IkzSysPropertyBag4* a_pWritten,
                              IkzSysEnumPropertyTag** a_ppAccepted, BSTR* a_pMessage) override;
    HRESULT ApplyItemProperties(LPCWSTR a_itemName, IkzSysPropertyBag4* a_pWritten,
                                ULONG* a_pFlag) override;
    HRESULT GetDynamicPropertyTags(LPCWSTR a_itemName, IkzSysEnumPropertyTag** a_ppTags) override;

    // IkzSysExpertPlugPlay: E_FAIL before Initialize and after Uninitialize.
    HRESULT SetNotificationSink(IkzSysNotificationSink* a_pSink) override;

    // IkzSysExpertFirmware2.
    HRESULT Reserved3() override;
    HRESULT StartFirmwareUpdate(LPCWSTR a_itemName, LPCWSTR a_updateId, BOOL a_force,
                                void* a_pArgument, IkzSysBinaryImage* a_pImage) override;
    HRESULT StartCatalogueFirmwareUpdate(LPCWSTR a_itemName, LPCWSTR a_updateId, BOOL a_force,
                                         LPCWSTR a_version) override;
    HRESULT Reserved6() override;
    HRESULT GetFirmwareUpdateStatus(LPCWSTR a_itemName, ULONG* a_pProgress, ULONG* a_pState,
                                    BSTR* a_pMessage) override;
    HRESULT RequestFirmwareUpdate(LPCWSTR a_itemName, BOOL a_flag, ULONG a_method,
                                  LPCWSTR a_fileType, ULONG a_value, IkzSysBinaryImage* a_pImage,
                                  BSTR* a_pUpdateId) override;

    // IkzSysExpertDiagnostic2.
    HRESULT Reset(LPCWSTR a_itemName, ULONG a_resetType) override;
    HRESULT RunSelfTest(LPCWSTR a_itemName, ULONG a_testType, BSTR* a_pMessage) override;
    HRESULT Reserved5() override;
    HRESULT ResetItem(LPCWSTR a_itemName, ULONG a_resetType, ULONG* a_pFlag,
                      BSTR* a_pMessage) override;

    // IkzSysExpertCreateDelete.
    HRESULT GetCreationTags(IkzSysPropertyBag4* a_pRequest,
                            IkzSysEnumPropertyTag** a_ppTags) override;
    HRESULT CreateItem(IkzSysPropertyBag4* a_pRequest, void* a_pReserved,
                       IkzSysPropertyBag4** a_ppCreated) override;
    HRESULT DeleteItem(LPCWSTR a_itemName, ULONG a_mode, ULONG* a_pResult) override;

    // cKorbelNotifier: posts to the current notification handler; posts under way finish
    // before a handler is replaced or deleted.
    void notifyItemAdded(const qz::olm::WideString& a_rName,
                         nQZQUOBES100::tStatus* a_pStatus) override;
    void notifyItemRemoved(const qz::olm::WideString& a_rName,
                           nQZQUOBES100::tStatus* a_pStatus) override;
    void notifyItemChanged(const qz::olm::WideString& a_rName,
                           nQZQUOBES100::tStatus* a_pStatus) override;

    // Wakes the re-run thread, when there is one; objects reach it through the cache's expert.
    void requestRerun() override;

private:
    // Puts a_pThread in place and deletes the previous thread once no wake-up uses it.
    void replaceRerunThread(std::unique_ptr<cRunKzsExpertThread> a_pThread);
    // Puts a_pHandler in place and deletes the previous handler once no post uses it.
    void replaceHandler(std::unique_ptr<cKorbelNotificationHandler> a_pHandler);

    bool m_Initialised = false;
    // Guards the two pointers below: the cache's objects post events and wake the re-run
    // thread from callback threads at any time, holding it shared.
    std::shared_mutex m_WorkerLock;
    std::unique_ptr<cRunKzsExpertThread> m_pRerunThread;
    std::unique_ptr<cKorbelNotificationHandler> m_pHandler;
};

} // namespace nQZPXISYSEXPERT_4_0_1
