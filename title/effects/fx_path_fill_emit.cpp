// The path-fill emitter of the four-fold kit's copies and of the cascade kit: while its group is
// active it lays n children of kind 0 evenly along the stretch the group's world position moved
// since the previous step, the i-th i x K2 of that movement back from the new position, each
// moving by the movement times K1, and records the new world position; the call that sees the
// step counter reach N switches the group off and still makes its children. The motion-trail
// emitter is the same routine with other constants, leaving its children's size as the pool
// handed them over.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
struct PathFill {
    GuestVa velocity_factor, spacing;
    uint32_t steps, per_call;
    bool sized;  // the children's size word set to 2.0
};
constexpr uint32_t kFillSizeBits = 0x40000000;  // 2.0

void path_fill_emit(Routine& rt, const PathFill& m, GuestVa self) {
    frame_enter(64);
    const GuestVa pos = cpu.ebp - 12, world = cpu.ebp - 24, step = cpu.ebp - 36, velocity = cpu.ebp - 48,
                  back = cpu.ebp - 64;
    const GuestVa group = arg32(0);
    call_cdecl(rt, gva::GetEffectWorldPos, self, {pos, world, group});
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(world + c);
        rt.fsub(loadf32(group + kGroupCurrent + c));
        rt.fstp_f32(step + c);
    }
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(step + c);
        rt.fmul(K(m.velocity_factor));
        rt.fstp_f32(velocity + c);
    }
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(step + c);
        rt.fmul(K(m.spacing));
        rt.fstp_f32(step + c);
    }
    call_cdecl(rt, gva::Vec4Zero, self, {back});
    // Unsigned: a counter past the sign bit also ends the group.
    if (load32(group + kGroupTicks) >= m.steps) fx::switch_off(group);
    for (uint32_t i = 0; i < m.per_call; ++i) {
        const GuestVa child = call_cdecl(rt, gva::TakePoolObjectOrSteal, self);
        if (child == 0) break;
        call_cdecl(rt, gva::Vec4Zero, self, {child + kChildVel});
        fx::place_at(rt, child, group, pos, self);
        fx::step_back(rt, child, back, step);
        for (uint32_t c = 0; c < 12; c += 4) {
            rt.fld_f32(child + kChildVel + c);
            rt.fadd(loadf32(velocity + c));
            rt.fstp_f32(child + kChildVel + c);
        }
        store8(child + kChildKind, 0);
        if (m.sized) store32(child + kChildSize, kFillSizeBits);
    }
    fx::record_world(group, world);
    frame_leave();
    ret();
}

constexpr GuestVa kFillVelocity = 0x23132C, kFillSpacing = 0x231354;
constexpr PathFill kFillA{kFillVelocity, kFillSpacing, 60, 5, true};
constexpr PathFill kFillC{0x231AB4, kFillSpacing, 60, 5, true};
constexpr PathFill kFillD{kFillVelocity, 0x23ED04, 30, 3, true};
constexpr GuestVa kTrailVelocity = 0x231F68;
constexpr PathFill kTrail1148B6{kTrailVelocity, 0x231AB4, 60, 20, false},
    kTrail115037{kTrailVelocity, 0x23ECD8, 60, 40, false};
}  // namespace
}  // namespace guest

// Copies 1, 2 and 4 of the four-fold kit: the same constants at three entries.
GUEST_FUNCTION(FxPathFillEmitA, 0x11DAA5, 0x11E4E2, 0x12025D) {
    guest::path_fill_emit(*this, guest::kFillA, gva::FxPathFillEmitA);
}
// The cascade kit's emitter.
GUEST_FUNCTION(FxPathFillEmitC, 0x11EEC7) { guest::path_fill_emit(*this, guest::kFillC, gva::FxPathFillEmitC); }
// Copy 3: three children a step, for 30 steps.
GUEST_FUNCTION(FxPathFillEmitD, 0x11F878) { guest::path_fill_emit(*this, guest::kFillD, gva::FxPathFillEmitD); }

// The motion trail: the same constants at two entries, and a member of forty children a step.
GUEST_FUNCTION(FxMotionTrailEmitter_1148B6, 0x1148B6, 0x11530A) {
    guest::path_fill_emit(*this, guest::kTrail1148B6, gva::FxMotionTrailEmitter_1148B6);
}
GUEST_FUNCTION(FxMotionTrailEmitter_115037, 0x115037) {
    guest::path_fill_emit(*this, guest::kTrail115037, gva::FxMotionTrailEmitter_115037);
}
