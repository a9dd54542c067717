// The SMBus device model over the machine's "smbus" section (format: qzsimsmbus.h).
#include "simulators/qzsimctl/qzsimcore.h"
#include "simulators/qzsimctl/qzsimctl.h"
#include "simulators/qzsimctl/qzsimsmbus.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace qzsim::smbus {

namespace {

// These keys share the bus item's one attribute map with the registers and the per-device
// pointers. None starts with a digit, so hasRegisters cannot take one for a device address.
const char* const kEeprom = "eeprom";
const char* const kLockFails = "lockFails";
const char* const kHeld = "held";

// Makes each transfer's reads and writes of the machine one step; taken before the core's lock.
std::mutex& modelLock() {
    // Created on first use and never deleted, so the mutex still exists for a call that arrives
    // while other statics are being destroyed at exit.
    static std::mutex* s_pLock = new std::mutex;
    return *s_pLock;
}

// One bus as the machine holds it now.
class cBus {
public:
    bool load(std::string_view a_bus) {
        // Fills m_item, which the getters read and whose handle the setters need, so load must
        // succeed before anything else is called. The setters write to the machine and leave
        // m_item as it was loaded; a later transfer sees the change because it loads again.
        return !a_bus.empty() && findItemByName(kSection, a_bus, m_item);
    }

    // A missing attribute counts as 0: a bus without "held" is free, one without "lockFails" can
    // be locked, and a device without a pointer starts at 0.
    uint32_t number(const std::string& a_key) const {
        const auto l_it = m_item.attributes.find(a_key);
        return l_it != m_item.attributes.end() ? l_it->second.asU32() : 0;
    }
    void setNumber(const std::string& a_key, uint32_t a_value) {
        setValue(kSection, m_item.handle, a_key, tValue::u32(a_value));
    }

    bool hasEeprom() const { return m_item.attributes.count(kEeprom) != 0; }
    // The EEPROM's 256 bytes, erased where the machine stores none.
    std::string eeprom() const {
        std::string l_bytes(kEepromSize, '\xFF');
        const auto l_it = m_item.attributes.find(kEeprom);
        if (l_it != m_item.attributes.end()) {
            const std::string& l_stored = l_it->second.data();
            // Both lengths are capped at the stored size, so the result keeps its full length: 3
            // stored bytes replace the first 3 and leave 253 at 0xFF, and stored bytes past the
            // end are ignored.
            l_bytes.replace(0, std::min<size_t>(l_stored.size(), kEepromSize), l_stored, 0,
                            kEepromSize);
        }
        return l_bytes;
    }
    void setEeprom(const std::string& a_bytes) {
        setValue(kSection, m_item.handle, kEeprom, tValue::bytes(a_bytes));
    }

    // Whether a device with registers sits at the (even) address.
    bool hasRegisters(uint8_t a_device) const {
        for (const auto& [l_key, l_value] : m_item.attributes) {
            // The text before the colon, or the whole key when there is no colon, since substr
            // then takes everything.
            const std::string_view l_id = std::string_view(l_key).substr(0, l_key.find(':'));
            uint32_t l_address = 0;
            const auto l_result =
                std::from_chars(l_id.data(), l_id.data() + l_id.size(), l_address, 10);
            // The whole text must be a decimal number: "160:2" gives 160 and matches device 0xA0,
            // while "pointer:160" gives "pointer", which does not parse and is skipped.
            if (l_result.ec == std::errc() && l_result.ptr == l_id.data() + l_id.size() &&
                l_address == a_device) {
                return true;
            }
        }
        return false;
    }
    // The result points into m_item, so it is valid only while this cBus lives and is not loaded
    // again. Null when the device has no such register.
    const tValue* reg(uint8_t a_device, uint8_t a_command) const {
        const auto l_it = m_item.attributes.find(attributeKey(a_device, a_command));
        return l_it != m_item.attributes.end() ? &l_it->second : nullptr;
    }
    // Stores a_bytes as the whole register, whatever its earlier length: after a one-byte write, a
    // word read gets 0 for the high byte.
    void setRegister(uint8_t a_device, uint8_t a_command, std::string a_bytes) {
        setValue(kSection, m_item.handle, attributeKey(a_device, a_command),
                 tValue::bytes(a_bytes));
    }

