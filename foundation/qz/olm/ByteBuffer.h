// A byte buffer in COM task memory whose block holders share, copying it on write.
#pragma once

#include <cstdint>

namespace qz::olm {

// Copies share one block and raise its count (interlocked, so holders in different threads may
// share it); a holder that changes the bytes first makes the block its own. The bytes
// themselves are not guarded.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer& a_other);
    ByteBuffer& operator=(const ByteBuffer& a_other);
    ~ByteBuffer();

    // Null when empty.
    const uint8_t* data() const;
    // The same, after making the block this holder's own.
    uint8_t* data();
    // 0 when empty.
    uint32_t size() const;

    // Appends a_count bytes of undefined content: the block is reallocated to exactly the new
    // size when it grows past its capacity. OutOfRange beyond 32 bits, std::bad_alloc when no
    // memory (the buffer is then unchanged).
    void grow(uint32_t a_count);
    // Removes the last a_count bytes; OutOfRange for more than the buffer holds.
    void shrink(uint32_t a_count);

private:
    struct tBlock {
        uint32_t m_count;
        uint8_t* m_pData;
        uint32_t m_capacity;
        uint8_t* m_pEnd;
    };

    void makeOwn();
    static void release(tBlock* a_pBlock);

    tBlock* m_pBlock = nullptr;
};

} // namespace qz::olm
