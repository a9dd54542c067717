// The simulated-chassis file "simChassis.config" in the data folder.
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "deps/pxihardwaredatabase/cChassisDescIni.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "deps/pxipaths/cPxiFilePaths.h"
#include "foundation/jsonfile/jsonText.h"
#include "foundation/jsonfile/tLockableFile.h"
#include "foundation/jsonutils/qzjsonconfig.h"
#include "foundation/jsonutils/qzjsonlh.h"
#include "foundation/quobe/tTrace.h"
#include "foundation/qz/olm/Guid.h"
#include "foundation/qzerr/Exception.h"
#include "foundation/qzerr/StatusGuard.h"
#include "foundation/status/qzJsonWriter.h"
#include "source/accessors/hostPropertyAccessors.h"
#include "source/object_hierarchy/cacheSeams.h"
#include "source/object_hierarchy/iObject.h"
#include "source/object_hierarchy/simChassisRecord.h"

#include "platform/guid.h"
#include "platform/utf.h"
#include "platform/wintypes.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr char kSimChassisFileName[] = "simChassis.config";
constexpr char kDevices[] = "devices";
constexpr char kItemName[] = "itemName";
constexpr char kAliasPrefix[] = "PXIChassis";

constexpr uint32_t kTagSimulatedFromFile = 0x1072000;
constexpr uint32_t kTagChassisAlias = 0x101F000;
constexpr uint32_t kTagSlotCount = 0x100C000;

constexpr uint32_t kKindAdded = 3;
constexpr uint32_t kKindRemoved = 4;

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line, const char* a_pFile = nullptr) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr,
                                         a_pFile != nullptr ? a_pFile : __FILE__, a_Line);
}

// Frees the tree on every path.
struct tJsonTree {
    cJSON* m_p = nullptr;
    tJsonTree() = default;
    tJsonTree(const tJsonTree&) = delete;
    tJsonTree& operator=(const tJsonTree&) = delete;
    ~tJsonTree() { qzjsonlh::deleteTree(m_p); }
};

// An owned object that is not in the map yet: uninitialised and deleted unless released.
struct tUninitializeAndDelete {
    void operator()(iObject* a_pObject) const {
        a_pObject->uninitialize();
        delete a_pObject;
    }
};
using tPendingObject = std::unique_ptr<iObject, tUninitializeAndDelete>;

void addMember(cJSON* a_pObject, const char* a_pName, cJSON* a_pValue) {
    if (a_pValue == nullptr || !cJSON_AddItemToObject(a_pObject, a_pName, a_pValue)) {
        cJSON_Delete(a_pValue);
        throw std::bad_alloc();
    }
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Replaces the tree by the text's document: the default one for an empty text (or a byte-order
// mark alone). a_rCheck receives the strict check. Throws -52005 when the text is not JSON or
// cJSON cannot read it (nesting too deep, an escaped lone surrogate); the tree then stays.
void parseStrictly(const std::string& a_rText, cJSON*& a_rpTree,
                   qzjsonconfig::tJsonTextCheck& a_rCheck) {
    cJSON* l_pTree = nullptr;
    if (a_rText.empty() || a_rText == kByteOrderMark) {
        a_rCheck = {true, 0, a_rText.size(), true};
        l_pTree = qzjsonconfig::NewDocument();
    } else {
        a_rCheck = qzjsonconfig::checkJsonText(a_rText);
        if (a_rCheck.valid) {
            // The terminator counts as part of the buffer: text after the value is refused.
            l_pTree =
                cJSON_ParseWithLengthOpts(a_rText.c_str() + a_rCheck.bomLength,
                                          a_rText.size() - a_rCheck.bomLength + 1, nullptr, true);
        }
        if (l_pTree == nullptr) {
            qzerr::StatusGuard l_guard;
            qzerr::SetError(l_guard.status(), jsonErrorsInvalidJSON,
                            &qzjsonlh::kInvalidJsonLocation);
        }
    }
    qzjsonlh::deleteTree(a_rpTree);
    a_rpTree = l_pTree;
}

// "devices" of the tree, which must be an object.
cJSON* devicesOf(cJSON* a_pTree) {
    cJSON* const l_pDevices = qzjsonlh::getObjectItem(a_pTree, kDevices);
    qzjsonlh::requireObject(l_pDevices);
    return l_pDevices;
}

// A rewrite that would change a value the file holds.
struct tRewriteRefused {};

// Edits "devices" of the file's document and rewrites the file when a_rEdit answers true, with
// every other writer of the file excluded from the read to the rewrite. False when the file
// cannot be locked, opened for writing, read, parsed or written, when it has no "devices"
// object, when a_rEdit throws, or when cJSON would not print back a value it holds; the file
// then keeps its text. A byte-order mark stays.
bool editDevices(const std::function<bool(cJSON* a_pDevices)>& a_rEdit) {
    const std::string l_path = cPxiSystemCache::getSimChassisConfigPath();
    try {
        qzjsonconfig::tLockableFile::update(
            l_path.c_str(), [&](const std::string& a_rText, std::string& a_rNewText) {
                tJsonTree l_tree;
                qzjsonconfig::tJsonTextCheck l_check;
                parseStrictly(a_rText, l_tree.m_p, l_check);
                if (!l_check.keptByCjson) {
                    nQZQUOBE000::qzsdbg_printf(
                        "Simulated chassis: %s holds a string with U+0000 or a number that a "
                        "rewrite would change; it is left as it is\n",
                        l_path.c_str());
                    throw tRewriteRefused();
                }
                if (!a_rEdit(devicesOf(l_tree.m_p))) {
                    return false;
                }
                a_rNewText =
                    a_rText.substr(0, l_check.bomLength) + qzjsonlh::printFormatted(l_tree.m_p);
                return true;
            });
        return true;
    } catch (const qzerr::Exception& l_rError) {
        nQZQUOBE000::qzsdbg_printf("Simulated chassis: %s was not changed: %s\n", l_path.c_str(),
                                   l_rError.what());
    } catch (const std::bad_alloc&) {
    } catch (const tRewriteRefused&) {
    }
    return false;
}

// Whether a record is one of the item a_rName: by its member name or its "itemName", exactly.
bool recordOfItem(const cJSON* a_pRecord, const std::string& a_rName) {
    if (a_pRecord->string != nullptr && a_rName == a_pRecord->string) {
        return true;
    }
    const cJSON* const l_pItemName =
        cJSON_IsObject(a_pRecord) ? cJSON_GetObjectItem(a_pRecord, kItemName) : nullptr;
    return cJSON_IsString(l_pItemName) && a_rName == l_pItemName->valuestring;
}

} // namespace

