// The point effect events: an effect started on the ground under a body part of the player, one
// of them also drawing a small cluster of spots at that place on the screen overlay and pausing
// the player's ground marks. Both return 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/overlay_unit.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/text/match_helpers_names.h"

// Routines of families above this one.
GUEST_EXTERN(WorldToBoundsUnit, 0x14F6BA)
GUEST_EXTERN(DrawRandomSpots, 0x071FB7)
GUEST_EXTERN(UnlockOverlaySurface, 0x07207B)
GUEST_EXTERN(OverlayDrawSpot, 0x072533)

using guest::anim_event::leave_zero;
using guest::anim_event::param;

namespace guest {
namespace {
// The flag of +680 that event 214 needs, and the effect value's factor and offset (of the second
// heading, the second float of the vector at +300).
constexpr uint32_t kGroundFlag = 0x40000000;
constexpr GuestVa kValueFactor = 0x231F90, kValueOffset = 0x231F98;
// The spots: the offset 2^-9 on each axis, colours A (alpha 0.925) and B (0.625), the mode.
constexpr uint32_t kSpotOffsetBits = 0x3B000000, kAlphaABits = 0x3F6CCCCD, kAlphaBBits = 0x3F200000;
constexpr uint32_t kSpotMode = 17;

// The player's part p0 on the ground: its position with y = 0.
void ground_under_part(Routine& rt, GuestVa player, GuestVa ground, GuestVa self) {
    call_cdecl(rt, gva::GetModelPartPos, self, {player, param(0), ground});
    store32(ground + 4, 0);
}

// The effect value pushed as an f32: the second heading times the factor, less the offset.
void push_effect_value(Routine& rt, GuestVa player, GuestVa self) {
    const GuestVa e = call_cdecl(rt, gva::PlayerVec300Addr, self, {player});
    rt.fld_f32(e + 4);
    rt.fmul(K(kValueFactor));
    rt.fsub(K(kValueOffset));
    anim_event::push_st0(rt);
}

// s.x += dx and s.y += dy, each rounded to single at its store.
void move_spot(Routine& rt, GuestVa s, GuestVa d, bool add_x, bool add_y) {
    rt.fld_f32(s);
    if (add_x) rt.fadd(loadf32(d));
    else rt.fsub(loadf32(d));
    rt.fstp_f32(s);
    rt.fld_f32(s + 4);
    if (add_y) rt.fadd(loadf32(d + 4));
    else rt.fsub(loadf32(d + 4));
    rt.fstp_f32(s + 4);
}
}  // namespace
}  // namespace guest

// (p0 part): with the player's flag 0x40000000 only: effect A on the ground under the part with
// the value of his second heading, the spots there, his ground marks paused.
GUEST_FUNCTION(OnAnimEvent214, 0x08EFF8) {
    constexpr GuestVa self = gva::OnAnimEvent214;
    frame_enter(16);
    const GuestVa ground = cpu.ebp - 16;
    const GuestVa p = guest::anim_event::owner(*this, self);
    if (call_cdecl(*this, gva::ObjTestFlags, self, {p, guest::kGroundFlag}) == 0) return leave_zero();
    guest::ground_under_part(*this, p, ground, self);
    guest::push_effect_value(*this, p, self);
    push32(ground);
    call(gva::PlaceFlatMarkA, self);
    pop_args(8);
    call_cdecl(*this, gva::DrawOverlaySpotsAtPoint, self, {ground});
    call_cdecl(*this, gva::PausePlayerGroundMarks, self, {p});
    leave_zero();
}

// (p0 part): effect B on the ground under the part, the coordinates by value; no flag needed.
GUEST_FUNCTION(OnAnimEvent215, 0x08F1F9) {
    constexpr GuestVa self = gva::OnAnimEvent215;
    frame_enter(16);
    const GuestVa ground = cpu.ebp - 16;
    const GuestVa p = guest::anim_event::owner(*this, self);
    guest::ground_under_part(*this, p, ground, self);
    guest::push_effect_value(*this, p, self);
    push32(load32(ground + 8));
    push32(load32(ground + 4));
    push32(load32(ground));
    call(gva::PlaceFlatMarkB, self);
    pop_args(16);
    leave_zero();
}

// (point): the point's screen position s in the unit square; only inside it (a NaN passes) the
// overlay's random spots, then five spots at s, s + (d, d), s + (0, 2d), s + (-d, d) and s again,
// colour A first and B after, then the overlay unlocked. The spot routine's second block is passed
// zero-filled (the title passed an unfilled stack block).
GUEST_FUNCTION(DrawOverlaySpotsAtPoint, 0x08F094) {
    constexpr GuestVa self = gva::DrawOverlaySpotsAtPoint;
    frame_enter(64);
    const GuestVa s = cpu.ebp - 8, d = cpu.ebp - 16, colour_a = cpu.ebp - 32, colour_b = cpu.ebp - 48,
                  block = cpu.ebp - 64;
    store32(d, guest::kSpotOffsetBits);
    store32(d + 4, guest::kSpotOffsetBits);
    for (uint32_t i = 0; i < 3; ++i) {
        store32(colour_a + 4 * i, 0);
        store32(colour_b + 4 * i, 0);
    }
    store32(colour_a + 12, guest::kAlphaABits);
    store32(colour_b + 12, guest::kAlphaBBits);
    for (uint32_t i = 0; i < 4; ++i) store32(block + 4 * i, 0);
    call_cdecl(*this, gva::WorldToBoundsUnit, self, {arg32(0), s});
    if (guest::overlay_unit::off_overlay(*this, s) || guest::overlay_unit::off_overlay(*this, s + 4)) {
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::DrawRandomSpots, self);
    auto spot = [&](GuestVa colour) { call_cdecl(*this, gva::OverlayDrawSpot, self, {s, block, colour, guest::kSpotMode}); };
    spot(colour_a);
    guest::move_spot(*this, s, d, true, true);
    spot(colour_b);
    guest::move_spot(*this, s, d, false, true);
    spot(colour_b);
    guest::move_spot(*this, s, d, false, false);
    spot(colour_b);
    guest::move_spot(*this, s, d, true, false);
    spot(colour_b);
    call_cdecl(*this, gva::UnlockOverlaySurface, self);
    frame_leave();
    ret();
}
