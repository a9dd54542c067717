/*
 * Turns a null answer of the platform's COM task-memory calls into an exception, and keeps the
 * process allocator in an owner object that is made on first use and releases its reference when
 * destroyed.
 */
#include "foundation/qz/olm/TaskMem.h"

#include <new>

namespace qz::olm {
namespace {

class cProcessMalloc {
public:
    cProcessMalloc() {
        if (FAILED(qzplat::coGetMalloc(qzplat::kMemoryContextTask, &m_pMalloc))) {
            throw std::bad_alloc();
        }
    }
    ~cProcessMalloc() { m_pMalloc->Release(); }
    cProcessMalloc(const cProcessMalloc&) = delete;
    cProcessMalloc& operator=(const cProcessMalloc&) = delete;
    IMalloc& get() const { return *m_pMalloc; }

private:
    IMalloc* m_pMalloc = nullptr;
};

} // namespace

void* TaskMemAlloc(size_t a_bytes) {
    void* l_p = qzplat::taskMemAlloc(a_bytes);
    if (l_p == nullptr) {
        throw std::bad_alloc();
    }
    return l_p;
}

void* TaskMemRealloc(void* a_p, size_t a_bytes) {
    void* l_p = qzplat::taskMemRealloc(a_p, a_bytes);
    // For size 0 null is the normal answer, not a failure.
    if (l_p == nullptr && a_bytes != 0) {
        throw std::bad_alloc();
    }
    return l_p;
}

void TaskMemFree(void* a_p) {
    if (a_p != nullptr) {
        qzplat::taskMemFree(a_p);
    }
}

IMalloc& ProcessMalloc() {
    // Built on the first call, which the language makes thread-safe; when the constructor throws,
    // the next call tries again.
    static const cProcessMalloc s_malloc;
    return s_malloc.get();
}

} // namespace qz::olm
