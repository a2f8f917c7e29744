// The bookkeeping of the sides that the side logic reads: the entries' starting state, and once
// a frame while the game flags call for it each side's mean outfield position, every entry's
// one-second position track with its two velocities, and the side's lateral shift, which follows
// the play across the pitch. Each call inside a routine pushes the routine's own entry as its
// return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

namespace guest {
namespace {
using namespace match_side;

constexpr uint32_t kOne = 0x3F800000;
// The divisor of the sums over the ten outfield players.
constexpr GuestVa kCentroidDivisor = 0x231210;
// The lateral shift: the play's z times the factor, held to +-259.2 (as the title writes them,
// one unit in the last place below the nearest float) beyond the two limits.
constexpr GuestVa kShiftFactor = 0x231F48, kShiftUpper = 0x231F44, kShiftLower = 0x231F40;
constexpr uint32_t kShiftHigh = 0x43819999, kShiftLow = 0xC3819999;

// Whose z the lateral shift follows in the match phases 2..14. The title chooses through a table
// of its code whose address is not known; this one stands in for it, read from the phases'
// meanings: the ball owner's while a player holds or pushes the ball (3, 4, 13), the receiver's
// (slot 3) during a planned flight (5), the striker's (slot 7) during a strike's flight (6), the
// ball's while it lies loose or waits at a restart spot (2, 8, 9, 11, 12), and the middle in the
// phases with no meaning of their own (7, 10, 14).
enum class ShiftFocus : uint8_t { Owner, Slot3, Ball, Slot7, Middle };
constexpr uint32_t kFirstShiftPhase = 2;
constexpr ShiftFocus kShiftFocus[13] = {
    ShiftFocus::Ball,    // 2: free play after a flight
    ShiftFocus::Owner,   // 3
    ShiftFocus::Owner,   // 4: the owner pushes the ball
    ShiftFocus::Slot3,   // 5: a planned flight after a ball action
    ShiftFocus::Slot7,   // 6: the flight of a strike
    ShiftFocus::Middle,  // 7
    ShiftFocus::Ball,    // 8: at rest at a corner
    ShiftFocus::Ball,    // 9: at rest in a goal area
    ShiftFocus::Middle,  // 10
    ShiftFocus::Ball,    // 11: at rest at a spot
    ShiftFocus::Ball,    // 12: at rest on a penalty mark
    ShiftFocus::Owner,   // 13: stopped where it was, held
    ShiftFocus::Middle,  // 14
};

// The entries of one side back to their starting state, in list order.
void reset_side(Routine& rt, GuestVa side, GuestVa e, GuestVa p, GuestVa self) {
    for (store32(e, load32(side + kSideFirstEntry)); load32(e) != 0; store32(e, load32(load32(e) + kEntryNext))) {
        call_cdecl(rt, gva::Vec4Set, self, {load32(e) + kEntryDirection, kOne, 0, 0});
        store32(load32(e) + kEntryHeading, player_record::kNoAngleBits);
        for (uint32_t field : {kEntryButtons, kEntryRole, kEntryTask, kEntryWork80, kEntrySector, kEntryStage})
            store32(load32(e) + field, 0);
        store32(load32(e) + kEntryTarget, 0xFFFFFFFFu);
        for (uint32_t field : {kEntryHoldTimer, kEntryTargetCount, kEntryCounter104, kEntryTargetWord, kEntryTimer112,
                               kEntryWord116, kEntryTrackIndex})
            store32(load32(e) + field, 0);
        const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {load32(load32(e) + kEntryPlayer)});
        store32(p, call_cdecl(rt, gva::PlayerPositionAddr, self, {player}));
        for (uint32_t k = 0; k < kTrackSlots; ++k) call_cdecl(rt, gva::Vec3Copy, self, {track_slot(load32(e), k), load32(p)});
        call_cdecl(rt, gva::Vec3Copy, self, {load32(e) + kEntryTargetPoint, load32(p)});
    }
}

// st(0) = the z of the player whose index the getter answers when it is a player index, else
// the ball's z.
void player_or_ball_z(Routine& rt, GuestVa index_getter, GuestVa i, GuestVa self) {
    store32(i, call_cdecl(rt, index_getter, self));
    if (call_cdecl(rt, gva::IsValidPlayerIndex, self, {load32(i)}) != 0)
        call_cdecl(rt, gva::GetPlayerZ, self, {call_cdecl(rt, gva::GetPlayer, self, {load32(i)})});
    else
        call_cdecl(rt, gva::GetBallZ, self);
}
}  // namespace
}  // namespace guest

using namespace match_side;

// (): every entry of side 0, then of side 1, in list order: direction (1, 0, 0), no heading, no
// buttons, role, task, target (-1) or counters, the track index 0, and the 60 track slots and
// the target point at the player's position (the slots' fourth floats are left alone).
GUEST_FUNCTION(ResetSideEntries, 0x087F8B) {
    frame_enter(8);
    const GuestVa e = cpu.ebp - 4, p = cpu.ebp - 8;
    reset_side(*this, load32(kSide0), e, p, gva::ResetSideEntries);
    reset_side(*this, load32(kSide1), e, p, gva::ResetSideEntries);
    frame_leave();
    ret();
}

