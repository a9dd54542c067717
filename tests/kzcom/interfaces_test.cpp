/*
 * Pins the binary contract between these interface declarations and the host that calls them.
 * Compile-time checks reject an interface whose object is more than a single table pointer, and
 * the two tests compare method slots and identifiers with literal values. The slot test works on
 * the bits of member pointers, so it depends on the Itanium C++ ABI. Since the host finds methods
 * by position, inserting, removing or reordering a virtual method changes what it calls even
 * though everything here still compiles.
 */
#include "foundation/qz/olm/Guid.h"

#include "platform/kzsys/binaryimage.h"
#include "platform/kzsys/configuration.h"
#include "platform/kzsys/enumerators.h"
#include "platform/kzsys/expert.h"
#include "platform/kzsys/propertybag.h"
#include "platform/kzsys/sinks.h"
#include "platform/utf.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

// The host lays its tables out by declaration order: no data, no destructor in the table.
template <class tInterface> constexpr bool isHostInterface() {
    // The size check rejects data members and also a second base with its own table, since either
    // makes the object larger than one pointer. A virtual destructor would take up table slots and
    // move the methods declared after it.
    return std::is_abstract_v<tInterface> && !std::has_virtual_destructor_v<tInterface> &&
           sizeof(tInterface) == sizeof(void*);
}
// A violation stops the build here, before a test can run.
static_assert(isHostInterface<IkzSysPropertyBag4>());
static_assert(isHostInterface<IkzSysEnumStringList>());
static_assert(isHostInterface<IkzSysEnumPropertyTag>());
static_assert(isHostInterface<IkzSysBinaryImage2>());
static_assert(isHostInterface<IkzSysExpert3>());
static_assert(isHostInterface<IkzSysExpertPlugPlay>());
static_assert(isHostInterface<IkzSysExpertFirmware2>());
static_assert(isHostInterface<IkzSysExpertDiagnostic2>());
static_assert(isHostInterface<IkzSysExpertCreateDelete>());
static_assert(isHostInterface<IkzSysItemSink>());
static_assert(isHostInterface<IkzSysNotificationSink>());
static_assert(isHostInterface<IkzSysConfiguration>());

// The table slot of a virtual method (Itanium C++ ABI: a pointer to a virtual member holds
// one plus the slot's byte offset).
template <class tMethod> size_t slotOf(tMethod a_method) {
    // A member pointer is a pair of words, the second being the adjustment of the object pointer;
    // only the first is used here.
    static_assert(sizeof(tMethod) == 2 * sizeof(uintptr_t));
    uintptr_t l_words[2];
    // Copies the bytes because the language has no cast from a member pointer to an integer.
    std::memcpy(l_words, &a_method, sizeof(l_words));
    // With 8-byte pointers, slot 3 is stored as 1 + 3 * 8 = 25, and (25 - 1) / 8 gives 3 again.
    return (l_words[0] - 1) / sizeof(void*);
}

TEST(KzSysInterfaces, SlotsAreTheHostsOrder) {
    struct tCase {
        const char* name;
        size_t slot;
        size_t expected;
    };
    // QueryInterface, AddRef and Release fill slots 0 to 2, so an interface's first own method
    // sits at 3. The property bag shows why a placeholder counts: Reserved14 keeps slot 14
    // occupied between SetString at 13 and GetBool at 15, and without it the later methods would
    // each move down by one. Checking a late method such as RunExpert at 41 also catches a missing
    // or extra declaration anywhere before it.
    const tCase l_cases[] = {
        {"bag GetPropertyTags", slotOf(&IkzSysPropertyBag4::GetPropertyTags), 3},
        {"bag SetString", slotOf(&IkzSysPropertyBag4::SetString), 13},
        {"bag reserved", slotOf(&IkzSysPropertyBag4::Reserved14), 14},
        {"bag GetBool", slotOf(&IkzSysPropertyBag4::GetBool), 15},
        {"bag Clone", slotOf(&IkzSysPropertyBag4::Clone), 22},
        {"bag ClearModifiedTags", slotOf(&IkzSysPropertyBag4::ClearModifiedTags), 23},
        {"bag Lock", slotOf(&IkzSysPropertyBag4::Lock), 27},
        {"bag MarkModified", slotOf(&IkzSysPropertyBag4::MarkModified), 30},
        {"names Next", slotOf(&IkzSysEnumStringList::Next), 3},
        {"names Clone", slotOf(&IkzSysEnumStringList::Clone), 6},
        {"tags Clone", slotOf(&IkzSysEnumPropertyTag::Clone), 6},
        {"image GetSize", slotOf(&IkzSysBinaryImage2::GetSize), 3},
        {"image GetOptionalInfo", slotOf(&IkzSysBinaryImage2::GetOptionalInfo), 5},
        {"expert GetClassId", slotOf(&IkzSysExpert3::GetClassId), 3},
        {"expert Initialize", slotOf(&IkzSysExpert3::Initialize), 7},
        {"expert RefreshItemProperties", slotOf(&IkzSysExpert3::RefreshItemProperties), 12},
        {"expert SetItemProperties", slotOf(&IkzSysExpert3::SetItemProperties), 15},
        {"expert GetDynamicPropertyTags", slotOf(&IkzSysExpert3::GetDynamicPropertyTags), 17},
        {"plug and play", slotOf(&IkzSysExpertPlugPlay::SetNotificationSink), 3},
        {"firmware start", slotOf(&IkzSysExpertFirmware2::StartFirmwareUpdate), 4},
        {"firmware request", slotOf(&IkzSysExpertFirmware2::RequestFirmwareUpdate), 8},
        {"diagnostic RunSelfTest", slotOf(&IkzSysExpertDiagnostic2::RunSelfTest), 4},
        {"diagnostic ResetItem", slotOf(&IkzSysExpertDiagnostic2::ResetItem), 6},
        {"create-delete DeleteItem", slotOf(&IkzSysExpertCreateDelete::DeleteItem), 5},
        {"item sink", slotOf(&IkzSysItemSink::OnItem), 5},
        {"notification sink", slotOf(&IkzSysNotificationSink::OnItemEvent), 3},
        {"configuration RunExpert", slotOf(&IkzSysConfiguration::RunExpert), 41},
    };
    for (const tCase& l_case : l_cases) {
        // Expectations do not abort the loop, so one run names each slot that moved.
        EXPECT_EQ(l_case.slot, l_case.expected) << l_case.name;
    }
}

