/*
 * Finds, loads and shares the host's two libraries for the whole process. The folder comes from
 * the registry, the libraries are loaded from it as a pair, and their entry points are kept in one
 * global state that the public functions use under one lock. Loads and initialisations are counted
 * separately: the last finalisation takes back one load, and the state is reset when that count
 * reaches zero. A failed load leaves the entry points null, which the callers test before use.
 */
#include "source/kzsLibrary.h"

#include "foundation/quobe/tFastMutex.h"
#include "platform/dynlib.h"
#include "platform/registry.h"
#include "deps/include/kzs.h"

#include <mutex>
#include <string>
#include <string_view>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

// Each registry value is read into buffers of 260 units and 260 bytes: 259 and a terminator.
constexpr size_t kValueUnits = 260;
// Limit for folder and file name together. A folder text of 255 units gives 262 with kzs.dll and
// passes, but 267 with kzsutils.dll and is refused, so the pair as a whole does not load.
constexpr size_t kMaxFileNameUnits = 263;

constexpr uint32_t kKeyRead = 0x20019;
constexpr uint32_t kKeyQueryValue32 = 0x201; // KEY_QUERY_VALUE with KEY_WOW64_32KEY

struct tRegistryValue {
    std::u16string m_Wide;
    std::string m_Narrow;
};

struct tHostLibraryState {
    bool m_RegistryRead = false;
    bool m_Loaded = false;
    // Set by an attempt that did not load both libraries: nothing is counted or tried again.
    bool m_LoadFailed = false;
    bool m_Initialized = false;
    uint32_t m_LoadCount = 0;
    uint32_t m_InitializeCount = 0;
    qzplat::tModule m_pKzs = nullptr;
    qzplat::tModule m_pKzsUtils = nullptr;
    tkzsGetConfiguration m_pfGetConfiguration = nullptr;
    tkzsGetConfigurationEx m_pfGetConfigurationEx = nullptr;
    tkzsInitialize m_pfInitialize = nullptr;
    tkzsFinalize m_pfFinalize = nullptr;
    tkzsU32ToString m_pfU32ToString = nullptr;
    tkzsGuidFromString m_pfGuidFromString = nullptr;
    tkzsGuidToString m_pfGuidToString = nullptr;
    tkzsFree m_pfFree = nullptr;
    tRegistryValue m_SelfRegisteredKzsPath;
    tRegistryValue m_SelfRegisteredPath;
};

// Taken up to three times by one thread: initializeHostLibrary holds it while calling
// loadHostLibrary, which holds it while calling readHostRegistry. A lock that cannot be re-entered
// would hang the first initialisation.
nQZQUOBE000::tFastMutex g_HostLibraryLock;
tHostLibraryState g_Host;

bool isText(uint32_t a_type) {
    return a_type == qzplat::kRegSz || a_type == qzplat::kRegExpandSz;
}

// One form of a text value. The data ends at its first terminator; data that fills the buffer
// without one belongs to a value longer than the buffer allows.
template <class tChar>
bool readText(qzplat::tRegKey a_key, std::basic_string_view<tChar> a_name,
              std::basic_string<tChar>& a_rOut) {
    tChar l_buffer[kValueUnits];
    uint32_t l_size = sizeof l_buffer;
    uint32_t l_type = 0;
    if (qzplat::regQueryValue(a_key, a_name, &l_type, reinterpret_cast<uint8_t*>(l_buffer),
                              &l_size) != 0 ||
        !isText(l_type)) {
        return false;
    }
    // The size is in bytes. A wide value of 520 bytes makes 260 units: with a terminator among
    // them it is accepted, without one it is refused. Fewer units need no terminator.
    const std::basic_string_view<tChar> l_data(l_buffer, l_size / sizeof(tChar));
    const size_t l_end = l_data.find(tChar(0));
    if (l_end == l_data.npos && l_data.size() >= kValueUnits) {
        return false;
    }
    a_rOut.assign(l_data.substr(0, l_end));
    return true;
}

// Both forms from the native view, or from the 32-bit view when the native narrow read fails.
// An absent value leaves both forms empty.
bool readValue(qzplat::tRegKey a_native, qzplat::tRegKey a_view32, const char* a_pName,
               tRegistryValue& a_rOut) {
    const std::string_view l_name(a_pName);
    const std::u16string l_wideName(l_name.begin(), l_name.end());
    tRegistryValue l_value;
    bool l_wide = readText<char16_t>(a_native, l_wideName, l_value.m_Wide);
    bool l_narrow = readText<char>(a_native, l_name, l_value.m_Narrow);
    // The narrow read alone decides on the second view. The wide text is dropped and read again
    // there, so that both forms come from the same view.
    if (!l_narrow && a_view32 != nullptr) {
        l_value = tRegistryValue();
        l_wide = readText<char16_t>(a_view32, l_wideName, l_value.m_Wide);
        l_narrow = readText<char>(a_view32, l_name, l_value.m_Narrow);
    }
    // A value counts only with both forms. 200 characters of two UTF-8 bytes each fit the wide
    // buffer but not the 260 bytes of the narrow one, so such a value is treated as absent.
    if (!l_wide || !l_narrow) {
        a_rOut = tRegistryValue();
        return false;
    }
    a_rOut = std::move(l_value);
    return true;
}

