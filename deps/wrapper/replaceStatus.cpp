#include "deps/wrapper/replaceStatus.h"

#include "deps/wrapper/callSite.h"

namespace qzwrapper {

void replaceStatus(tQzJsonStatus* a_pTarget, tQzJsonStatus* a_pSource) {
    a_pTarget->code = a_pSource->code;
    // The source's text when it has one, else no stale details of an older code.
    if ((a_pSource->text != nullptr || a_pTarget->text != nullptr) &&
        qzStatusJsonReset(a_pTarget, a_pSource->text) == nullptr) {
        releaseText(*a_pTarget);
    }
    releaseText(*a_pSource);
}

} // namespace qzwrapper
