// The PXI Express remote controller: a controller module in slot 1 of a PXI Express chassis,
// driven from a host computer over a cabled link. Beyond the remote-controller and link
// properties it publishes the firmware version and serial text of the maker's controllers,
// read over the chassis' SMBus, takes firmware updates through the SMBus firmware updater,
// answers a self-test through the chassis' system module and refuses resets. The Brel upstream
// port derives from it with the same constructor.
//
// Every SMBus access loads the library, opens the device and closes and releases both itself:
// updates run on the update thread while host calls run elsewhere, and nothing of the SMBus is
// kept between calls. The device path is written by initialize only.
#pragma once

#include "source/features/firmware/cFirmwareUpdate.h"
#include "source/object_hierarchy/controllers/iPxieController.h"
#include "source/object_hierarchy/controllers/iRemoteController.h"
#include "source/object_hierarchy/iDiagnostic.h"

#include "deps/smbus/cQzSMBusFirmwareUpdater.h"

#include <cstdint>
#include <set>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kCategoryPxieRemoteController = 0x800;
// The assembly part number of the controller's hardware description.
inline constexpr uint32_t kTagAssemblyPartNumber = 0x1074000;
inline constexpr uint32_t kTagFirmwareVersion = 0x102F000;
inline constexpr uint32_t kTagFirmwareUpdatable = 0x104A000;

inline constexpr char16_t kImageNotNewerMessage[] =
    u"The supplied firmware image is the same as or older than the firmware on the target "
    u"device.";
inline constexpr char16_t kNewerSoftwareMessage[] =
    u"The provided firmware image requires a newer version of Ravelin than is available on the "
    u"system.";
inline constexpr char16_t kControllerPowerCycleMessage[] =
    u"To complete the firmware update, you must fully power cycle the controller card.\nTo do "
    u"this, power down the system, fully remove the controller card from the chassis, and then "
    u"re-install it back into the chassis.";

class cPxieRemoteController : public iPxieController<iRemoteController>,
                              public cFirmwareUpdate,
                              public iDiagnostic,
                              public cQzSMBusFirmwareUpdater {
public:
    using tStatus = nQZQUOBES100::tStatus;

    // The SMBus attributes read at initialisation: the serial text and the firmware version.
    static constexpr uint32_t kSMBusSerialAttribute = 302;
    static constexpr uint32_t kSMBusVersionAttribute = 303;

    // The object base, the link fields empty, the update state idle, no device path.
    cPxieRemoteController(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~cPxieRemoteController() override;

    // The factory of code 9: items with kind flag 0x20.
    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // The remote controller's initialize, then the constant tags and, for the maker's
    // controllers, the SMBus device path of the chassis, the serial text and the firmware
    // version; any failure to reach the SMBus or read the version is E_FAIL.
    void initialize(tStatus* a_pStatus) override;
    // The assembly part number, looked up only while the bag lacks it; the rest goes to the
    // link properties.
    void refreshProperty(uint32_t a_Tag, tStatus* a_pStatus) override;
    // The link tags and the assembly part number.
    void addDynamicPropertyTags(std::set<uint32_t>& a_rTags, tStatus* a_pStatus) override;
    void initializeCategory(tStatus* a_pStatus) override;

    // Writes one image section over the SMBus; a failure sets state 5 with its message.
    void updateTarget(const uint8_t* a_pData, uint32_t a_ByteCount, bool a_Force,
                      const std::string& a_Target, const std::string& a_PackageVersion,
                      tStatus* a_pStatus) override;
    // The state the host polls.
    void getUpdateStatus(uint32_t& a_rState, uint32_t& a_rProgress, std::u16string& a_rMessage,
                         tStatus* a_pStatus) override;
    // State 4 with the power-cycle message.
    void onUpdateComplete(const std::string& a_PackageVersion, tStatus* a_pStatus) override;
    // The SMBus version check against a package version that is given.
    void checkVersion(bool a_Force, const std::string& a_PackageVersion,
                      tStatus* a_pStatus) override;

    // Type 0: the identity byte of the chassis' system module; every failure is the one message
    // and E_FAIL. Any other type: E_FAIL.
    void selfTest(uint32_t a_Type, std::u16string& a_rMessage, tStatus* a_pStatus) override;
    // E_NOTIMPL.
    void reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
               tStatus* a_pStatus) override;

    const std::string& getSMBusDevicePath() const { return m_SMBusDevicePath; }

private:
    // The SMBus part of initialize for the maker's controllers.
    void readSMBusProperties(tStatus* a_pStatus);

    std::string m_SMBusDevicePath;
};

} // namespace nQZPXISYSEXPERT_4_0_1