qzplat::tModule loadFromFolder(const std::u16string& a_rFolder, std::u16string_view a_file) {
    // Folder and file are joined as they stand: the folder text ends in its separator.
    std::u16string l_path = a_rFolder;
    l_path += a_file;
    if (l_path.size() > kMaxFileNameUnits) {
        return nullptr;
    }
    // The altered search path of the host's system has no counterpart here: a library loaded
    // by path finds its dependencies through its own run path.
    return qzplat::loadLibrary(l_path);
}

template <class tFunction>
void resolve(qzplat::tModule a_module, const char* a_pName, tFunction& a_rpfEntry) {
    a_rpfEntry = reinterpret_cast<tFunction>(qzplat::findSymbol(a_module, a_pName));
}

// Leaves the handles in g_Host as they are; both callers overwrite the whole state straight
// afterwards, without which a second call would free them twice.
void freeLibraries() {
    if (g_Host.m_pKzs != nullptr) {
        qzplat::freeLibrary(g_Host.m_pKzs);
    }
    if (g_Host.m_pKzsUtils != nullptr) {
        qzplat::freeLibrary(g_Host.m_pKzsUtils);
    }
}

} // namespace

void readHostRegistry() {
    std::lock_guard l_guard(g_HostLibraryLock);
    if (g_Host.m_RegistryRead) {
        return;
    }
    // Set before the key is opened, so a missing key is not looked for again until the state is
    // reset.
    g_Host.m_RegistryRead = true;

    qzplat::tRegKey l_native = nullptr;
    if (qzplat::regOpenKey(qzplat::tRegRoot::kLocalMachine, kHostRegistryKey,
                           qzplat::regViewFromAccess(kKeyRead), &l_native) != 0) {
        return;
    }
    qzplat::tRegKey l_view32 = nullptr;
    if (qzplat::regOpenKey(qzplat::tRegRoot::kLocalMachine, kHostRegistryKey,
                           qzplat::regViewFromAccess(kKeyQueryValue32), &l_view32) != 0) {
        l_view32 = nullptr;
    }

    tRegistryValue& l_rKzsPath = g_Host.m_SelfRegisteredKzsPath;
    tRegistryValue& l_rPath = g_Host.m_SelfRegisteredPath;
    // A value that is present but empty counts as read, so its Current counterpart is not tried;
    // an empty kzs folder is replaced by the general path further down.
    if (!readValue(l_native, l_view32, "SelfRegisteredKzsPath", l_rKzsPath)) {
        readValue(l_native, l_view32, "CurrentKzsPath", l_rKzsPath);
    }
    if (!readValue(l_native, l_view32, "SelfRegisteredPath", l_rPath)) {
        readValue(l_native, l_view32, "CurrentPath", l_rPath);
    }
    if (l_rKzsPath.m_Wide.empty()) {
        l_rKzsPath.m_Wide = l_rPath.m_Wide;
    }
    if (l_rKzsPath.m_Narrow.empty()) {
        l_rKzsPath.m_Narrow = l_rPath.m_Narrow;
    }

    qzplat::regCloseKey(l_native);
    if (l_view32 != nullptr) {
        qzplat::regCloseKey(l_view32);
    }
}

