/*
 * Converts simulated-chassis records between cJSON objects and tSimChassisRecord. Both directions
 * use the same member names, so a record written here can be read back. Reading checks that each
 * member is present and of the right type and throws tBadSimChassisRecord with a readable reason
 * at the first failure. Writing throws std::bad_alloc when a member cannot be made or added.
 */
#include "source/object_hierarchy/simChassisRecord.h"

#include "foundation/jsonutils/qzjsonlh.h"

#include <cJSON.h>

#include <memory>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

constexpr char kModelName[] = "modelName";
constexpr char kAlias[] = "alias";
constexpr char kItemName[] = "itemName";
constexpr char kProvidesLinkName[] = "providesLinkName";
constexpr char kIsSimulated[] = "isSimulated";

// A member of a record, looked up in any letter case (the JSON access functions' rule).
const cJSON* recordMember(const cJSON* a_pRecord, const char* a_pName,
                          cJSON_bool (*a_pfIsOfType)(const cJSON*), const char* a_pType) {
    // Also catches a null record, which cJSON_IsObject reports as no object.
    if (!cJSON_IsObject(a_pRecord)) {
        throw tBadSimChassisRecord{"it is not an object"};
    }
    const cJSON* const l_pItem = cJSON_GetObjectItem(a_pRecord, a_pName);
    if (l_pItem == nullptr) {
        throw tBadSimChassisRecord{std::string("it has no \"") + a_pName + "\""};
    }
    // A member holding JSON null is present, so it fails here: an "alias" of null gives: its
    // "alias" is not a string.
    if (!a_pfIsOfType(l_pItem)) {
        throw tBadSimChassisRecord{std::string("its \"") + a_pName + "\" is not " + a_pType};
    }
    return l_pItem;
}

// The returned text belongs to the record and is valid only as long as the record is.
const char* stringMember(const cJSON* a_pRecord, const char* a_pName) {
    return recordMember(a_pRecord, a_pName, cJSON_IsString, "a string")->valuestring;
}

// The type check comes first because cJSON_IsTrue alone would read a number or a string as false.
bool boolMember(const cJSON* a_pRecord, const char* a_pName) {
    return cJSON_IsTrue(recordMember(a_pRecord, a_pName, cJSON_IsBool, "true or false"));
}

// Takes ownership of a_pValue: the object owns it after a successful add, and it is deleted here
// otherwise. A null value means that cJSON could not allocate it, and cJSON_Delete accepts null.
void addMember(cJSON* a_pObject, const char* a_pName, cJSON* a_pValue) {
    if (a_pValue == nullptr || !cJSON_AddItemToObject(a_pObject, a_pName, a_pValue)) {
        cJSON_Delete(a_pValue);
        throw std::bad_alloc();
    }
}

} // namespace

const char* simChassisItemName(const cJSON* a_pRecord) {
    return stringMember(a_pRecord, kItemName);
}

// Copies the texts, so the result does not depend on the JSON tree. The item name is read first,
// so a record lacking several members is reported for that one.
tSimChassisRecord readSimChassisRecord(const cJSON* a_pRecord) {
    tSimChassisRecord l_record;
    l_record.itemName = simChassisItemName(a_pRecord);
    l_record.isSimulated = boolMember(a_pRecord, kIsSimulated);
    l_record.modelName = stringMember(a_pRecord, kModelName);
    l_record.alias = stringMember(a_pRecord, kAlias);
    l_record.providesLinkName = stringMember(a_pRecord, kProvidesLinkName);
    return l_record;
}

cJSON* makeSimChassisRecord(const tSimChassisRecord& a_rRecord) {
    // Frees the partly built object if addMember throws; release then passes the finished one to
    // the caller, who must delete it with cJSON_Delete.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> l_pRecord(qzjsonlh::createObject(),
                                                              &cJSON_Delete);
    addMember(l_pRecord.get(), kModelName, cJSON_CreateString(a_rRecord.modelName.c_str()));
    addMember(l_pRecord.get(), kAlias, cJSON_CreateString(a_rRecord.alias.c_str()));
    addMember(l_pRecord.get(), kItemName, cJSON_CreateString(a_rRecord.itemName.c_str()));
    addMember(l_pRecord.get(), kProvidesLinkName,
              cJSON_CreateString(a_rRecord.providesLinkName.c_str()));
    addMember(l_pRecord.get(), kIsSimulated, cJSON_CreateBool(a_rRecord.isSimulated));
    return l_pRecord.release();
}

} // namespace nQZPXISYSEXPERT_4_0_1
