// The simulated-chassis file "simChassis.config" in the data folder.
#include "source/object_hierarchy/cPxiSystemCache.h"

#include "deps/pxipaths/cPxiFilePaths.h"
#include "foundation/jsonutils/qzjsonconfig.h"
#include "foundation/jsonutils/qzjsonlh.h"
#include "foundation/qzerr/StatusGuard.h"
#include "foundation/status/qzJsonWriter.h"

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

} // namespace nQZPXISYSEXPERT_4_0_1
