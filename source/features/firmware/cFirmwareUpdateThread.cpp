/*
 * Carries one firmware update through on its own thread. The run method fetches the image bytes,
 * reads the format and package version from the header, then alternates between findSection, which
 * locates the next section, and writeSection, which passes it to the switch-EEPROM writer or to
 * the owner. A single status travels through the whole walk, and an error in it stops the work.
 * Results leave only through the owner's state, so each way out of the walk has to end in a state
 * that is no longer busy.
 */
#include "source/features/firmware/cFirmwareUpdateThread.h"

#include "source/features/firmware/cFirmwareUpdate.h"
#include "source/features/firmware/firmwareImageValidation.h"
#include "source/features/firmware/switchEepromWriter.h"
#include "source/object_hierarchy/iObject.h"

#include "deps/firmwareimage/decimalText.h"
#include "deps/firmwareimage/firmwareImageUtils.h"

#include <new>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;
namespace fiu = firmwareImageUtils;

// The package version is read only for formats 2 to 5; with any other format the owner is handed
// an empty version text.
constexpr int32_t kFirstVersionedFormat = 2;
constexpr int32_t kLastFormat = 5;

void record(tStatus* a_pStatus, int32_t a_code, uint32_t a_line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_code, nullptr, __FILE__, a_line);
}

// One complete section of the image part it was found in; offsets relative to that part.
struct tSection {
    uint32_t dataOffset = 0;
    uint32_t end = 0; // just behind the data
    std::string target;
};

