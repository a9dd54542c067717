// The simulated host utility library "kzsutils.dll" (entry points: deps/include/kzs.h).
//
// Texts are handed out in blocks of this library, freed with kzsFree. A null pointer gives
// E_POINTER; kzsGuidFromString answers a text that is not a braced GUID with E_INVALIDARG.
// Journal (attribute / detail): kzsU32ToString the value; kzsGuidToString the text made;
// kzsGuidFromString the text given; kzsFree.
#include "deps/include/kzs.h"
#include "simulators/kzs/kzsGuidText.h"
#include "simulators/qzsimctl/qzsimcore.h"

#include "platform/wintypes.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kKzsUtilsLibrary = "kzsutils.dll";

// A copy of an ASCII text as UTF-16 in a block for kzsFree; null when out of memory.
uint16_t* handOut(const std::string& a_text) {
    auto* const l_pText =
        static_cast<uint16_t*>(std::malloc((a_text.size() + 1) * sizeof(uint16_t)));
    if (l_pText != nullptr) {
        for (size_t l_i = 0; l_i < a_text.size(); ++l_i) {
            l_pText[l_i] = static_cast<unsigned char>(a_text[l_i]);
        }
        l_pText[a_text.size()] = 0;
    }
    return l_pText;
}

int32_t handOut(const std::string& a_text, uint16_t** a_ppText) {
    *a_ppText = handOut(a_text);
    return *a_ppText != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Reports the library's load and unload.
struct tLoadEvents {
    tLoadEvents() {
        qzsim::libraryLoaded(kKzsUtilsLibrary,
                             qzsim::modulePath(reinterpret_cast<void*>(&kzsFree)));
    }
    ~tLoadEvents() {
        qzsim::libraryUnloaded(kKzsUtilsLibrary,
                               qzsim::modulePath(reinterpret_cast<void*>(&kzsFree)));
    }
} g_loadEvents;

} // namespace

extern "C" {

int32_t kzsU32ToString(uint32_t a_value, uint16_t** a_ppText) {
    if (a_ppText != nullptr) {
        *a_ppText = nullptr;
    }
    return qzsim::callEntry(kKzsUtilsLibrary, "kzsU32ToString", 0, a_value, [&](qzsim::tCall&) {
        return a_ppText == nullptr ? E_POINTER : handOut(std::to_string(a_value), a_ppText);
    });
}

int32_t kzsGuidToString(const tKzsGuid* a_pGuid, uint16_t** a_ppText) {
    if (a_ppText != nullptr) {
        *a_ppText = nullptr;
    }
    return qzsim::callEntry(kKzsUtilsLibrary, "kzsGuidToString", 0, 0, [&](qzsim::tCall& a_rCall) {
        if (a_pGuid == nullptr || a_ppText == nullptr) {
            return E_POINTER;
        }
        const std::string l_text = qzsim::guidText(*a_pGuid);
        a_rCall.setDetail(l_text);
        return handOut(l_text, a_ppText);
    });
}

int32_t kzsGuidFromString(const uint16_t* a_pText, tKzsGuid* a_pGuid) {
    return qzsim::callEntry(
        kKzsUtilsLibrary, "kzsGuidFromString", 0, 0, [&](qzsim::tCall& a_rCall) {
            if (a_pText == nullptr || a_pGuid == nullptr) {
                return E_POINTER;
            }
            std::string l_text;
            for (const uint16_t* l_p = a_pText; *l_p != 0 && l_text.size() <= 64; ++l_p) {
                l_text += *l_p < 0x80 ? static_cast<char>(*l_p) : '?';
            }
            a_rCall.setDetail(l_text);
            return qzsim::parseGuidText(l_text, *a_pGuid) ? S_OK : E_INVALIDARG;
        });
}

void kzsFree(void* a_p) {
    qzsim::callEntry(kKzsUtilsLibrary, "kzsFree", 0, 0, [&](qzsim::tCall&) {
        std::free(a_p);
        return S_OK;
    });
}

} // extern "C"
