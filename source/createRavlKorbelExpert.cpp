/*
 * Creates the expert object and hands it to the host with one reference; any creation result other
 * than S_OK is passed back with the caller's pointer left null.
 */
#include "source/createRavlKorbelExpert.h"

#include "source/cPxiSysExpert.h"

extern "C" HRESULT createRavlKorbelExpert(IkzSysExpert3** a_ppExpert) {
    if (a_ppExpert == nullptr) {
        return E_POINTER;
    }
    *a_ppExpert = nullptr;
    CQZComObject<nQZPXISYSEXPERT_4_0_1::cPxiSysExpert>* l_pExpert = nullptr;
    const HRESULT l_result =
        CQZComObject<nQZPXISYSEXPERT_4_0_1::cPxiSysExpert>::CreateInstance(&l_pExpert);
    if (l_result != S_OK) {
        return l_result;
    }
    l_pExpert->AddRef();
    *a_ppExpert = l_pExpert;
    return S_OK;
}