// The first complete section of the part, or an error. The byte count is the one the section
// lookup checked against the image's end.
void findSection(const uint8_t* a_pData, uint32_t a_Size, tSection& a_rSection,
                 tStatus* a_pStatus) {
    // The lookups share one status that is tested once after the last of them, so none of the
    // offsets may be used to read the name before that test.
    fiu::getSectionDataOffset(a_pData, a_Size, a_rSection.dataOffset, a_pStatus);
    a_rSection.end = fiu::getSectionEnd(a_pData, a_Size, a_pStatus);
    const uint32_t l_marker = fiu::findText(a_pData, a_Size, 0, fiu::kHardwareTargetKey, a_pStatus);
    // The sizeof of the key counts its terminating zero, hence the minus 1 to land on the first
    // character of the name.
    const uint32_t l_name = l_marker + (sizeof fiu::kHardwareTargetKey - 1);
    const uint32_t l_nameEnd = fiu::findText(a_pData, a_Size, l_name, fiu::kLineEnd, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    try {
        a_rSection.target.assign(reinterpret_cast<const char*>(a_pData) + l_name,
                                 l_nameEnd - l_name);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

} // namespace

cFirmwareUpdateThread::cFirmwareUpdateThread(IkzSysBinaryImage* a_pImage,
                                             const std::string& a_Model, uint64_t a_ConfigItem,
                                             bool a_Force, cFirmwareUpdate* a_pOwner)
    : m_Image(a_pImage), m_Model(a_Model), m_ConfigItem(a_ConfigItem), m_Force(a_Force),
      m_Owner(a_pOwner) {
    // A null image is accepted here. The run method then skips the walk and ends in the failed
    // state with the invalid-file message.
    if (m_Image != nullptr) {
        m_Image->AddRef();
    }
}

cFirmwareUpdateThread::~cFirmwareUpdateThread() {
    if (m_Image != nullptr) {
        m_Image->Release();
    }
}

void cFirmwareUpdateThread::run() {
    tStatus l_status;
    BYTE* l_pData = nullptr;
    ULONG l_size = 0;
    if (m_Image == nullptr) {
        record(&l_status, E_POINTER, __LINE__);
    } else {
        getImageBytes(m_Image, l_pData, l_size, &l_status);
    }

    std::string l_formatText;
    std::string l_packageVersion;
    // An error recorded while the header is read keeps the loop below from being entered, so no
    // section is written and the update ends as failed.
    fiu::getHeaderValue(l_pData, l_size, fiu::kFileFormatKey, l_formatText, &l_status);
    const int32_t l_format = fiu::toSigned32(
        fiu::readDecimal(l_formatText.data(), l_formatText.data() + l_formatText.size()));
    if (l_format >= kFirstVersionedFormat && l_format <= kLastFormat) {
        fiu::getHeaderValue(l_pData, l_size, fiu::kPackageVersionKey, l_packageVersion, &l_status);
    }

    uint32_t l_sections = 0;
    bool l_failed = false;
    uint32_t l_offset = 0;
    while (!l_status.isError()) {
        tSection l_section;
        // Offsets in l_section count from l_offset, not from the image's start. With l_offset
        // 1000, dataOffset 40 and end 240, the 200 bytes at 1040 are written and the next search
        // begins at 1240.
        findSection(l_pData + l_offset, l_size - l_offset, l_section, &l_status);
        if (l_status.isError()) {
            // No further complete section: the walk has reached its end.
            l_status.clear();
            break;
        }
        if (!writeSection(l_pData + l_offset + l_section.dataOffset,
                          l_section.end - l_section.dataOffset, l_section.target, l_packageVersion,
                          &l_status)) {
            l_failed = true;
            break;
        }
        ++l_sections;
        l_offset += l_section.end;
    }

    // After a failed section, writeSection has already seen to it that the state is not busy;
    // storing another one here would replace the error the host is to read.
    if (!l_failed) {
        if (l_sections > 0) {
            // The status holds no error at this point: with sections counted and none failed, the
            // loop can only have ended where it clears the status.
            m_Owner->onUpdateComplete(l_packageVersion, &l_status);
            failIfStillBusy(l_status);
        } else {
            // Nothing else would move the state on from "started".
            m_Owner->storeState(cFirmwareUpdate::kStateFailed, KZ_E_FW_CHECKSUM,
                                kInvalidFileMessage, nullptr);
        }
    }
    setFinished();
}

bool cFirmwareUpdateThread::writeSection(const uint8_t* a_pData, uint32_t a_ByteCount,
                                         const std::string& a_Target,
                                         const std::string& a_PackageVersion, tStatus* a_pStatus) {
    if (a_Target == fiu::kTargetPciType1Endpoint) {
        // The owner is known only as cFirmwareUpdate, which is no iObject, so the configuration
        // API is reached by a cast across to the object's other base.
        iObject* const l_pObject = dynamic_cast<iObject*>(m_Owner);
        writeSwitchEeprom(l_pObject != nullptr ? l_pObject->getConfigApi() : nullptr, m_ConfigItem,
                          a_pData, a_ByteCount, m_Force, a_pStatus);
        // A refusal is stored as KZ_E_UPDATE_REFUSED in place of the writer's own code, so it must
        // be tested before the general error branch. The walk's status keeps the original code.
        if (a_pStatus->code == kSwitchEepromRefused) {
            m_Owner->storeState(cFirmwareUpdate::kStateFailed, KZ_E_UPDATE_REFUSED,
                                std::u16string(), nullptr);
        } else if (a_pStatus->isError()) {
            m_Owner->setFailed(a_pStatus->code);
        }
    } else {
        m_Owner->updateTarget(a_pData, a_ByteCount, m_Force, a_Target, a_PackageVersion, a_pStatus);
        failIfStillBusy(*a_pStatus);
    }
    return !a_pStatus->isError();
}

// Closes the gap when a step returns an error without setting a final state. A state of -2 or 3
// becomes 5 with the step's code; a state 5 that the step set itself stays, because setFailed
// would wipe its message.
void cFirmwareUpdateThread::failIfStillBusy(const tStatus& a_Step) {
    if (!a_Step.isError()) {
        return;
    }
    tStatus l_stateStatus;
    int32_t l_state = cFirmwareUpdate::kStateNone;
    int32_t l_progress = cFirmwareUpdate::kNoProgress;
    std::u16string l_message;
    // getState also records the stored error code in the status it is given, so it gets one of its
    // own that is not looked at afterwards.
    m_Owner->getState(l_state, l_message, l_progress, &l_stateStatus);
    if (cFirmwareUpdate::isBusyState(l_state)) {
        m_Owner->setFailed(a_Step.code);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
