// The host's expert interfaces, which the expert implements: identity, items and properties,
// the notification sink, firmware updates, diagnostics, creation and deletion of items.
#pragma once

#include "platform/kzsys/binaryimage.h"
#include "platform/kzsys/enumerators.h"
#include "platform/kzsys/propertybag.h"
#include "platform/kzsys/sinks.h"
#include "platform/unknown.h"

// The expert's class identifier {A6121C52-7CCB-432C-A42F-E67276699731}.
inline constexpr CLSID CLSID_QzRavelinExpert = {
    0xA6121C52, 0x7CCB, 0x432C, {0xA4, 0x2F, 0xE6, 0x72, 0x76, 0x69, 0x97, 0x31}};

// {9C257614-172D-4D5D-81BB-3D4F72BD30A4}
inline constexpr IID IID_IkzSysExpert3 = {
    0x9C257614, 0x172D, 0x4D5D, {0x81, 0xBB, 0x3D, 0x4F, 0x72, 0xBD, 0x30, 0xA4}};
// {B259235B-6978-4402-8910-E19E1295F326}
inline constexpr IID IID_IkzSysExpert2 = {
    0xB259235B, 0x6978, 0x4402, {0x89, 0x10, 0xE1, 0x9E, 0x12, 0x95, 0xF3, 0x26}};
// {CF3357AD-3023-4121-A60E-2FF9B3A87BEE}
inline constexpr IID IID_IkzSysExpert = {
    0xCF3357AD, 0x3023, 0x4121, {0xA6, 0x0E, 0x2F, 0xF9, 0xB3, 0xA8, 0x7B, 0xEE}};
// {A8D97CB7-BA52-43F6-ABFF-417631C6727A}
inline constexpr IID IID_IkzSysExpertInfo = {
    0xA8D97CB7, 0xBA52, 0x43F6, {0xAB, 0xFF, 0x41, 0x76, 0x31, 0xC6, 0x72, 0x7A}};
// {C20E7758-0346-431A-A411-BF7C1E736A60}
inline constexpr IID IID_IkzSysExpertPlugPlay = {
    0xC20E7758, 0x0346, 0x431A, {0xA4, 0x11, 0xBF, 0x7C, 0x1E, 0x73, 0x6A, 0x60}};
// {56493845-09CC-471C-BA01-DA8152FB957C}
inline constexpr IID IID_IkzSysExpertFirmware2 = {
    0x56493845, 0x09CC, 0x471C, {0xBA, 0x01, 0xDA, 0x81, 0x52, 0xFB, 0x95, 0x7C}};
// {CBA9F8CF-4A00-47ED-BB45-42931EB93E9E}
inline constexpr IID IID_IkzSysExpertFirmware = {
    0xCBA9F8CF, 0x4A00, 0x47ED, {0xBB, 0x45, 0x42, 0x93, 0x1E, 0xB9, 0x3E, 0x9E}};
// {8862BB0E-7B94-4E93-82EE-B6CF158A6518}
inline constexpr IID IID_IkzSysExpertDiagnostic2 = {
    0x8862BB0E, 0x7B94, 0x4E93, {0x82, 0xEE, 0xB6, 0xCF, 0x15, 0x8A, 0x65, 0x18}};
// {E4B7D7F0-FFE3-4FA6-B215-935D2A27B243}
inline constexpr IID IID_IkzSysExpertDiagnostic = {
    0xE4B7D7F0, 0xFFE3, 0x4FA6, {0xB2, 0x15, 0x93, 0x5D, 0x2A, 0x27, 0xB2, 0x43}};
// {1AC3D864-B9C4-41EB-AC70-649FD825D14D}
inline constexpr IID IID_IkzSysExpertCreateDelete = {
    0x1AC3D864, 0xB9C4, 0x41EB, {0xAC, 0x70, 0x64, 0x9F, 0xD8, 0x25, 0xD1, 0x4D}};

// Texts handed out are BSTRs the host frees; objects come with one reference for the host.
// Item names are NUL-terminated wide texts. Slots marked reserved answer E_NOTIMPL.
struct IkzSysExpertInfo : IUnknown {
    virtual HRESULT GetClassId(GUID* a_pClassId) = 0;
    virtual HRESULT GetName(BSTR* a_pName) = 0;
    virtual HRESULT GetVersion(BSTR* a_pVersion) = 0;
    virtual HRESULT GetExpertId(BSTR* a_pExpertId) = 0;
};