    static std::string pointerKey(uint8_t a_device) {
        return "pointer:" + std::to_string(a_device);
    }
    uint8_t pointer(uint8_t a_device) const {
        return static_cast<uint8_t>(number(pointerKey(a_device)));
    }
    void setPointer(uint8_t a_device, uint32_t a_pointer) {
        // Wraps at the end of the EEPROM: after a read of byte 255 the caller passes 256 and 0 is
        // stored. The parameter is wider than a byte so that such a sum arrives intact.
        setNumber(pointerKey(a_device), a_pointer % kEepromSize);
    }

private:
    tItem m_item;
};

// What a transfer sees of its device: the EEPROM or the registers of one address.
struct tTarget {
    cBus bus;
    uint8_t device = 0;
    bool eeprom = false;
};

tResult openTarget(std::string_view a_bus, uint8_t a_address, tTarget& a_rTarget) {
    if (!a_rTarget.bus.load(a_bus)) {
        return tResult::kNoBus;
    }
    // Bit 0 is dropped, so 0xA0 and 0xA1 reach the same device.
    a_rTarget.device = a_address & 0xFE;
    // The EEPROM takes its address over from any registers stored there; without an "eeprom"
    // attribute the same address is served from registers.
    a_rTarget.eeprom = a_rTarget.device == kEepromAddress && a_rTarget.bus.hasEeprom();
    return a_rTarget.eeprom || a_rTarget.bus.hasRegisters(a_rTarget.device) ? tResult::kOk
                                                                            : tResult::kNoDevice;
}

// Reads a_count bytes at a_command: consecutive EEPROM bytes, or the register's first bytes.
tResult readAt(tTarget& a_rTarget, uint8_t a_command, uint32_t a_count, uint8_t* a_pOut) {
    if (a_rTarget.eeprom) {
        const std::string l_bytes = a_rTarget.bus.eeprom();
        for (uint32_t l_i = 0; l_i < a_count; ++l_i) {
            // Wraps past the last byte: a read of 32 at 250 takes bytes 250 to 255, then 0 to 25.
            a_pOut[l_i] = static_cast<uint8_t>(l_bytes[(a_command + l_i) % kEepromSize]);
        }
        // Leaves the pointer after the last byte read, so repeated receiveByte calls walk through
        // the EEPROM. For 32 bytes at 250 the sum is 282, stored as 26.
        a_rTarget.bus.setPointer(a_rTarget.device, a_command + a_count);
        return tResult::kOk;
    }
    const tValue* l_pRegister = a_rTarget.bus.reg(a_rTarget.device, a_command);
    if (l_pRegister == nullptr) {
        return tResult::kNoRegister;
    }
    const std::string& l_bytes = l_pRegister->data();
    for (uint32_t l_i = 0; l_i < a_count; ++l_i) {
        // Bytes past the register's stored length read as 0, so a word read of a one-byte register
        // succeeds.
        a_pOut[l_i] = l_i < l_bytes.size() ? static_cast<uint8_t>(l_bytes[l_i]) : 0;
    }
    // Unlike in the EEPROM, the pointer stays on the register, so repeated receiveByte calls read
    // the same one.
    a_rTarget.bus.setPointer(a_rTarget.device, a_command);
    return tResult::kOk;
}

// Stores the whole EEPROM again with the changed bytes, wrapping as readAt does. A register is
// replaced, or created if the device lacks it; openTarget has already required the device itself
// to exist.
void writeAt(tTarget& a_rTarget, uint8_t a_command, const uint8_t* a_pData, uint32_t a_count) {
    if (a_rTarget.eeprom) {
        std::string l_bytes = a_rTarget.bus.eeprom();
        for (uint32_t l_i = 0; l_i < a_count; ++l_i) {
            l_bytes[(a_command + l_i) % kEepromSize] = static_cast<char>(a_pData[l_i]);
        }
        a_rTarget.bus.setEeprom(l_bytes);
        a_rTarget.bus.setPointer(a_rTarget.device, a_command + a_count);
        return;
    }
    a_rTarget.bus.setRegister(a_rTarget.device, a_command,
                              std::string(reinterpret_cast<const char*>(a_pData), a_count));
    a_rTarget.bus.setPointer(a_rTarget.device, a_command);
}

// Runs a transfer on the device at the address under the model's lock.
template <typename tBody>
tResult transfer(std::string_view a_bus, uint8_t a_address, tBody a_body) {
    // Held until a_body returns, so its load, reads and writes form one step. The mutex is not
    // recursive: a body must not call another transfer, setHeld or a function below that takes
    // modelLock.
    std::lock_guard l_guard(modelLock());
    tTarget l_target;
    const tResult l_result = openTarget(a_bus, a_address, l_target);
    return l_result == tResult::kOk ? a_body(l_target) : l_result;
}

// The low byte comes first: {0x34, 0x12} gives 0x1234.
uint16_t word(const uint8_t (&a_bytes)[2]) {
    return static_cast<uint16_t>(a_bytes[0] | a_bytes[1] << 8);
}

// Acquire and release: a_already when the bus is in a_held's state already.
tResult setHeld(std::string_view a_bus, bool a_held, tResult a_already) {
    std::lock_guard l_guard(modelLock());
    cBus l_bus;
    if (!l_bus.load(a_bus)) {
        return tResult::kNoBus;
    }
    // Checked before the held state, so acquire and release both fail while the flag is set, and
    // "held" keeps its value.
    if (l_bus.number(kLockFails) != 0) {
        return tResult::kLockFails;
    }
    // Acquiring a held bus gives kBusy and releasing a free one kNotHeld, both without a write.
    if ((l_bus.number(kHeld) != 0) == a_held) {
        return a_already;
    }
    l_bus.setNumber(kHeld, a_held ? 1 : 0);
    return tResult::kOk;
}

} // namespace

