// The name rule of the ini documents and the index that finds a section or tag by it without a
// search through the file-order array, which would make reading quadratic.
#pragma once

#include "foundation/pxidrivertools/cVector_sct.h"
#include "foundation/quobe/memoryallocation.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qzini {

// isspace and toupper of every byte, taken once: reading classifies every character, and the
// system never changes the character-type locale.
struct tCharTable {
    bool space[256];
    char upper[256];
};

inline const tCharTable& charTable() {
    static const tCharTable l_table = [] {
        tCharTable l_built{};
        for (int l_byte = 0; l_byte < 256; ++l_byte) {
            l_built.space[l_byte] = std::isspace(l_byte) != 0;
            l_built.upper[l_byte] = static_cast<char>(std::toupper(l_byte));
        }
        return l_built;
    }();
    return l_table;
}

inline bool isSpace(char a_char) {
    return charTable().space[static_cast<unsigned char>(a_char)];
}

inline char upper(char a_char) {
    return charTable().upper[static_cast<unsigned char>(a_char)];
}

inline std::string_view trim(std::string_view a_text) {
    const bool* const l_pSpace = charTable().space;
    size_t l_begin = 0;
    size_t l_end = a_text.size();
    while (l_begin < l_end && l_pSpace[static_cast<unsigned char>(a_text[l_begin])]) {
        ++l_begin;
    }
    while (l_end > l_begin && l_pSpace[static_cast<unsigned char>(a_text[l_end - 1])]) {
        --l_end;
    }
    return a_text.substr(l_begin, l_end - l_begin);
}

// Case-sensitive: byte for byte. Otherwise surrounding white space is ignored and the
// characters compare after toupper; inner white space counts.
inline bool sameName(std::string_view a_left, std::string_view a_right, bool a_caseSensitive) {
    if (a_caseSensitive) {
        return a_left == a_right;
    }
    a_left = trim(a_left);
    a_right = trim(a_right);
    if (a_left.size() != a_right.size()) {
        return false;
    }
    const char* const l_pUpper = charTable().upper;
    for (size_t l_i = 0; l_i < a_left.size(); ++l_i) {
        if (l_pUpper[static_cast<unsigned char>(a_left[l_i])] !=
            l_pUpper[static_cast<unsigned char>(a_right[l_i])]) {
            return false;
        }
    }
    return true;
}

// Equal names under the rule hash alike.
inline uint64_t hashName(std::string_view a_name, bool a_caseSensitive) {
    uint64_t l_hash = 14695981039346656037u;
    if (a_caseSensitive) {
        for (const char l_char : a_name) {
            l_hash = (l_hash ^ static_cast<unsigned char>(l_char)) * 1099511628211u;
        }
    } else {
        const char* const l_pUpper = charTable().upper;
        for (const char l_char : trim(a_name)) {
            l_hash = (l_hash ^
                      static_cast<unsigned char>(l_pUpper[static_cast<unsigned char>(l_char)])) *
                     1099511628211u;
        }
    }
    return l_hash ^ (l_hash >> 29);
}

template <class tElement> std::string_view nameOf(const tElement* a_pElement) {
    return std::string_view(a_pElement->name, a_pElement->nameLength);
}

