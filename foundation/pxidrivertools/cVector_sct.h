// The growable array of the driver tools: inserting takes a status record instead of throwing.
// Elements move by swapping, so a string element keeps its buffer when the array grows.
#pragma once

#include "foundation/pxidrivertools/cAllocator.h"
#include "foundation/status/tStatus.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace qzwenbo {

class VectorBase {
public:
    static constexpr size_t kMinimumGrowth = 8;

    size_t size() const noexcept { return m_Count; }
    size_t capacity() const noexcept { return m_Capacity; }
    bool empty() const noexcept { return m_Count == 0; }

protected:
    // The capacity of a full array after growing: the largest of one and a half times the
    // capacity, the minimum and the count + 1, within a_maxCount. False when the count + 1 does
    // not fit.
    static bool grownCapacity(size_t a_capacity, size_t a_count, size_t a_maxCount,
                              size_t& a_rCapacity) noexcept {
        if (a_count >= a_maxCount) {
            return false;
        }
        const size_t l_half = a_capacity / 2;
        size_t l_capacity = a_capacity > a_maxCount - l_half ? a_maxCount : a_capacity + l_half;
        l_capacity = l_capacity < kMinimumGrowth ? kMinimumGrowth : l_capacity;
        l_capacity = l_capacity < a_count + 1 ? a_count + 1 : l_capacity;
        a_rCapacity = l_capacity < a_maxCount ? l_capacity : a_maxCount;
        return true;
    }

    size_t m_Capacity = 0;
    size_t m_Count = 0;
};

template <class tValue, class tAllocator> class Vector_sct : public VectorBase {
    static_assert(std::is_nothrow_default_constructible_v<tValue> &&
                      std::is_nothrow_swappable_v<tValue>,
                  "elements are made empty and moved by swapping");

public:
    using tStatus = nQZQUOBES100::tStatus;
    using value_type = tValue;

    Vector_sct() noexcept = default;
    Vector_sct(const Vector_sct&) = delete;
    Vector_sct& operator=(const Vector_sct&) = delete;
    ~Vector_sct() { release(); }

    tValue* begin() noexcept { return m_pElements; }
    tValue* end() noexcept { return m_pElements + m_Count; }
    const tValue* begin() const noexcept { return m_pElements; }
    const tValue* end() const noexcept { return m_pElements + m_Count; }
    tValue& operator[](size_t a_index) noexcept { return m_pElements[a_index]; }
    const tValue& operator[](size_t a_index) const noexcept { return m_pElements[a_index]; }

    // Inserts a copy of a_value before a_position (the end when past it). Nothing happens and
    // false comes back when the status holds an error or the copy or the growth fails (-52000).
    bool insert(size_t a_position, const tValue& a_value, tStatus* a_pStatus) {
        if (a_pStatus != nullptr && a_pStatus->isError()) {
            return false;
        }
        // Copied first, so that a failed copy leaves the array as it was.
        tValue l_copy;
        if (!copyValue(l_copy, a_value, a_pStatus)) {
            return false;
        }
        const size_t l_position = a_position < m_Count ? a_position : m_Count;
        if (m_Count == m_Capacity) {
            if (!growWithSlot(l_position, a_pStatus)) {
                return false;
            }
        } else {
            ::new (static_cast<void*>(m_pElements + m_Count)) tValue();
            for (size_t l_i = m_Count; l_i > l_position; --l_i) {
                using std::swap;
                swap(m_pElements[l_i], m_pElements[l_i - 1]);
            }
        }
        using std::swap;
        swap(m_pElements[l_position], l_copy);
        ++m_Count;
        return true;
    }

    bool pushBack(const tValue& a_value, tStatus* a_pStatus) {
        return insert(m_Count, a_value, a_pStatus);
    }

    // Removes the element at a_position (nothing when past the end), freeing what it holds.
    void erase(size_t a_position) noexcept {
        if (a_position >= m_Count) {
            return;
        }
        for (size_t l_i = a_position; l_i + 1 < m_Count; ++l_i) {
            using std::swap;
            swap(m_pElements[l_i], m_pElements[l_i + 1]);
        }
        m_pElements[--m_Count].~tValue();
    }

    // Removes every element; the room stays.
    void clear() noexcept {
        while (m_Count != 0) {
            m_pElements[--m_Count].~tValue();
        }
    }

    void swap(Vector_sct& a_rOther) noexcept {
        std::swap(m_Capacity, a_rOther.m_Capacity);
        std::swap(m_Count, a_rOther.m_Count);
        std::swap(m_pElements, a_rOther.m_pElements);
    }

private:
    static bool copyValue(tValue& a_rTarget, const tValue& a_source, tStatus* a_pStatus) {
        if constexpr (requires { a_rTarget.assign(a_source, a_pStatus); }) {
            return a_rTarget.assign(a_source, a_pStatus);
        } else {
            a_rTarget = a_source;
            return true;
        }
    }

    // Moves the elements into a larger block with an empty slot at a_position.
    bool growWithSlot(size_t a_position, tStatus* a_pStatus) {
        size_t l_capacity = 0;
        if (!grownCapacity(m_Capacity, m_Count, tAllocator::kMaxCount, l_capacity)) {
            nQzPxiDriverTools_1_0::reportContainerExhausted(a_pStatus);
            return false;
        }
        tValue* const l_pBlock = tAllocator::allocate(l_capacity, a_pStatus);
        if (l_pBlock == nullptr) {
            return false;
        }
        for (size_t l_i = 0; l_i <= m_Count; ++l_i) {
            ::new (static_cast<void*>(l_pBlock + l_i)) tValue();
        }
        for (size_t l_i = 0; l_i < m_Count; ++l_i) {
            using std::swap;
            swap(l_pBlock[l_i < a_position ? l_i : l_i + 1], m_pElements[l_i]);
        }
        const size_t l_count = m_Count;
        release();
        m_pElements = l_pBlock;
        m_Capacity = l_capacity;
        m_Count = l_count;
        return true;
    }

    void release() noexcept {
        clear();
        tAllocator::deallocate(m_pElements);
        m_pElements = nullptr;
        m_Capacity = 0;
    }

    tValue* m_pElements = nullptr;
};

} // namespace qzwenbo

namespace nQzPxiDriverTools_1_0 {

template <class tValue>
class cVector_sct : public qzwenbo::Vector_sct<tValue, cAllocator<tValue>> {};

} // namespace nQzPxiDriverTools_1_0
