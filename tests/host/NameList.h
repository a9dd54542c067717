// A name enumerator over a list of names, as the expert hands them to the host's sinks.
#pragma once

#include "host/cHostUnknown.h"

#include "platform/bstr.h"
#include "platform/kzsys/enumerators.h"

#include <string>
#include <vector>

namespace qztest {

class NameList : public qzhost::cHostUnknown<IkzSysEnumStringList> {
public:
    explicit NameList(std::vector<std::u16string> a_names) : m_names(std::move(a_names)) {}

    HRESULT QueryInterface(REFIID a_iid, void** a_ppObject) override {
        return answer(a_iid, a_ppObject, {&IID_IkzSysEnumStringList});
    }
    // Gives S_OK only when the full count was delivered: with two names left, Next(3) returns both
    // and S_FALSE. Each name is a newly allocated BSTR that the caller must free. a_pFetched may
    // be null for any count.
    HRESULT Next(ULONG a_count, BSTR* a_pNames, ULONG* a_pFetched) override {
        ULONG l_fetched = 0;
        while (l_fetched < a_count && m_next < m_names.size()) {
            a_pNames[l_fetched++] = qzplat::sysAllocString(m_names[m_next++].c_str());
        }
        if (a_pFetched != nullptr) {
            *a_pFetched = l_fetched;
        }
        return l_fetched == a_count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG) override { return E_NOTIMPL; }
    // Without Reset the position can only advance, so a list can be read through once.
    HRESULT Reset() override { return E_NOTIMPL; }
    HRESULT Clone(IkzSysEnumStringList**) override { return E_NOTIMPL; }

private:
    std::vector<std::u16string> m_names;
    // Index of the next name to hand out; equal to the size once the list is used up.
    size_t m_next = 0;
};

} // namespace qztest
