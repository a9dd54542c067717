// The Vantor chassis' self-test and reset, each on a CMC session of its own, and the digest of
// its extended configuration block, read through the shared session.
#include "source/object_hierarchy/chassis/cPxieVantorChassis.h"

#include "source/object_hierarchy/chassis/vantorChassisTags.h"

#include "deps/cmcapi/cCmcApiWrapper.h"

#include "platform/wintypes.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {

using namespace vantor;

namespace {

using nQZQUOBES100::tStatus;

constexpr uint32_t kSelfTestArgument = 1;
constexpr uint32_t kSupportedResetType = 1;

constexpr char16_t kNoCommunicationMessage[] =
    u"Unable to communicate with the hardware. Restart the system and try again. If you "
    u"continue to experience this problem, contact QZ.";
// The position in this table is the result code of PerformSelfTest, so the order must stay as it
// is. Entry 0 also serves a run that failed before the CMC gave any result.
constexpr std::array<const char16_t*, 6> kSelfTestMessages = {
    kNoCommunicationMessage,
    u"Internal hardware failure. Contact QZ.",
    u"EEPROM validation failure. Attempt a firmware update to resolve the problem. If you "
    u"continue to experience this problem, contact QZ.",
    u"PLL lock failure. Check any clock inputs to the PXI chassis. If you continue to "
    u"experience this problem, contact QZ.",
    u"10 MHz oscillator failure. Contact QZ.",
    u"100 MHz oscillator failure. Contact QZ.",
};
constexpr char16_t kResetDoneMessage[] = u"To complete the device reset, reboot the system.";
constexpr char16_t kResetTypeMessage[] = u"The device does not support this type of reset.";

// The block and its digest: eight attributes of 4 or 8 bytes, 48 in all; the SHA-256 of the
// block in Base64 is 44 characters, the last of them padding.
constexpr size_t kBlockSize = 48;
constexpr int kEncodedSize = 44;
constexpr size_t kDigestSize = 43;

// The caller passes its own __LINE__, so that the status names the place of the failure and not
// this helper.
void record(tStatus* a_pStatus, int32_t a_Code, uint32_t a_Line) {
    nQZQUOBES100::setStatusWithComponent(a_pStatus, a_Code, nullptr, __FILE__, a_Line);
}

// Sets the message; a text that cannot be kept records -52000.
void setMessage(std::u16string& a_rMessage, const char16_t* a_pText, tStatus* a_pStatus) {
    try {
        a_rMessage = a_pText;
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

// The digest input, most significant byte first; it has room for exactly the block.
class tDigestBlock {
public:
    // Stores the low a_Bytes bytes of the value by shifting the highest of them down first:
    // 0x01020304 with 4 bytes gives 01 02 03 04, whatever the byte order of the machine. Bytes
    // beyond the 48 of the block are dropped.
    void append(uint64_t a_Value, size_t a_Bytes) {
        for (size_t l_i = a_Bytes; l_i > 0 && m_Length < m_Bytes.size(); --l_i) {
            m_Bytes[m_Length++] = static_cast<uint8_t>(a_Value >> (8 * (l_i - 1)));
        }
    }
    const uint8_t* data() const { return m_Bytes.data(); }
    size_t size() const { return m_Length; }

private:
    std::array<uint8_t, kBlockSize> m_Bytes{};
    size_t m_Length = 0;
};

} // namespace

void cPxieVantorChassis::selfTest(uint32_t a_Type, std::u16string& a_rMessage, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    if (a_Type != 0) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    // Starts at 0, so that a session that never delivers a result leads to the message about
    // communication.
    uint32_t l_result = 0;
    {
        nQzCmcApi::cCmcApiWrapper l_cmc(getResourceName().c_str(), a_pStatus);
        l_cmc.PerformSelfTest(kSelfTestArgument, l_result, a_pStatus);
        // The session is closed before the status is looked at, so that a failed test releases it
        // too.
        l_cmc.Close();
    }
    if (!a_pStatus->isError()) {
        return;
    }
    // Whatever failed, the user is told what the result code stands for.
    a_pStatus->clear();
    // Result 3 selects the PLL message; 6 or more lies outside the table and falls back to the
    // communication message. The status was cleared first, so that E_FAIL stands in place of the
    // CMC's own code.
    setMessage(a_rMessage,
               l_result < kSelfTestMessages.size() ? kSelfTestMessages[l_result]
                                                   : kNoCommunicationMessage,
               a_pStatus);
    record(a_pStatus, E_FAIL, __LINE__);
}

void cPxieVantorChassis::reset(uint32_t a_Type, bool& a_rFlag, std::u16string& a_rMessage,
                               tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    a_rFlag = false;
    // A refused type opens no session; the caller gets both the code and a text.
    if (a_Type != kSupportedResetType) {
        record(a_pStatus, KZ_E_NOT_SUPPORTED, __LINE__);
        setMessage(a_rMessage, kResetTypeMessage, a_pStatus);
        return;
    }
    {
        nQzCmcApi::cCmcApiWrapper l_cmc;
        l_cmc.Load(a_pStatus);
        if (!a_pStatus->isError()) {
            l_cmc.OpenSession(getResourceName().c_str(), a_pStatus);
        }
        l_cmc.PerformDeviceReset(a_pStatus);
        l_cmc.Close();
    }
    // Only a successful reset sets the message; after a failure a_rMessage is left as it came and
    // the status alone tells the cause.
    if (!a_pStatus->isError()) {
        setMessage(a_rMessage, kResetDoneMessage, a_pStatus);
    }
}

// Reads the eight attributes into one block and hashes it. Their order and widths (4, 4, 8, 4, 4,
// 8, 8, 8 bytes) are part of the digest: moving a read or changing a width gives another digest
// for the same configuration.
void cPxieVantorChassis::computeConfigurationDigest(std::string& a_rDigest, tStatus* a_pStatus) {
    if (a_pStatus->isError()) {
        return;
    }
    acquireCmcSession(0, a_pStatus);
    nQzCmcApi::iCmcApiWrapper& l_cmc = cmcApi();
    tDigestBlock l_block;
    const auto l_appendU32 = [&](uint32_t a_Attribute) {
        uint32_t l_value = 0;
        l_cmc.GetAttributeU32(a_Attribute, 0, l_value, a_pStatus);
        // A failed read adds nothing, so the block stays short and is never hashed; the shared
        // status is tested once after the last read.
        if (!a_pStatus->isError()) {
            l_block.append(l_value, 4);
        }
    };
    l_appendU32(kCmcExtendedWord1);
    l_appendU32(kCmcExtendedWord2);
    int64_t l_number = 0;
    l_cmc.GetAttributeI64(kCmcExtendedNumber, 0, l_number, a_pStatus);
    if (!a_pStatus->isError()) {
        l_block.append(static_cast<uint64_t>(l_number), 8);
    }
    l_appendU32(kCmcExtendedWord4);
    l_appendU32(kCmcCalibrationWord);
    double l_temperature = 0;
    l_cmc.GetAttributeD64(kCmcCalibrationTemperature, 0, l_temperature, a_pStatus);
    if (!a_pStatus->isError()) {
        uint64_t l_bits = 0;
        static_assert(sizeof l_bits == sizeof l_temperature);
        // The temperature enters as its bit pattern and not as a rounded number: 1.0 becomes
        // 0x3FF0000000000000 and is stored from 3F F0 onwards.
        std::memcpy(&l_bits, &l_temperature, sizeof l_bits);
        l_block.append(l_bits, 8);
    }
    for (const uint32_t l_attribute : {kCmcCalibrationDate, kCmcCalibrationDue}) {
        uint64_t l_date = 0;
        l_cmc.GetAttributeU64(l_attribute, 0, l_date, a_pStatus);
        if (!a_pStatus->isError()) {
            l_block.append(l_date, 8);
        }
    }
    if (a_pStatus->isError()) {
        return;
    }

    std::array<unsigned char, EVP_MAX_MD_SIZE> l_hash{};
    unsigned int l_hashLength = 0;
    // Four output characters for every three input bytes, and the terminator.
    std::array<unsigned char, 4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1> l_encoded{};
    // The size is tested first, so that an incomplete block never reaches the hash. EVP_Digest
    // returns 1 for success.
    const bool l_hashed =
        l_block.size() == kBlockSize && EVP_Digest(l_block.data(), l_block.size(), l_hash.data(),
                                                   &l_hashLength, EVP_sha256(), nullptr) == 1;
    const int l_encodedLength =
        l_hashed ? EVP_EncodeBlock(l_encoded.data(), l_hash.data(), static_cast<int>(l_hashLength))
                 : 0;
    // The 32 bytes of a SHA-256 make 11 groups of three, the last one padded, hence 44 characters.
    // A failed hash arrives here as length 0, so this one test covers both steps.
    if (l_encodedLength != kEncodedSize) {
        record(a_pStatus, E_FAIL, __LINE__);
        return;
    }
    try {
        // Of the 44 characters only the closing padding sign is left out. If the assignment runs
        // out of memory, the caller's string keeps its old content.
        a_rDigest.assign(reinterpret_cast<const char*>(l_encoded.data()), kDigestSize);
    } catch (const std::bad_alloc&) {
        record(a_pStatus, kQUOBEStatusMemoryFull, __LINE__);
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
