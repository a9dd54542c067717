/*
 * Reads a registry value in two queries, the first for its size and the second for its data, and
 * completes string data before handing the buffer to the caller. The wide and narrow entry points
 * share one template, whose character type sets the width of a terminator and whether the text is
 * turned into UTF-8. Terminators have to be completed before that conversion, which reads up to a
 * NUL. A step that fails after the key is open closes the key and frees the data, so a null result
 * leaves nothing to release. Windows errors become status codes through a table.
 */
#include "foundation/pxidrivertools/registry/cRegistryHelper.h"

#include "foundation/pxidrivertools/stringutil.h"
#include "foundation/quobe/memoryallocation.h"
#include "platform/registry.h"

#include <cstring>
#include <string>

namespace nQzPxiDriverTools_1_0 {
namespace {

namespace quobe = nQZPXISYSEXPERT_4_0_1::nQZQUOBE000;
using nQZQUOBES100::tStatus;

constexpr char kFile[] = "pxidrivertools\\registry\\user\\cregistryhelper";
constexpr uint32_t kMappedLine = 1119;
constexpr uint32_t kReportLine = 1123;
constexpr char kMemoryFile[] = "quobe/quarks/memory";
constexpr uint32_t kMemoryLine = 395;

constexpr uint32_t kKeyRead = 0x20019;
constexpr uint32_t kKeyWow64_32Key = 0x200;

// Serves both as the code of an error missing from the table and as the second code of
// reportRegistryError.
constexpr int32_t kStatusUnmapped = -52003;

// Searched from the top until the first match. The entry for 0 is needed: without it success would
// be recorded as kStatusUnmapped.
const struct {
    DWORD error;
    int32_t code;
} kErrorMap[] = {
    {0, 0},         {997, 52011},   {8, -52000},
    {1450, -52000}, {50, -52002},   {1, -52002},
    {31, -52003},   {1117, -52003}, {87, -52005},
    {183, -52013},  {258, -52007},  {2, -52006},
    {121, -52007},  {1359, -52008}, {5, -52009},
    {21, -52010},   {1617, -52020}, {38, -52012},
    {122, -52019},  {639, -52021},  {0xE0000204u, -52006},
    {170, -52031},
};

// A block from the system allocator; its failure is reported at the registry reader's place.
uint8_t* allocateData(uint64_t a_size, tStatus* a_pStatus) {
    // The allocator reports into a private status, so that the caller's status gets only the place
    // set below.
    tStatus l_private;
    void* const l_p =
        a_size > SIZE_MAX ? nullptr : quobe::allocate(static_cast<size_t>(a_size), &l_private);
    if (l_p == nullptr) {
        a_pStatus->setCode(kQUOBEStatusMemoryFull, QZ_STATUS_COMPONENT, kMemoryFile, kMemoryLine);
    }
    return static_cast<uint8_t*>(l_p);
}

bool isStringType(uint32_t a_type) {
    return a_type == qzplat::kRegSz || a_type == qzplat::kRegExpandSz ||
           a_type == qzplat::kRegMultiSz;
}

// Makes string data end in its terminators of a_width bytes, counted in whole units (a
// trailing partial unit is completed with zero bytes). Frees the data and answers null when
// the larger buffer cannot be had.
uint8_t* terminate(uint8_t* a_pData, uint64_t& a_rSize, uint32_t a_type, size_t a_width,
                   tStatus* a_pStatus) {
    // Rounds up, so 5 bytes of width 2 are 3 units, the last of them partial.
    const uint64_t l_units = (a_rSize + a_width - 1) / a_width;
    const uint64_t l_needed = a_type == qzplat::kRegMultiSz ? 2 : 1;
    uint64_t l_present = 0;
    while (l_present < l_needed && l_present < l_units) {
        // Walks back from the last unit; the bound on a_rSize keeps the test of a partial unit
        // inside the data.
        const uint64_t l_start = (l_units - 1 - l_present) * a_width;
        bool l_zero = true;
        for (uint64_t l_byte = l_start; l_byte < l_start + a_width && l_byte < a_rSize; ++l_byte) {
            l_zero = l_zero && a_pData[l_byte] == 0;
        }
        if (!l_zero) {
            break;
        }
        ++l_present;
    }
    // Adds only the missing terminators. Five bytes of width 2 ending in a non-zero byte need (3 +
    // 1 - 0) * 2 = 8 bytes for REG_SZ; empty data gets its terminators alone.
    const uint64_t l_size = (l_units + l_needed - l_present) * a_width;
    if (l_size == a_rSize) {
        return a_pData;
    }
    uint8_t* const l_pData = allocateData(l_size, a_pStatus);
    if (l_pData != nullptr) {
        std::memcpy(l_pData, a_pData, static_cast<size_t>(a_rSize));
        std::memset(l_pData + a_rSize, 0, static_cast<size_t>(l_size - a_rSize));
        a_rSize = l_size;
    }
    // Runs whether or not the allocation worked, so the old block is gone either way and the
    // caller must use the result.
    quobe::deallocate(a_pData);
    return l_pData;
}

// The text up to its first NUL, from the ANSI code page to UTF-8, at the start of the buffer.
uint8_t* toUtf8(uint8_t* a_pData, uint64_t& a_rSize, tStatus* a_pStatus) {
    std::u16string l_wide;
    std::string l_narrow;
    utf8ToWide(reinterpret_cast<const char*>(a_pData), l_wide, kEncodingAnsi, a_pStatus);
    wideToNarrow(l_wide.c_str(), l_narrow, 0, a_pStatus);
    if (a_pStatus->isError()) {
        quobe::deallocate(a_pData);
        return nullptr;
    }
    const uint64_t l_needed = l_narrow.size() + 1;
    // UTF-8 can be longer than the ANSI text: one byte and its NUL may become three bytes. The old
    // block can go first because l_narrow holds the text.
    if (l_needed > a_rSize) {
        quobe::deallocate(a_pData);
        a_pData = allocateData(l_needed, a_pStatus);
        if (a_pData == nullptr) {
            return nullptr;
        }
    }
    std::memcpy(a_pData, l_narrow.c_str(), static_cast<size_t>(l_needed));
    a_rSize = l_needed > a_rSize ? l_needed : a_rSize;
    return a_pData;
}

// With an error already in the status the outputs stay untouched. After a later failure the size
// is 0, but the type may already be set.
template <class tChar>
void* queryValue(std::basic_string_view<tChar> a_keyPath, std::basic_string_view<tChar> a_name,
                 bool a_view32, DWORD* a_pType, uint64_t* a_pSize, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return nullptr;
    }
    *a_pType = 0;
    *a_pSize = 0;
    // The view is derived from an access mask: 0x20019, or 0x20219 for the 32-bit view.
    const qzplat::tRegView l_view =
        qzplat::regViewFromAccess(a_view32 ? kKeyRead | kKeyWow64_32Key : kKeyRead);
    qzplat::tRegKey l_key = nullptr;
    uint32_t l_error =
        qzplat::regOpenKey(qzplat::tRegRoot::kLocalMachine, a_keyPath, l_view, &l_key);
    if (l_error != 0) {
        cRegistryHelper::reportRegistryError(l_error, a_pStatus);
        return nullptr;
    }
    uint32_t l_size = 0;
    l_error = qzplat::regQueryValue(l_key, a_name, nullptr, nullptr, &l_size);
    if (l_error != 0) {
        cRegistryHelper::reportRegistryError(l_error, a_pStatus);
        qzplat::regCloseKey(l_key);
        return nullptr;
    }
    uint8_t* l_pData = allocateData(l_size, a_pStatus);
    if (l_pData == nullptr) {
        qzplat::regCloseKey(l_key);
        return nullptr;
    }
    uint32_t l_type = 0;
    // l_size goes in as the buffer's capacity and comes out as the length of the data, which is
    // the length used from here on.
    l_error = qzplat::regQueryValue(l_key, a_name, &l_type, l_pData, &l_size);
    *a_pType = l_type;
    // Closed before the result is checked, so that success and failure share one close.
    qzplat::regCloseKey(l_key);
    if (l_error != 0) {
        cRegistryHelper::reportRegistryError(l_error, a_pStatus);
        quobe::deallocate(l_pData);
        return nullptr;
    }
    uint64_t l_dataSize = l_size;
    if (isStringType(l_type)) {
        l_pData = terminate(l_pData, l_dataSize, l_type, sizeof(tChar), a_pStatus);
        if (l_pData != nullptr && sizeof(tChar) == 1) {
            l_pData = toUtf8(l_pData, l_dataSize, a_pStatus);
        }
        // terminate and toUtf8 have already freed the data when they answer null.
        if (l_pData == nullptr) {
            return nullptr;
        }
    }
    *a_pSize = l_dataSize;
    return l_pData;
}

} // namespace

