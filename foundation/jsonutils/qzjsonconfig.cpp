/*
 * Builds the tree of an empty configuration document and hands the caller the root, which the
 * caller must delete.
 */
#include "foundation/jsonutils/qzjsonconfig.h"

#include "foundation/jsonutils/qzjsonlh.h"

#include <new>

namespace qzjsonconfig {
namespace {

// Takes over a_pValue: the object owns it once attached, and on failure it is deleted here, which
// cJSON allows for null.
void addMember(cJSON* a_pObject, const char* a_pName, cJSON* a_pValue) {
    if (a_pValue == nullptr || !cJSON_AddItemToObject(a_pObject, a_pName, a_pValue)) {
        cJSON_Delete(a_pValue);
        throw std::bad_alloc();
    }
}

} // namespace

cJSON* NewDocument() {
    cJSON* l_pRoot = qzjsonlh::createObject();
    try {
        addMember(l_pRoot, "version", cJSON_CreateNumber(kDocumentVersion));
        addMember(l_pRoot, "oldest_compatible_version",
                  cJSON_CreateNumber(kOldestCompatibleVersion));
        addMember(l_pRoot, "devices", qzjsonlh::createObject());
    } catch (...) {
        qzjsonlh::deleteTree(l_pRoot);
        throw;
    }
    return l_pRoot;
}

} // namespace qzjsonconfig