// A presence probe: the whole answer comes from openTarget, and the pointer does not move.
tResult quickCommand(std::string_view a_bus, uint8_t a_address) {
    return transfer(a_bus, a_address, [](tTarget&) { return tResult::kOk; });
}

tResult sendByte(std::string_view a_bus, uint8_t a_address, uint8_t a_data) {
    return transfer(a_bus, a_address, [&](tTarget& a_rTarget) {
        // The pointer is set without checking that a register exists there; a following
        // receiveByte reports kNoRegister if none does.
        a_rTarget.bus.setPointer(a_rTarget.device, a_data);
        return tResult::kOk;
    });
}

tResult receiveByte(std::string_view a_bus, uint8_t a_address, uint8_t& a_rData) {
    return transfer(a_bus, a_address, [&](tTarget& a_rTarget) {
        // Reads at the pointer left by the device's last transfer. After sendByte of 0x10, two
        // calls return EEPROM bytes 0x10 and 0x11, but on registers both return the first byte of
        // register 0x10.
        return readAt(a_rTarget, a_rTarget.bus.pointer(a_rTarget.device), 1, &a_rData);
    });
}

tResult writeByte(std::string_view a_bus, uint8_t a_address, uint8_t a_command, uint8_t a_data) {
    return transfer(a_bus, a_address, [&](tTarget& a_rTarget) {
        writeAt(a_rTarget, a_command, &a_data, 1);
        return tResult::kOk;
    });
}