// Maps each name, under the rule it was built with, to the first element of the array that
// carries it, as a search in file order would find it. Only arrays of more than kThreshold
// elements are indexed; a smaller one, or one whose index is of another rule or could not
// grow, is searched in order, so that the index never makes an operation fail.
template <class tElement> class tNameIndex {
public:
    using tArray = nQzPxiDriverTools_1_0::cVector_sct<tElement*>;

    static constexpr size_t kThreshold = 8;

    tNameIndex() noexcept = default;
    tNameIndex(const tNameIndex&) = delete;
    tNameIndex& operator=(const tNameIndex&) = delete;
    ~tNameIndex() { drop(); }

    // The first element named a_name under the rule.
    tElement* find(const tArray& a_elements, std::string_view a_name, bool a_caseSensitive) const {
        if (m_pSlots != nullptr && m_caseSensitive == a_caseSensitive) {
            const uint64_t l_hash = hashName(a_name, a_caseSensitive);
            for (size_t l_i = l_hash & m_mask;; l_i = (l_i + 1) & m_mask) {
                const tSlot& l_slot = m_pSlots[l_i];
                if (l_slot.pElement == nullptr) {
                    return nullptr;
                }
                if (l_slot.hash == l_hash &&
                    sameName(nameOf(l_slot.pElement), a_name, a_caseSensitive)) {
                    return l_slot.pElement;
                }
            }
        }
        for (tElement* const l_pElement : a_elements) {
            if (sameName(nameOf(l_pElement), a_name, a_caseSensitive)) {
                return l_pElement;
            }
        }
        return nullptr;
    }

    // After the array got a last element.
    void added(const tArray& a_elements, bool a_caseSensitive) {
        if (m_pSlots == nullptr || m_caseSensitive != a_caseSensitive) {
            rebuild(a_elements, a_caseSensitive);
            return;
        }
        if ((m_count + 1) * 2 > m_mask + 1 && !grow()) {
            return;
        }
        place(a_elements[a_elements.size() - 1]);
    }

    // After a_pGone left the array: its name now leads to the next element that carries it.
    void removed(const tArray& a_elements, const tElement* a_pGone) {
        if (m_pSlots == nullptr) {
            return;
        }
        const uint64_t l_hash = hashName(nameOf(a_pGone), m_caseSensitive);
        size_t l_i = l_hash & m_mask;
        while (m_pSlots[l_i].pElement != a_pGone) {
            if (m_pSlots[l_i].pElement == nullptr) {
                return; // a later element of a name held by an earlier one
            }
            l_i = (l_i + 1) & m_mask;
        }
        erase(l_i);
        for (tElement* const l_pElement : a_elements) {
            if (sameName(nameOf(l_pElement), nameOf(a_pGone), m_caseSensitive)) {
                place(l_pElement);
                return;
            }
        }
    }

    // Follows the array again (after a rename, a join or a change of rule).
    void rebuild(const tArray& a_elements, bool a_caseSensitive) {
        if (a_elements.size() <= kThreshold) {
            drop();
            return;
        }
        size_t l_capacity = 16;
        while (l_capacity < a_elements.size() * 2 + 2) {
            l_capacity *= 2;
        }
        if (m_pSlots == nullptr || l_capacity > m_mask + 1) {
            drop();
            // No status: an index that cannot grow only leaves the search in file order.
            void* const l_pBlock = nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::allocateArray(
                l_capacity * sizeof(tSlot), nullptr);
            if (l_pBlock == nullptr) {
                return;
            }
            m_pSlots = static_cast<tSlot*>(l_pBlock);
            m_mask = l_capacity - 1;
        }
        std::memset(static_cast<void*>(m_pSlots), 0, (m_mask + 1) * sizeof(tSlot));
        m_count = 0;
        m_caseSensitive = a_caseSensitive;
        for (tElement* const l_pElement : a_elements) {
            place(l_pElement);
        }
    }

    void drop() noexcept {
        nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::deallocate(m_pSlots);
        m_pSlots = nullptr;
        m_mask = 0;
        m_count = 0;
    }

private:
    struct tSlot {
        tElement* pElement;
        uint64_t hash;
    };

    // Twice the room, the entries moved by their stored hashes. False with the index dropped
    // when there is no memory for it.
    bool grow() {
        const size_t l_capacity = (m_mask + 1) * 2;
        tSlot* const l_pSlots = static_cast<tSlot*>(
            nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::allocateArray(l_capacity * sizeof(tSlot), nullptr));
        if (l_pSlots == nullptr) {
            drop();
            return false;
        }
        std::memset(static_cast<void*>(l_pSlots), 0, l_capacity * sizeof(tSlot));
        const size_t l_mask = l_capacity - 1;
        for (size_t l_old = 0; l_old <= m_mask; ++l_old) {
            if (m_pSlots[l_old].pElement != nullptr) {
                size_t l_i = m_pSlots[l_old].hash & l_mask;
                while (l_pSlots[l_i].pElement != nullptr) {
                    l_i = (l_i + 1) & l_mask;
                }
                l_pSlots[l_i] = m_pSlots[l_old];
            }
        }
        nQZPXISYSEXPERT_4_0_1::nQZQUOBE000::deallocate(m_pSlots);
        m_pSlots = l_pSlots;
        m_mask = l_mask;
        return true;
    }

    // Enters an element unless an earlier one of its name is there already.
    void place(tElement* a_pElement) {
        const uint64_t l_hash = hashName(nameOf(a_pElement), m_caseSensitive);
        size_t l_i = l_hash & m_mask;
        while (m_pSlots[l_i].pElement != nullptr) {
            if (m_pSlots[l_i].hash == l_hash &&
                sameName(nameOf(m_pSlots[l_i].pElement), nameOf(a_pElement), m_caseSensitive)) {
                return;
            }
            l_i = (l_i + 1) & m_mask;
        }
        m_pSlots[l_i] = {a_pElement, l_hash};
        ++m_count;
    }

    // Empties a slot and moves later slots of its run back, so that no probe stops early.
    void erase(size_t a_hole) {
        size_t l_next = a_hole;
        for (;;) {
            l_next = (l_next + 1) & m_mask;
            if (m_pSlots[l_next].pElement == nullptr) {
                break;
            }
            const size_t l_home = m_pSlots[l_next].hash & m_mask;
            // The entry may move into the hole unless its home lies cyclically in (hole, next].
            const bool l_stays = a_hole <= l_next ? (a_hole < l_home && l_home <= l_next)
                                                  : (a_hole < l_home || l_home <= l_next);
            if (!l_stays) {
                m_pSlots[a_hole] = m_pSlots[l_next];
                a_hole = l_next;
            }
        }
        m_pSlots[a_hole] = {nullptr, 0};
        --m_count;
    }

    tSlot* m_pSlots = nullptr;
    size_t m_mask = 0;
    size_t m_count = 0;
    bool m_caseSensitive = false;
};

} // namespace qzini
