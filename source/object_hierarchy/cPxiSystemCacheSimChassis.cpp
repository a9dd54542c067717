// The simulated-chassis file "simChassis.config" in the data folder.
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "deps/pxihardwaredatabase/cChassisDescIni.h"
#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "deps/pxipaths/cPxiFilePaths.h"
#include "foundation/jsonutils/qzjsonconfig.h"
#include "foundation/jsonutils/qzjsonlh.h"
#include "foundation/qzerr/StatusGuard.h"
#include "foundation/status/qzJsonWriter.h"
#include "source/object_hierarchy/iObject.h"

#include <list>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

constexpr char kSimChassisFileName[] = "simChassis.config";

} // namespace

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
    cJSON* l_pTree = nullptr;
    if (a_rText.empty()) {
        l_pTree = qzjsonconfig::NewDocument();
    } else {
        // Text after the value is not JSON either; the terminator counts as part of the buffer.
        l_pTree = cJSON_ParseWithLengthOpts(a_rText.c_str(), a_rText.size() + 1, nullptr, true);
        if (l_pTree == nullptr) {
            qzerr::StatusGuard l_guard;
            qzerr::SetError(l_guard.status(), jsonErrorsInvalidJSON,
                            &qzjsonlh::kInvalidJsonLocation);
        }
    }
    qzjsonlh::deleteTree(a_rpTree);
    a_rpTree = l_pTree;
}

int32_t cPxiSystemCache::getChassisSlotCount(const std::string& a_rModel,
                                             nQZQUOBES100::tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return -1;
    }
    nQzPxiDriverTools_1_0::cIniFile* l_pDescription = nullptr;
    cRavlDeviceDbManager::FindDeviceStatic(kDeviceKindChassisWithStarTiming, kMakerName, a_rModel.c_str(),
                                           &l_pDescription, a_pStatus);
    std::list<int32_t> l_slots;
    if (auto* const l_pChassis = dynamic_cast<cChassisDescIni*>(l_pDescription)) {
        l_pChassis->GetIntList("Chassis", "SlotList", l_slots, a_pStatus);
    }
    return a_pStatus->isError() ? -1 : static_cast<int32_t>(l_slots.size());
}

} // namespace nQZPXISYSEXPERT_4_0_1
