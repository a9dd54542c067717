// JSON helpers over cJSON in the exception style: failures leave as qzerr::Exception or
// std::bad_alloc.
#pragma once

#include "foundation/status/tQzJsonStatus.h"

#include <cJSON.h>
#include <string>

namespace qzjsonlh {

// Returns when the node is an object; otherwise (null included) throws qzerr::Exception with
// -52004 "jsonErrorsNotAnObject".
void requireObject(const cJSON* a_pNode);

// The member of an object, named case-insensitively (the cJSON rule). Throws -52004 when the
// node is not an object, -52006 "jsonErrorsObjectItemNotFound" when the member is missing.
cJSON* getObjectItem(const cJSON* a_pObject, const char* a_pName);

// The indented print of a tree; std::bad_alloc when it cannot be printed.
std::string printFormatted(const cJSON* a_pNode);

// A new empty object from the cJSON allocation hook; std::bad_alloc on failure.
cJSON* createObject();

// Deletes the tree and sets the holder to null.
void deleteTree(cJSON*& a_rpNode);

// The places of the two conditions that the document code raises itself: a value of the wrong
// type (-52004) and text that does not parse (-52005).
extern const tQzStatusLocation kTypeMismatchLocation;
extern const tQzStatusLocation kInvalidJsonLocation;

} // namespace qzjsonlh
