/*
 * Wraps the library's raw handles in objects that own them: copying an item duplicates its handle,
 * moving takes it over, and destruction closes it. Calls that can fail report into a private
 * status, which is checked after the result is stored, so a failure becomes an exception while an
 * opened handle already has an owner. Lists go through containedItems, which walks a library
 * container and builds the element type the caller names. Items only borrow the library pointer,
 * so the library must outlive them.
 */
#include "deps/yandle/Item.h"

#include "deps/wrapper/callSite.h"
#include "foundation/qzerr/Exception.h"

#include <exception>
#include <utility>

namespace qzyandle {

namespace {

// The private JSON status of one library call.
class tCallStatus {
public:
    tCallStatus() = default;
    ~tCallStatus() { qzwrapper::releaseText(m_Status); }
    tCallStatus(const tCallStatus&) = delete;
    tCallStatus& operator=(const tCallStatus&) = delete;

    tQzJsonStatus* get() { return &m_Status; }

    // True when the call succeeded. A failure throws qzerr::Exception with the status, unless
    // an exception is propagating: then it only answers false.
    bool check() {
        // A warning counts as success: code 5 returns true and is dropped with the status, while
        // -5 goes on to the throw.
        if (m_Status.code >= 0) {
            return true;
        }
        // Throwing while another exception unwinds the stack could end the program, so the failure
        // is only returned. Callers that ignore the result then carry on with whatever the library
        // gave back.
        if (std::uncaught_exceptions() < 1) {
            throw qzerr::Exception(m_Status);
        }
        return false;
    }

private:
    tQzJsonStatus m_Status;
};

// Destroys a container on every way out of a list operation.
class tContainer {
public:
    tContainer(YANDLELibrary* a_pLibrary, uint64_t a_Handle) noexcept
        : m_pLibrary(a_pLibrary), m_Handle(a_Handle) {}
    ~tContainer() {
        // A handle of 0 means that no container was obtained, so there is nothing to destroy.
        if (m_Handle != 0) {
            m_pLibrary->destroyItemContainer(m_Handle);
        }
    }
    tContainer(const tContainer&) = delete;
    tContainer& operator=(const tContainer&) = delete;

