// A PCI slot path: a root number and device-function bytes (device × 8 + function), front
// first, with the text form MR<root>:<element>,<element>... in two upper-case hexadecimal
// digits each, for example MR00:08,00,1C.
#pragma once

#include "foundation/pxidrivertools/BasicString.h"
#include "foundation/status/tStatus.h"

#include <cstdint>
#include <list>
#include <string_view>

namespace nQzPxiDriverTools_1_0 {

// A text or step that the slot path cannot take, and an empty path where an element is needed.
inline constexpr int32_t kStatusBadSlotPath = -313325;
inline constexpr int32_t kStatusEmptySlotPath = -313324;

class cSlotPath {
public:
    // The answer of the getters on failure.
    static constexpr uint8_t kInvalid = 255;

    cSlotPath() = default;
    virtual ~cSlotPath();

    // Every operation but clear hands an error of the path's own status on to the caller's
    // status and then does nothing; the ones that change the path do nothing either when the
    // caller's status holds an error.

    // Replaces root and elements from "MR", two hexadecimal digits and ":" before the elements,
    // or a decimal root from 0 to 255 directly followed by ":", or no prefix (root 0). Elements
    // are hexadecimal, separated by commas; the list ends where the character two places after
    // an element's start is not a comma, or after a final comma. A bad element or root is
    // -313325; the elements read before it stay.
    void parse(const char* a_pText, nQZQUOBES100::tStatus* a_pStatus);

    // The text form; a_rText is emptied first.
    void toString(tString& a_rText, nQZQUOBES100::tStatus* a_pStatus) const;
    // The elements part of the text form alone ("08,00,1C"); a_rText is emptied first.
    void formatElements(tString& a_rText, nQZQUOBES100::tStatus* a_pStatus) const;

    uint8_t getRoot(nQZQUOBES100::tStatus* a_pStatus) const;
    // The front element; 255 with -313324 when the path is empty.
    uint8_t getFront(nQZQUOBES100::tStatus* a_pStatus) const;
    // Inserts (device shifted left by 3) OR function at the front.
    void pushFront(uint8_t a_device, uint8_t a_function, nQZQUOBES100::tStatus* a_pStatus);

    // Applies comma-separated steps in order, stopping at the first error: "d<device>f<function>"
    // inserts a new front element (device 0 to 31, function 0 to 7), "f<function>" replaces the
    // function of the front element, "-" removes the front element. A step on an empty path or
    // of any other form is -313325 (an "f" step on an empty path reports -313324 first).
    void applySteps(const tString& a_steps, nQZQUOBES100::tStatus* a_pStatus);

    // Removes all elements.
    void clear();

private:
    bool isBlocked(nQZQUOBES100::tStatus* a_pStatus) const;
    void applyStep(std::string_view a_step, nQZQUOBES100::tStatus* a_pStatus);

    std::list<uint8_t> m_Elements;
    uint8_t m_Root = 0;
    nQZQUOBES100::tStatus m_OwnStatus;
};

} // namespace nQzPxiDriverTools_1_0
