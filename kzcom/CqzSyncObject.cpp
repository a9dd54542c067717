/*
 * Allocates the lock's critical section on construction and frees it on destruction.
 */
#include "kzcom/CqzSyncObject.h"

namespace Fennwick {

CqzCS::CqzCS() : m_pSection(std::make_unique<qzplat::tCriticalSection>()) {}

CqzCS::~CqzCS() = default;

} // namespace Fennwick
