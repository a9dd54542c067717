// The bridges between the status record and the JSON status, under the shared precedence.
#pragma once

#include "foundation/status/tQzJsonStatus.h"
#include "foundation/status/tStatus.h"

// Writes the record's code and its "file", "line" and "component" members into the JSON status;
// false only when a member cannot be written.
bool tStatusToJsonStatus(const nQZQUOBES100::tStatus& a_rStatus, tQzJsonStatus& a_rJsonStatus);

// Records the JSON status's code with its "component", "file" and "line" members; always true.
bool jsonStatusToTStatus(const tQzJsonStatus& a_rJsonStatus, nQZQUOBES100::tStatus& a_rStatus);
