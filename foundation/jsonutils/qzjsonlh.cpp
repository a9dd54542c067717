/*
 * Wraps cJSON calls so that a null or false result leaves as an exception. Lookup and type
 * failures go through raise with a fixed code and location, while failed creation and printing
 * throw std::bad_alloc.
 */
#include "foundation/jsonutils/qzjsonlh.h"

#include "foundation/qzerr/StatusGuard.h"
#include "foundation/status/qzJsonWriter.h"

#include <memory>
#include <new>

namespace qzjsonlh {
namespace {

constexpr char kSourceFile[] = "foundation/jsonutils/qzjsonlh.cpp";
constexpr char kHeaderFile[] = "foundation/jsonutils/qzjsonlh.h";

const tQzStatusLocation kNotAnObjectLocation = {kSourceFile, 78, QZ_STATUS_COMPONENT,
                                                "jsonErrorsNotAnObject"};
const tQzStatusLocation kItemNotFoundLocation = {kSourceFile, 92, QZ_STATUS_COMPONENT,
                                                 "jsonErrorsObjectItemNotFound"};

// Callers count on this not returning: getObjectItem would otherwise go on to hand out a null
// item.
void raise(int32_t a_code, const tQzStatusLocation& a_rLocation) {
    qzerr::StatusGuard l_guard;
    qzerr::SetError(l_guard.status(), a_code, &a_rLocation);
}

// cJSON_Print allocates through cJSON's own hooks, so its text has to be released with cJSON_free
// rather than delete.
struct tCJsonFree {
    void operator()(char* a_p) const { cJSON_free(a_p); }
};

} // namespace

const tQzStatusLocation kTypeMismatchLocation = {kHeaderFile, 305, QZ_STATUS_COMPONENT,
                                                 "jsonErrorsTypeMismatch"};
const tQzStatusLocation kInvalidJsonLocation = {kSourceFile, 20, QZ_STATUS_COMPONENT,
                                                "jsonErrorsInvalidJSON"};

void requireObject(const cJSON* a_pNode) {
    if (!cJSON_IsObject(a_pNode)) {
        raise(jsonErrorsNotAnObject, kNotAnObjectLocation);
    }
}

cJSON* getObjectItem(const cJSON* a_pObject, const char* a_pName) {
    requireObject(a_pObject);
    // The node is known to be an object by now, so null here can only mean that the member is
    // missing.
    cJSON* const l_pItem = cJSON_GetObjectItem(a_pObject, a_pName);
    if (l_pItem == nullptr) {
        raise(jsonErrorsObjectItemNotFound, kItemNotFoundLocation);
    }
    return l_pItem;
}

std::string printFormatted(const cJSON* a_pNode) {
    const std::unique_ptr<char, tCJsonFree> l_pText(cJSON_Print(a_pNode));
    if (!l_pText) {
        throw std::bad_alloc();
    }
    // If this copy throws, l_pText still frees the printed buffer.
    return std::string(l_pText.get());
}

cJSON* createObject() {
    cJSON* const l_pObject = cJSON_CreateObject();
    if (l_pObject == nullptr) {
        throw std::bad_alloc();
    }
    return l_pObject;
}

// Taking the pointer by reference lets a repeated call on the same holder do nothing, since
// cJSON_Delete ignores null.
void deleteTree(cJSON*& a_rpNode) {
    cJSON_Delete(a_rpNode);
    a_rpNode = nullptr;
}

} // namespace qzjsonlh
