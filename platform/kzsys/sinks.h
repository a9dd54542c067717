// The host's sinks: the item sink of an enumeration and the notification sink of item events.
// The host gives them no identifiers; the expert never queries them.
#pragma once

#include "platform/kzsys/enumerators.h"
#include "platform/kzsys/propertybag.h"
#include "platform/unknown.h"

struct IkzSysExpert3;

// Host event codes handed to the notification sink.
enum : ULONG {
    kKzSysEventItemAdded = 1,
    kKzSysEventItemRemoved = 2,
    kKzSysEventItemChanged = 3,
};

struct IkzSysItemSink : IUnknown {
    // The host's; the expert does not call them.
    virtual HRESULT Reserved3() = 0;
    virtual HRESULT Reserved4() = 0;
    // One item's bag; the sink adds a reference of its own when it keeps it.
    virtual HRESULT OnItem(IkzSysPropertyBag4* a_pBag) = 0;
};

struct IkzSysNotificationSink : IUnknown {
    // One event with the names of its items; the sink adds a reference of its own to the
    // enumerator when it keeps it. The expert ignores the result.
    virtual HRESULT OnItemEvent(IkzSysExpert3* a_pOwner, ULONG a_code,
                                IkzSysEnumStringList* a_pNames) = 0;
};