int32_t linkChassisNumber(const std::string& a_rLinkName) {
    const size_t l_last = a_rLinkName.rfind('I');
    if (l_last == std::string::npos) {
        return 0;
    }
    return std::atoi(a_rLinkName.c_str() + l_last + 1);
}

std::string cPxiSystemCache::getSimChassisConfigPath() {
    // A private status: a missing data folder only makes the path relative.
    nQZQUOBES100::tStatus l_status;
    const char* const l_pFolder = cPxiFilePaths::GetDataFolder(&l_status);
    if (l_status.isError() || l_pFolder == nullptr) {
        return kSimChassisFileName;
    }
    return std::string(l_pFolder) + kSimChassisFileName;
}

void cPxiSystemCache::parseSimChassisConfig(const std::string& a_rText, cJSON*& a_rpTree) {
    qzjsonconfig::tJsonTextCheck l_check;
    parseStrictly(a_rText, a_rpTree, l_check);
}

int32_t cPxiSystemCache::getChassisSlotCount(const std::string& a_rModel,
                                             nQZQUOBES100::tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return -1;
    }
    nQzPxiDriverTools_1_0::cIniFile* l_pDescription = nullptr;
    cRavlDeviceDbManager::FindDeviceStatic(kDeviceKindChassisWithStarTiming, kMakerName,
                                           a_rModel.c_str(), &l_pDescription, a_pStatus);
    std::list<int32_t> l_slots;
    if (auto* const l_pChassis = dynamic_cast<cChassisDescIni*>(l_pDescription)) {
        l_pChassis->GetIntList("Chassis", "SlotList", l_slots, a_pStatus);
    }
    return a_pStatus->isError() ? -1 : static_cast<int32_t>(l_slots.size());
}

} // namespace nQZPXISYSEXPERT_4_0_1

