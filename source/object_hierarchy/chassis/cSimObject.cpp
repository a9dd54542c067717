/*
 * Implements the simulated chassis object and the checks made on a request to create one. At load
 * time a static registrar hands the factory to the cache code, which can then build objects
 * without naming this class. An object takes its name at construction, and initialize later
 * derives a serial number from that name and writes fixed values into the property bag. Refresh,
 * self-test and reset touch no device; they only report a status. The static request functions
 * work on a caller's property bag instead, and signal refusal through the status passed along.
 */
#include "source/object_hierarchy/chassis/cSimObject.h"

#include "source/object_hierarchy/cPxiSystemCache.h"

#include "deps/pxihardwaredatabase/cRavlDeviceDbManager.h"
#include "kzcom/CkzSysEnum.h"
#include "source/accessors/hostPropertyAccessors.h"

#include "platform/utf.h"

#include <new>
#include <set>
#include <utility>

namespace nQZPXISYSEXPERT_4_0_1 {

namespace {

constexpr uint32_t kCategoryPxiExpress = 2;

// The file name is fixed here, so callers supply just a code and a line: either __LINE__ or a
// named constant.
void record(iObject::tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, cSimObject::kSimObjectFile,
                                         a_Line);
}

// With no cache instance the name counts as free, and the status holds whatever getInstance left
// in it.
bool cacheLinkNameInUse(const std::string& a_rAlias, iObject::tStatus* a_pStatus) {
    cPxiSystemCache* l_pCache = cPxiSystemCache::getInstance(a_pStatus);
    return l_pCache != nullptr && l_pCache->isLinkNameInUse(a_rAlias);
}

// The cache makes its simulated chassis through this; the plug-in links this library whole.
const struct tSimChassisMakerRegistrar {
    // Runs during static initialization, so setSimChassisMaker must be usable that early.
    tSimChassisMakerRegistrar() { setSimChassisMaker(&cSimObject::make); }
} g_simChassisMakerRegistrar;

} // namespace

// Creation checks call through this pointer without a null test, so any replacement must be a real
// function.
cSimObject::tLinkNameInUse cSimObject::m_pfLinkNameInUse = cacheLinkNameInUse;

cSimObject::cSimObject(cPxiSystemCache* a_pParent, std::u16string a_Name, tStatus* a_pStatus)
    : iObject(a_pParent, 0, a_pStatus) {
    m_Name = std::move(a_Name);
}

// Gives null when allocation fails; the constructor has then not run, so a_pStatus is unchanged.
// The properties are not written here but in initialize.
iObject* cSimObject::make(cPxiSystemCache* a_pCache, const std::u16string& a_rName,
                          tStatus* a_pStatus) {
    return new (std::nothrow) cSimObject(a_pCache, a_rName, a_pStatus);
}

// Drops the last character, then keeps up to 12 characters before it. For "{12-0123456789AB}" the
// result is "0123456789AB"; "AB}" gives "AB", and an empty name gives an empty serial.
std::string cSimObject::serialNumberFromName(const std::string& a_rName) {
    // The GUID text ends in "}"; a short name gives what lies before its last character. Cut
    // mid-character, the text would not convert back and the object could not be made.
    const auto l_previousCharacter = [&a_rName](size_t a_pos) {
        // UTF-8 continuation bytes have the top bits 10, so the step back goes on until it meets a
        // lead byte or the start. In a two-byte character at offsets 0 and 1, position 2 moves to
        // 0, not 1.
        while (a_pos > 0 && (static_cast<unsigned char>(a_rName[--a_pos]) & 0xC0) == 0x80) {
        }
        return a_pos;
    };
    const size_t l_end = l_previousCharacter(a_rName.size());
    size_t l_start = l_end;
    // Counts characters, not bytes, so the serial can be longer than 12 bytes when the name is not
    // ASCII.
    for (int l_count = 0; l_count < 12 && l_start > 0; ++l_count) {
        l_start = l_previousCharacter(l_start);
    }
    return a_rName.substr(l_start, l_end - l_start);
}

void cSimObject::initialize(tStatus* a_pStatus) {
    // m_Name must already be set, since the serial comes from it.
    const std::string l_serial = serialNumberFromName(qzplat::toUtf8(m_Name));
    setHostBoolProperty(m_pBag, kTagIsMakerVendor, true, a_pStatus);
    setHostStringProperty(m_pBag, kTagVendor, kMakerName, a_pStatus);
    setHostStringProperty(m_pBag, kTagSerialNumber, l_serial.c_str(), a_pStatus);
    setHostBoolProperty(m_pBag, 0xB001000, true, a_pStatus);
    setHostBoolProperty(m_pBag, 0x1001000, true, a_pStatus);
    setHostULongProperty(m_pBag, 0x1002000, 0, a_pStatus);
    setHostLongProperty(m_pBag, 0x103B000, 1, a_pStatus);
    setHostULongProperty(m_pBag, 0x1026000, 1, a_pStatus);
    // The simulated flag 0x1009000 is the record's or the request's, set before this.
    setHostBoolProperty(m_pBag, kTagSimulatedChassis, true, a_pStatus);
    setHostULongProperty(m_pBag, 0x1086000, 1, a_pStatus);
    // The base publishes the name and the category after the fixed tags.
    iObject::initialize(a_pStatus);
}

