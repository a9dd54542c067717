// A foreign property bag that records every call and answers scripted HRESULTs per call.
#pragma once

#include "tests/support/ForeignPropertyBag.h"

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qztest {

class RecordingPropertyBag : public ForeignPropertyBag {
public:
    struct tCall {
        std::string method;
        ULONG tag; // 0 for an operation without one
    };

    // With one reference for the caller.
    static RecordingPropertyBag* create() { return new RecordingPropertyBag(); }

    // The next calls of a_method answer a_results in turn, doing nothing else (out arguments
    // stay as they were); once they are used up the method works again.
    void script(const std::string& a_method, std::vector<HRESULT> a_results) {
        std::lock_guard l_guard(m_mutex);
        auto& l_queue = m_scripts[a_method];
        l_queue.insert(l_queue.end(), a_results.begin(), a_results.end());
    }

    std::vector<tCall> calls() const {
        std::lock_guard l_guard(m_mutex);
        return m_calls;
    }
    // Calls of one operation so far.
    size_t count(const std::string& a_method) const {
        std::lock_guard l_guard(m_mutex);
        size_t l_count = 0;
        for (const tCall& l_call : m_calls) {
            l_count += l_call.method == a_method ? 1 : 0;
        }
        return l_count;
    }
    void clearCalls() {
        std::lock_guard l_guard(m_mutex);
        m_calls.clear();
    }

protected:
    RecordingPropertyBag() = default;

    bool intercept(const char* a_method, ULONG a_tag, HRESULT& a_rResult) override {
        std::lock_guard l_guard(m_mutex);
        m_calls.push_back({a_method, a_tag});
        const auto l_found = m_scripts.find(a_method);
        if (l_found == m_scripts.end() || l_found->second.empty()) {
            return false;
        }
        a_rResult = l_found->second.front();
        l_found->second.pop_front();
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::deque<HRESULT>> m_scripts;
    std::vector<tCall> m_calls;
};

} // namespace qztest
