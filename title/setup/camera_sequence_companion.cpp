// The companion of the five-shot camera sequence: while the match situation is 19 it fires, at the
// title's interval of frames, one effect at the next of seven points along the goal line, mirrored
// to the ball's end and scattered along z. Its frame counter carries over from one run to the next.
// Each call pushes the routine's own entry as its return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/setup/camera_sequence_names.h"

// Routines of families beside this one.
GUEST_EXTERN(GetMatchSituation, 0x08AF60)  // () -> the match situation
GUEST_EXTERN(GetBallState, 0x097C2B)       // () -> the ball state, its x at +0

// Routines of families above this one.
GUEST_EXTERN(TaskWait, 0x12BD95)  // (frames)

namespace guest {
namespace {
constexpr uint32_t kSituation = 19, kPoints = 7, kTableStarters = 5, kScatter = 5;
// The effect interval, the scatter step, the mirroring threshold and factor, and the table of the
// starters of points 0 to 4 (the others use effect 24).
constexpr GuestVa kInterval = 0x2B78BC, kScatterStep = 0x232130, kMirrorBelow = 0x2311D8, kMirrorFactor = 0x231228,
                  kStarterTable = 0x135EB7;
constexpr float kGoalLine[kPoints][3] = {{1800, 50, -324}, {1800, 50, -216}, {1800, 50, 0},  {1800, 50, -108},
                                         {1800, 50, 108},  {1800, 50, 216},  {1800, 50, 324}};
}  // namespace
}  // namespace guest

// (): one effect each time the carried-over counter reaches the interval, one frame a pass.
GUEST_FUNCTION(CompanionEffectTask, 0x135C62) {
    constexpr GuestVa self = gva::CompanionEffectTask;
    using camera_sequence::kEffectFrames;
    frame_enter(108);
    const GuestVa points = cpu.ebp - 84, next = cpu.ebp - 88, ball = cpu.ebp - 92, at = cpu.ebp - 104,
                  scatter = cpu.ebp - 108;
    store32(next, 0);
    for (uint32_t p = 0; p < kPoints; ++p)
        for (uint32_t c = 0; c < 3; ++c) store32(points + 12 * p + 4 * c, std::bit_cast<uint32_t>(kGoalLine[p][c]));
    store32(ball, call_cdecl(*this, gva::GetBallState, self));
    while (call_cdecl(*this, gva::GetMatchSituation, self) == kSituation) {
        store32(kEffectFrames, load32(kEffectFrames) + 1);
        if (load32(kEffectFrames) == load32(kInterval)) {
            const GuestVa point = points + 12 * load32(next);
            store32(at + 0, load32(point + 0)), store32(at + 4, load32(point + 4)), store32(at + 8, load32(point + 8));
            store32(next, load32(next) + 1);
            if (load32(next) == kPoints) store32(next, 0);
            fld_f32(load32(ball));
            if (fcomp(K(kMirrorBelow)) & kBelow) {
                fld_f32(at);
                fmul(K(kMirrorFactor));
                fstp_f32(at);
            }
            store32(scatter, static_cast<uint32_t>(static_cast<int32_t>(call_cdecl(*this, gva::CrtRand, self)) %
                                                   static_cast<int32_t>(kScatter)));
            fild32(scatter);
            fmul(K(kScatterStep));
            fadd(loadf32(at + 8));
            fstp_f32(at + 8);
            if (load32(next) < kTableStarters) {
                // The table's targets are the title's; each is handed the point as a starter is.
                call_cdecl_indirect(*this, jump_table_entry(kStarterTable, load32(next)), self,
                                    {load32(at + 0), load32(at + 4), load32(at + 8)});
            } else {
                call_cdecl(*this, gva::StartEffect24At, self, {load32(at + 0), load32(at + 4), load32(at + 8)});
            }
            store32(kEffectFrames, 0);
        }
        call_cdecl(*this, gva::TaskWait, self, {1});
    }
    frame_leave();
    ret();
}