// An error already in the status is kept; otherwise code 1 is recorded whatever the tag.
void cSimObject::refreshProperty(uint32_t, tStatus* a_pStatus) {
    if (!a_pStatus->isError()) {
        record(a_pStatus, 1, __LINE__);
    }
}

void cSimObject::collectPropertyTags(tTagList&, const nQzPxiCfgWrapper::tCfgApiNotification*,
                                     tStatus*) {}

void cSimObject::initializeCategory(tStatus* a_pStatus) {
    setHostULongProperty(m_pBag, kTagCategory, kCategoryPxiExpress, a_pStatus);
}

// Type 0 passes with the status untouched; other types give E_FAIL unless an error is already
// there. The text argument is never written.
void cSimObject::selfTest(uint32_t a_Type, std::u16string&, tStatus* a_pStatus) {
    if (!a_pStatus->isError() && a_Type != 0) {
        record(a_pStatus, E_FAIL, __LINE__);
    }
}

void cSimObject::reset(uint32_t, bool& a_rFlag, std::u16string&, tStatus* a_pStatus) {
    // Cleared before the status test, so the caller gets a defined value even on an earlier error.
    a_rFlag = false;
    if (!a_pStatus->isError()) {
        record(a_pStatus, E_NOTIMPL, __LINE__);
    }
}

// Decides by looking up the request's model in the device database under kMakerName; the request's
// own vendor is not read here.
bool cSimObject::isSimulatedChassisRequest(IkzSysPropertyBag4* a_pRequest, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return false;
    }
    std::string l_model;
    getHostStringProperty(a_pRequest, kTagModel, l_model, a_pStatus);
    nQzPxiDriverTools_1_0::cIniFile* l_pDescription = nullptr;
    cRavlDeviceDbManager::FindDeviceStatic(kDeviceKindChassisWithStarTiming, kMakerName,
                                           l_model.c_str(), &l_pDescription, a_pStatus);
    // Catches a failed model read as well as a failed lookup. Both become code 1 with a false
    // result, so "not simulated" does not reach the caller as the lookup's error.
    if (a_pStatus->isError()) {
        a_pStatus->clear();
        record(a_pStatus, 1, kNotSimulatedLine);
        return false;
    }
    return true;
}

int32_t cSimObject::chassisNumberFromName(const std::string& a_rName) {
    // One rule for the cache's aliases and the creation checks.
    return linkChassisNumber(a_rName);
}

// On success hands back an enumerator over the four tags vendor, model, simulated and alias. An
// error present on entry stops it before anything is read.
void cSimObject::prepareSimulatedChassisCreation(IkzSysPropertyBag4* a_pRequest,
                                                 IkzSysEnumPropertyTag** a_ppTags,
                                                 tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    bool l_simulated = false;
    std::string l_alias;
    getHostBoolProperty(a_pRequest, kTagSimulated, l_simulated, a_pStatus);
    getHostStringProperty(a_pRequest, kTagAlias, l_alias, a_pStatus);
    // One test covers both reads: a missing flag and a missing alias end in the same
    // kErrPropertyAbsent.
    if (a_pStatus->isError()) {
        a_pStatus->clear();
        record(a_pStatus, kErrPropertyAbsent, kPropertyAbsentLine);
        return;
    }
    if (!l_simulated) {
        record(a_pStatus, kErrBadRequest, kNotSimulatedFlagLine);
        return;
    }
    // Numbers start at 1, so an alias that yields 0 or less is refused before the name lookup.
    if (chassisNumberFromName(l_alias) < 1) {
        record(a_pStatus, kErrBadRequest, kChassisNumberLine);
        return;
    }
    if (m_pfLinkNameInUse(l_alias, a_pStatus)) {
        record(a_pStatus, kErrNameInUse, kNameInUseLine);
    }
    // A request without a vendor passes; one with another vendor is refused.
    tStatus l_vendorRead;
    std::string l_vendor;
    // Read into its own status, so that an absent vendor does not mark the whole request as
    // failed.
    getHostStringProperty(a_pRequest, kTagVendor, l_vendor, &l_vendorRead);
    if (!l_vendorRead.isError() && l_vendor != kMakerName) {
        record(a_pStatus, kErrBadRequest, kVendorLine);
        return;
    }
    if (a_ppTags == nullptr) {
        record(a_pStatus, E_POINTER, kNullOutLine);
        return;
    }
    auto* const l_pTags =
        new (std::nothrow) std::set<uint32_t>{kTagVendor, kTagModel, kTagSimulated, kTagAlias};
    if (l_pTags == nullptr) {
        record(a_pStatus, E_OUTOFMEMORY, __LINE__);
        return;
    }
    try {
        *a_ppTags = CkzSysEnumPropertyTagsSTL<>::CreateOnSet(l_pTags);
    } catch (const CQZComException& l_error) {
        // The set is freed only on this path, where no enumerator was made; the exception's result
        // code then goes into the status.
        delete l_pTags;
        record(a_pStatus, l_error.result(), __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
