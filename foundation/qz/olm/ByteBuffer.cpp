/*
 * Implements a byte buffer whose copies share one reference-counted block until one of them is
 * about to change. Copying only raises the count; non-const data, grow and shrink first call
 * makeOwn, which gives the holder a block that nobody else holds. The block record and its bytes
 * are separate allocations from ProcessMalloc, and the last holder to let go frees both.
 */
#include "foundation/qz/olm/ByteBuffer.h"

#include "foundation/qz/olm/Atomic.h"
#include "foundation/qz/olm/NumericCast.h"
#include "foundation/qz/olm/SafeInteger.h"
#include "foundation/qz/olm/TaskMem.h"

#include <atomic>
#include <cstring>
#include <new>

namespace qz::olm {
namespace {

// Turns a null result into bad_alloc, so callers need no check.
void* allocate(size_t a_bytes) {
    void* l_p = ProcessMalloc().Alloc(a_bytes);
    if (l_p == nullptr) {
        throw std::bad_alloc();
    }
    return l_p;
}

} // namespace

ByteBuffer::ByteBuffer(const ByteBuffer& a_other) : m_pBlock(a_other.m_pBlock) {
    if (m_pBlock != nullptr) {
        AtomicIncrement(&m_pBlock->m_count);
    }
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& a_other) {
    // The new block is counted before the old one is released; in a self-assignment the count
    // would otherwise reach zero and free the block still in use.
    if (a_other.m_pBlock != nullptr) {
        AtomicIncrement(&a_other.m_pBlock->m_count);
    }
    tBlock* l_pOld = m_pBlock;
    m_pBlock = a_other.m_pBlock;
    release(l_pOld);
    return *this;
}

ByteBuffer::~ByteBuffer() {
    release(m_pBlock);
}

void ByteBuffer::release(tBlock* a_pBlock) {
    if (a_pBlock != nullptr && AtomicDecrement(&a_pBlock->m_count) == 0) {
        ProcessMalloc().Free(a_pBlock->m_pData);
        ProcessMalloc().Free(a_pBlock);
    }
}

const uint8_t* ByteBuffer::data() const {
    return m_pBlock == nullptr ? nullptr : m_pBlock->m_pData;
}

uint8_t* ByteBuffer::data() {
    if (m_pBlock == nullptr) {
        return nullptr;
    }
    // The caller may write through the pointer, so the bytes must not be shared. Even a call that
    // only reads copies a shared block.
    makeOwn();
    return m_pBlock->m_pData;
}

uint32_t ByteBuffer::size() const {
    return m_pBlock == nullptr ? 0 : NumericCast<uint32_t>(m_pBlock->m_pEnd - m_pBlock->m_pData);
}

// An empty holder gets a block of its own; a shared block is copied (exactly its bytes) and
// the holder lets go of the shared one.
void ByteBuffer::makeOwn() {
    // A count of 1 means that this holder is the only one, so the block can be changed in place.
    if (m_pBlock != nullptr &&
        std::atomic_ref<uint32_t>(m_pBlock->m_count).load(std::memory_order_acquire) == 1) {
        return;
    }
    auto* l_pBlock = static_cast<tBlock*>(allocate(sizeof(tBlock)));
    *l_pBlock = tBlock{1, nullptr, 0, nullptr};
    if (m_pBlock != nullptr) {
        const uint32_t l_size = size();
        if (l_size != 0) {
            try {
                l_pBlock->m_pData = static_cast<uint8_t*>(allocate(l_size));
            } catch (...) {
                // The holder still has its old block here, so only the new record has to be freed.
                ProcessMalloc().Free(l_pBlock);
                throw;
            }
            std::memcpy(l_pBlock->m_pData, m_pBlock->m_pData, l_size);
        }
        l_pBlock->m_capacity = l_size;
        l_pBlock->m_pEnd = l_pBlock->m_pData + l_size;
        // Released only after its bytes are copied, since another holder may have let go meanwhile
        // and this may free them.
        release(m_pBlock);
    }
    m_pBlock = l_pBlock;
}

void ByteBuffer::grow(uint32_t a_count) {
    makeOwn();
    // Taken before Realloc, because m_pEnd points into the old bytes and has to be rebuilt from
    // the size.
    const uint32_t l_size = size();
    const uint32_t l_newSize = (SafeInteger<uint32_t>(l_size) + a_count).value();
    // Capacity grows to exactly the size needed, without reserve. The added bytes are not set
    // here.
    if (l_newSize > m_pBlock->m_capacity) {
        void* l_pData = ProcessMalloc().Realloc(m_pBlock->m_pData, l_newSize);
        // Tested before m_pData is replaced, so a failure does not overwrite the pointer with
        // null.
        if (l_pData == nullptr) {
            throw std::bad_alloc();
        }
        m_pBlock->m_pData = static_cast<uint8_t*>(l_pData);
        m_pBlock->m_capacity = l_newSize;
        m_pBlock->m_pEnd = m_pBlock->m_pData + l_size;
    }
    m_pBlock->m_pEnd += a_count;
}

void ByteBuffer::shrink(uint32_t a_count) {
    makeOwn();
    if (a_count > size()) {
        QZ_OLM_THROW(exception::OutOfRange);
    }
    // The capacity stays: after shrinking from 10 bytes to 6, an unshared buffer can grow by 4
    // without Realloc.
    m_pBlock->m_pEnd -= a_count;
}

} // namespace qz::olm
