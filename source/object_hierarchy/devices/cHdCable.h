// An HD trigger cable between chassis: one cable bus, named from the cable's identifier
// (configuration attribute 282, three pieces separated by '#'). Everything is published once at
// initialisation; nothing is refreshed afterwards.
#pragma once

#include "source/object_hierarchy/iObject.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

inline constexpr uint32_t kCategoryHdCable = 0x1000000;
// An identifier that is not made of exactly three pieces.
inline constexpr int32_t kHdCableIdMalformed = -313221;

// Cuts the text at every '#', dropping empty pieces; with exactly three pieces, field 1 is the
// second and field 2 the third, and the result is 0. Otherwise both fields stay as they were and
// the result is -313221.
int32_t splitHdCableId(const std::string& a_Text, std::string& a_rField1, std::string& a_rField2);

class cHdCable : public iObject {
public:
    cHdCable(cPxiSystemCache* a_pParent, uint64_t a_Item, tStatus* a_pStatus);
    ~cHdCable() override;

    static iObject* create(cPxiSystemCache* a_pParent, uint64_t a_Item, uint32_t a_Flags,
                           tStatus* a_pStatus);

    // The base's initialize, then the cable's tags. An identifier of the wrong shape gives empty
    // fields, no error.
    void initialize(tStatus* a_pStatus) override;
    // Nothing: the tags are fixed at initialisation.
    void refreshProperties(const tTagList& a_rTags, tStatus* a_pStatus) override;
    void initializeLocation(tStatus* a_pStatus) override;
    void collectPropertyTags(tTagList& a_rTags,
                             const nQzPxiCfgWrapper::tCfgApiNotification* a_pRecord,
                             tStatus* a_pStatus) override;
    void initializeCategory(tStatus* a_pStatus) override;

private:
    void initializeCable(tStatus* a_pStatus);
};

} // namespace nQZPXISYSEXPERT_4_0_1
