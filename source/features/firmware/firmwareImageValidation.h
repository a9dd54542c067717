// The checks an update runs on an image before it starts: vendor, model list, format, CRC and
// targets. The update protocol's validateImage is this body.
#pragma once

#include "deps/cfgapi/cCfgApiWrapper.h"
#include "foundation/status/tStatus.h"

#include "platform/kzsys/binaryimage.h"

#include <cstdint>
#include <string>

namespace nQZPXISYSEXPERT_4_0_1 {

// The vendor text (configuration attribute 256) of the maker's items.
inline constexpr char kMakerVendorName[] = "Carvell";

// The image's bytes as every reader takes them: GetData, whose result is recorded unless S_OK,
// then GetSize. a_rpData stays null when the image hands out none.
void getImageBytes(IkzSysBinaryImage* a_pImage, BYTE*& a_rpData, ULONG& a_rSize,
                   nQZQUOBES100::tStatus* a_pStatus);

// The image checks for a device of model a_Model (steps after the item's attributes). Refusals:
// 0x80040387 no data, a model list of 256 characters or more, or a CRC mismatch; 0x80040386 no
// list item fits the model; 0x80040392 a format outside 1..5 or an unknown target; lookup
// failures with their own codes. The package version becomes "" for format 1, else the
// "PackageVersion::" value. The first error stays; nothing happens when the status holds one.
void validateImageContent(IkzSysBinaryImage* a_pImage, const std::string& a_Model,
                          std::string& a_rPackageVersion, nQZQUOBES100::tStatus* a_pStatus);

// The whole validation: the item's vendor (attribute 256) must be the maker's, else 0x80040386;
// its model (attribute 257) goes into a_rModel, then the image checks follow.
void validateFirmwareImage(IkzSysBinaryImage* a_pImage, nQzPxiCfgWrapper::cCfgApiWrapper& a_rCfgApi,
                           uint64_t a_Item, std::string& a_rModel, std::string& a_rPackageVersion,
                           nQZQUOBES100::tStatus* a_pStatus);

} // namespace nQZPXISYSEXPERT_4_0_1