tResult readByte(std::string_view a_bus, uint8_t a_address, uint8_t a_command, uint8_t& a_rData) {
    return transfer(a_bus, a_address,
                    [&](tTarget& a_rTarget) { return readAt(a_rTarget, a_command, 1, &a_rData); });
}

tResult writeWord(std::string_view a_bus, uint8_t a_address, uint8_t a_command, uint16_t a_word) {
    return transfer(a_bus, a_address, [&](tTarget& a_rTarget) {
        const uint8_t l_bytes[2] = {static_cast<uint8_t>(a_word),
                                    static_cast<uint8_t>(a_word >> 8)};
        writeAt(a_rTarget, a_command, l_bytes, 2);
        return tResult::kOk;
    });
}

tResult readWord(std::string_view a_bus, uint8_t a_address, uint8_t a_command, uint16_t& a_rWord) {
    return transfer(a_bus, a_address, [&](tTarget& a_rTarget) {
        // Read into a local first, so a_rWord is unchanged on failure.
        uint8_t l_bytes[2] = {};
        const tResult l_result = readAt(a_rTarget, a_command, 2, l_bytes);
        if (l_result == tResult::kOk) {
            a_rWord = word(l_bytes);
        }
        return l_result;
    });
}

// Swaps a word under one lock, so no other transfer comes between the read and the write. A
// missing register gives kNoRegister and nothing is written, whereas writeWord would create it.
tResult processCall(std::string_view a_bus, uint8_t a_address, uint8_t a_command, uint16_t a_word,
                    uint16_t& a_rAnswer) {
    return transfer(a_bus, a_address, [&](tTarget& a_rTarget) {
        uint8_t l_old[2] = {};
        const tResult l_result = readAt(a_rTarget, a_command, 2, l_old);
        if (l_result == tResult::kOk) {
            const uint8_t l_new[2] = {static_cast<uint8_t>(a_word),
                                      static_cast<uint8_t>(a_word >> 8)};
            writeAt(a_rTarget, a_command, l_new, 2);
            a_rAnswer = word(l_old);
        }
        return l_result;
    });
}

tResult writeBlock(std::string_view a_bus, uint8_t a_address, uint8_t a_command,
                   const uint8_t* a_pData, uint32_t a_count) {
    if (a_pData == nullptr || a_count == 0 || a_count > kBlockMax) {
        return tResult::kInvalid;
    }
    return transfer(a_bus, a_address, [&](tTarget& a_rTarget) {
        writeAt(a_rTarget, a_command, a_pData, a_count);
        return tResult::kOk;
    });
}

tResult readBlock(std::string_view a_bus, uint8_t a_address, uint8_t a_command, uint8_t* a_pBuffer,
                  uint32_t& a_rCount) {
    if (a_pBuffer == nullptr) {
        return tResult::kInvalid;
    }
    return transfer(a_bus, a_address, [&](tTarget& a_rTarget) {
        // The EEPROM has no block length of its own and yields kBlockMax bytes, so a_pBuffer must
        // have room for that many. A register yields its stored size, capped at the same limit.
        uint32_t l_count = kBlockMax;
        if (!a_rTarget.eeprom) {
            const tValue* l_pRegister = a_rTarget.bus.reg(a_rTarget.device, a_command);
            if (l_pRegister == nullptr) {
                return tResult::kNoRegister;
            }
            l_count =
                std::min<uint32_t>(static_cast<uint32_t>(l_pRegister->data().size()), kBlockMax);
        }
        const tResult l_result = readAt(a_rTarget, a_command, l_count, a_pBuffer);
        if (l_result == tResult::kOk) {
            a_rCount = l_count;
        }
        return l_result;
    });
}

