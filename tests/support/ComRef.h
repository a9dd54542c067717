// Holds the test's one reference to a COM-style object and releases it at the end of the scope.
#pragma once

namespace qztest {

template <class T> class ComRef {
public:
    explicit ComRef(T* a_p) : m_p(a_p) {}
    ~ComRef() {
        if (m_p != nullptr) {
            m_p->Release();
        }
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* operator->() const { return m_p; }
    T* get() const { return m_p; }

private:
    T* m_p;
};

} // namespace qztest