namespace nQZPXISYSEXPERT_4_0_1 {

bool cPxiSystemCache::isSimulatedChassis(iObject* a_pObject) {
    if (dynamic_cast<iSimulatedChassisKind*>(a_pObject) == nullptr) {
        return false;
    }
    tStatus l_status;
    bool l_simulated = false;
    bool l_simulatedChassis = false;
    getHostBoolProperty(a_pObject->getPropertyBag(), kTagSimulated, l_simulated, &l_status);
    getHostBoolProperty(a_pObject->getPropertyBag(), kTagSimulatedChassis, l_simulatedChassis,
                        &l_status);
    return !l_status.isError() && l_simulated && l_simulatedChassis;
}

iObject* cPxiSystemCache::makeSimulatedChassis(const std::u16string& a_rName, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    const tSimChassisMaker l_pfMaker = getSimChassisMaker();
    if (l_pfMaker == nullptr) {
        // The chassis library was not linked in.
        record(a_pStatus, E_NOTIMPL, __LINE__);
        return nullptr;
    }
    iObject* const l_pObject = l_pfMaker(this, a_rName, a_pStatus);
    if (l_pObject == nullptr) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    } else if (a_pStatus->isError()) {
        delete l_pObject;
        return nullptr;
    }
    return l_pObject;
}

void cPxiSystemCache::reloadSimulatedChassis(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    tItemEvents l_events;
    {
        std::lock_guard l_guard(m_MapLock);
        tJsonTree l_tree;
        // A file or record that cannot be read is passed over with its reason in the debugger
        // output: the reload runs in every enumeration, which must go on listing, and on the
        // watch's thread. No simulated chassis is removed in such a pass, since its record may
        // be the one that was not read. Only a failure to make an object ends the reload with
        // its error in the status.
        try {
            const std::string l_path = getSimChassisConfigPath();
            // Taken before the read: a change while reading makes the next reload read again.
            tSimFileReload l_this;
            l_this.path = l_path;
            const bool l_reported = m_SimFileReported.exchange(false);
            const bool l_known = qzplat::getFileIdentity(qzplat::toUtf16(l_path), l_this.identity);
            if (l_known && !l_reported && m_LastSimFileReload.complete &&
                m_LastSimFileReload.path == l_path &&
                m_LastSimFileReload.identity == l_this.identity &&
                m_LastSimFileReload.mapGeneration == m_MapGeneration) {
                return;
            }
            m_LastSimFileReload.complete = false;
            // The map's simulated chassis in key order, each with a mark set when its record
            // is met. Entries are only added to the map until the removals, so they stay valid.
            // A record whose name is in the map is passed over whatever the object is, so the
            // bag half of the test is made only for the entries left over to be removed.
            using tEntry = std::map<std::u16string, iObject*>::iterator;
            std::vector<std::pair<tEntry, bool>> l_present;
            l_present.reserve(m_Items.size());
            for (auto l_entry = m_Items.begin(); l_entry != m_Items.end(); ++l_entry) {
                if (dynamic_cast<iSimulatedChassisKind*>(l_entry->second) != nullptr) {
                    l_present.emplace_back(l_entry, false);
                }
            }
            const auto l_markPresent = [&l_present](const std::u16string& a_rName) {
                const auto l_found =
                    std::lower_bound(l_present.begin(), l_present.end(), a_rName,
                                     [](const auto& a_rEntry, const std::u16string& a_rKey) {
                                         return a_rEntry.first->first < a_rKey;
                                     });
                if (l_found == l_present.end() || l_found->first->first != a_rName ||
                    l_found->second) {
                    return false;
                }
                l_found->second = true;
                return true;
            };
            std::string l_text;
            try {
                // A file this process may not write is still read.
                qzjsonconfig::tLockableFile l_file(
                    l_path.c_str(), qzjsonconfig::tLockableFile::tAccess::kReadWriteOrReadOnly);
                l_file.readAll(l_text);
            } catch (const qzerr::Exception&) {
                nQZQUOBE000::qzsdbg_printf(
                    "Simulated chassis: %s cannot be read; the simulated chassis stay as they "
                    "are\n",
                    l_path.c_str());
                return;
            }
            const cJSON* l_pDevices = nullptr;
            qzjsonconfig::tJsonTextCheck l_check;
            try {
                parseStrictly(l_text, l_tree.m_p, l_check);
                l_pDevices = devicesOf(l_tree.m_p);
            } catch (const qzerr::Exception&) {
                if (l_check.valid) {
                    nQZQUOBE000::qzsdbg_printf(
                        "Simulated chassis: %s has no \"devices\" object or cannot be read as "
                        "JSON; the simulated chassis stay as they are\n",
                        l_path.c_str());
                } else {
                    nQZQUOBE000::qzsdbg_printf(
                        "Simulated chassis: %s is not JSON from byte %zu on; the simulated "
                        "chassis stay as they are\n",
                        l_path.c_str(), l_check.errorOffset);
                }
                return;
            }
            bool l_everyRecordRead = true;
            // Every chassis of the pass looks up its model: the description folder is checked
            // once for them all.
            const cRavlDeviceDbManager::tCheckOnceScope l_checkOnce;
            for (const cJSON* l_pRecord = l_pDevices->child;
                 l_pRecord != nullptr && !a_pStatus->isError(); l_pRecord = l_pRecord->next) {
                std::u16string l_name;
                bool l_simulated = false;
                std::string l_model;
                std::string l_alias;
                std::string l_linkName;
                try {
                    l_name = qzplat::toUtf16(simChassisItemName(l_pRecord));
                    // A name already in the map keeps its object, simulated chassis or not.
                    if (l_markPresent(l_name) || m_Items.count(l_name) != 0) {
                        continue;
                    }
                    tSimChassisRecord l_record = readSimChassisRecord(l_pRecord);
                    l_simulated = l_record.isSimulated;
                    l_model = std::move(l_record.modelName);
                    l_alias = std::move(l_record.alias);
                    l_linkName = std::move(l_record.providesLinkName);
                } catch (const tBadSimChassisRecord& l_rBad) {
                    nQZQUOBE000::qzsdbg_printf(
                        "Simulated chassis: the record \"%s\" of %s is passed over: %s; no "
                        "simulated chassis is removed\n",
                        l_pRecord->string, l_path.c_str(), l_rBad.m_Reason.c_str());
                    l_everyRecordRead = false;
                    continue;
                }

                std::unique_ptr<iObject> l_pObject(makeSimulatedChassis(l_name, a_pStatus));
                if (l_pObject == nullptr) {
                    break;
                }
                IkzSysPropertyBag4* const l_pBag = l_pObject->getPropertyBag();
                const auto l_ignored = [](auto a_pfSet, IkzSysPropertyBag4* a_pBag, uint32_t a_Tag,
                                          auto a_Value) {
                    tStatus l_result;
                    a_pfSet(a_pBag, a_Tag, a_Value, &l_result);
                };
                l_ignored(setHostBoolProperty, l_pBag, kTagSimulated, l_simulated);
                l_ignored(setHostBoolProperty, l_pBag, kTagSimulatedFromFile, l_simulated);
                l_ignored(setHostStringProperty, l_pBag, kTagModel, l_model.c_str());
                l_ignored(setHostStringProperty, l_pBag, kTagChassisAlias, l_alias.c_str());
                l_ignored(setHostStringProperty, l_pBag, kTagLinkName, l_linkName.c_str());
                l_ignored(setHostLongProperty, l_pBag, kTagSlotCount,
                          getChassisSlotCount(l_model, a_pStatus));
                insertObject(l_pObject.release(), kKindAdded, l_events, a_pStatus,
                             kReloadInsertLine);
            }
            if (!a_pStatus->isError() && l_everyRecordRead) {
                // An object left in place because its bag does not mark it as of the file may
                // be marked later: the next reload looks again.
                bool l_settled = true;
                for (const auto& [l_entry, l_met] : l_present) {
                    if (l_met) {
                        continue;
                    }
                    if (isSimulatedChassis(l_entry->second)) {
                        l_events.push_back({l_entry->first, kKindRemoved});
                        eraseObject(l_entry);
                    } else {
                        l_settled = false;
                    }
                }
                if (l_known && l_settled && !a_pStatus->isError()) {
                    l_this.complete = true;
                    l_this.mapGeneration = m_MapGeneration;
                    m_LastSimFileReload = std::move(l_this);
                }
            }
        } catch (const qzerr::Exception& l_rError) {
            record(a_pStatus, l_rError.status().code, __LINE__);
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
        }
    }
    // What was changed is told even when a later record failed.
    tStatus l_dispatch;
    dispatchItemEvents(l_events, &l_dispatch);
}

