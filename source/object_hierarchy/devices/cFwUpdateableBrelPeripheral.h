// The one Brel peripheral whose flash this system rewrites, "QZ PXIe-5617": a Brel upstream
// peripheral that takes part in the firmware update. It reaches the flash through the Brel
// interface library "qzbrelif.dll": it finds its device in the library's list by serial number,
// reads the installed version, picks the image's header block made for the board's flash chip
// and hands each "BrelEPeripheral" section to the library's firmware entry point.
//
// No library is kept between operations: initialisation, header reading, version check and each
// section load the library, find the device afresh and release everything before they return,
// so the update thread shares no library state with host calls.
#pragma once

#include "source/features/firmware/cFirmwareUpdate.h"
#include "source/object_hierarchy/devices/cBrelUpstream.h"

#include "deps/finder/cFinderWrapper.h"

#include "platform/kzsys/binaryimage.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr char16_t kPeripheralPowerCycleMessage[] =
    u"To complete the firmware update, you must fully power cycle the peripheral card.";

class cFwUpdateableBrelPeripheral : public cBrelUpstream<cPeripheral>, public cFirmwareUpdate {
public:
    using tStatus = nQZQUOBES100::tStatus;

    // The Brel interface library and what it tells of a device.
    static constexpr char kLibraryName[] = "qzbrelif.dll";
    static constexpr uint32_t kDeviceClass = kQzPxiFinderKindDevice;
    static constexpr uint32_t kSerialNumberAttribute = QZPXIFINDER_ATTR_SERIAL_NUMBER;
    static constexpr uint32_t kFirmwareVersionAttribute = QZPXIFINDER_ATTR_FIRMWARE_VERSION;
    static constexpr uint32_t kFlashChipAttribute = QZPXIFINDER_ATTR_FLASH_CHIP;
    // The flash chips and the update type of the header block made for each, quotes included.
    static constexpr uint32_t kSstFlashChip = 0xBF8E;
    static constexpr uint32_t kIssiFlashChip = 0x9D17;
    static constexpr std::string_view kSstUpdateType = "\"SSTFlashFWUpdate\"";
    static constexpr std::string_view kIssiUpdateType = "\"ISSIFlashFWUpdate\"";
    // The one section target it writes.
    static constexpr std::string_view kTarget = "BrelEPeripheral";

    static constexpr uint32_t kTagImageFileType = 0x104B000;
    static constexpr uint32_t kTagUpdateFlag = 0x104C000;

    // The Brel upstream peripheral and an idle update state.
    cFwUpdateableBrelPeripheral(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~cFwUpdateableBrelPeripheral() override;

    // Code 11: kind-flag bit 7 and the model "QZ PXIe-5617" exactly; a model that cannot be read
    // stops the dispatch with its error.
    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // The Brel upstream peripheral's initialize, the update tags and the installed version read
    // from the device; any failure ends it with E_FAIL, after the tags before the version.
    void initialize(tStatus* a_pStatus) override;

    // Loads the library into the wrapper and finds the item's device: the first listed one of
    // the device class whose serial number is the item's (attribute 262). A device whose
    // attributes cannot be read is passed over; none found, or an empty serial number: -52003.
    virtual void loadFlashInterfaceLibrary(iFinderWrapper& a_rFinder, uint64_t& a_rDevice,
                                           tStatus* a_pStatus);
    // The "Version::" of the image's header block made for the board's flash chip replaces the
    // package version; an image without such a block leaves it.
    virtual void readImageHeader(IkzSysBinaryImage* a_pImage, std::string& a_rPackageVersion,
                                 tStatus* a_pStatus);
    // The message for a failed section (-52002: the library is too old); whether the status
    // holds an error.
    virtual bool describeUpdateFailure(std::u16string& a_rMessage, tStatus* a_pStatus);

    // The base's checks, then the header block's version in place of the package version.
    void validateImage(IkzSysBinaryImage* a_pImage, nQzPxiCfgWrapper::cCfgApiWrapper& a_rCfgApi,
                       uint64_t a_ConfigItem, std::string& a_rModel, std::string& a_rPackageVersion,
                       tStatus* a_pStatus) override;
    // An older image than the installed one 0x80040389, an equal one 1, unless forced.
    void checkVersion(bool a_Force, const std::string& a_PackageVersion,
                      tStatus* a_pStatus) override;
    // A "BrelEPeripheral" section to the library's firmware entry point (another target:
    // 0x80040392, nothing touched); a failure sets state 5 with its message.
    void updateTarget(const uint8_t* a_pData, uint32_t a_ByteCount, bool a_Force,
                      const std::string& a_Target, const std::string& a_PackageVersion,
                      tStatus* a_pStatus) override;
    // State 4 with the power-cycle message.
    void onUpdateComplete(const std::string& a_PackageVersion, tStatus* a_pStatus) override;
    // The state the host polls.
    void getUpdateStatus(uint32_t& a_rState, uint32_t& a_rProgress, std::u16string& a_rMessage,
                         tStatus* a_pStatus) override;

    // The "Version::" value of the first "HeaderVersion::" block whose "UpdateType::" is the one
    // made for the flash chip, into a_rVersion. Keys count at a line start inside their block
    // (up to the next "HeaderVersion::"); values end at CR LF or at the image's end. A marker
    // with nothing behind it, a block without "UpdateType::" or a matching one without
    // "Version::": -52012. No matching block leaves a_rVersion as it was.
    static void selectHeaderVersion(const uint8_t* a_pData, uint32_t a_Size, uint32_t a_FlashChip,
                                    std::string& a_rVersion, tStatus* a_pStatus);
    // The text as an unsigned hexadecimal number (leading blanks and "0x" allowed, up to the
    // first other character; empty: 0), saturating at 0xFFFFFFFF.
    static uint32_t parseHexVersion(std::string_view a_Text);

private:
    class tFlashSession;

    // Finds the device in the session's wrapper and opens it.
    void openFlashDevice(tFlashSession& a_rSession, tStatus* a_pStatus);
    void initializeFirmware(tStatus* a_pStatus);
};

} // namespace nQZPXISYSEXPERT_4_0_1