void loadHostLibrary() {
    std::lock_guard l_guard(g_HostLibraryLock);
    if (g_Host.m_Initialized || g_Host.m_LoadFailed) {
        return;
    }
    if (g_Host.m_Loaded) {
        ++g_Host.m_LoadCount;
        return;
    }
    g_Host.m_Loaded = true;
    readHostRegistry();

    const std::u16string& l_rFolder = g_Host.m_SelfRegisteredKzsPath.m_Wide;
    qzplat::tModule l_kzs = nullptr;
    qzplat::tModule l_kzsUtils = nullptr;
    if (!l_rFolder.empty()) {
        l_kzs = loadFromFolder(l_rFolder, u"kzs.dll");
        l_kzsUtils = loadFromFolder(l_rFolder, u"kzsutils.dll");
    }
    if (l_kzs == nullptr || l_kzsUtils == nullptr) {
        // One library without the other is of no use and would stay loaded for good.
        if (l_kzs != nullptr) {
            qzplat::freeLibrary(l_kzs);
        }
        if (l_kzsUtils != nullptr) {
            qzplat::freeLibrary(l_kzsUtils);
        }
        g_Host.m_LoadFailed = true;
        return;
    }
    g_Host.m_pKzs = l_kzs;
    g_Host.m_pKzsUtils = l_kzsUtils;
    resolve(l_kzs, "kzsGetConfiguration", g_Host.m_pfGetConfiguration);
    resolve(l_kzs, "kzsGetConfigurationEx", g_Host.m_pfGetConfigurationEx);
    resolve(l_kzs, "kzsInitialize", g_Host.m_pfInitialize);
    resolve(l_kzs, "kzsFinalize", g_Host.m_pfFinalize);
    resolve(l_kzsUtils, "kzsU32ToString", g_Host.m_pfU32ToString);
    resolve(l_kzsUtils, "kzsGuidFromString", g_Host.m_pfGuidFromString);
    resolve(l_kzsUtils, "kzsGuidToString", g_Host.m_pfGuidToString);
    resolve(l_kzsUtils, "kzsFree", g_Host.m_pfFree);
    g_Host.m_LoadCount = 1;
}

int32_t initializeHostLibrary() {
    std::lock_guard l_guard(g_HostLibraryLock);
    if (g_Host.m_Initialized) {
        if (g_Host.m_InitializeCount < kHostInitializeCountLimit) {
            ++g_Host.m_InitializeCount;
        }
        return 0;
    }
    // Must come before m_Initialized is set, since loadHostLibrary returns at once when it is. If
    // the load fails, the entry point stays null and the result is 0.
    loadHostLibrary();
    int32_t l_result = 0;
    if (g_Host.m_pfInitialize != nullptr) {
        l_result = g_Host.m_pfInitialize(0);
    }
    // Set whatever kzsInitialize returned: a caller that got an error still holds one
    // initialisation to finalise, and the next caller gets 0.
    g_Host.m_Initialized = true;
    g_Host.m_InitializeCount = 1;
    return l_result;
}

IUnknown* getHostConfiguration(uint32_t a_flags, void* a_pArgument, HRESULT* a_pResult) {
    loadHostLibrary();
    // The call is made under the lock: another user's last finalisation cannot unload the
    // library in the middle of it.
    std::lock_guard l_guard(g_HostLibraryLock);
    // Null after a failed load, for a missing entry point, and also when another thread's last
    // finalisation unloaded the libraries between the load above and this lock.
    if (g_Host.m_pfGetConfiguration == nullptr) {
        if (a_pResult != nullptr) {
            *a_pResult = E_FAIL;
        }
        return nullptr;
    }
    IUnknown* l_pConfiguration = nullptr;
    const HRESULT l_result = g_Host.m_pfGetConfiguration(a_pArgument, a_flags, &l_pConfiguration);
    if (a_pResult != nullptr) {
        *a_pResult = SUCCEEDED(l_result) && l_pConfiguration == nullptr ? E_FAIL : l_result;
    }
    return l_pConfiguration;
}

int32_t finalizeHostLibrary() {
    std::lock_guard l_guard(g_HostLibraryLock);
    if (!g_Host.m_Initialized) {
        return E_FAIL;
    }
    // At the limit the real number of users is no longer known, so the count stays there and
    // kzsFinalize is not called.
    if (g_Host.m_InitializeCount == kHostInitializeCountLimit) {
        return 0;
    }
    if (g_Host.m_InitializeCount > 1) {
        --g_Host.m_InitializeCount;
        return 0;
    }
    g_Host.m_InitializeCount = 0;
    int32_t l_result = 0;
    if (g_Host.m_pfFinalize != nullptr) {
        l_result = g_Host.m_pfFinalize();
    }
    // A load count of 1 reaches 0 here and everything is unloaded. A load counted before the
    // initialisation makes it 2, and the libraries then stay loaded with 1 left. After a failed
    // load the state is kept, as clearing it would also clear m_LoadFailed and allow another
    // attempt.
    if (!g_Host.m_LoadFailed && g_Host.m_LoadCount > 0 && --g_Host.m_LoadCount == 0) {
        freeLibraries();
        g_Host = tHostLibraryState();
    }
    g_Host.m_Initialized = false;
    return l_result;
}

void resetHostLibrary() {
    std::lock_guard l_guard(g_HostLibraryLock);
    freeLibraries();
    g_Host = tHostLibraryState();
}

} // namespace nQZPXISYSEXPERT_4_0_1