void cPxiSystemCache::createSimulatedChassis(IkzSysPropertyBag4* a_pRequest,
                                             IkzSysPropertyBag4** a_ppOut, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::string l_linkName;
    getHostStringProperty(a_pRequest, kTagLinkName, l_linkName, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // From the check of the link name to the insert: no other creation takes the same name,
    // and a reload of the watch sees the record only with the object in the map.
    std::lock_guard l_guard(m_MapLock);
    if (isLinkNameInUse(l_linkName)) {
        record(a_pStatus, kErrNameInUse, kLinkNameInUseLine, kCacheFile);
        return;
    }
    try {
        GUID l_guid{};
        const HRESULT l_created = qzplat::coCreateGuid(&l_guid);
        if (l_created != S_OK) {
            record(a_pStatus, l_created, __LINE__);
            return;
        }
        const std::u16string l_name(qz::olm::GuidToString(l_guid).view());
        const std::string l_alias = kAliasPrefix + std::to_string(linkChassisNumber(l_linkName));

        tPendingObject l_pObject(makeSimulatedChassis(l_name, a_pStatus));
        if (l_pObject == nullptr) {
            return;
        }
        for (const uint32_t l_tag : {kTagSimulated, kTagModel, kTagLinkName}) {
            l_pObject->applyProperty(a_pRequest, l_tag, a_pStatus);
        }
        setHostStringProperty(l_pObject->getPropertyBag(), kTagChassisAlias, l_alias.c_str(),
                              a_pStatus);
        std::string l_model;
        if (!a_pStatus->isError()) {
            getHostStringProperty(a_pRequest, kTagModel, l_model, a_pStatus);
            setHostLongProperty(l_pObject->getPropertyBag(), kTagSlotCount,
                                getChassisSlotCount(l_model, a_pStatus), a_pStatus);
            l_pObject->initialize(a_pStatus);
        }
        if (!a_pStatus->isError()) {
            const HRESULT l_cloned = l_pObject->getPropertyBag()->Clone(a_ppOut);
            if (l_cloned != S_OK) {
                record(a_pStatus, l_cloned, kCloneLine, iObject::kObjectFile);
            }
        }
        if (a_pStatus->isError()) {
            return;
        }
        const std::string l_itemName = qzplat::toUtf8(l_name);
        const bool l_written = editDevices([&](cJSON* a_pDevices) {
            addMember(a_pDevices, l_itemName.c_str(),
                      makeSimChassisRecord({l_itemName, l_model, l_alias, l_linkName, true}));
            return true;
        });
        if (!l_written) {
            record(a_pStatus, E_FAIL, kCreateFileLine, kCacheFile);
            return;
        }
        l_pObject->setBuilt();
        try {
            const bool l_inserted = m_Items.emplace(l_name, l_pObject.get()).second;
            m_MapGeneration += l_inserted ? 1 : 0;
            if (!l_inserted) {
                record(a_pStatus, E_FAIL, kCreateInsertLine, kCacheFile);
                return;
            }
        } catch (const std::bad_alloc&) {
            record(a_pStatus, kQUOBEStatusMemoryFull, kCreateInsertLine, kCacheFile);
            return;
        }
        static_cast<void>(l_pObject.release());
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

void cPxiSystemCache::deleteSimulatedChassis(const std::u16string& a_rName, uint32_t a_Mode,
                                             tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    std::lock_guard l_guard(m_MapLock);
    const auto l_entry = m_Items.find(a_rName);
    if (l_entry == m_Items.end() || l_entry->second == nullptr) {
        record(a_pStatus, kErrNoSuchItem, kNoSuchItemLine, kCacheFile);
        return;
    }
    if (!isSimulatedChassis(l_entry->second)) {
        record(a_pStatus, kErrNotSimulatedChassis, kNotSimulatedChassisLine, kCacheFile);
        return;
    }
    const std::string l_name = qzplat::toUtf8(a_rName);
    // Every record of the item goes: a second one (the same name twice, or another name with
    // this "itemName") would bring the chassis back at the next reload.
    const bool l_deleted = editDevices([&](cJSON* a_pDevices) {
        // Names are compared exactly first, so that of two names that differ only in case the
        // one asked for goes.
        cJSON* l_pRecord = cJSON_GetObjectItemCaseSensitive(a_pDevices, l_name.c_str());
        if (l_pRecord == nullptr) {
            l_pRecord = qzjsonlh::getObjectItem(a_pDevices, l_name.c_str());
        }
        if (a_Mode == kCheckOnlyMode) {
            return false;
        }
        cJSON_Delete(cJSON_DetachItemViaPointer(a_pDevices, l_pRecord));
        for (cJSON* l_pOther = a_pDevices->child; l_pOther != nullptr;) {
            cJSON* const l_pNext = l_pOther->next;
            if (recordOfItem(l_pOther, l_name)) {
                cJSON_Delete(cJSON_DetachItemViaPointer(a_pDevices, l_pOther));
            }
            l_pOther = l_pNext;
        }
        return true;
    });
    if (!l_deleted) {
        record(a_pStatus, E_FAIL, kDeleteFileLine, kCacheFile);
        return;
    }
    if (a_Mode == kCheckOnlyMode) {
        return;
    }
    eraseObject(l_entry);
}

} // namespace nQZPXISYSEXPERT_4_0_1
