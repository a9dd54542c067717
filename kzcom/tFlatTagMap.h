#pragma once
// Values by property tag in one sorted array. A bag holds a few dozen tags; enumerations clone,
// walk and free a bag per item, and an array keeps each of those in a few cache lines where a
// tree would take a node per tag.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class tValue> class tFlatTagMap {
public:
    using value_type = std::pair<uint32_t, tValue>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    iterator begin() noexcept { return m_entries.begin(); }
    iterator end() noexcept { return m_entries.end(); }
    const_iterator begin() const noexcept { return m_entries.begin(); }
    const_iterator end() const noexcept { return m_entries.end(); }
    size_t size() const noexcept { return m_entries.size(); }
    void reserve(size_t a_Count) { m_entries.reserve(a_Count); }
    void clear() noexcept { m_entries.clear(); }

    // The first entry whose tag is not below a_Tag.
    iterator lower_bound(uint32_t a_Tag) {
        return std::lower_bound(m_entries.begin(), m_entries.end(), a_Tag, tagBelow);
    }
    const_iterator lower_bound(uint32_t a_Tag) const {
        return std::lower_bound(m_entries.begin(), m_entries.end(), a_Tag, tagBelow);
    }
    iterator find(uint32_t a_Tag) {
        const iterator l_found = lower_bound(a_Tag);
        return l_found != end() && l_found->first == a_Tag ? l_found : end();
    }
    const_iterator find(uint32_t a_Tag) const {
        const const_iterator l_found = lower_bound(a_Tag);
        return l_found != end() && l_found->first == a_Tag ? l_found : end();
    }
    size_t count(uint32_t a_Tag) const {
        const const_iterator l_found = lower_bound(a_Tag);
        return l_found != end() && l_found->first == a_Tag ? 1 : 0;
    }

    // Inserts before a_Where, which must be lower_bound(a_Tag) of a tag not present. Throws
    // std::bad_alloc and then changes nothing.
    iterator insertAt(const_iterator a_Where, uint32_t a_Tag, tValue a_Value) {
        return m_entries.emplace(a_Where, a_Tag, std::move(a_Value));
    }
    iterator erase(const_iterator a_Where) { return m_entries.erase(a_Where); }
    size_t erase(uint32_t a_Tag) {
        const iterator l_found = find(a_Tag);
        if (l_found == end()) {
            return 0;
        }
        m_entries.erase(l_found);
        return 1;
    }

private:
    static bool tagBelow(const value_type& a_rEntry, uint32_t a_Tag) noexcept {
        return a_rEntry.first < a_Tag;
    }

    std::vector<value_type> m_entries;
};
