#include "deps/wrapper/replaceStatus.h"

#include "deps/wrapper/callSite.h"
#include "foundation/status/qzJsonWriter.h"

namespace qzwrapper {

void replaceStatus(tQzJsonStatus* a_pTarget, tQzJsonStatus* a_pSource) {
    a_pTarget->code = 0;
    if (a_pTarget->text != nullptr) {
        qzStatusJsonReset(a_pTarget, nullptr);
    }
    // A target at success takes any non-zero code with its text.
    qzerr::MergeStatus(a_pTarget, a_pSource);
    releaseText(*a_pSource);
}

} // namespace qzwrapper
