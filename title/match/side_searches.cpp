// Questions about one side's list of entries: a player's sector word by index, the side's player
// nearest a point on the ground, the entry whose formation slot lies nearest a point across the
// pitch, whether a player stands within a ground radius, how fast an entry's player has been
// moving over its position track, and how many frames it needs for a distance. They check no
// index: every caller passes entries of the lists and their players. Each call inside a routine
// pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/match_names.h"
#include "title/match/match_side.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Scale, 0x06E672)

namespace guest {
namespace {
using namespace match_side;

// The searches' starting distance, 3600 squared: a candidate must be strictly nearer.
constexpr uint32_t kFarBits = 0x4B45C100;
constexpr uint32_t kNoPlayer = 0xFFFFFFFF;
// The leave-out bit of the player's second flag word, asked for when the flag argument is 1.
constexpr uint32_t kLeaveOutFlag = 8;
// The velocities' scales: 1/60 over the whole track (59 steps apart), 0.1 over 10 frames.
constexpr uint32_t kScaleTrack = 0x3C888889, kScaleTenFrames = 0x3DCCCCCD;
// The travel time: a player whose entry presses the first button code runs 1.365 times as fast;
// the slack term is the first constant over the speed plus the second.
constexpr uint32_t kFastFactor = 0x3FAEB852, kOne = 0x3F800000;
constexpr GuestVa kSlackDistance = 0x231F5C, kSlackAddend = 0x2311C8;

// The walk over a side's list from the entry after the first.
GuestVa second_entry(GuestVa side) { return load32(load32(side + kSideFirstEntry) + kEntryNext); }

// The entry's player, by ground distance from the point: its position copied to p, d the square
// of the distance rounded to single; best and its index take it when strictly nearer (a NaN
// never is), so the earlier of equal entries stays.
void consider_player(Routine& rt, GuestVa entry, GuestVa point, GuestVa best, GuestVa best_index, GuestVa p, GuestVa d,
                     GuestVa self) {
    const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {load32(entry + kEntryPlayer)});
    call_cdecl(rt, gva::Vec3Copy, self, {p, call_cdecl(rt, gva::PlayerPositionAddr, self, {player})});
    rt.fld_f32(p + 0);
    rt.fsub(loadf32(point + 0));
    rt.fld_f32(p + 0);
    rt.fsub(loadf32(point + 0));
    rt.fmulp(1);
    rt.fld_f32(p + 8);
    rt.fsub(loadf32(point + 8));
    rt.fld_f32(p + 8);
    rt.fsub(loadf32(point + 8));
    rt.fmulp(1);
    rt.faddp(1);
    rt.fstp_f32(d);
    rt.fld_f32(d);
    if (rt.fcomp(loadf32(best)) == kBelow) {
        store32(best, load32(d));
        store32(best_index, load32(entry + kEntryPlayer));
    }
}

// The body of the two nearest-player searches (point, side, flag or excluded index).
void nearest_side_player(Routine& rt, bool except, GuestVa self) {
    frame_enter(40);
    const GuestVa best = cpu.ebp - 4, best_index = cpu.ebp - 8, e = cpu.ebp - 12, count = cpu.ebp - 16,
                  d = cpu.ebp - 20, p = cpu.ebp - 36;
    auto side = [] { return arg32(1); };
    store32(best, kFarBits);
    store32(best_index, kNoPlayer);
    store32(e, second_entry(side()));
    if (!except) {
        const GuestVa counted = call_cdecl(rt, gva::GetPlayer, self, {load32(load32(e) + kEntryPlayer)});
        store32(count, call_cdecl(rt, gva::CountControlledSidePlayers, self,
                                  {call_cdecl(rt, gva::GetPlayerSide, self, {counted})}));
    }
    for (; load32(e) != 0; store32(e, load32(load32(e) + kEntryNext))) {
        if (except) {
            if (load32(load32(e) + kEntryPlayer) == arg32(2)) continue;
        } else if (arg32(2) == 1) {
            const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {load32(load32(e) + kEntryPlayer)});
            if (call_cdecl(rt, gva::ObjTestFlags2, self, {player, kLeaveOutFlag}) != 0 &&
                (static_cast<int32_t>(load32(side() + kSideLevel)) > 0 || static_cast<int32_t>(load32(count)) > 0))
                continue;
        }
        consider_player(rt, load32(e), arg32(0), best, best_index, p, d, self);
    }
    cpu.eax = load32(best_index);
    frame_leave();
    ret();
}