// (): the means, the tracks, the shifts, each for side 0 then side 1.
GUEST_FUNCTION(UpdateSideTracking, 0x088522) {
    constexpr GuestVa self = gva::UpdateSideTracking;
    frame_enter();
    call_cdecl(*this, gva::UpdateSideCentroid, self, {load32(kSide0)});
    call_cdecl(*this, gva::UpdateSideCentroid, self, {load32(kSide1)});
    call_cdecl(*this, gva::UpdateEntryTracks, self, {load32(kSide0)});
    call_cdecl(*this, gva::UpdateEntryTracks, self, {load32(kSide1)});
    call_cdecl(*this, gva::UpdateSideShift, self, {load32(kSide0)});
    call_cdecl(*this, gva::UpdateSideShift, self, {load32(kSide1)});
    frame_leave();
    ret();
}

// (side): every entry, the first included: the player's ground position into the track slot of
// the index, the index on (59 wraps to 0), then the two velocities through a local vector.
GUEST_FUNCTION(UpdateEntryTracks, 0x08857F) {
    using namespace player_record;
    constexpr GuestVa self = gva::UpdateEntryTracks;
    frame_enter(24);
    const GuestVa e = cpu.ebp - 4, player = cpu.ebp - 8, v = cpu.ebp - 24;
    for (store32(e, load32(arg32(0) + kSideFirstEntry)); load32(e) != 0; store32(e, load32(load32(e) + kEntryNext))) {
        store32(player, call_cdecl(*this, gva::GetPlayer, self, {load32(load32(e) + kEntryPlayer)}));
        call_cdecl(*this, gva::Vec4Set, self,
                   {track_slot(load32(e), load32(load32(e) + kEntryTrackIndex)), load32(load32(player) + kPosX), 0,
                    load32(load32(player) + kPosZ)});
        if (load32(load32(e) + kEntryTrackIndex) == kTrackSlots - 1)
            store32(load32(e) + kEntryTrackIndex, 0);
        else
            store32(load32(e) + kEntryTrackIndex, load32(load32(e) + kEntryTrackIndex) + 1);
        call_cdecl(*this, gva::EntryTrackVelocity60, self, {load32(e), v});
        call_cdecl(*this, gva::Vec3Copy, self, {load32(e) + kEntryVelocity, v});
        call_cdecl(*this, gva::EntryTrackVelocity10, self, {load32(e), v});
        call_cdecl(*this, gva::Vec3Copy, self, {load32(e) + kEntryVelocity10, v});
    }
    frame_leave();
    ret();
}

// (side): the mean (x, 0, z, 1) of the players of the entries after the first, each partial sum
// rounded to single and both sums divided by the title's constant.
GUEST_FUNCTION(UpdateSideCentroid, 0x088669) {
    constexpr GuestVa self = gva::UpdateSideCentroid;
    frame_enter(4);
    const GuestVa e = cpu.ebp - 4;
    auto side = [] { return arg32(0); };
    call_cdecl(*this, gva::Vec4Set, self, {side() + kSideCentroid, 0, 0, 0});
    for (store32(e, load32(load32(side() + kSideFirstEntry) + kEntryNext)); load32(e) != 0;
         store32(e, load32(load32(e) + kEntryNext))) {
        call_cdecl(*this, gva::GetPlayerX, self, {call_cdecl(*this, gva::GetPlayer, self, {load32(load32(e) + kEntryPlayer)})});
        fadd(loadf32(side() + kSideCentroidX));
        fstp_f32(side() + kSideCentroidX);
        call_cdecl(*this, gva::GetPlayerZ, self, {call_cdecl(*this, gva::GetPlayer, self, {load32(load32(e) + kEntryPlayer)})});
        fadd(loadf32(side() + kSideCentroidZ));
        fstp_f32(side() + kSideCentroidZ);
    }
    fld_f32(side() + kSideCentroidX);
    fdiv(K(kCentroidDivisor));
    fstp_f32(side() + kSideCentroidX);
    fld_f32(side() + kSideCentroidZ);
    fdiv(K(kCentroidDivisor));
    fstp_f32(side() + kSideCentroidZ);
    frame_leave();
    ret();
}

// (side): the lateral shift from the z of the phase's focus (0 outside the phases 2..14), scaled,
// replaced by +-259.2 only strictly beyond the limits; a NaN stays as it is.
GUEST_FUNCTION(UpdateSideShift, 0x088710) {
    constexpr GuestVa self = gva::UpdateSideShift;
    frame_enter(12);
    const GuestVa z = cpu.ebp - 4, i = cpu.ebp - 8, phase = cpu.ebp - 12;
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    if (load32(phase) - kFirstShiftPhase > 12) {
        store32(z, 0);
    } else {
        switch (kShiftFocus[load32(phase) - kFirstShiftPhase]) {
            case ShiftFocus::Owner:
                player_or_ball_z(*this, gva::GetBallOwner, i, self);
                fstp_f32(z);
                break;
            case ShiftFocus::Slot3:
                player_or_ball_z(*this, gva::GetMatchSlot3, i, self);
                fstp_f32(z);
                break;
            case ShiftFocus::Ball:
                call_cdecl(*this, gva::GetBallZ, self);
                fstp_f32(z);
                break;
            case ShiftFocus::Slot7:
                player_or_ball_z(*this, gva::GetMatchSlot7, i, self);
                fstp_f32(z);
                break;
            case ShiftFocus::Middle:
                store32(z, 0);
                break;
        }
    }
    fld_f32(z);
    fmul(K(kShiftFactor));
    fstp_f32(z);
    fld_f32(z);
    if (fcomp(K(kShiftUpper)) == kAbove) {
        store32(arg32(0) + kSideShift, kShiftHigh);
    } else {
        fld_f32(z);
        if (fcomp(K(kShiftLower)) == kBelow)
            store32(arg32(0) + kSideShift, kShiftLow);
        else
            store32(arg32(0) + kSideShift, load32(z));
    }
    frame_leave();
    ret();
}
