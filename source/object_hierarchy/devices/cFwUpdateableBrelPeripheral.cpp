/*
 * Updates the flash of a Brel peripheral through a finder library and publishes the installed
 * firmware version. Operations that touch the device open a tFlashSession, which holds the library
 * and the device whose serial number equals the item's, and closes both when it goes out of scope.
 * For an update, validateImage takes the package version from the image block made for the
 * module's flash chip, checkVersion compares it with the installed one, and updateTarget writes
 * the image. Failure and completion are handed to setState.
 */
#include "source/object_hierarchy/devices/cFwUpdateableBrelPeripheral.h"

#include "source/object_hierarchy/devices/deviceSupport.h"
#include "source/object_hierarchy/hardwareRegistrations.h"

#include "source/accessors/hostPropertyAccessors.h"
#include "source/features/firmware/cDatecodeVersion.h"
#include "source/features/firmware/firmwareImageValidation.h"

#include "platform/wintypes.h"

#include <cstring>
#include <vector>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

using nQZQUOBES100::tStatus;

constexpr int32_t kDeviceNotListed = -52003;
constexpr int32_t kLibraryTooOld = kFinderErrGroupAbsent;

constexpr std::string_view kHeaderMarker = "HeaderVersion::";
constexpr std::string_view kUpdateTypeKey = "UpdateType::";
constexpr std::string_view kVersionKey = "Version::";

void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// The image as text; nothing in it is terminated.
std::string_view textOf(const uint8_t* a_pData, uint32_t a_Size) {
    // The view borrows the image's bytes, so it must not outlive them. Null data gives an empty
    // view whatever the size says.
    return a_pData != nullptr ? std::string_view(reinterpret_cast<const char*>(a_pData), a_Size)
                              : std::string_view();
}

// The first occurrence of the key inside [a_From, a_To) that begins a line.
size_t findAtLineStart(std::string_view a_Image, std::string_view a_Key, size_t a_From,
                       size_t a_To) {
    // Cutting only the end keeps positions counted from the image's start and lets the test below
    // look at the byte before a_From. A key that crosses a_To is not found.
    const std::string_view l_range = a_Image.substr(0, a_To);
    for (size_t l_at = l_range.find(a_Key, a_From); l_at != std::string_view::npos;
         l_at = l_range.find(a_Key, l_at + 1)) {
        // The line start matters because one key can end another: for "Version::", a line
        // "MinVersion::1" is passed over and a following line "Version::0x10" is taken.
        if (l_at == 0 || l_range[l_at - 1] == '\n') {
            return l_at;
        }
    }
    return std::string_view::npos;
}

// The value from a_From up to the next CR LF, or to the image's end.
std::string_view valueAt(std::string_view a_Image, size_t a_From) {
    // Text "abc" followed by CR LF yields "abc"; a lone LF stays part of the value.
    const size_t l_end = a_Image.find("\r\n", a_From);
    return a_Image.substr(a_From, l_end == std::string_view::npos ? std::string_view::npos
                                                                  : l_end - a_From);
}

bool isMadeFor(uint32_t a_FlashChip, std::string_view a_UpdateType) {
    // The text must match exactly, spaces included, and a chip that is neither of the two matches
    // no block.
    return (a_FlashChip == cFwUpdateableBrelPeripheral::kSstFlashChip &&
            a_UpdateType == cFwUpdateableBrelPeripheral::kSstUpdateType) ||
           (a_FlashChip == cFwUpdateableBrelPeripheral::kIssiFlashChip &&
            a_UpdateType == cFwUpdateableBrelPeripheral::kIssiUpdateType);
}

const tObjectFactoryRegistrar s_Registration(&cFwUpdateableBrelPeripheral::create,
                                             kCodeFwUpdateableBrelPeripheral);

} // namespace

// One operation's library, with the device it opened; both closed when it ends, then the library
// released by the wrapper.
class cFwUpdateableBrelPeripheral::tFlashSession {
public:
    tFlashSession() = default;
    ~tFlashSession() {
        // The device goes before the list, and finder, being a member, is destroyed after this
        // body. closeList runs even when opening failed.
        if (opened) {
            finder.closeDevice(device);
        }
        finder.closeList();
    }
    tFlashSession(const tFlashSession&) = delete;
    tFlashSession& operator=(const tFlashSession&) = delete;