// The entry of a player index on its side (side 0 up to 10, signed), 0 when none.
uint32_t entry_by_index(Routine& rt, uint32_t index, GuestVa self) {
    return call_cdecl(rt, gva::FindSideEntry, self, {index, load32(player_side_word(index))});
}

// out = (track[newest] - track[older]) x scale, with newest the slot written last.
void track_velocity(Routine& rt, GuestVa entry, GuestVa out, uint32_t older, uint32_t scale, GuestVa self) {
    const uint32_t n = load32(entry + kEntryTrackIndex);
    const uint32_t newest = n == 0 ? kTrackSlots - 1 : n - 1;
    call_cdecl(rt, gva::Vec3Sub, self, {out, track_slot(entry, newest), track_slot(entry, older)});
    call_cdecl(rt, gva::Vec3Scale, self, {out, out, scale});
}
}  // namespace
}  // namespace guest

using namespace match_side;

// (player index): eax = the sector word +84 of the player's entry, 0 when the side has none.
GUEST_FUNCTION(GetPlayerEntryWord84, 0x089B0B) {
    frame_enter(4);
    const GuestVa e = cpu.ebp - 4;
    store32(e, entry_by_index(*this, arg32(0), gva::GetPlayerEntryWord84));
    cpu.eax = load32(e) != 0 ? load32(load32(e) + kEntrySector) : 0;
    frame_leave();
    ret();
}

// (player index, value): the sector word of the player's entry; nothing when there is none.
GUEST_FUNCTION(SetPlayerEntryWord84, 0x089B57) {
    frame_enter(4);
    const GuestVa e = cpu.ebp - 4;
    store32(e, entry_by_index(*this, arg32(0), gva::SetPlayerEntryWord84));
    if (load32(e) != 0) store32(load32(e) + kEntrySector, arg32(1));
    frame_leave();
    ret();
}

// (point, side, flag): eax = the player nearest the point on the ground among the entries after
// the first, -1 when none is nearer than 3600. With flag 1 a player whose leave-out bit is set
// takes no part while the side's setting is above 0 or a pad drives one of its players (counted
// once, on the side of the second entry's player).
GUEST_FUNCTION(NearestSidePlayerToPoint, 0x089BA4) {
    nearest_side_player(*this, false, gva::NearestSidePlayerToPoint);
}

// (point, side, excluded player index): as the search above without the leave-out test and its
// count, the excluded player taking no part.
GUEST_FUNCTION(NearestSidePlayerToPointExcept, 0x089CB6) {
    nearest_side_player(*this, true, gva::NearestSidePlayerToPointExcept);
}

// (point, side, excluded player index, position code): eax = the player of the entry after the
// first with that code whose formation slot lies nearest the point across the pitch (its lateral
// value mirrored by the side's direction against the point's z; x and y are not read), -1 when
// none; the earlier of equal entries stays.
GUEST_FUNCTION(NearestSideEntryTo, 0x089D7D) {
    constexpr GuestVa self = gva::NearestSideEntryTo;
    frame_enter(20);
    const GuestVa best = cpu.ebp - 4, best_index = cpu.ebp - 8, e = cpu.ebp - 12, s = cpu.ebp - 16, d = cpu.ebp - 20;
    store32(best, kFarBits);
    store32(best_index, kNoPlayer);
    for (store32(e, second_entry(arg32(1))); load32(e) != 0; store32(e, load32(load32(e) + kEntryNext))) {
        if (load32(load32(e) + kEntryCode) != arg32(3) || load32(load32(e) + kEntryPlayer) == arg32(2)) continue;
        fld_f32(load32(e) + kEntryLateral);
        fchs();
        fmul(loadf32(arg32(1) + kSideDirection));
        fstp_f32(s);
        fld_f32(s);
        fsub(loadf32(arg32(0) + 8));
        cpu.esp -= 4;
        fstp_f32(cpu.esp);
        call(gva::AbsF, self);
        pop_args(4);
        fstp_f32(d);
        fld_f32(d);
        if (fcomp(loadf32(best)) == kBelow) {
            store32(best, load32(d));
            store32(best_index, load32(load32(e) + kEntryPlayer));
        }
    }
    cpu.eax = load32(best_index);
    frame_leave();
    ret();
}

