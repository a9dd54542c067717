// Handing an operation's private JSON status to its caller whole.
//
// Most operations report into their caller's status under the first-error rule. A few report
// on a private status and then give the caller exactly its outcome, whatever the caller held
// (a warning gives way to success too):
//
//     tQzJsonStatus l_private;
//     ... calls reported into &l_private ...
//     qzwrapper::replaceStatus(a_pStatus, &l_private);
#pragma once

#include "foundation/status/tQzJsonStatus.h"

namespace qzwrapper {

// The target takes the source's code and details, regardless of precedence; the source's text
// is freed (or taken over) and its code kept. A success leaves the target without details.
void replaceStatus(tQzJsonStatus* a_pTarget, tQzJsonStatus* a_pSource);

} // namespace qzwrapper
