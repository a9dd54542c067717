// The process token's elevation: whether the process runs with administrative rights.
//
// Here that is an effective user id of 0; tests can force the answer.
#pragma once

namespace qzplat {

bool isProcessElevated();

// For tests: the check answers a_elevated from now on.
void setProcessElevated(bool a_elevated);
// Back to the real answer.
void clearProcessElevated();

} // namespace qzplat