// (player index, point, radius): eax = 1 when the player's ground distance from the point is
// strictly below the radius (height plays no part), else 0 (also for a NaN).
GUEST_FUNCTION(PlayerWithinXZ, 0x089E22) {
    using namespace player_record;
    constexpr GuestVa self = gva::PlayerWithinXZ;
    frame_enter(24);
    const GuestVa player = cpu.ebp - 4, length = cpu.ebp - 8, v = cpu.ebp - 24;
    store32(player, call_cdecl(*this, gva::GetPlayer, self, {arg32(0)}));
    fld_f32(load32(player) + kPosX);
    fsub(loadf32(arg32(1) + 0));
    fstp_f32(v + 0);
    store32(v + 4, 0);
    fld_f32(load32(player) + kPosZ);
    fsub(loadf32(arg32(1) + 8));
    fstp_f32(v + 8);
    call_cdecl(*this, gva::Vec3Length, self, {v});
    fstp_f32(length);
    fld_f32(length);
    cpu.eax = fcomp(loadf32(arg_addr(2))) == kBelow ? 1 : 0;
    frame_leave();
    ret();
}

// (a, b): st(0) = the length of a - b.
GUEST_FUNCTION(MatchVec3Distance, 0x089E8A) {
    constexpr GuestVa self = gva::MatchVec3Distance;
    frame_enter(16);
    const GuestVa d = cpu.ebp - 16;
    call_cdecl(*this, gva::Vec3Sub, self, {d, arg32(0), arg32(1)});
    call_cdecl(*this, gva::Vec3Length, self, {d});
    frame_leave();
    ret();
}

// (entry, out): the velocity over the whole track, newest slot against the oldest (the one the
// next frame overwrites), 59 steps apart and scaled by 1/60.
GUEST_FUNCTION(EntryTrackVelocity60, 0x089EB4) {
    frame_enter();
    const uint32_t n = load32(arg32(0) + kEntryTrackIndex);
    track_velocity(*this, arg32(0), arg32(1), n, kScaleTrack, gva::EntryTrackVelocity60);
    frame_leave();
    ret();
}

// (entry, out): the velocity over the last 10 frames, newest slot against the one 10 frames
// older, scaled by 0.1.
GUEST_FUNCTION(EntryTrackVelocity10, 0x089F38) {
    frame_enter();
    const uint32_t n = load32(arg32(0) + kEntryTrackIndex);
    const uint32_t older = static_cast<int32_t>(n) >= 11 ? n - 11 : n + 49;
    track_velocity(*this, arg32(0), arg32(1), older, kScaleTenFrames, gva::EntryTrackVelocity10);
    frame_leave();
    ret();
}

// (side): eax = the first entry, the first included, with role 4 and flag +176 at 1; 0 when none.
GUEST_FUNCTION(FindSideEntryRole4Flag176, 0x08A026) {
    match_core::find_entry(0, [](GuestVa e) { return load32(e + kEntryRole) == 4 && load32(e + kEntryFlag176) == 1; });
}

// (entry, distance, minimum, maximum): eax = the frames the entry's player needs for the
// distance, less the slack frames and one, held to the bounds (the minimum asked first, so it
// wins over a lower maximum). Both quotients are truncated toward zero by the run-time's
// conversion. The player's speed must be positive.
GUEST_FUNCTION(EntryTravelTime, 0x08A063) {
    using namespace player_record;
    constexpr GuestVa self = gva::EntryTravelTime;
    frame_enter(24);
    const GuestVa player = cpu.ebp - 4, factor = cpu.ebp - 8, v = cpu.ebp - 12, t1 = cpu.ebp - 16, t2 = cpu.ebp - 20,
                  r = cpu.ebp - 24;
    store32(player, call_cdecl(*this, gva::GetPlayer, self, {load32(arg32(0) + kEntryPlayer)}));
    store32(factor, (load32(arg32(0) + kEntryButtons) & load32(kButtonCodes)) != 0 ? kFastFactor : kOne);
    fld_f32(factor);
    fmul(loadf32(load32(player) + kSpeed));
    fstp_f32(v);
    fld_f32(arg_addr(1));
    fdiv(loadf32(v));
    call(gva::CrtFloatToInt, self);
    store32(t1, cpu.eax);
    fld_f32(kSlackDistance);
    fdiv(loadf32(v));
    fadd(K(kSlackAddend));
    call(gva::CrtFloatToInt, self);
    store32(t2, cpu.eax);
    store32(r, load32(t1) - (load32(t2) + 1));
    if (static_cast<int32_t>(load32(r)) < static_cast<int32_t>(arg32(2)))
        store32(r, arg32(2));
    else if (static_cast<int32_t>(load32(r)) > static_cast<int32_t>(arg32(3)))
        store32(r, arg32(3));
    cpu.eax = load32(r);
    frame_leave();
    ret();
}
