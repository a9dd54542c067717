// The property bag against a plain unordered map of variants doing the same work: set and get
// per kind, a clone of a bag of 200 tags, and the enumeration of its tags in ascending order.
#include "kzcom/CkzDynamicPropertyBag.h"

#include "platform/bstr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace {

using tValue =
    std::variant<bool, int32_t, uint32_t, double, GUID, std::u16string, kzSysAttrTimestampUTC>;
using tMap = std::unordered_map<uint32_t, tValue>;

constexpr ULONG kTag = 0x101D000;
constexpr GUID kGuid = {
    0x189A09B2, 0xE07E, 0x42CD, {0x95, 0x51, 0x7C, 0x57, 0x7B, 0xCA, 0x8B, 0xC9}};
constexpr kzSysAttrTimestampUTC kStamp = {1, 3800000000};
constexpr const char16_t* kText = u"PXI1Slot2";

// The caller holds the reference and must Release it.
IkzSysPropertyBag4* newBag() {
    nQZQUOBES100::tStatus l_status;
    return nQZPXISYSEXPERT_4_0_1::createPropertyBag(&l_status);
}

// Stores a fixed value per kind, the same one that sample() gives the map, so both sides handle
// equal data. A kind without a case of its own is stored as a timestamp.
HRESULT bagSet(IkzSysPropertyBag4* a_pBag, ULONG a_tag, int64_t a_kind) {
    switch (a_kind) {
    case kKzSysKindBool:
        return a_pBag->SetBool(a_tag, TRUE);
    case kKzSysKindLong:
        return a_pBag->SetLong(a_tag, -5);
    case kKzSysKindULong:
        return a_pBag->SetULong(a_tag, 5);
    case kKzSysKindDouble:
        return a_pBag->SetDouble(a_tag, 2.5);
    case kKzSysKindGuid:
        return a_pBag->SetGuid(a_tag, &kGuid);
    case kKzSysKindString:
        return a_pBag->SetString(a_tag, kText);
    default:
        return a_pBag->SetTimestamp(a_tag, &kStamp);
    }
}

HRESULT bagGet(IkzSysPropertyBag4* a_pBag, ULONG a_tag, int64_t a_kind) {
    switch (a_kind) {
    case kKzSysKindBool: {
        BOOL l_value;
        return a_pBag->GetBool(a_tag, &l_value);
    }
    case kKzSysKindLong: {
        LONG l_value;
        return a_pBag->GetLong(a_tag, &l_value);
    }
    case kKzSysKindULong: {
        ULONG l_value;
        return a_pBag->GetULong(a_tag, &l_value);
    }
    case kKzSysKindDouble: {
        double l_value;
        return a_pBag->GetDouble(a_tag, &l_value);
    }
    case kKzSysKindGuid: {
        GUID l_value;
        return a_pBag->GetGuid(a_tag, &l_value);
    }
    case kKzSysKindString: {
        BSTR l_value;
        const HRESULT l_result = a_pBag->GetString(a_tag, &l_value);
        // The caller owns the returned string, so allocating and freeing it both count in the
        // measured time.
        qzplat::sysFreeString(l_value);
        return l_result;
    }
    default: {
        kzSysAttrTimestampUTC l_value;
        return a_pBag->GetTimestamp(a_tag, &l_value);
    }
    }
}

// The explicit types matter: each value must land in its own alternative of tValue, because mapSet
// compares the alternatives' indexes.
tValue sample(int64_t a_kind) {
    switch (a_kind) {
    case kKzSysKindBool:
        return true;
    case kKzSysKindLong:
        return int32_t{-5};
    case kKzSysKindULong:
        return uint32_t{5};
    case kKzSysKindDouble:
        return 2.5;
    case kKzSysKindGuid:
        return kGuid;
    case kKzSysKindString:
        return std::u16string(kText);
    default:
        return kStamp;
    }
}

// The map refuses a value of another kind, as the bag does.
bool mapSet(tMap& a_rMap, uint32_t a_tag, tValue&& a_value) {
    // try_emplace leaves a_value untouched when the tag is already there, which is why the lines
    // below may still read and move it. A plain emplace could already have moved it away.
    const auto [l_found, l_inserted] = a_rMap.try_emplace(a_tag, std::move(a_value));
    if (!l_inserted) {
        // A tag holding an int32_t (index 1) refuses a double (index 3) and keeps its old value.
        if (l_found->second.index() != a_value.index()) {
            return false;
        }
        l_found->second = std::move(a_value);
    }
    return true;
}

// Only the first pass inserts the tag; the later ones overwrite it with a value of the same kind.
void BM_SetBag(benchmark::State& a_state) {
    IkzSysPropertyBag4* l_pBag = newBag();
    for (auto _ : a_state) {
        benchmark::DoNotOptimize(bagSet(l_pBag, kTag, a_state.range(0)));
    }
    l_pBag->Release();
}
// One run per kind from 1 to 7, which the benchmark reads back through range(0).
BENCHMARK(BM_SetBag)->DenseRange(1, 7)->ArgName("kind");

