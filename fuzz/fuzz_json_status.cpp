// Fuzzes the JSON status readers, the bridge to the status record and the detail writers that
// read a status text before they edit it.
#include "foundation/qzerr/errorContext.h"
#include "foundation/status/statusBridge.h"
#include "foundation/status/tQzJsonStatus.h"
#include "fuzz/fuzzSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kSeeds[] = {
    "{\"error_constant\":\"qzquobeerr_invalidParameter\",\"file\":\"dynload\",\"line\":49,"
    "\"component\":\"vorbex\"}",
    "{\"error_constant\":\"nQZQUOBES100::tStatus::kResourceNotFound\",\"file\":\"jsonfile\","
    "\"line\":113,\"component\":\"vorbex\",\"translator\":\"kzlator_vorbex\",\"translator_info\":"
    "{\"is_debug\":\"0\",\"version\":1,\"ordered_data\":[{\"type\":\"comment\",\"comment\":"
    "\"Failed to open file\"}]},\"internal_error\":{\"api\":\"win32\",\"code\":2}}",
    "{\"translator\":\"kzlator_other\",\"translator_info\":{}}",
    "{ \"file\" : \"a\\\\b\\u00e9\\ud83d\\ude00\\udc00\" , \"line\" : 4.9e1 }",
    "{\"line\":-99999999999,\"component\":\"abcdefgh\\u00e9\",\"x\":[true,false,null,{}]}",
    "[[[[[[[[[[]]]]]]]]]]",
    "{\"a\":1,}",
    "{\"a\":\"\\u12",
};

const char* const kKeys[] = {"error_constant", "file",         "line", "component",
                             "translator",     "ordered_data", "a",    "x"};

// Reads one value every way the readers allow.
void readValue(const char* a_value) {
    size_t l_length = 0;
    const char* l_raw = qzJsonGetString(a_value, &l_length);
    std::unique_ptr<char[]> l_decoded(new char[l_length + 1]);
    qzJsonUnescapeCopy(l_raw, l_length, l_decoded.get());
    if (std::strlen(l_decoded.get()) > l_length) {
        std::abort();
    }
    qzJsonGetInt(a_value);
    if (a_value != nullptr && (*a_value == '{' || *a_value == '[')) {
        qzJsonFindEnd(a_value);
        for (const char* l_key : kKeys) {
            qzJsonFindMember(a_value, l_key);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzfuzz::writeSeeds(kSeeds, ".json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_data, size_t a_size) {
    // An exact-size copy, so that any read past the terminator is caught.
    std::unique_ptr<char[]> l_text(new char[a_size + 1]);
    std::memcpy(l_text.get(), a_data, a_size);
    l_text[a_size] = '\0';

    const char* const l_end = qzJsonFindEnd(l_text.get());
    if (l_end != nullptr && *l_end != '}' && *l_end != ']') {
        std::abort();
    }
    readValue(l_text.get());
    for (const char* l_key : kKeys) {
        readValue(qzJsonFindMember(l_text.get(), l_key));
    }
    // Raw text unescaped with a count past its end stops at the terminator.
    std::unique_ptr<char[]> l_out(new char[a_size + 1]);
    qzJsonUnescapeCopy(l_text.get(), a_size + 8, l_out.get());

    // The bridge reads a status whose buffer is exactly the input, terminated or not.
    if (a_size != 0) {
        tQzJsonStatus l_exact{-1, static_cast<uint32_t>(a_size), nullptr,
                              reinterpret_cast<char*>(const_cast<uint8_t*>(a_data))};
        nQZQUOBES100::tStatus l_record;
        jsonStatusToTStatus(l_exact, l_record);
    }

    // The detail writers read the text first; what they leave must still be well formed.
    tQzJsonStatus l_status;
    l_status.code = -1;
    if (qzStatusJsonReset(&l_status, l_text.get()) != nullptr) {
        const bool l_wellFormed = qzJsonFindEnd(l_status.text) != nullptr;
        qzjson::Writer l_cursor = qzerr::AddOrderedData(&l_status);
        qzerr::AddUsageValue(qzerr::AddComment(l_cursor, "c\x01\"\\"), {"u", "v"});
        if (l_wellFormed && *l_status.text == '{' && qzJsonFindEnd(l_status.text) == nullptr) {
            std::abort();
        }
        nQZQUOBES100::tStatus l_record;
        jsonStatusToTStatus(l_status, l_record);
        l_status.resize(&l_status, 0);
    }
    return 0;
}