void* cRegistryHelper::queryValueW(std::u16string_view a_keyPath, std::u16string_view a_valueName,
                                   bool a_view32, DWORD* a_pType, uint64_t* a_pSize,
                                   tStatus* a_pStatus) {
    return queryValue(a_keyPath, a_valueName, a_view32, a_pType, a_pSize, a_pStatus);
}

void* cRegistryHelper::queryValueA(std::string_view a_keyPath, std::string_view a_valueName,
                                   bool a_view32, DWORD* a_pType, uint64_t* a_pSize,
                                   tStatus* a_pStatus) {
    return queryValue(a_keyPath, a_valueName, a_view32, a_pType, a_pSize, a_pStatus);
}

void cRegistryHelper::mapWin32Error(DWORD a_error, tStatus* a_pStatus) {
    int32_t l_code = kStatusUnmapped;
    for (const auto& l_entry : kErrorMap) {
        if (l_entry.error == a_error) {
            l_code = l_entry.code;
            break;
        }
    }
    if (l_code != 0) {
        a_pStatus->setCode(l_code, QZ_STATUS_COMPONENT, kFile, kMappedLine);
    }
}

void cRegistryHelper::reportRegistryError(DWORD a_error, tStatus* a_pStatus) {
    // The order matters: for error 2 the specific -52006 has to be recorded ahead of the general
    // code, while for 997 the general code turns a mere warning into an error.
    mapWin32Error(a_error, a_pStatus);
    a_pStatus->setCode(kStatusUnmapped, QZ_STATUS_COMPONENT, kFile, kReportLine);
}

} // namespace nQzPxiDriverTools_1_0