void BM_SetMap(benchmark::State& a_state) {
    tMap l_map;
    for (auto _ : a_state) {
        // The value is built anew in each pass because mapSet may move from it, so for strings its
        // construction is part of the time.
        benchmark::DoNotOptimize(mapSet(l_map, kTag, sample(a_state.range(0))));
    }
}
BENCHMARK(BM_SetMap)->DenseRange(1, 7)->ArgName("kind");

void BM_GetBag(benchmark::State& a_state) {
    IkzSysPropertyBag4* l_pBag = newBag();
    // Set once before the loop, so that the timed gets find the tag.
    bagSet(l_pBag, kTag, a_state.range(0));
    for (auto _ : a_state) {
        benchmark::DoNotOptimize(bagGet(l_pBag, kTag, a_state.range(0)));
    }
    l_pBag->Release();
}
BENCHMARK(BM_GetBag)->DenseRange(1, 7)->ArgName("kind");

void BM_GetMap(benchmark::State& a_state) {
    tMap l_map;
    // The loop dereferences the result of find() unchecked and relies on this entry being there.
    mapSet(l_map, kTag, sample(a_state.range(0)));
    for (auto _ : a_state) {
        // A copy out, as the bag hands out copies.
        tValue l_value = l_map.find(kTag)->second;
        benchmark::DoNotOptimize(l_value);
    }
}
BENCHMARK(BM_GetMap)->DenseRange(1, 7)->ArgName("kind");

constexpr ULONG kBagSize = 200;

// Tags run from 0x1000000 in steps of 0x1000 up to 0x10C7000, and the kinds cycle through 1 to 7.
// As 200 = 28 × 7 + 4, kinds 1 to 4 occur 29 times and the others 28 times. The caller releases
// the bag.
IkzSysPropertyBag4* fullBag() {
    IkzSysPropertyBag4* l_pBag = newBag();
    for (ULONG l_i = 0; l_i < kBagSize; ++l_i) {
        bagSet(l_pBag, 0x1000000 + l_i * 0x1000, l_i % 7 + 1);
    }
    return l_pBag;
}

// Uses the same tags and kinds as fullBag, so the clone and enumeration benchmarks compare equal
// contents.
tMap fullMap() {
    tMap l_map;
    for (uint32_t l_i = 0; l_i < kBagSize; ++l_i) {
        mapSet(l_map, 0x1000000 + l_i * 0x1000, sample(l_i % 7 + 1));
    }
    return l_map;
}

void BM_CloneBag(benchmark::State& a_state) {
    IkzSysPropertyBag4* l_pBag = fullBag();
    for (auto _ : a_state) {
        IkzSysPropertyBag4* l_pClone = nullptr;
        l_pBag->Clone(&l_pClone);
        // Releasing the clone belongs to the timed work, just as the map's copy is destroyed at
        // the end of each pass.
        l_pClone->Release();
    }
    l_pBag->Release();
}
BENCHMARK(BM_CloneBag);

void BM_CloneMap(benchmark::State& a_state) {
    const tMap l_map = fullMap();
    for (auto _ : a_state) {
        tMap l_clone(l_map);
        benchmark::DoNotOptimize(l_clone);
    }
}
BENCHMARK(BM_CloneMap);

void BM_EnumerateBag(benchmark::State& a_state) {
    IkzSysPropertyBag4* l_pBag = fullBag();
    for (auto _ : a_state) {
        // An enumerator is used up by one walk, so every pass asks for a new one and its creation
        // is timed as well.
        IkzSysEnumPropertyTag* l_pTags = nullptr;
        l_pBag->GetPropertyTags(&l_pTags);
        ULONG l_tag = 0;
        // Fetches one tag per call; by COM convention the count pointer may be null when a single
        // element is asked for. Next returns something other than S_OK when no tag is left, which
        // ends the loop.
        while (l_pTags->Next(1, &l_tag, nullptr) == S_OK) {
            benchmark::DoNotOptimize(l_tag);
        }
        l_pTags->Release();
    }
    l_pBag->Release();
}
BENCHMARK(BM_EnumerateBag);

void BM_EnumerateMap(benchmark::State& a_state) {
    const tMap l_map = fullMap();
    for (auto _ : a_state) {
        // A private copy in ascending order, as the bag hands out.
        std::vector<uint32_t> l_tags;
        // Reserving up front leaves a single allocation for the 200 tags.
        l_tags.reserve(l_map.size());
        for (const auto& l_entry : l_map) {
            l_tags.push_back(l_entry.first);
        }
        // An unordered map iterates in no particular order, so the ascending order has to be made
        // here.
        std::sort(l_tags.begin(), l_tags.end());
        for (const uint32_t l_tag : l_tags) {
            benchmark::DoNotOptimize(l_tag);
        }
    }
}
BENCHMARK(BM_EnumerateMap);

} // namespace
