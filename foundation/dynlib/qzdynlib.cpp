/*
 * Turns a UTF-8 path into a loaded module and a name into an entry point, writing failures into a
 * JSON status. Load builds the UTF-16 path with widen and hands it to the platform; getSymbol
 * looks names up in the resulting module. Both go through report when the platform returns null,
 * and both do nothing when the status already holds an error, which lets calls be chained. Free
 * takes no status, so it also works after a failed chain.
 */
#include "foundation/dynlib/qzdynlib.h"

#include "foundation/dynlib/tWideString.h"
#include "foundation/qzerr/errorContext.h"
#include "platform/utf.h"

#include <string_view>

namespace qzdynlib {
namespace {

const tQzStatusLocation kLoadFailed = {__FILE__, 49, QZ_STATUS_COMPONENT,
                                       "qzquobeerr_invalidParameter"};
const tQzStatusLocation kSymbolMissing = {__FILE__, 132, QZ_STATUS_COMPONENT,
                                          "qzquobeerr_invalidParameter"};

bool holdsError(const tQzJsonStatus* a_pStatus) {
    return a_pStatus != nullptr && a_pStatus->code < 0;
}

// The wide form of the path; false when its storage ran out (reported into the status).
bool widen(const char* a_pPath, tWideString& a_rWide, tQzJsonStatus* a_pStatus) {
    const std::string_view l_path = a_pPath != nullptr ? a_pPath : "";
    for (size_t l_pos = 0; l_pos < l_path.size();) {
        char32_t l_codePoint;
        bool l_valid;
        // Characters beyond U+FFFF need two UTF-16 units: U+1F600 becomes 0xD83D 0xDE00, so
        // l_count is 2 and append runs twice.
        l_pos += qzplat::decodeUtf8(l_path, l_pos, l_codePoint, l_valid);
        char16_t l_units[2];
        const size_t l_count = qzplat::encodeUtf16(l_codePoint, l_units);
        for (size_t l_unit = 0; l_unit < l_count; ++l_unit) {
            if (!a_rWide.append(l_units[l_unit], a_pStatus)) {
                return false;
            }
        }
    }
    return true;
}

// Records a_code at a_location and appends the "qzdynlib_debug" pair and the system error.
void report(tQzJsonStatus* a_pStatus, const tQzStatusLocation& a_location,
            const qzjson::tStringMember& a_debug, const qzjson::tStringMember& a_subject,
            const qzerr::Win32ErrorText& a_error) {
    if (!qzStatusSetError(a_pStatus, qzquobeerr_invalidParameter, &a_location)) {
        return;
    }
    qzjson::Writer l_cursor = qzerr::GetJsonCursor(a_pStatus)
                                  .BeginObjectMember("qzdynlib_debug")
                                  .AddStringMember(a_debug)
                                  .AddStringMember(a_subject);
    // The cursor stands inside the debug object, before its closing brace; one step over the brace
    // makes the system error a sibling of that object instead of a member. A null cursor has
    // nothing to step over.
    if (l_cursor.position != nullptr) {
        ++l_cursor.position;
    }
    qzerr::AddWin32Error(l_cursor, a_error);
}

} // namespace

void Load(tModuleHandle& a_rHolder, const char* a_pPath, tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus)) {
        return;
    }
    tWideString l_wide;
    // A path cut short by exhausted memory could name another library: load nothing then.
    if (!widen(a_pPath, l_wide, a_pStatus)) {
        a_rHolder = nullptr;
        return;
    }
    tModuleHandle l_module = qzplat::loadLibrary(l_wide.view());
    if (l_module == nullptr) {
        // The system error is captured before report runs, because building the JSON text could
        // change the thread's last error.
        const qzerr::Win32ErrorText l_error;
        report(a_pStatus, kLoadFailed, {"debug", "failed to qzdynlib_load library"},
               {"path", a_pPath != nullptr ? a_pPath : ""}, l_error);
    }
    a_rHolder = l_module;
}

void* getSymbol(tModuleHandle a_module, const char* a_pName, tQzJsonStatus* a_pStatus) {
    if (holdsError(a_pStatus)) {
        return nullptr;
    }
    void* l_pAddress = qzplat::findSymbol(a_module, a_pName);
    if (l_pAddress == nullptr) {
        const qzerr::Win32ErrorText l_error;
        report(a_pStatus, kSymbolMissing, {"debug", "failed to get symbol"},
               {"qzdynlib_symbol", a_pName != nullptr ? a_pName : ""}, l_error);
    }
    return l_pAddress;
}

void Free(tModuleHandle& a_rHolder) {
    if (a_rHolder != nullptr) {
        qzplat::freeLibrary(a_rHolder);
        // A cleared holder makes a second Free do nothing; otherwise the same handle would be
        // freed twice.
        a_rHolder = nullptr;
    }
}

} // namespace qzdynlib
