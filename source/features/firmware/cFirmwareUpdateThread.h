// The worker of one firmware update: walks the image's sections in file order and hands each to
// the updated object, then lets the object finish the update.
//
// Made by cFirmwareUpdate::startUpdate, started there and handed to the object's addThread,
// which owns it from then on. The thread reports only through the owner's state.
#pragma once

#include "source/object_hierarchy/iObjectThread.h"

#include "foundation/status/tStatus.h"

#include "platform/kzsys/binaryimage.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

class cFirmwareUpdate;

class cFirmwareUpdateThread : public iObjectThread {
public:
    // Takes a reference on the image, which the destructor releases, so that the pointers into
    // it that the sections are handed stay valid for the whole walk. a_pOwner is not owned.
    cFirmwareUpdateThread(IkzSysBinaryImage* a_pImage, const std::string& a_Model,
                          uint64_t a_ConfigItem, bool a_Force, cFirmwareUpdate* a_pOwner);
    ~cFirmwareUpdateThread() override;
    cFirmwareUpdateThread(const cFirmwareUpdateThread&) = delete;
    cFirmwareUpdateThread& operator=(const cFirmwareUpdateThread&) = delete;

    // Each complete section goes, in file order, to the switch-EEPROM writer ("PCIType1Endpoint")
    // or to the owner's updateTarget; the first failure ends the walk. After a walk that handed
    // on at least one section and met no failure, the owner's onUpdateComplete. An image with no
    // complete section ends in state 5 with kInvalidFileMessage and 0x80040387; a step that
    // records an error but leaves the state busy ends in state 5 with that error.
    void run() override;

private:
    // Hands one section on with the walk's status; false when it failed.
    bool writeSection(const uint8_t* a_pData, uint32_t a_ByteCount, const std::string& a_Target,
                      const std::string& a_PackageVersion, nQZQUOBES100::tStatus* a_pStatus);
    // A step that failed without leaving the busy state: state 5 with its code.
    void failIfStillBusy(const nQZQUOBES100::tStatus& a_Step);

    IkzSysBinaryImage* m_Image;
    std::string m_Model;
    uint64_t m_ConfigItem;
    bool m_Force;
    cFirmwareUpdate* m_Owner;
};

} // namespace nQZPXISYSEXPERT_4_0_1
