// The interpolation-scheme registry: up to sixteen 40-byte scheme records by type id, copied
// into one guest block (entries, then the count) that is taken from the guest heap at the first
// use and kept for the life of the process, because animations keep the addresses of its
// entries.
#include <cstdint>

#include "host/core/guest_heap.h"
#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/skeleton/eng_skeleton.h"

namespace guest {
namespace {
using namespace skeleton_steps;
constexpr GuestVa kCount = kSchemeSize * kSchemeCapacity;

// The block, or 0 while the guest heap cannot give one (the registry then has no room).
GuestVa registry() {
    static GuestVa block = 0;
    if (block == 0 && (block = guest_heap().alloc(kCount + 4, 16)) != 0) store32(block + kCount, 0);
    return block;
}
GuestVa entry(GuestVa block, uint32_t i) { return block + kSchemeSize * i; }

// Records {kModuleId, code} from a record on the guest stack.
void report(Routine& rt, uint32_t code) {
    cpu.esp -= 8;
    eng_steps::report_error(rt, cpu.esp, kModuleId, code, 0, 0, kHostCaller);
    cpu.esp += 8;
}
}  // namespace

uint32_t EngInterpSchemeRegister(Routine& rt, GuestVa scheme) {
    const GuestVa block = registry();
    const uint32_t count = block != 0 ? load32(block + kCount) : kSchemeCapacity;
    if (count >= kSchemeCapacity) {
        report(rt, kErrSchemeFull);
        return 0;
    }
    const uint32_t type_id = load32(scheme + kSchemeTypeId);
    for (uint32_t i = 0; i < count; ++i) {
        if (load32(entry(block, i) + kSchemeTypeId) == type_id) {
            report(rt, kErrSchemeDuplicate);
            return 0;
        }
    }
    for (uint32_t w = 0; w < kSchemeSize; w += 4) store32(entry(block, count) + w, load32(scheme + w));
    store32(block + kCount, count + 1);
    return 1;
}

GuestVa EngInterpSchemeFind(Routine& rt, int32_t type_id) {
    const GuestVa block = registry();
    const uint32_t count = block != 0 ? load32(block + kCount) : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (static_cast<int32_t>(load32(entry(block, i) + kSchemeTypeId)) == type_id) return entry(block, i);
    report(rt, kErrSchemeMissing);
    return 0;
}

void EngInterpSchemeClear() {
    if (const GuestVa block = registry()) store32(block + kCount, 0);
}
}  // namespace guest

// (skeleton, typeId) -> 1 with the scheme's key-to-matrix, blend, interpolate and add callbacks
// copied into the skeleton; 0 (skeleton untouched) when no scheme has the id. The key-frame
// size stays the skeleton's.
GUEST_FUNCTION(EngSkeletonSetInterpScheme, 0x19E687) {
    using namespace skeleton_steps;
    frame_enter();
    const GuestVa scheme = EngInterpSchemeFind(*this, static_cast<int32_t>(arg32(1)));
    if (scheme == 0) {
        cpu.eax = 0;
    } else {
        const GuestVa s = arg32(0);
        for (uint32_t w = 0; w < 16; w += 4) store32(s + kKeyToMatrix + w, load32(scheme + kSchemeKeyToMatrix + w));
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}
