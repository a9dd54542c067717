#include "source/cRunKzsExpertThread.h"

#include "source/kzsLibrary.h"

#include "platform/kzsys/configuration.h"

#include <new>

namespace nQZPXISYSEXPERT_4_0_1 {
namespace {

// The expert whose run the thread asks for: {7CA60370-B4BB-11D3-8C4F-00A02416C493}.
constexpr GUID kRerunExpertId = {
    0x7CA60370, 0xB4BB, 0x11D3, {0x8C, 0x4F, 0x00, 0xA0, 0x24, 0x16, 0xC4, 0x93}};
constexpr uint32_t kRerunConfigurationFlags = 0x840;
// The first argument of the run request.
constexpr ULONG kRunMode = 1;

// Asks the host to run the expert again; the results are of no use to the committing code.
void askHostToRerun() {
    IUnknown* const l_pConfiguration =
        getHostConfiguration(kRerunConfigurationFlags, nullptr, nullptr);
    if (l_pConfiguration == nullptr) {
        return;
    }
    IkzSysConfiguration* l_pRunner = nullptr;
    if (SUCCEEDED(l_pConfiguration->QueryInterface(IID_IkzSysConfiguration,
                                                   reinterpret_cast<void**>(&l_pRunner))) &&
        l_pRunner != nullptr) {
        static_cast<void>(l_pRunner->RunExpert(kRunMode, &kRerunExpertId));
        l_pRunner->Release();
    }
    l_pConfiguration->Release();
}

} // namespace

cRunKzsExpertThread::cRunKzsExpertThread(nQZQUOBES100::tStatus* a_pStatus) {
    m_pWakeEvent.reset(new (std::nothrow) qzplat::tEvent(qzplat::tEventReset::kAuto, false));
    if (m_pWakeEvent == nullptr) {
        nQZQUOBES100::setStatusWithComponent(a_pStatus, kQUOBEStatusOSFault, nullptr, __FILE__,
                                             __LINE__);
        return;
    }
    start(*this, a_pStatus);
}

cRunKzsExpertThread::~cRunKzsExpertThread() {
    if (!m_Stop.exchange(true)) {
        if (m_pWakeEvent != nullptr) {
            m_pWakeEvent->set();
        }
        // Every thread started is joined, also one whose start was reported as failed.
        if (handle().isOpen()) {
            handle().wait();
            clearRunning();
        }
    }
    m_pWakeEvent.reset();
}

void cRunKzsExpertThread::requestRerun() {
    if (!m_Stop.load() && m_pWakeEvent != nullptr) {
        m_pWakeEvent->set();
    }
}

void cRunKzsExpertThread::run() {
    for (;;) {
        if (m_Stop.load()) {
            return;
        }
        m_pWakeEvent->wait();
        if (m_Stop.load()) {
            return;
        }
        if (initializeHostLibrary() < 0) {
            return;
        }
        askHostToRerun();
        static_cast<void>(finalizeHostLibrary());
    }
}

} // namespace nQZPXISYSEXPERT_4_0_1
