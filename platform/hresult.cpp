/*
 * Turns HRESULT codes into their symbolic names and short English meanings for output. One
 * constant table holds both texts, and the name and meaning lookups share a single linear search
 * over it. Callers can also get the table itself with its entry count, to list the codes. All
 * results point into static storage, so nobody frees them and they stay valid while the program
 * runs.
 */
#include "platform/hresult.h"

#include <iterator>

namespace qzplat {
namespace {

// The search takes the first entry with an equal code, so a second entry for the same code would
// never be reached by a lookup. A new code needs only a new entry here, as the count is taken from
// the array.
const tHResultMeaning kTable[] = {
    {S_OK, "S_OK", "success"},
    {S_FALSE, "S_FALSE", "not handled or not available"},
    {KZ_S_SELFTEST_SUBSTITUTED, "KZ_S_SELFTEST_SUBSTITUTED",
     "the self-test ran as the basic test in place of the requested type"},
    {E_NOTIMPL, "E_NOTIMPL", "not implemented"},
    {E_NOINTERFACE, "E_NOINTERFACE", "interface not supported"},
    {E_POINTER, "E_POINTER", "null pointer"},
    {E_FAIL, "E_FAIL", "unspecified failure"},
    {E_UNEXPECTED, "E_UNEXPECTED", "unexpected failure"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "access denied"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "out of memory"},
    {E_INVALIDARG, "E_INVALIDARG", "invalid argument"},
    {KZ_E_WRONG_KIND, "KZ_E_WRONG_KIND", "the property holds a value of another kind"},
    {KZ_E_NO_SUCH_PROPERTY, "KZ_E_NO_SUCH_PROPERTY", "no such property"},
    {KZ_E_NO_SUCH_ITEM, "KZ_E_NO_SUCH_ITEM", "no such item"},
    {KZ_E_NOT_SUPPORTED, "KZ_E_NOT_SUPPORTED", "test type, reset type or update method not supported"},
    {KZ_E_LINK_NAME_IN_USE, "KZ_E_LINK_NAME_IN_USE", "the link name is already provided by an item"},
    {KZ_E_UPDATE_REFUSED, "KZ_E_UPDATE_REFUSED", "the operation was refused by the hardware"},
    {KZ_E_INVALID_VALUE, "KZ_E_INVALID_VALUE", "invalid value for the property"},
    {KZ_E_NOT_ALLOWED, "KZ_E_NOT_ALLOWED", "operation not allowed in the current state"},
    {KZ_E_NOT_FOUND, "KZ_E_NOT_FOUND", "resource not found"},
    {KZ_E_UPDATE_BUSY, "KZ_E_UPDATE_BUSY", "an update is already running"},
    {KZ_E_FW_VENDOR_MODEL, "KZ_E_FW_VENDOR_MODEL", "firmware file of another vendor or model"},
    {KZ_E_FW_CHECKSUM, "KZ_E_FW_CHECKSUM", "firmware file without data or with a bad checksum"},
    {KZ_E_FW_VERSION_TEXT, "KZ_E_FW_VERSION_TEXT", "firmware version text cannot be read"},
    {KZ_E_FW_VERSION_ORDER, "KZ_E_FW_VERSION_ORDER", "firmware file older than the installed firmware"},
    {KZ_E_DEVICE_FAULT, "KZ_E_DEVICE_FAULT", "the device reported a fault"},
    {KZ_E_NOT_SIMULATED, "KZ_E_NOT_SIMULATED", "the item is not a simulated chassis"},
    {KZ_E_FW_FORMAT, "KZ_E_FW_FORMAT", "bad firmware format or target"},
    {KZ_E_LED_FAILURE, "KZ_E_LED_FAILURE", "identification LED failure"},
    {KZ_E_TIMEOUT, "KZ_E_TIMEOUT", "timed out or resource busy"},
};

// Compares the whole code, success codes included, so S_FALSE is found as its own entry and not
// treated as S_OK.
const tHResultMeaning* find(HRESULT a_code) {
    for (const auto& l_entry : kTable) {
        if (l_entry.code == a_code) {
            return &l_entry;
        }
    }
    return nullptr;
}

} // namespace

const tHResultMeaning* hresultTable(uint32_t* a_pCount) {
    // The count is optional, but the table has no end marker, so a caller that walks it needs the
    // count.
    if (a_pCount != nullptr) {
        *a_pCount = static_cast<uint32_t>(std::size(kTable));
    }
    return kTable;
}

// Null means an unlisted code; a caller that prints the result must check for it first.
const char* hresultMeaning(HRESULT a_code) {
    const tHResultMeaning* l_p = find(a_code);
    return l_p != nullptr ? l_p->meaning : nullptr;
}

const char* hresultName(HRESULT a_code) {
    const tHResultMeaning* l_p = find(a_code);
    return l_p != nullptr ? l_p->name : nullptr;
}

} // namespace qzplat
