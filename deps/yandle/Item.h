// The handles of the Yandle session library as value classes: each object owns one handle of
// the library, closes it when it ends and takes a new one (qzyandle_duplicate) when copied.
//
// Every operation calls the library with a private JSON status; a failure becomes a
// qzerr::Exception carrying that status, unless another exception is propagating, in which
// case the failure is dropped and the result returned as it came. A handle the library returned
// is owned by its object at once, so it is closed on every path, an exception's included.
//
// A handle object is used by one thread at a time; only waitForSessionInvalidation and
// cancelWaitForInvalidation of one session are meant for two threads.
#pragma once

#include "deps/yandle/YANDLELibrary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qzyandle {

// Container kinds.
inline constexpr uint32_t kChassisOfSession = 0;
inline constexpr uint32_t kSlotsOfChassis = 4096;
inline constexpr uint32_t kTriggerBridgesOfChassis = 4097;
inline constexpr uint32_t kDevicesOfSlot = 8192;

// Kinds of the containing item.
inline constexpr uint32_t kContainingChassis = 1;
inline constexpr uint32_t kContainingSlot = 2;

// The attributes a device's address is read from.
inline constexpr uint32_t kDeviceAddress0 = 12288;
inline constexpr uint32_t kDeviceAddress1 = 12289;
inline constexpr uint32_t kDeviceAddress2 = 12290;

// A device's address record: 0, then its u32 attributes 12288, 12289 and 12290.
struct Address {
    uint32_t m_Zero = 0;
    uint32_t m_Address0 = 0;
    uint32_t m_Address1 = 0;
    uint32_t m_Address2 = 0;

    bool operator==(const Address&) const = default;
};

class Item {
public:
    // Takes ownership of a_Handle (0 for none). The library is not owned; it outlives the item.
    Item(YANDLELibrary* a_pLibrary, uint64_t a_Handle) noexcept
        : m_pLibrary(a_pLibrary), m_Handle(a_Handle) {}
    // A new handle to the same item; a null handle stays null without a call.
    Item(const Item& a_rOther);
    Item& operator=(const Item& a_rOther);
    // Takes the handle over; the source is left without library and handle and closes nothing.
    Item(Item&& a_rOther) noexcept;
    Item& operator=(Item&& a_rOther) noexcept;
    // Closes the handle, a null one too; never throws.
    virtual ~Item();

    // The text attribute; a null text of the library is the empty text.
    virtual std::string getStringAttribute(uint32_t a_AttributeId) const;
    virtual uint32_t getU32Attribute(uint32_t a_AttributeId) const;
    // The items of the container kind, each owning a handle of its own.
    virtual std::vector<Item> getContainedItems(uint32_t a_ContainerKind) const;

    uint64_t handle() const noexcept { return m_Handle; }
    YANDLELibrary* library() const noexcept { return m_pLibrary; }

protected:
    // A list of the container kind's items as objects of tElement.
    template <class tElement> std::vector<tElement> containedItems(uint32_t a_ContainerKind) const;
    // The containing item of the kind, as an object of tResult.
    template <class tResult> tResult openContaining(uint32_t a_Kind) const;

    YANDLELibrary* m_pLibrary;
    uint64_t m_Handle;

private:
    void swap(Item& a_rOther) noexcept;
};

class Chassis;
class Slot;
class Device;
class TriggerBridge;

class Session : public Item {
public:
    using Item::Item;

    // Opens a PXI session through the library (the system opens it with flags 0), shared and made
    // in one allocation.
    static std::shared_ptr<Session> openPXISession(YANDLELibrary* a_pLibrary, uint32_t a_Flags);

    virtual Device openDeviceByAddr(uint64_t a_Address) const;
    virtual Chassis openChassisByNumber(uint32_t a_ChassisNumber) const;
    virtual std::vector<Chassis> getChassis() const;
    // 1 when the session was invalidated, 0 when the time-out passed or the wait was cancelled.
    virtual uint32_t waitForSessionInvalidation(uint32_t a_TimeoutMs) const;
    // Ends a wait of another thread on this session; never throws.
    virtual void cancelWaitForInvalidation() const;
};

class Chassis : public Item {
public:
    using Item::Item;

    virtual std::vector<Slot> getSlots() const;
    virtual std::vector<TriggerBridge> getTriggerBridges() const;
    // The chassis's slot number 2.
    Slot openSlot2() const;
};

class Slot : public Item {
public:
    using Item::Item;

    virtual std::vector<Device> getDevices() const;
    virtual Chassis openChassis() const;
};

class Device : public Item {
public:
    using Item::Item;

    virtual Slot openSlot() const;
    virtual Chassis openChassis() const;
    // Reads attributes 12290, 12289 and 12288, in this order.
    virtual Address getAddress() const;
};

class TriggerBridge : public Item {
public:
    using Item::Item;

    virtual Chassis openChassis() const;
};

} // namespace qzyandle
