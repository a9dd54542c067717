// The plug-in's one export: the host's entry point to the expert.
#pragma once

#include "platform/kzsys/expert.h"

// A new expert with one reference for the host in *a_ppExpert: E_POINTER for a null pointer,
// E_OUTOFMEMORY (and null) when it cannot be made.
extern "C" __attribute__((visibility("default"))) HRESULT
createRavlKorbelExpert(IkzSysExpert3** a_ppExpert);

// The export's type, for the loaders of the plug-in.
using tCreateRavlKorbelExpert = HRESULT (*)(IkzSysExpert3** a_ppExpert);
