/*
 * Builds, measures and frees counted UTF-16 strings, whose pointer leads to the first unit, just
 * behind a 4-byte length. sysAllocStringLen lays out the block, and the other calls step back from
 * the text pointer to reach the length or the start of the block. They therefore work only on
 * pointers to the start of such a text, not on a position inside it.
 */
#include "platform/bstr.h"

#include "platform/taskmem.h"

#include <cstring>

namespace qzplat {
namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* prefixOf(BSTR a_text) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(a_text) - kPrefix);
}

} // namespace

BSTR sysAllocString(const char16_t* a_text) {
    if (a_text == nullptr) {
        return nullptr;
    }
    size_t l_length = 0;
    while (a_text[l_length] != 0) {
        ++l_length;
    }
    if (l_length > UINT32_MAX) {
        return nullptr;
    }
    return sysAllocStringLen(a_text, static_cast<uint32_t>(l_length));
}

BSTR sysAllocStringLen(const char16_t* a_text, uint32_t a_length) {
    const uint64_t l_bytes = uint64_t{a_length} * sizeof(char16_t);
    // Prefix, text and terminator together must fit in 32 bits.
    if (l_bytes > UINT32_MAX - kPrefix - sizeof(char16_t)) {
        return nullptr;
    }
    void* l_block = taskMemAlloc(kPrefix + l_bytes + sizeof(char16_t));
    if (l_block == nullptr) {
        return nullptr;
    }
    const uint32_t l_byteLength = static_cast<uint32_t>(l_bytes);
    // The stored length leaves out the terminator: "abc" stores 6 in a block of 12 bytes.
    std::memcpy(l_block, &l_byteLength, kPrefix);
    BSTR l_text = reinterpret_cast<BSTR>(static_cast<char*>(l_block) + kPrefix);
    if (a_text != nullptr) {
        std::memcpy(l_text, a_text, l_bytes);
    } else {
        std::memset(l_text, 0, l_bytes);
    }
    l_text[a_length] = 0;
    return l_text;
}

void sysFreeString(BSTR a_text) {
    if (a_text != nullptr) {
        taskMemFree(prefixOf(a_text));
    }
}

uint32_t sysStringLen(BSTR a_text) {
    return sysStringByteLen(a_text) / sizeof(char16_t);
}

uint32_t sysStringByteLen(BSTR a_text) {
    return a_text == nullptr ? 0 : *prefixOf(a_text);
}

} // namespace qzplat