TEST(KzSysInterfaces, IdentifiersAreTheHosts) {
    struct tCase {
        // A reference to the declared constant, which outlives the table, so no identifier is
        // copied.
        const GUID& id;
        const char* text;
    };
    // The expected texts are written out independently of the constants, so a mistyped digit in a
    // declaration shows up. In the first row, FB09815D, 7F02 and 459F are the three number fields,
    // and 87B8 followed by the last group are the eight single bytes in order.
    const tCase l_cases[] = {
        {IID_IkzSysEnumStringList, "{FB09815D-7F02-459F-87B8-78227BE84126}"},
        {IID_IkzSysEnumPropertyTag, "{B21429CD-0DDD-48FA-9DDD-33A1CFA79CDE}"},
        {IID_IkzSysBinaryImage, "{28C277A2-23A7-4756-912C-39F9F5A5D56F}"},
        {IID_IkzSysBinaryImage2, "{53381F13-0F3D-457B-B73D-F83CE4AB1F16}"},
        {IID_IkzSysPropertyBag, "{3E2F201D-CABE-466F-93AE-502244C18DDE}"},
        {IID_IkzSysPropertyBag2, "{E275E061-297B-4463-A5F1-5D2D9D8F3898}"},
        {IID_IkzSysPropertyBag3, "{B122AAB9-2F03-4E75-A0D1-A0F7C7DF2838}"},
        {IID_IkzSysPropertyBag4, "{9F3973B1-2DAD-4ED7-98E5-DF0BDA39414C}"},
        {CLSID_QzRavelinExpert, "{A6121C52-7CCB-432C-A42F-E67276699731}"},
        {IID_IkzSysExpert3, "{9C257614-172D-4D5D-81BB-3D4F72BD30A4}"},
        {IID_IkzSysExpert2, "{B259235B-6978-4402-8910-E19E1295F326}"},
        {IID_IkzSysExpert, "{CF3357AD-3023-4121-A60E-2FF9B3A87BEE}"},
        {IID_IkzSysExpertInfo, "{A8D97CB7-BA52-43F6-ABFF-417631C6727A}"},
        {IID_IkzSysExpertPlugPlay, "{C20E7758-0346-431A-A411-BF7C1E736A60}"},
        {IID_IkzSysExpertFirmware2, "{56493845-09CC-471C-BA01-DA8152FB957C}"},
        {IID_IkzSysExpertFirmware, "{CBA9F8CF-4A00-47ED-BB45-42931EB93E9E}"},
        {IID_IkzSysExpertDiagnostic2, "{8862BB0E-7B94-4E93-82EE-B6CF158A6518}"},
        {IID_IkzSysExpertDiagnostic, "{E4B7D7F0-FFE3-4FA6-B215-935D2A27B243}"},
        {IID_IkzSysExpertCreateDelete, "{1AC3D864-B9C4-41EB-AC70-649FD825D14D}"},
        {IID_IkzSysConfiguration, "{7009D105-D533-11D4-AA68-005004D131EE}"},
    };
    for (const tCase& l_case : l_cases) {
        // The formatter yields wide text, which is converted to UTF-8 for the comparison. Braces,
        // hyphens and upper-case digits are part of the expected form.
        EXPECT_EQ(qzplat::toUtf8(qz::olm::GuidToString(l_case.id).view()), l_case.text);
    }
}

} // namespace
