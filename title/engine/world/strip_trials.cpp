// The trial-strip builder: each strip of a material group is chosen by building a trial forward
// strip from every rotation of every unconsumed triangle (fewest free neighbours first) and
// committing the one that covers most triangles for the fewest indices.
#include <climits>
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/strip_builder_steps.h"
#include "title/engine/world/strip_steps.h"
#include "title/engine/world/world_steps.h"

using namespace eng_strip;

namespace guest {
namespace {
using eng_steps::leave_with;
constexpr uint32_t kTrialPass = 1;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngMeshBuildTrialStrips, 0x18A07A) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::EngMeshBuildTrialStripsEx, gva::EngMeshBuildTrialStrips, {arg32(0), arg32(1), 1}));
}
GUEST_FUNCTION(EngMeshBuildTrialStripsAnyWinding, 0x18AFD0) {
    frame_enter();
    leave_with(
        call_cdecl(*this, gva::EngMeshBuildTrialStripsEx, gva::EngMeshBuildTrialStripsAnyWinding, {arg32(0), arg32(1), 0}));
}

// (list, data, winding) -> a strip header with one mesh per material, or 0 (nothing kept) when
// any allocation fails or the list has more than 65535 materials.
GUEST_FUNCTION(EngMeshBuildTrialStripsEx, 0x18A0A1) {
    constexpr GuestVa self = gva::EngMeshBuildTrialStripsEx;
    frame_enter(4);
    const uint32_t winding = arg32(2);
    leave_with(eng_steps::build_strip_header(*this, arg32(0), cpu.ebp - 4, self, [&](GuestVa copy, uint32_t n, GuestVa list) {
        return call_cdecl(*this, gva::EngStripifyWithTrials, self, {copy, n, list}) != 0 &&
               call_cdecl(*this, gva::EngMeshJoinStrips, self, {list, winding}) != 0;
    }));
}

// (triangles, n, &strip list) -> 1 with every triangle in exactly one strip pushed on the list;
// 0 when an allocation fails (strips already pushed stay on the list).
GUEST_FUNCTION(EngStripifyWithTrials, 0x18A6DB) {
    constexpr GuestVa self = gva::EngStripifyWithTrials;
    frame_enter(40);
    const GuestVa tris = arg32(0), out = arg32(2);
    const uint32_t n = arg32(1);
    eng_steps::StripWork work{};
    if (!eng_steps::strip_work_open(*this, work, tris, n, self)) return leave_with(0);
    const GuestVa lists = work.lists, forward = work.forward;

    uint32_t taken = 0;
    bool ok = true;
    while (ok && taken < n) {
        if (load32(lists) != 0) {
            ok = eng_steps::emit_lone(*this, work, tris, out, self);
            taken += 1;
            continue;
        }
        int32_t best_score = INT_MIN;
        GuestVa best = 0;
        uint32_t best_rotation = 0;
        for (uint32_t d = 1; d <= 3; ++d) {
            for (GuestVa t = load32(lists + 4 * d); t != 0; t = load32(t + kTriNext)) {
                for (uint32_t j = 0; j < 3; ++j) {
                    eng_steps::reset_trial_marks(work);
                    const uint32_t triangles = eng_steps::grow_forward(*this, work, t, j, tris, kTrialPass, self);
                    const int32_t score = static_cast<int32_t>(2 * triangles - load32(load32(forward) + kStripCount));
                    if (score > best_score) {
                        best_score = score;
                        best = t;
                        best_rotation = j;
                    }
                }
            }
        }
        taken += eng_steps::grow_forward(*this, work, best, best_rotation, tris, kCommitPass, self);
        taken += eng_steps::grow_backward(*this, work, best, best_rotation, tris, kCommitPass, self);
        ok = eng_steps::emit_grown(*this, work, out, self);
    }
    eng_steps::strip_work_end(*this, work, self);
    leave_with(ok ? 1 : 0);
}
