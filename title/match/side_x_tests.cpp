// Where things lie along the pitch as one side sees them: x times the side's direction grows
// toward the goal the side attacks, so one piece of decision code serves both sides and both
// halves. The position tests, the two clamps that move a vector's x and the speed tests of an
// entry's player; all comparisons are strict, and a NaN on either side makes every test false.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"
#include "title/match/player_record.h"

namespace guest {
namespace {
using namespace match_side;

// The margin LimitXWithMargin takes off a limit, the product of two factors, and the fractions
// of the player's speed the speed tests compare with.
constexpr GuestVa kMarginA = 0x231F64, kMarginB = 0x231F68;
constexpr GuestVa kSpeedFractionAbove = 0x23135C, kSpeedFractionAboveB = 0x2313D8, kSpeedFractionBelow = 0x23120C;

// A float argument of the routine, as its x87 operand.
GuestF32 farg(unsigned n) { return loadf32(arg_addr(n)); }

// With the left side of a test pushed first and the right side second: 1 when left > right
// (above) or left < right (below); 0 when not or unordered.
uint32_t compare_sides(Routine& rt, bool above) { return rt.fcompp() == (above ? kBelow : kAbove) ? 1 : 0; }

// The four shapes of the position tests: two points (a, b, dir); two points with a margin added
// to the right side after its product (a, b, margin, dir); a point against a distance in the
// side's frame (v, limit, dir); a point against an x of the pitch (v, limit, dir).
enum class XForm { Points, PointsByMargin, ScaledLimit, PitchLimit };

// A position test's body: the left side v.x dir (a.x dir), the right side by the form, one strict
// compare.
template <XForm kForm, bool kAbove>
void position_test(Routine& rt) {
    constexpr unsigned dir = kForm == XForm::PointsByMargin ? 3 : 2;
    frame_enter();
    rt.fld_f32(arg32(0) + 0);
    rt.fmul(farg(dir));
    if constexpr (kForm == XForm::Points || kForm == XForm::PointsByMargin) {
        rt.fld_f32(arg32(1) + 0);
        rt.fmul(farg(dir));
        if constexpr (kForm == XForm::PointsByMargin) rt.fadd(farg(2));
    } else {
        rt.fld_f32(arg_addr(1));
        if constexpr (kForm == XForm::PitchLimit) rt.fmul(farg(dir));
    }
    cpu.eax = compare_sides(rt, kAbove);
    frame_leave();
    ret();
}

// (v, high, low, dir): 1 when IsXScaledAbove holds for high, else 2 when IsXScaledBelow holds for
// low (asked only then), else 0.
uint32_t scaled_band(Routine& rt, GuestVa self) {
    if (call_cdecl(rt, gva::IsXScaledAbove, self, {arg32(0), arg32(1), arg32(3)}) != 0) return 1;
    if (call_cdecl(rt, gva::IsXScaledBelow, self, {arg32(0), arg32(2), arg32(3)}) != 0) return 2;
    return 0;
}

// The speed tests (entry, k): the entry's player kept in the local at ebp - 4, then pushed
// k x (entry +20) and fraction x the player's speed.
void push_speed_sides(Routine& rt, GuestVa fraction, GuestVa self) {
    const GuestVa player = cpu.ebp - 4;
    store32(player, call_cdecl(rt, gva::GetPlayer, self, {load32(arg32(0) + kEntryPlayer)}));
    rt.fld_f32(arg_addr(1));
    rt.fmul(loadf32(arg32(0) + kEntryVelocity));
    rt.fld_f32(fraction);
    rt.fmul(loadf32(load32(player) + player_record::kSpeed));
}

// A one-sided speed test's body: 1 when the fraction of the speed is above (or below) the
// entry's velocity x times k.
void speed_test(Routine& rt, GuestVa fraction, bool speed_above, GuestVa self) {
    frame_enter(4);
    push_speed_sides(rt, fraction, self);
    cpu.eax = compare_sides(rt, !speed_above);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

using namespace match_side;

// (a, b, dir): 1 when a.x dir > b.x dir.
GUEST_FUNCTION(IsAheadX, 0x08A101) { position_test<XForm::Points, true>(*this); }
// (a, b, dir): 1 when a.x dir < b.x dir.
GUEST_FUNCTION(IsBehindX, 0x08A135) { position_test<XForm::Points, false>(*this); }
// (a, b, margin, dir): 1 when a.x dir > b.x dir + margin (the margin is not mirrored).
GUEST_FUNCTION(IsAheadXBy, 0x08A169) { position_test<XForm::PointsByMargin, true>(*this); }
// (a, b, margin, dir): 1 when a.x dir < b.x dir + margin.
GUEST_FUNCTION(IsBehindXBy, 0x08A1A0) { position_test<XForm::PointsByMargin, false>(*this); }
// (v, limit, dir): 1 when v.x dir > limit, a distance in the side's frame.
GUEST_FUNCTION(IsXScaledAbove, 0x08A1D7) { position_test<XForm::ScaledLimit, true>(*this); }
// (v, limit, dir): 1 when v.x dir < limit.
GUEST_FUNCTION(IsXScaledBelow, 0x08A204) { position_test<XForm::ScaledLimit, false>(*this); }
// (v, limit, dir): 1 when v.x dir > limit dir, the limit an x of the pitch.
GUEST_FUNCTION(IsXBeyondLimit, 0x08A231) { position_test<XForm::PitchLimit, true>(*this); }
// (v, limit, dir): 1 when v.x dir < limit dir.
GUEST_FUNCTION(IsXShortOfLimit, 0x08A263) { position_test<XForm::PitchLimit, false>(*this); }

// (v, high, low, dir): eax = 1 beyond high, else 2 short of low, else 0; high is asked first.
GUEST_FUNCTION(ClassifyXScaled, 0x08A49E) {
    frame_enter();
    cpu.eax = scaled_band(*this, gva::ClassifyXScaled);
    frame_leave();
    ret();
}

// (v, high, low, dir): v.x = high dir beyond high, else low dir short of low; eax = 1 when it
// moved v.x, else 0. y and z are not touched.
GUEST_FUNCTION(ClampXScaled, 0x08A4E3) {
    frame_enter();
    const uint32_t band = scaled_band(*this, gva::ClampXScaled);
    if (band != 0) {
        fld_f32(arg_addr(band));  // high (1) or low (2)
        fmul(farg(3));
        fstp_f32(arg32(0) + 0);
    }
    cpu.eax = band != 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (v, limit, dir): beyond the limit, v.x = the limit less the margin in the side's direction
// (the limit itself not mirrored); otherwise v stays. eax is the test's answer; callers ignore it.
GUEST_FUNCTION(LimitXWithMargin, 0x08A5FC) {
    frame_enter();
    if (call_cdecl(*this, gva::IsXBeyondLimit, gva::LimitXWithMargin, {arg32(0), arg32(1), arg32(2)}) != 0) {
        fld_f32(kMarginB);
        fmul(farg(2));
        fmul(K(kMarginA));
        fsubr(farg(1));
        fstp_f32(arg32(0) + 0);
    }
    frame_leave();
    ret();
}

// (entry, k): 1 when the fraction at 0x2313D8 of the player's speed is above k x the entry's
// velocity x.
GUEST_FUNCTION(PlayerSpeedAboveB, 0x08A664) { speed_test(*this, kSpeedFractionAboveB, true, gva::PlayerSpeedAboveB); }

// (entry, k): 1 when -(c speed) < k x the entry's velocity x < c speed, c the fraction at
// 0x2313D8; the upper side is asked first. Equality on either edge gives 0.
GUEST_FUNCTION(IsWithinPlayerSpeedBand, 0x08A6B3) {
    constexpr GuestVa self = gva::IsWithinPlayerSpeedBand;
    frame_enter(4);
    const GuestVa player = cpu.ebp - 4;
    push_speed_sides(*this, kSpeedFractionAboveB, self);
    cpu.eax = 0;
    if (compare_sides(*this, false) != 0) {
        fld_f32(arg_addr(1));
        fmul(loadf32(arg32(0) + kEntryVelocity));
        fld_f32(kSpeedFractionAboveB);
        fmul(loadf32(load32(player) + player_record::kSpeed));
        fchs();
        cpu.eax = compare_sides(*this, true);
    }
    frame_leave();
    ret();
}

// (entry, k): 1 when the fraction at 0x23120C of the player's speed is below k x the entry's
// velocity x. Nothing in the match code calls it.
GUEST_FUNCTION(PlayerSpeedBelow, 0x08A725) { speed_test(*this, kSpeedFractionBelow, false, gva::PlayerSpeedBelow); }

// (entry, k): 1 when the fraction at 0x23135C of the player's speed is above k x the entry's
// velocity x.
GUEST_FUNCTION(PlayerSpeedAbove, 0x08A774) { speed_test(*this, kSpeedFractionAbove, true, gva::PlayerSpeedAbove); }