tResult readSequential(std::string_view a_bus, uint8_t a_address, uint32_t a_offset,
                       uint32_t a_count, uint8_t* a_pBuffer) {
    // The offset is tested before the subtraction, which would otherwise wrap. An offset equal to
    // kEepromSize is valid only with a count of 0.
    if ((a_pBuffer == nullptr && a_count != 0) || a_offset > kEepromSize ||
        a_count > kEepromSize - a_offset) {
        return tResult::kInvalid;
    }
    return transfer(a_bus, a_address, [&](tTarget& a_rTarget) {
        if (a_rTarget.eeprom) {
            // An empty read returns before readAt: an offset of 256 would be cast to 0 and the
            // pointer moved there.
            return a_count == 0
                       ? tResult::kOk
                       : readAt(a_rTarget, static_cast<uint8_t>(a_offset), a_count, a_pBuffer);
        }
        // Each byte is the first byte of its own register, at commands a_offset, a_offset + 1 and
        // so on. The first missing register ends the read, with the earlier bytes already in the
        // buffer.
        for (uint32_t l_i = 0; l_i < a_count; ++l_i) {
            const tResult l_result =
                readAt(a_rTarget, static_cast<uint8_t>(a_offset + l_i), 1, &a_pBuffer[l_i]);
            if (l_result != tResult::kOk) {
                return l_result;
            }
        }
        return tResult::kOk;
    });
}

tResult acquire(std::string_view a_bus) {
    return setHeld(a_bus, true, tResult::kBusy);
}

tResult release(std::string_view a_bus) {
    return setHeld(a_bus, false, tResult::kNotHeld);
}

namespace {

// Under the model's lock: the bus, made when it is missing.
bool ensureBus(const char* a_bus, cBus& a_rBus) {
    if (a_bus == nullptr || a_bus[0] == '\0') {
        return false;
    }
    if (a_rBus.load(a_bus)) {
        return true;
    }
    // Building the item with cJSON escapes quotes and backslashes in the name. Both the object and
    // the printed text are freed on each return path.
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> l_item(cJSON_CreateObject(), &cJSON_Delete);
    std::unique_ptr<char, decltype(&cJSON_free)> l_json(nullptr, &cJSON_free);
    if (l_item == nullptr || cJSON_AddStringToObject(l_item.get(), "name", a_bus) == nullptr) {
        return false;
    }
    l_json.reset(cJSON_PrintUnformatted(l_item.get()));
    // The second load picks up the new item's handle, which the setters need.
    return l_json != nullptr && qzsim_addItem(kSection, l_json.get(), nullptr) == kQzSimOk &&
           a_rBus.load(a_bus);
}

} // namespace

} // namespace qzsim::smbus

using namespace qzsim::smbus;