struct IkzSysExpert : IkzSysExpertInfo {
    virtual HRESULT Initialize() = 0;
    virtual HRESULT Uninitialize() = 0;
    // Hands each item's bag to the sink.
    virtual HRESULT EnumerateItems(IkzSysItemSink* a_pSink) = 0;
    virtual HRESULT EnumerateItemNames(IkzSysEnumStringList** a_ppNames) = 0;
    virtual HRESULT GetItemProperties(LPCWSTR a_itemName, IkzSysPropertyBag4** a_ppBag) = 0;
    virtual HRESULT RefreshItemProperties(LPCWSTR a_itemName, ULONG a_count, const ULONG* a_pTags,
                                          IkzSysPropertyBag4** a_ppBag) = 0;
    virtual HRESULT Reserved13() = 0;
    virtual HRESULT Reserved14() = 0;
};

struct IkzSysExpert2 : IkzSysExpert {
    // Validates the written bag's modified tags; a_pMessage may be null.
    virtual HRESULT SetItemProperties(LPCWSTR a_itemName, IkzSysPropertyBag4* a_pWritten,
                                      IkzSysEnumPropertyTag** a_ppAccepted, BSTR* a_pMessage) = 0;
    // Commits the written bag's modified tags; a_pFlag receives 1 or 0.
    virtual HRESULT ApplyItemProperties(LPCWSTR a_itemName, IkzSysPropertyBag4* a_pWritten,
                                        ULONG* a_pFlag) = 0;
};

struct IkzSysExpert3 : IkzSysExpert2 {
    virtual HRESULT GetDynamicPropertyTags(LPCWSTR a_itemName,
                                           IkzSysEnumPropertyTag** a_ppTags) = 0;
};

struct IkzSysExpertPlugPlay : IUnknown {
    // Null removes the sink.
    virtual HRESULT SetNotificationSink(IkzSysNotificationSink* a_pSink) = 0;
};

struct IkzSysExpertFirmware : IUnknown {
    virtual HRESULT Reserved3() = 0;
    // a_pArgument plays no part in the update.
    virtual HRESULT StartFirmwareUpdate(LPCWSTR a_itemName, LPCWSTR a_updateId, BOOL a_force,
                                        void* a_pArgument, IkzSysBinaryImage* a_pImage) = 0;
    virtual HRESULT StartCatalogueFirmwareUpdate(LPCWSTR a_itemName, LPCWSTR a_updateId,
                                                 BOOL a_force, LPCWSTR a_version) = 0;
};

struct IkzSysExpertFirmware2 : IkzSysExpertFirmware {
    virtual HRESULT Reserved6() = 0;
    // a_pProgress (out, may be null) is passed through to the update; a_pMessage may be null.
    virtual HRESULT GetFirmwareUpdateStatus(LPCWSTR a_itemName, ULONG* a_pProgress, ULONG* a_pState,
                                            BSTR* a_pMessage) = 0;
    // Asks for an update; the update id to start it with comes back in a_pUpdateId.
    virtual HRESULT RequestFirmwareUpdate(LPCWSTR a_itemName, BOOL a_flag, ULONG a_method,
                                          LPCWSTR a_fileType, ULONG a_value,
                                          IkzSysBinaryImage* a_pImage, BSTR* a_pUpdateId) = 0;
};

struct IkzSysExpertDiagnostic : IUnknown {
    virtual HRESULT Reset(LPCWSTR a_itemName, ULONG a_resetType) = 0;
    // a_pMessage may be null.
    virtual HRESULT RunSelfTest(LPCWSTR a_itemName, ULONG a_testType, BSTR* a_pMessage) = 0;
};

struct IkzSysExpertDiagnostic2 : IkzSysExpertDiagnostic {
    virtual HRESULT Reserved5() = 0;
    // a_pFlag and a_pMessage may be null.
    virtual HRESULT ResetItem(LPCWSTR a_itemName, ULONG a_resetType, ULONG* a_pFlag,
                              BSTR* a_pMessage) = 0;
};

struct IkzSysExpertCreateDelete : IUnknown {
    // The tags the host must supply to create the requested item.
    virtual HRESULT GetCreationTags(IkzSysPropertyBag4* a_pRequest,
                                    IkzSysEnumPropertyTag** a_ppTags) = 0;
    // a_pReserved is not used.
    virtual HRESULT CreateItem(IkzSysPropertyBag4* a_pRequest, void* a_pReserved,
                               IkzSysPropertyBag4** a_ppCreated) = 0;
    // a_pResult (may be null) always receives 0.
    virtual HRESULT DeleteItem(LPCWSTR a_itemName, ULONG a_mode, ULONG* a_pResult) = 0;
};
