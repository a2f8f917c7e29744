// The ball zone word: where the ball is, seen from the side that has it (or last had it), packed
// into one word of zone bits beside a copy of the ball's x and z and the owner it was made for.
// The direction word D is 0 while that side plays toward the +x goal and 1 toward the -x goal;
// every limit is a constant of the title image, and every comparison one of 32-bit floats (a NaN
// passes none of them).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)

// Routines of the match code and the camera, beside this one.
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetBallZ, 0x08AF20)
GUEST_EXTERN(GetBallOwner, 0x08AF50)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)
GUEST_EXTERN(GetBallX, 0x0A55F0)
GUEST_EXTERN(IsPlayer, 0x0DC99A)

using namespace cues;

namespace guest {
namespace {
// The zone limits (title image): lines along the pitch compared with x, bands across it with z.
// The third lines are also the limits of the central channel across the pitch.
constexpr GuestVa kBoxLinePlus = 0x23F020, kBoxLineMinus = 0x23F018, kBoxBandLow = 0x23F01C, kBoxBandHigh = 0x23250C;
constexpr GuestVa kThirdLinePlus = 0x232264, kThirdLineMinus = 0x23F014, kThirdBandLow = 0x23EFD8, kThirdBandHigh = 0x23EFDC;
constexpr GuestVa kEndLinePlus = 0x23F010, kEndLineMinus = 0x23F004, kCentralBandLow = 0x23F00C, kCentralBandHigh = 0x23F008;
constexpr GuestVa kHalfLine = 0x2311D8, kNearLinePlus = 0x23F000, kNearLineMinus = 0x23EFF8;
constexpr GuestVa kNarrowBandLow = 0x23EFFC, kNarrowBandHigh = 0x232134, kStripHighZ = 0x23EFF4, kStripLowZ = 0x23EFF0;
constexpr GuestVa kFarLinePlus = 0x232044, kFarLineMinus = 0x23EFEC, kFarStripPlus = 0x231248, kFarStripMinus = 0x23257C;
constexpr uint32_t kNoSwap = 1;
}  // namespace
}  // namespace guest