    cFinderWrapper finder;
    uint64_t device = 0;
    bool opened = false;
};

cFwUpdateableBrelPeripheral::cFwUpdateableBrelPeripheral(cPxiSystemCache* a_pParent,
                                                         uint64_t a_Item, tStatus* a_pStatus)
    : cBrelUpstream<cPeripheral>(a_pParent, a_Item, a_pStatus), cFirmwareUpdate(a_pStatus) {}

cFwUpdateableBrelPeripheral::~cFwUpdateableBrelPeripheral() = default;

iObject* cFwUpdateableBrelPeripheral::create(cPxiSystemCache* a_pParent, uint64_t a_Item,
                                             uint32_t a_Flags, tStatus* a_pStatus) {
    return createHardwareObject<cFwUpdateableBrelPeripheral>(kCodeFwUpdateableBrelPeripheral,
                                                             a_pParent, a_Item, a_Flags, a_pStatus);
}

void cFwUpdateableBrelPeripheral::initialize(tStatus* a_pStatus) {
    reportingAllocationFailure(a_pStatus, [&] { initializeFirmware(a_pStatus); });
}

void cFwUpdateableBrelPeripheral::initializeFirmware(tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    cBrelUpstream<cPeripheral>::initialize(a_pStatus);
    setHostBoolProperty(m_pBag, kTagFirmwareUpdatable, true, a_pStatus);
    setHostStringProperty(m_pBag, kTagImageFileType, "*.bin", a_pStatus);
    setHostLongProperty(m_pBag, kTagUpdateFlag, 0, a_pStatus);
    uint32_t l_version = 0;
    {
        // The braces end the session, and so close the device, before the version is formatted.
        tFlashSession l_session;
        openFlashDevice(l_session, a_pStatus);
        l_session.finder.getU32Attribute(l_session.device, kFirmwareVersionAttribute, l_version,
                                         a_pStatus);
    }
    if (a_pStatus->isError()) {
        // An error from any step above, the base's initialize included, is replaced with E_FAIL,
        // so the original code does not reach the caller.
        a_pStatus->clear();
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    std::u16string l_text;
    cDatecodeVersion().toString(l_version, l_text, a_pStatus);
    setHostProperty(m_pBag, kTagFirmwareVersion, l_text.c_str(), a_pStatus);
}

void cFwUpdateableBrelPeripheral::loadFlashInterfaceLibrary(iFinderWrapper& a_rFinder,
                                                            uint64_t& a_rDevice,
                                                            tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    a_rFinder.Load(kLibraryName, kDeviceClass, a_pStatus);
    std::vector<uint64_t> l_devices;
    a_rFinder.getItems(l_devices, a_pStatus);
    std::string l_serial;
    readConfigText(*this, kAttributeSerialNumber, l_serial, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    // A module without a serial number cannot be told from another.
    if (!l_serial.empty()) {
        for (const uint64_t l_device : l_devices) {
            // Each device gets its own status: one that cannot be read is skipped and does not end
            // the search.
            tStatus l_read;
            uint32_t l_class = 0;
            const char* l_pSerial = nullptr;
            a_rFinder.getU32Attribute(l_device, kQzPxiFinderAttrKind, l_class, &l_read);
            a_rFinder.getStringAttribute(l_device, kSerialNumberAttribute, l_pSerial, &l_read);
            if (!l_read.isError() && l_class == kDeviceClass && l_pSerial != nullptr &&
                l_serial == l_pSerial) {
                a_rDevice = l_device;
                return;
            }
        }
    }
    // Reached when no listed device matches and when the item's serial number is empty.
    record(a_pStatus, kDeviceNotListed, __LINE__);
}

void cFwUpdateableBrelPeripheral::openFlashDevice(tFlashSession& a_rSession, tStatus* a_pStatus) {
    loadFlashInterfaceLibrary(a_rSession.finder, a_rSession.device, a_pStatus);
    if (a_pStatus->isError()) {
        return;
    }
    a_rSession.finder.openDevice(a_rSession.device, a_pStatus);
    // Stays false when the search or the open fails, so the session does not close a device it
    // never opened.
    a_rSession.opened = !a_pStatus->isError();
}

void cFwUpdateableBrelPeripheral::selectHeaderVersion(const uint8_t* a_pData, uint32_t a_Size,
                                                      uint32_t a_FlashChip, std::string& a_rVersion,
                                                      tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    const std::string_view l_image = textOf(a_pData, a_Size);
    // Walks the blocks from marker to marker. If the chip's type stands in the second block, the
    // first is read, found not to match and skipped. With no marker or no matching block the loop
    // ends without an error and a_rVersion keeps the value it came with.
    for (size_t l_marker = l_image.find(kHeaderMarker); l_marker != std::string_view::npos;) {
        const size_t l_block = l_marker + kHeaderMarker.size();
        if (l_block >= l_image.size()) {
            record(a_pStatus, nQZQUOBES100::tStatus::kEndOfData, __LINE__);
            return;
        }
        const size_t l_next = l_image.find(kHeaderMarker, l_block);
        // The block stops at the next marker, so a key missing here is not taken from the block
        // that follows.
        const size_t l_blockEnd = l_next == std::string_view::npos ? l_image.size() : l_next;
        const size_t l_type = findAtLineStart(l_image, kUpdateTypeKey, l_block, l_blockEnd);
        if (l_type == std::string_view::npos) {
            record(a_pStatus, nQZQUOBES100::tStatus::kEndOfData, __LINE__);
            return;
        }
        if (isMadeFor(a_FlashChip, valueAt(l_image, l_type + kUpdateTypeKey.size()))) {
            // Only the matching block needs a version, while a missing update type is an error in
            // each block reached.
            const size_t l_version = findAtLineStart(l_image, kVersionKey, l_block, l_blockEnd);
            if (l_version == std::string_view::npos) {
                record(a_pStatus, nQZQUOBES100::tStatus::kEndOfData, __LINE__);
                return;
            }
            try {
                a_rVersion = valueAt(l_image, l_version + kVersionKey.size());
            } catch (const std::bad_alloc&) {
                recordAllocationFailure(a_pStatus);
            }
            return;
        }
        l_marker = l_next;
    }
}

void cFwUpdateableBrelPeripheral::readImageHeader(IkzSysBinaryImage* a_pImage,
                                                  std::string& a_rPackageVersion,
                                                  tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    tFlashSession l_session;
    openFlashDevice(l_session, a_pStatus);
    uint32_t l_flashChip = 0;
    l_session.finder.getU32Attribute(l_session.device, kFlashChipAttribute, l_flashChip, a_pStatus);
    BYTE* l_pData = nullptr;
    ULONG l_size = 0;
    // The bytes are fetched only once the chip is known. Otherwise the data stays null and the
    // size 0, and selectHeaderVersion returns at once on the error.
    if (!a_pStatus->isError()) {
        getImageBytes(a_pImage, l_pData, l_size, a_pStatus);
    }
    selectHeaderVersion(l_pData, l_size, l_flashChip, a_rPackageVersion, a_pStatus);
}

void cFwUpdateableBrelPeripheral::validateImage(IkzSysBinaryImage* a_pImage,
                                                nQzPxiCfgWrapper::cCfgApiWrapper& a_rCfgApi,
                                                uint64_t a_ConfigItem, std::string& a_rModel,
                                                std::string& a_rPackageVersion,
                                                tStatus* a_pStatus) {
    // The base's check runs first with the same output strings; the header read after it sets the
    // package version when a block matches, so the order decides which value remains.
    cFirmwareUpdate::validateImage(a_pImage, a_rCfgApi, a_ConfigItem, a_rModel, a_rPackageVersion,
                                   a_pStatus);
    readImageHeader(a_pImage, a_rPackageVersion, a_pStatus);
}

uint32_t cFwUpdateableBrelPeripheral::parseHexVersion(std::string_view a_Text) {
    size_t l_at = 0;
    while (l_at < a_Text.size() && (a_Text[l_at] == ' ' || a_Text[l_at] == '\t')) {
        ++l_at;
    }
    if (a_Text.substr(l_at, 2) == "0x" || a_Text.substr(l_at, 2) == "0X") {
        l_at += 2;
    }
    uint64_t l_value = 0;
    for (; l_at < a_Text.size(); ++l_at) {
        const char l_c = a_Text[l_at];
        uint32_t l_digit = 0;
        if (l_c >= '0' && l_c <= '9') {
            l_digit = static_cast<uint32_t>(l_c - '0');
        } else if (l_c >= 'a' && l_c <= 'f') {
            l_digit = static_cast<uint32_t>(l_c - 'a' + 10);
        } else if (l_c >= 'A' && l_c <= 'F') {
            l_digit = static_cast<uint32_t>(l_c - 'A' + 10);
        } else {
            break;
        }
        // " 0x1F2" goes 1, 31, 498, and a character that is no hex digit ends the number. The
        // 64-bit total is at most 0xFFFFFFFF before each step, so the multiplication cannot
        // overflow.
        l_value = l_value * 16 + l_digit;
        if (l_value > 0xFFFFFFFFu) {
            // Too large a number is held at the maximum and not wrapped: "100000000" gives
            // 0xFFFFFFFF.
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<uint32_t>(l_value);
}

void cFwUpdateableBrelPeripheral::checkVersion(bool a_Force, const std::string& a_PackageVersion,
                                               tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    uint32_t l_installed = 0;
    {
        tFlashSession l_session;
        openFlashDevice(l_session, a_pStatus);
        // A device that cannot be opened ends the check even when the update is forced.
        if (a_pStatus->isError()) {
            return;
        }
        tStatus l_read;
        l_session.finder.getU32Attribute(l_session.device, kFirmwareVersionAttribute, l_installed,
                                         &l_read);
        if (l_read.isError()) {
            // An unreadable installed version counts as 0, so it does not stop an image with a
            // higher version.
            l_installed = 0;
        }
    }
    const uint32_t l_image = parseHexVersion(a_PackageVersion);
    if (a_Force) {
        return;
    }
    // With 0x20 installed, an image of 0x1F records KZ_E_FW_VERSION_ORDER, 0x20 records S_FALSE,
    // and 0x21 leaves the status alone. S_FALSE is a success code by the HRESULT convention.
    if (l_image < l_installed) {
        record(a_pStatus, KZ_E_FW_VERSION_ORDER, __LINE__);
    } else if (l_image == l_installed) {
        record(a_pStatus, S_FALSE, __LINE__);
    }
}

void cFwUpdateableBrelPeripheral::updateTarget(const uint8_t* a_pData, uint32_t a_ByteCount,
                                               bool a_Force, const std::string& a_Target,
                                               const std::string& /*a_PackageVersion*/,
                                               tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    // Refused before a session is opened, so a wrong target does not reach the device.
    if (a_Target != kTarget) {
        record(a_pStatus, KZ_E_FW_FORMAT, __LINE__);
        return;
    }
    tFlashSession l_session;
    openFlashDevice(l_session, a_pStatus);
    l_session.finder.updateFirmware(l_session.device, a_pData, a_ByteCount, a_Force ? 1 : 0,
                                    a_pStatus);
    std::u16string l_message;
    if (describeUpdateFailure(l_message, a_pStatus)) {
        setState(kStateFailed, l_message, a_pStatus);
    }
}

bool cFwUpdateableBrelPeripheral::describeUpdateFailure(std::u16string& a_rMessage,
                                                        tStatus* a_pStatus) {
    // Only this code gets a text of its own; for other failures a_rMessage is left as it was, and
    // the return value is still true.
    if (a_pStatus->code == kLibraryTooOld) {
        try {
            a_rMessage = kNewerSoftwareMessage;
        } catch (const std::bad_alloc&) {
            // The failure stands without its text.
        }
    }
    return a_pStatus->isError();
}

void cFwUpdateableBrelPeripheral::onUpdateComplete(const std::string& /*a_PackageVersion*/,
                                                   tStatus* a_pStatus) {
    // After an error the finished state is not set, so it does not replace a failed state from
    // updateTarget.
    if (a_pStatus->isError()) {
        return;
    }
    setState(kStateFinished, kPeripheralPowerCycleMessage, a_pStatus);
}

void cFwUpdateableBrelPeripheral::getUpdateStatus(uint32_t& a_rState, uint32_t& a_rProgress,
                                                  std::u16string& a_rMessage, tStatus* a_pStatus) {
    reportUpdateStatus(a_rState, a_rProgress, a_rMessage, a_pStatus);
}

} // namespace nQZPXISYSEXPERT_4_0_1
