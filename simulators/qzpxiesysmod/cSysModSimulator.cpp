/*
 * Answers system-module calls (SMBus transfers, module counts, module information and the chassis
 * EEPROM) from the simulator's items and its simulated buses. A call aimed at one module first
 * finds it by its two argument strings, because callEntry takes the handle up front, and then does
 * its checks and work in the lambda given to callEntry. The module's "bus" text selects the bus
 * for the smbus functions, and code() turns their results into the library's return codes. The
 * methods use no member data, so what persists between calls lies in the shared simulator
 * functions.
 */
#include "simulators/qzpxiesysmod/cSysModSimulator.h"

#include "simulators/qzsimctl/qzsimcore.h"
#include "simulators/qzsimctl/qzsimsmbus.h"

#include <algorithm>
#include <cstring>

namespace qzsim {

namespace {

// A missing attribute and one of another type both read as an empty string, so callers can compare
// the result without checking for presence first.
std::string text(const tItem& a_item, const char* a_key) {
    const auto l_it = a_item.attributes.find(a_key);
    return l_it != a_item.attributes.end() && l_it->second.type() == tType::kText
               ? l_it->second.data()
               : std::string();
}

// The module that the arguments name; its handle is 0 when there is none.
tItem findModule(const char* a_arg1, const char* a_arg2) {
    // Callers run this before their own null checks, and comparing a std::string with a null
    // pointer is undefined, so null arguments must stop here. Both strings have to match on the
    // same item; with duplicates the first item wins.
    if (a_arg1 != nullptr && a_arg2 != nullptr) {
        for (tItem& l_item : items(kSysModLibrary)) {
            if (text(l_item, "moduleArg1") == a_arg1 && text(l_item, "moduleArg2") == a_arg2) {
                return std::move(l_item);
            }
        }
    }
    return tItem();
}

// A missing bus and a missing device give the same code. kInvalid leaves the switch and shares the
// final return with any value that no case lists.
int32_t code(smbus::tResult a_result) {
    switch (a_result) {
    case smbus::tResult::kOk:
        return kQzSysModSuccess;
    case smbus::tResult::kNoBus:
    case smbus::tResult::kNoDevice:
        return kQzSysModErrNoDevice;
    case smbus::tResult::kNoRegister:
        return kQzSysModErrNoRegister;
    case smbus::tResult::kBusy:
        return kQzSysModErrBusBusy;
    case smbus::tResult::kLockFails:
        return kQzSysModErrBusLock;
    case smbus::tResult::kNotHeld:
        return kQzSysModErrBusNotHeld;
    case smbus::tResult::kInvalid:
        break;
    }
    return kQzSysModErrInvalidArgument;
}

// The byte count that a write operation carries (0: it writes nothing, -1: a block).
int writeCountOf(uint32_t a_operation) {
    // The count is what the caller must pass exactly, so operations under default, such as a byte
    // read, require a write count of 0. A process call sends a word and also receives one, which
    // is why it appears both here and in reads().
    switch (a_operation) {
    case kPxisaSmbusSendByte:
    case kPxisaSmbusWriteByte:
        return 1;
    case kPxisaSmbusWriteWord:
    case kPxisaSmbusProcessCall:
        return 2;
    case kPxisaSmbusBlockWrite:
        return -1;
    default:
        return 0;
    }
}

bool reads(uint32_t a_operation) {
    return a_operation == kPxisaSmbusReceiveByte || a_operation == kPxisaSmbusReadByte ||
           a_operation == kPxisaSmbusReadWord || a_operation == kPxisaSmbusProcessCall ||
           a_operation == kPxisaSmbusBlockRead;
}

// Words travel low byte first: 0x1234 is stored as 0x34, 0x12, and getWord rebuilds it as 0x34 |
// 0x12 << 8. The two functions must keep the same order.
void putWord(uint16_t a_word, uint8_t* a_pOut) {
    a_pOut[0] = static_cast<uint8_t>(a_word);
    a_pOut[1] = static_cast<uint8_t>(a_word >> 8);
}

uint16_t getWord(const uint8_t* a_pIn) {
    return static_cast<uint16_t>(a_pIn[0] | a_pIn[1] << 8);
}

} // namespace

// The constructor and destructor pass the same library name and the same entry point's address, so
// a load and its unload are reported with matching values.
cSysModSimulator::cSysModSimulator() {
    libraryLoaded(kSysModLibrary,
                  modulePath(reinterpret_cast<void*>(&PXISA_SystemModule_SMBusOperation)));
}

cSysModSimulator::~cSysModSimulator() {
    libraryUnloaded(kSysModLibrary,
                    modulePath(reinterpret_cast<void*>(&PXISA_SystemModule_SMBusOperation)));
}

int32_t cSysModSimulator::smbusOperation(const char* a_arg1, const char* a_arg2,
                                         uint32_t a_operation, uint8_t a_address, uint8_t a_command,
                                         uint32_t a_flag, uint32_t a_writeCount,
                                         const uint8_t* a_pWrite, uint32_t* a_pReadCount,
                                         uint8_t* a_pRead) {
    const tItem l_module = findModule(a_arg1, a_arg2);
    // Packs the request into one number for callEntry: operation in the upper 16 bits, then
    // command, then address. Operation 3, command 0x10 and address 0x50 give 0x00031050. A larger
    // operation is cut only in this number; the range check below sees the full value.
    const uint32_t l_attribute =
        (a_operation & 0xFFFF) << 16 | static_cast<uint32_t>(a_command) << 8 | a_address;
    return callEntry(
        kSysModLibrary, "PXISA_SystemModule_SMBusOperation", l_module.handle, l_attribute,
        [&](tCall&) -> int32_t {
            if (a_arg1 == nullptr || a_arg2 == nullptr) {
                return kQzSysModErrInvalidArgument;
            }
            // Relies on the release operation having the highest number; an operation added above
            // it would be refused here.
            if (a_operation > kPxisaSmbusReleaseBus) {
                return kQzSysModErrUnknownOperation;
            }
            if (l_module.handle == 0) {
                return kQzSysModErrUnknownModule;
            }
            const std::string l_bus = text(l_module, "bus");
            // Handled before the argument checks, so flag, counts and buffers are ignored for
            // these two and the read count is not written.
            if (a_operation == kPxisaSmbusAcquireBus || a_operation == kPxisaSmbusReleaseBus) {
                const smbus::tResult l_result = a_operation == kPxisaSmbusAcquireBus
                                                    ? smbus::acquire(l_bus)
                                                    : smbus::release(l_bus);
                // A missing bus is reported as a lock error here, whereas code() would turn it
                // into the no-device error used for transfers.
                return l_result == smbus::tResult::kNoBus ? kQzSysModErrBusLock : code(l_result);
            }
            const int l_writes = writeCountOf(a_operation);
            // A block write takes 1 to 32 bytes; any other operation needs its exact count, so a
            // word write with a count of 1 or 3 is refused.
            const bool l_countFits = l_writes < 0 ? a_writeCount >= 1 && a_writeCount <= 32
                                                  : a_writeCount == static_cast<uint32_t>(l_writes);
            // The switch below depends on this check: a matching non-zero count with a non-null
            // buffer is what makes a_pWrite[0] and getWord valid. Operations that only write may
            // leave both read pointers null.
            if (a_flag > 1 || !l_countFits || (a_writeCount != 0 && a_pWrite == nullptr) ||
                (reads(a_operation) && (a_pReadCount == nullptr || a_pRead == nullptr))) {
                return kQzSysModErrInvalidArgument;
            }
            // Delivered only when the transfer succeeds.
            uint8_t l_out[kPxisaSmbusReadBufferSize] = {};
            uint16_t l_word = 0;
            uint32_t l_read = 0;
            smbus::tResult l_result = smbus::tResult::kOk;
            switch (a_operation) {
            case kPxisaSmbusQuickCommand:
                l_result = smbus::quickCommand(l_bus, a_address);
                break;
            case kPxisaSmbusSendByte:
                l_result = smbus::sendByte(l_bus, a_address, a_pWrite[0]);
                break;
            case kPxisaSmbusReceiveByte:
                l_result = smbus::receiveByte(l_bus, a_address, l_out[0]);
                l_read = 1;
                break;
            case kPxisaSmbusWriteByte:
                l_result = smbus::writeByte(l_bus, a_address, a_command, a_pWrite[0]);
                break;
            case kPxisaSmbusReadByte:
                l_result = smbus::readByte(l_bus, a_address, a_command, l_out[0]);
                l_read = 1;
                break;
            case kPxisaSmbusWriteWord:
                l_result = smbus::writeWord(l_bus, a_address, a_command, getWord(a_pWrite));
                break;
            case kPxisaSmbusReadWord:
                l_result = smbus::readWord(l_bus, a_address, a_command, l_word);
                // Runs even when the read failed, which does no harm: l_word starts at 0 and l_out
                // is dropped on an error.
                putWord(l_word, l_out);
                l_read = 2;
                break;
            case kPxisaSmbusProcessCall:
                l_result =
                    smbus::processCall(l_bus, a_address, a_command, getWord(a_pWrite), l_word);
                putWord(l_word, l_out);
                l_read = 2;
                break;
            case kPxisaSmbusBlockWrite:
                l_result = smbus::writeBlock(l_bus, a_address, a_command, a_pWrite, a_writeCount);
                break;
            case kPxisaSmbusBlockRead:
                // Unlike the fixed lengths above, the number of bytes comes from the transfer
                // itself through l_read.
                l_result = smbus::readBlock(l_bus, a_address, a_command, l_out, l_read);
                break;
            }
            if (l_result != smbus::tResult::kOk) {
                return code(l_result);
            }
            // l_read is non-zero only for reading operations, whose a_pRead was checked above; a
            // write may get here with a null a_pRead.
            if (l_read != 0) {
                std::memcpy(a_pRead, l_out, l_read);
            }
            // A write that passes a read count pointer gets 0 stored there.
            if (a_pReadCount != nullptr) {
                *a_pReadCount = l_read;
            }
            return kQzSysModSuccess;
        });
}

int32_t cSysModSimulator::count(const char* a_vendor, const char* a_module, uint32_t* a_pCount) {
    // The handle is 0 because the call concerns a vendor and module name, not one particular
    // module.
    return callEntry(
        kSysModLibrary, "PXISA_SystemModule_GetCount", 0, 0, [&](tCall& a_rCall) -> int32_t {
            if (a_vendor == nullptr || a_module == nullptr || a_pCount == nullptr) {
                return kQzSysModErrInvalidArgument;
            }
            // Must follow the null check, since building a std::string from a null pointer is
            // undefined. Finding no match is a success with a count of 0.
            a_rCall.setDetail(std::string(a_vendor) + "|" + a_module);
            const std::vector<tItem> l_modules = items(kSysModLibrary);
            *a_pCount = static_cast<uint32_t>(
                std::count_if(l_modules.begin(), l_modules.end(), [&](const tItem& a_m) {
                    return text(a_m, "vendor") == a_vendor && text(a_m, "module") == a_module;
                }));
            return kQzSysModSuccess;
        });
}

int32_t cSysModSimulator::information(const char* a_arg1, const char* a_arg2, uint32_t a_id,
                                      void* a_pValue) {
    const tItem l_module = findModule(a_arg1, a_arg2);
    return callEntry(kSysModLibrary, "PXISA_SystemModule_GetInformation", l_module.handle, a_id,
                     [&](tCall&) -> int32_t {
                         if (a_arg1 == nullptr || a_arg2 == nullptr || a_pValue == nullptr) {
                             return kQzSysModErrInvalidArgument;
                         }
                         if (l_module.handle == 0) {
                             return kQzSysModErrUnknownModule;
                         }
                         const auto l_it = l_module.attributes.find(attributeKey(a_id));
                         if (l_it == l_module.attributes.end()) {
                             return kQzSysModErrNoInformation;
                         }
                         const tValue& l_value = l_it->second;
                         // The id decides which form the caller expects, not the stored value; a
                         // number stored under a text id is refused as the wrong kind.
                         const bool l_wantsText =
                             a_id >= kPxisaInfoFirstText && a_id <= kPxisaInfoLastText;
                         if (l_wantsText) {
                             if (l_value.type() != tType::kText) {
                                 return kQzSysModErrWrongKind;
                             }
                             // The caller passes no size, so its buffer must have room for
                             // kPxisaInformationTextSize bytes. Longer text is cut without an
                             // error, one byte short of that size to leave room for the
                             // terminator.
                             const size_t l_length = std::min<size_t>(
                                 l_value.data().size(), kPxisaInformationTextSize - 1);
                             std::memcpy(a_pValue, l_value.data().data(), l_length);
                             static_cast<char*>(a_pValue)[l_length] = '\0';
                             return kQzSysModSuccess;
                         }
                         // Signed and unsigned values are both accepted and leave through a
                         // uint32_t pointer, so a_pValue must point to an aligned 32-bit variable.
                         if (l_value.type() != tType::kU32 && l_value.type() != tType::kI32) {
                             return kQzSysModErrWrongKind;
                         }
                         *static_cast<uint32_t*>(a_pValue) = l_value.asU32();
                         return kQzSysModSuccess;
                     });
}

int32_t cSysModSimulator::chassisEeprom(const char* a_arg1, const char* a_arg2,
                                        uint8_t* a_pBuffer) {
    const tItem l_module = findModule(a_arg1, a_arg2);
    return callEntry(kSysModLibrary, "PXISA_SystemModule_GetChassisEEPROM", l_module.handle, 0,
                     [&](tCall&) -> int32_t {
                         if (a_arg1 == nullptr || a_arg2 == nullptr || a_pBuffer == nullptr) {
                             return kQzSysModErrInvalidArgument;
                         }
                         if (l_module.handle == 0) {
                             return kQzSysModErrUnknownModule;
                         }
                         // The bytes go straight into the caller's buffer, with no local copy as
                         // in smbusOperation, so a_pBuffer must hold kEepromSize bytes.
                         return code(smbus::readSequential(text(l_module, "bus"),
                                                           smbus::kEepromAddress, 0,
                                                           smbus::kEepromSize, a_pBuffer));
                     });
}

} // namespace qzsim
