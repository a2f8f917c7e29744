// A member's bone buffer: one 64-byte matrix per node of its skeleton in a block from the memory
// table, used from its first 16-byte aligned address (the member's bone palette).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/upper/group/group_names.h"

namespace guest::group {
using namespace eng_group;

// The previous block is not freed here: callers release the buffer first.
GuestVa bone_buffer_alloc(Routine& rt, GuestVa buffer, GuestVa skeleton, GuestVa self) {
    const uint32_t count = load32(skeleton + 4), bytes = 64 * count + 15;
    const GuestVa raw = alloc_zeroed(rt, bytes, self);
    store32(buffer + kBoneRaw, raw);
    if (raw == 0) {
        report_no_memory(rt, bytes, self);
        return 0;
    }
    store32(buffer + kBoneAligned, (raw + 15) & ~15u);
    store32(buffer + kBoneCount, count);
    return load32(buffer + kBoneAligned);
}

void bone_buffer_free(Routine& rt, GuestVa buffer, GuestVa self) {
    if (load32(buffer + kBoneRaw) != 0) eng_steps::mem_free(rt, load32(buffer + kBoneRaw), self);
    store32(buffer + kBoneRaw, 0);
    store32(buffer + kBoneAligned, 0);
    store32(buffer + kBoneCount, 0);
}
}  // namespace guest::group