    uint64_t handle() const { return m_Handle; }

private:
    YANDLELibrary* m_pLibrary;
    uint64_t m_Handle;
};

} // namespace

Item::Item(const Item& a_rOther) : Item(a_rOther.m_pLibrary, 0) {
    // Delegated: should the duplicate fail, this object's destructor closes what it holds.
    if (a_rOther.m_Handle != 0 && m_pLibrary != nullptr) {
        // Reached only with a real handle. A source that was moved from has a null library, and
        // its copy is simply empty too.
        tCallStatus l_status;
        m_Handle = m_pLibrary->duplicate(a_rOther.m_Handle, l_status.get());
        l_status.check();
    }
}

Item& Item::operator=(const Item& a_rOther) {
    if (this != &a_rOther) {
        // The duplicate is made before this object changes, so a failed copy leaves it as it was.
        // After the swap, l_copy holds the old handle and closes it at the end of the block.
        Item l_copy(a_rOther);
        swap(l_copy);
    }
    return *this;
}

Item::Item(Item&& a_rOther) noexcept
    : m_pLibrary(a_rOther.m_pLibrary), m_Handle(a_rOther.m_Handle) {
    // Without a library the source's destructor skips close, so the handle is closed once, by its
    // new owner.
    a_rOther.m_pLibrary = nullptr;
    a_rOther.m_Handle = 0;
}

Item& Item::operator=(Item&& a_rOther) noexcept {
    if (this != &a_rOther) {
        // Going through l_taken empties the source at once and closes this object's old handle
        // here; a direct swap would leave that handle open in the source.
        Item l_taken(std::move(a_rOther));
        swap(l_taken);
    }
    return *this;
}

Item::~Item() {
    // The test is on the library and not on the handle, so close also receives 0 from an item that
    // never got one.
    if (m_pLibrary != nullptr) {
        m_pLibrary->close(m_Handle);
    }
}

void Item::swap(Item& a_rOther) noexcept {
    std::swap(m_pLibrary, a_rOther.m_pLibrary);
    std::swap(m_Handle, a_rOther.m_Handle);
}

std::string Item::getStringAttribute(uint32_t a_AttributeId) const {
    tCallStatus l_status;
    const char* l_pText = m_pLibrary->getStringAttribute(m_Handle, a_AttributeId, l_status.get());
    l_status.check();
    // A null text becomes an empty string, so callers cannot tell a missing text from an empty
    // one.
    return l_pText != nullptr ? std::string(l_pText) : std::string();
}

uint32_t Item::getU32Attribute(uint32_t a_AttributeId) const {
    tCallStatus l_status;
    const uint32_t l_value = m_pLibrary->getU32Attribute(m_Handle, a_AttributeId, l_status.get());
    l_status.check();
    return l_value;
}

std::vector<Item> Item::getContainedItems(uint32_t a_ContainerKind) const {
    return containedItems<Item>(a_ContainerKind);
}

template <class tElement>
std::vector<tElement> Item::containedItems(uint32_t a_ContainerKind) const {
    // Starts empty, and the early returns below hand back what was gathered up to that point.
    std::vector<tElement> l_list;
    uint64_t l_container = 0;
    {
        tCallStatus l_status;
        l_container = m_pLibrary->getItemContainer(m_Handle, a_ContainerKind, l_status.get());
        if (!l_status.check()) {
            tContainer l_release(m_pLibrary, l_container);
            return l_list;
        }
    }
    // Declared before the walk so that the container outlives the iterator and is destroyed on
    // each return or throw below.
    const tContainer l_owned(m_pLibrary, l_container);
    uint64_t l_iterator = 0;
    {
        tCallStatus l_status;
        l_iterator = m_pLibrary->ItemIterator_begin(l_container, l_status.get());
        if (!l_status.check()) {
            return l_list;
        }
    }
    // The end is asked for again before each fetch. With two items the calls run end, next, end,
    // next, end, and the third end equals the iterator and finishes the list; an empty container
    // stops at the first.
    for (;;) {
        uint64_t l_end = 0;
        {
            tCallStatus l_status;
            l_end = m_pLibrary->ItemIterator_end(l_container, l_status.get());
            if (!l_status.check()) {
                return l_list;
            }
        }
        if (l_end == l_iterator) {
            return l_list;
        }
        tCallStatus l_status;
        {
            // The fetched handle is closed when this scope ends, also when the copy throws.
            const tElement l_fetched(m_pLibrary, m_pLibrary->ItemIterator_nextItem(
                                                     l_container, &l_iterator, l_status.get()));
            // l_fetched is const, so this copies it through duplicate and the list gets a handle
            // of its own.
            l_list.push_back(l_fetched);
        }
        // A failure that cannot be raised ends the list: an iterator that did not advance
        // would never reach the end.
        if (!l_status.check()) {
            return l_list;
        }
    }
}

// The caller has to pair tResult with a matching a_Kind; nothing here checks that the opened item
// is of that type.
template <class tResult> tResult Item::openContaining(uint32_t a_Kind) const {
    tCallStatus l_status;
    // Wrapped before the check, so that a handle returned together with an error is closed when
    // check throws.
    tResult l_item(m_pLibrary, m_pLibrary->openContainingItem(m_Handle, a_Kind, l_status.get()));
    l_status.check();
    return l_item;
}

std::shared_ptr<Session> Session::openPXISession(YANDLELibrary* a_pLibrary, uint32_t a_Flags) {
    tCallStatus l_status;
    // The session is shared, so its handle is closed when the last shared_ptr to it goes away.
    std::shared_ptr<Session> l_pSession =
        std::make_shared<Session>(a_pLibrary, a_pLibrary->openPXISession(a_Flags, l_status.get()));
    l_status.check();
    return l_pSession;
}

Device Session::openDeviceByAddr(uint64_t a_Address) const {
    tCallStatus l_status;
    Device l_device(m_pLibrary, m_pLibrary->openDeviceByAddr(m_Handle, a_Address, l_status.get()));
    l_status.check();
    return l_device;
}

Chassis Session::openChassisByNumber(uint32_t a_ChassisNumber) const {
    tCallStatus l_status;
    Chassis l_chassis(m_pLibrary,
                      m_pLibrary->openChassisByNumber(m_Handle, a_ChassisNumber, l_status.get()));
    l_status.check();
    return l_chassis;
}

std::vector<Chassis> Session::getChassis() const {
    // The element type and the kind constant must agree, here and in the other list getters,
    // because the handles carry no type.
    return containedItems<Chassis>(kChassisOfSession);
}

uint32_t Session::waitForSessionInvalidation(uint32_t a_TimeoutMs) const {
    tCallStatus l_status;
    const uint32_t l_result =
        m_pLibrary->waitForSessionInvalidation(m_Handle, a_TimeoutMs, l_status.get());
    // Only a negative status code throws; the library's own result value is returned without being
    // interpreted.
    l_status.check();
    return l_result;
}

void Session::cancelWaitForInvalidation() const {
    // The call takes no status, so nothing is thrown if it has no effect.
    m_pLibrary->cancelWaitForInvalidation(m_Handle);
}

std::vector<Slot> Chassis::getSlots() const {
    return containedItems<Slot>(kSlotsOfChassis);
}

std::vector<TriggerBridge> Chassis::getTriggerBridges() const {
    return containedItems<TriggerBridge>(kTriggerBridgesOfChassis);
}

Slot Chassis::openSlot2() const {
    tCallStatus l_status;
    // The slot number is fixed at 2, and the chassis handle is the parent.
    Slot l_slot(m_pLibrary, m_pLibrary->openSlotByNumber(m_Handle, 2, l_status.get()));
    l_status.check();
    return l_slot;
}

std::vector<Device> Slot::getDevices() const {
    return containedItems<Device>(kDevicesOfSlot);
}

Chassis Slot::openChassis() const {
    return openContaining<Chassis>(kContainingChassis);
}

Slot Device::openSlot() const {
    return openContaining<Slot>(kContainingSlot);
}

Chassis Device::openChassis() const {
    return openContaining<Chassis>(kContainingChassis);
}

Address Device::getAddress() const {
    Address l_address;
    // The three parts are separate library calls, and a failure in one throws before a partly
    // filled address is returned, unless an exception is already propagating.
    l_address.m_Address2 = getU32Attribute(kDeviceAddress2);
    l_address.m_Address1 = getU32Attribute(kDeviceAddress1);
    l_address.m_Address0 = getU32Attribute(kDeviceAddress0);
    return l_address;
}

Chassis TriggerBridge::openChassis() const {
    return openContaining<Chassis>(kContainingChassis);
}

} // namespace qzyandle