extern "C" {

int32_t qzsim_smbusWriteEeprom(const char* a_bus, uint32_t a_offset, const void* a_bytes,
                               uint32_t a_size) {
    if ((a_bytes == nullptr && a_size != 0) || a_offset > kEepromSize ||
        a_size > kEepromSize - a_offset) {
        return kQzSimErrInvalid;
    }
    std::lock_guard l_guard(modelLock());
    cBus l_bus;
    if (!ensureBus(a_bus, l_bus)) {
        return kQzSimErrInvalid;
    }
    // Starts from the stored bytes, or from 0xFF on a bus without an EEPROM, so bytes outside the
    // range keep their values.
    std::string l_bytes = l_bus.eeprom();
    if (a_size != 0) {
        std::memcpy(&l_bytes[a_offset], a_bytes, a_size);
    }
    // Done even for a size of 0, which gives a bus without an EEPROM an erased one. From then on
    // openTarget serves kEepromAddress from it.
    l_bus.setEeprom(l_bytes);
    return kQzSimOk;
}

int32_t qzsim_smbusReadEeprom(const char* a_bus, uint32_t a_offset, void* a_buffer,
                              uint32_t a_size) {
    if (a_bus == nullptr || (a_buffer == nullptr && a_size != 0) || a_offset > kEepromSize ||
        a_size > kEepromSize - a_offset) {
        return kQzSimErrInvalid;
    }
    std::lock_guard l_guard(modelLock());
    cBus l_bus;
    // A missing bus and a bus without an EEPROM give the same error; unlike the write, a read
    // creates nothing.
    if (!l_bus.load(a_bus) || !l_bus.hasEeprom()) {
        return kQzSimErrNotFound;
    }
    if (a_size != 0) {
        // The temporary string from eeprom() lives until the end of this statement, long enough
        // for the copy.
        std::memcpy(a_buffer, l_bus.eeprom().data() + a_offset, a_size);
    }
    return kQzSimOk;
}

int32_t qzsim_smbusSetRegister(const char* a_bus, uint8_t a_address, uint8_t a_command,
                               const void* a_bytes, uint32_t a_size) {
    if (a_bytes == nullptr && a_size != 0) {
        return kQzSimErrInvalid;
    }
    std::lock_guard l_guard(modelLock());
    cBus l_bus;
    const uint8_t l_device = a_address & 0xFE;
    // A register at the EEPROM's address is refused while the bus has one, since transfers would
    // never reach it. ensureBus comes first because hasEeprom needs a loaded bus.
    if (!ensureBus(a_bus, l_bus) || (l_device == kEepromAddress && l_bus.hasEeprom())) {
        return kQzSimErrInvalid;
    }
    // A size of 0 stores an empty register, which still makes the device present and reads as
    // zeros.
    l_bus.setRegister(l_device, a_command,
                      a_size != 0 ? std::string(static_cast<const char*>(a_bytes), a_size)
                                  : std::string());
    return kQzSimOk;
}

int32_t qzsim_smbusGetRegister(const char* a_bus, uint8_t a_address, uint8_t a_command,
                               void* a_buffer, uint32_t* a_pSize) {
    if (a_bus == nullptr || a_pSize == nullptr) {
        return kQzSimErrInvalid;
    }
    std::lock_guard l_guard(modelLock());
    cBus l_bus;
    const qzsim::tValue* l_pRegister =
        l_bus.load(a_bus) ? l_bus.reg(a_address & 0xFE, a_command) : nullptr;
    if (l_pRegister == nullptr) {
        return kQzSimErrNotFound;
    }
    const std::string& l_bytes = l_pRegister->data();
    const uint32_t l_size = static_cast<uint32_t>(l_bytes.size());
    // Compares the caller's capacity before a_pSize is overwritten with the needed size. A null
    // buffer can thus be used to ask for the size: it gives kQzSimErrBufferSmall, or success for
    // an empty register.
    const bool l_fits = *a_pSize >= l_size && (a_buffer != nullptr || l_size == 0);
    *a_pSize = l_size;
    if (!l_fits) {
        return kQzSimErrBufferSmall;
    }
    if (l_size != 0) {
        std::memcpy(a_buffer, l_bytes.data(), l_size);
    }
    return kQzSimOk;
}

int32_t qzsim_smbusSetLockFails(const char* a_bus, uint32_t a_fails) {
    std::lock_guard l_guard(modelLock());
    cBus l_bus;
    if (!ensureBus(a_bus, l_bus)) {
        return kQzSimErrInvalid;
    }
    // Stored as 0 or 1 and read by setHeld on each acquire and release, so it applies until it is
    // cleared. The bus is created if it is missing.
    l_bus.setNumber(kLockFails, a_fails != 0 ? 1 : 0);
    return kQzSimOk;
}

int32_t qzsim_smbusIsHeld(const char* a_bus, uint32_t* a_pHeld) {
    if (a_bus == nullptr || a_pHeld == nullptr) {
        return kQzSimErrInvalid;
    }
    std::lock_guard l_guard(modelLock());
    cBus l_bus;
    // A query does not create the bus, so an unknown name is an error here and a_pHeld is left
    // unchanged.
    if (!l_bus.load(a_bus)) {
        return kQzSimErrNotFound;
    }
    *a_pHeld = l_bus.number(kHeld) != 0 ? 1 : 0;
    return kQzSimOk;
}

} // extern "C"
