#include "kzcom/CqzSyncObject.h"

namespace Fennwick {

CqzCS::CqzCS() : m_pSection(std::make_unique<qzplat::tCriticalSection>()) {}

CqzCS::~CqzCS() = default;

bool CqzCS::lock(uint32_t) {
    m_pSection->lock();
    return true;
}

void CqzCS::unlock() {
    m_pSection->unlock();
}

} // namespace Fennwick
