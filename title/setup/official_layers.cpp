// The official's scene: which of the title's four scene variants is loaded, and the three layer
// descriptions its part list fills. A part list names a key for each layer; two tables of the title
// turn a key and an entry number into the pack entry of one model. Layer 2 names its four entries
// directly. The later steps of the load read the descriptions: a description whose key is 0 is
// absent. Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/setup/official_names.h"

namespace guest {
namespace {
using namespace official;

// The part list words the fills read.
constexpr uint32_t kListKey0 = 0, kListNameA = 4, kListNameB = 8, kListKey1 = 12, kListKey2 = 16, kListNames2 = 20;

// (x) -> 1 when lo <= x <= hi, compared as signed numbers.
void answer_in_range(int32_t lo, int32_t hi) {
    const int32_t x = static_cast<int32_t>(arg32(0));
    cpu.eax = x >= lo && x <= hi ? 1 : 0;
}
}  // namespace
}  // namespace guest

// (variant id) -> the first entry of the table holding it, 0 for none.
GUEST_FUNCTION(FindSceneVariant, 0x12C610) {
    frame_enter();
    cpu.eax = 0;
    for (uint32_t i = 0; i < kVariantCount; ++i) {
        const GuestVa entry = kSceneVariants + kVariantBytes * i;
        if (load32(entry) == arg32(0)) {
            cpu.eax = entry;
            break;
        }
    }
    frame_leave();
    ret();
}

// The side set-up keeps its own copy of this routine at the second entry.
GUEST_FUNCTION(IsInRange1To4, 0x12C65F, 0x155529) {
    frame_enter();
    answer_in_range(1, 4);
    frame_leave();
    ret();
}

GUEST_FUNCTION(IsInRange1To2, 0x12C686) {
    frame_enter();
    answer_in_range(1, 2);
    frame_leave();
    ret();
}

// (variant entry, mode): the three descriptions filled from entry 0 of the variant's part list;
// nothing is written when the variant has no part set or its part set no list.
GUEST_FUNCTION(FillLayerSpecs, 0x12C6DB) {
    constexpr GuestVa self = gva::FillLayerSpecs;
    frame_enter();
    const GuestVa part_set = load32(arg32(0) + kVariantPartSet);
    if (part_set == 0 || load32(part_set) == 0) {
        cpu.eax = 0;
    } else {
        call_cdecl(*this, gva::FillLayerSpec0, self, {part_set, load32(part_set), arg32(1)});
        call_cdecl(*this, gva::FillLayerSpec1, self, {part_set, load32(part_set), arg32(1)});
        call_cdecl(*this, gva::FillLayerSpec2, self, {part_set, load32(part_set), arg32(1)});
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// (part set, part list, mode): the key and, for a present layer, the entries for k = 1..5; the
// entries of an absent layer keep what they held.
GUEST_FUNCTION(FillLayerSpec0, 0x12C74F) {
    constexpr GuestVa self = gva::FillLayerSpec0;
    frame_enter();
    store32(kLayerDesc0 + kDescKey, load32(arg32(1) + kListKey0));
    store32(kLayerDesc0 + kDescShared, 0);
    if (load32(kLayerDesc0 + kDescKey) != 0) {
        for (uint32_t k = 1; k <= 5; ++k) {
            const uint32_t entry = call_cdecl(*this, gva::FindLayer0Entry, self, {load32(kLayerDesc0 + kDescKey), k, arg32(2)});
            store32(kLayerDesc0 + kDescEntries + 4 * (k - 1), entry);
        }
    }
    store32(kLayerDesc0 + 28, load32(arg32(1) + kListNameA));
    store32(kLayerDesc0 + 32, load32(arg32(1) + kListNameB));
    frame_leave();
    ret();
}

// (key, k, mode) -> the first layer-0 table entry of the key and entry number whose mode filter
// is 0 or the mode; 0 for key 0 or none.
GUEST_FUNCTION(FindLayer0Entry, 0x12C901) {
    frame_enter();
    cpu.eax = 0;
    if (arg32(0) != 0) {
        for (uint32_t n = 0; n < kLayer0Count; ++n) {
            const GuestVa e = kLayer0Table + kLayer0Bytes * n;
            if (load32(e + 4) == arg32(0) && load32(e + 0) == arg32(1) && (load32(e + 8) == 0 || load32(e + 8) == arg32(2))) {
                cpu.eax = e;
                break;
            }
        }
    }
    frame_leave();
    ret();
}

// (part set, part list, mode): as layer 0, with k = 1..4 and no mode filter.
GUEST_FUNCTION(FillLayerSpec1, 0x12C988) {
    constexpr GuestVa self = gva::FillLayerSpec1;
    frame_enter();
    store32(kLayerDesc1 + kDescKey, load32(arg32(1) + kListKey1));
    store32(kLayerDesc1 + kDescShared, 0);
    if (load32(kLayerDesc1 + kDescKey) != 0) {
        for (uint32_t k = 1; k <= 4; ++k) {
            const uint32_t entry = call_cdecl(*this, gva::FindLayer1Entry, self, {load32(kLayerDesc1 + kDescKey), k});
            store32(kLayerDesc1 + kDescEntries + 4 * (k - 1), entry);
        }
    }
    store32(kLayerDesc1 + 24, load32(arg32(1) + kListNameA));
    store32(kLayerDesc1 + 28, load32(arg32(1) + kListNameB));
    frame_leave();
    ret();
}

// (key, k) -> the first layer-1 table entry of the key and entry number; 0 for key 0 or none.
GUEST_FUNCTION(FindLayer1Entry, 0x12CB17) {
    frame_enter();
    cpu.eax = 0;
    if (arg32(0) != 0) {
        for (uint32_t n = 0; n < kLayer1Count; ++n) {
            const GuestVa e = kLayer1Table + kLayer1Bytes * n;
            if (load32(e + 4) == arg32(0) && load32(e + 0) == arg32(1)) {
                cpu.eax = e;
                break;
            }
        }
    }
    frame_leave();
    ret();
}

// (part set, part list, mode): the key, and the four entry names copied whatever the key.
GUEST_FUNCTION(FillLayerSpec2, 0x12CB7E) {
    frame_enter();
    store32(kLayerDesc2 + kDescKey, load32(arg32(1) + kListKey2));
    store32(kLayerDesc2 + kDescShared, 0);
    for (uint32_t j = 0; j < 4; ++j) store32(kLayerDesc2 + kDescEntries + 4 * j, load32(load32(arg32(1) + kListNames2) + 4 * j));
    frame_leave();
    ret();
}

// -> how many of the three descriptions are present, tested in the order 0, 1, 2.
GUEST_FUNCTION(CountLayerSpecs, 0x12CCDC) {
    frame_enter();
    uint32_t count = 0;
    if (load32(kLayerDesc0 + kDescKey) != 0) ++count;
    if (load32(kLayerDesc1 + kDescKey) != 0) ++count;
    if (load32(kLayerDesc2 + kDescKey) != 0) ++count;
    cpu.eax = count;
    frame_leave();
    ret();
}
