// Holds one reference to a COM-style object and releases it at the end of its life.
#pragma once

#include <utility>

namespace qzhost {

template <class T> class tComRef {
public:
    tComRef() = default;
    // Takes over a reference the caller holds.
    explicit tComRef(T* a_p) : m_p(a_p) {}
    ~tComRef() { reset(); }
    tComRef(const tComRef&) = delete;
    tComRef& operator=(const tComRef&) = delete;
    tComRef(tComRef&& a_rOther) noexcept : m_p(std::exchange(a_rOther.m_p, nullptr)) {}
    tComRef& operator=(tComRef&& a_rOther) noexcept {
        if (this != &a_rOther) {
            reset();
            m_p = std::exchange(a_rOther.m_p, nullptr);
        }
        return *this;
    }

    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // For an out argument: releases what is held first.
    T** out() {
        reset();
        return &m_p;
    }
    void reset() {
        if (m_p != nullptr) {
            std::exchange(m_p, nullptr)->Release();
        }
    }

private:
    T* m_p = nullptr;
};

} // namespace qzhost