// (): the zone word of the ball as the side of the ball owner (else of the last owner) sees it,
// with the ball's x and z; with neither, the zone words reset. The owner is remembered (a new
// one restarts the owner-change time) even when it names no player record, and then the word of
// an earlier call stands.
GUEST_FUNCTION(UpdateBallZoneFlags, 0x13AE76) {
    frame_enter(24);
    const GuestVa owner = cpu.ebp - 4, record = cpu.ebp - 8, d = cpu.ebp - 12, flags = cpu.ebp - 16, x = cpu.ebp - 20,
                  z = cpu.ebp - 24, self = gva::UpdateBallZoneFlags;
    store32(owner, call_cdecl(*this, gva::GetBallOwner, self));
    if (load_s32(owner) < 0) store32(owner, call_cdecl(*this, gva::GetLastBallOwner, self));
    if (load_s32(owner) < 0) {
        call_cdecl(*this, gva::ResetBallZoneState, self);
        frame_leave();
        return ret();
    }
    if (load32(kZoneOwner) != load32(owner)) store32(cue_elapsed(kElapsedOwner), 0);
    store32(kZoneOwner, load32(owner));
    store32(record, call_cdecl(*this, gva::GetPlayer, self, {load32(owner)}));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(record)}) == 0) {
        frame_leave();
        return ret();
    }
    if (call_cdecl(*this, gva::PeriodSwapsEnds, self) == guest::kNoSwap)
        store32(d, load32(load32(record) + kPlayerSide) == 0 ? 1 : 0);
    else
        store32(d, load32(load32(record) + kPlayerSide));
    store32(flags, 0);
    call(gva::GetBallX, self);
    fstp_f32(x);
    call(gva::GetBallZ, self);
    fstp_f32(z);
    store32(kZoneX, load32(x));
    store32(kZoneZ, load32(z));

    // The comparisons of a local float with a limit.
    auto ge = [&](GuestVa v, GuestVa limit) { return (guest::compare_with(*this, v, limit) & (kAbove | kEqual)) != 0; };
    auto le = [&](GuestVa v, GuestVa limit) { return (guest::compare_with(*this, v, limit) & (kBelow | kEqual)) != 0; };
    auto gt = [&](GuestVa v, GuestVa limit) { return guest::compare_with(*this, v, limit) == kAbove; };
    auto lt = [&](GuestVa v, GuestVa limit) { return guest::compare_with(*this, v, limit) == kBelow; };
    auto add = [&](uint32_t bits) { store32(flags, load32(flags) | bits); };
    auto forward = [&] { return load32(d) == 0; };
    auto box_band = [&] { return ge(z, kBoxBandLow) && le(z, kBoxBandHigh); };
    auto third_band = [&] { return ge(z, kThirdBandLow) && le(z, kThirdBandHigh); };
    auto central_band = [&] { return ge(z, kCentralBandLow) && le(z, kCentralBandHigh); };
    auto outside_central = [&] { return le(z, kCentralBandLow) || ge(z, kCentralBandHigh); };
    auto narrow_band = [&] { return ge(z, kNarrowBandLow) && le(z, kNarrowBandHigh); };
    auto outside_narrow = [&] { return ge(z, kNarrowBandHigh) || le(z, kNarrowBandLow); };

    // The boxes at the two ends.
    if (ge(x, kBoxLinePlus) && box_band())
        add(forward() ? kZoneBoxForward : kZoneBoxBack);
    else if (le(x, kBoxLineMinus) && box_band())
        add(forward() ? kZoneBoxBack : kZoneBoxForward);
    // The third band of the forward end: the +x form, when it holds, keeps the -x form from being
    // tried even for a side that plays toward -x.
    if (ge(x, kThirdLinePlus) && third_band()) {
        if (forward()) add(kZoneThirdBand);
    } else if (le(x, kThirdLineMinus) && third_band() && load32(d) == 1) {
        add(kZoneThirdBand);
    }
    // Beyond the end lines: inside the central band, and outside it (on its limits, both).
    if (ge(x, kEndLinePlus) && central_band())
        add(forward() ? kZoneCentralForward : kZoneCentralBack);
    else if (le(x, kEndLineMinus) && central_band())
        add(forward() ? kZoneCentralBack : kZoneCentralForward);
    if (ge(x, kEndLinePlus) && outside_central())
        add(forward() ? kZoneWideForward : kZoneWideBack);
    else if (le(x, kEndLineMinus) && outside_central())
        add(forward() ? kZoneWideBack : kZoneWideForward);
    // The middle between the third lines.
    if (ge(x, kThirdLineMinus) && le(x, kThirdLinePlus)) add(kZoneMiddle);
    // The halves (the half line counts as the -x half) and the near goal in the forward one.
    if (gt(x, kHalfLine)) {
        if (forward()) {
            add(kZoneForwardHalf);
            if (gt(x, kNearLinePlus) && gt(z, kNarrowBandLow) && lt(z, kNarrowBandHigh)) add(kZoneNearGoal);
        } else {
            add(kZoneBackHalf);
        }
    }
    if (le(x, kHalfLine)) {
        if (forward()) {
            add(kZoneBackHalf);
        } else {
            add(kZoneForwardHalf);
            if (lt(x, kNearLineMinus) && gt(z, kNarrowBandLow) && lt(z, kNarrowBandHigh)) add(kZoneNearGoal);
        }
    }
    // The touchline strips, each on its own.
    if (ge(z, kStripHighZ)) add(kZoneStripHighZ | (forward() ? kZoneStripRight : kZoneStripLeft));
    if (le(z, kStripLowZ)) add(kZoneStripLowZ | (forward() ? kZoneStripLeft : kZoneStripRight));
    // The central channel, strictly inside.
    if (gt(z, kThirdLineMinus) && lt(z, kThirdLinePlus)) add(kZoneChannel);
    // The forward end: the far-line zone, short of the third line, or between; past the far line
    // strictly inside the narrow band none of them.
    if (forward()) {
        if (ge(x, kFarStripPlus) && le(x, kFarLinePlus) && narrow_band())
            add(kZoneFarStrip);
        else if (gt(x, kFarLinePlus) && outside_narrow())
            add(kZoneFarStrip);
        else if (le(x, kThirdLinePlus))
            add(kZoneShortOfThird);
        else if (!gt(x, kFarLinePlus))
            add(kZoneAttackingThird);
    } else {
        if (ge(x, kFarLineMinus) && le(x, kFarStripMinus) && narrow_band())
            add(kZoneFarStrip);
        else if (lt(x, kFarLineMinus) && outside_narrow())
            add(kZoneFarStrip);
        else if (ge(x, kThirdLineMinus))
            add(kZoneShortOfThird);
        else if (!lt(x, kFarLineMinus))
            add(kZoneAttackingThird);
    }
    store32(kZoneFlags, load32(flags));
    frame_leave();
    ret();
}
