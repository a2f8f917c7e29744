// Where a side's players stand, as the decision code asks it: whether a player of the side
// (two left out) stands inside an ellipse around a point, the x of the side's rearmost free
// player, how soon the nearest opponent reaches a point, the direction a player would run toward
// the goal, and where a chaser meets a running player (the meeting quadratic the player logic's
// interception shares, with its rule for a chaser exactly as fast as the runner). Each call inside
// a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/console/crt/crt_names.h"
#include "title/match/match_side.h"
#include "title/match/player_record.h"
#include "title/match/players/meeting_time.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// The game flow's frame step, a family above this one; the math family's normalisation and
// ground-plane angle.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

namespace guest {
namespace {
using namespace match_side;

// The ellipse's squared half-axes along and across the pitch, and its bound (1.0).
constexpr GuestVa kEllipseX = 0x231F70, kEllipseZ = 0x231F6C, kOne = 0x2311C8;
// The pitch's length (the rearmost start is its x times the direction), the reach's factor and
// offset.
constexpr GuestVa kPitchLength = 0x231F64, kReachFactor = 0x23122C, kReachOffset = 0x231F74;
constexpr float kNoReach = 6.0f;
// The goalward target's divisor (2.0); the band across the pitch beyond which a player runs
// straight along it (648.0 either way).
constexpr GuestVa kTwo = 0x2311DC;
constexpr uint32_t kWideBandBits = 0x44220000;
// The chaser's reach per frame over the frame step, and the bound of the roots' product.
constexpr GuestVa kChaseRate = 0x231F78, kRootProductBound = 0x231218;
constexpr meeting_time::Form kMeetForm = {kRootProductBound, true};
constexpr uint32_t kFeetMode = 4;

// Three words from one vector to another.
void copy_vec3(GuestVa to, GuestVa from) {
    for (uint32_t c = 0; c < 12; c += 4) store32(to + c, load32(from + c));
}
// v's three components times the float at `factor`.
void scale_vec3(Routine& rt, GuestVa v, GuestVa factor) {
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(v + c);
        rt.fmul(loadf32(factor));
        rt.fstp_f32(v + c);
    }
}

// The player of an entry and his position.
GuestVa entry_position(Routine& rt, GuestVa entry, GuestVa self) {
    const GuestVa player = call_cdecl(rt, gva::GetPlayer, self, {load32(entry + kEntryPlayer)});
    return call_cdecl(rt, gva::PlayerPositionAddr, self, {player});
}
}  // namespace
}  // namespace guest

using namespace match_side;

// (side, a, b, point): eax 1 when a player of the side other than a and b stands strictly inside
// the ellipse around the point on the ground, else 0.
GUEST_FUNCTION(SidePlayerInEllipse, 0x08A7C3) {
    constexpr GuestVa self = gva::SidePlayerInEllipse;
    frame_enter(16);
    const GuestVa e = cpu.ebp - 4, p = cpu.ebp - 8, dx = cpu.ebp - 12, dz = cpu.ebp - 16;
    for (store32(e, load32(arg32(0) + kSideFirstEntry)); load32(e) != 0; store32(e, load32(load32(e) + kEntryNext))) {
        const uint32_t index = load32(load32(e) + kEntryPlayer);
        if (index == arg32(1) || index == arg32(2)) continue;
        store32(p, entry_position(*this, load32(e), self));
        fld_f32(load32(p) + 0);
        fsub(loadf32(arg32(3) + 0));
        fstp_f32(dx);
        fld_f32(load32(p) + 8);
        fsub(loadf32(arg32(3) + 8));
        fstp_f32(dz);
        fld_f32(dx);
        fmul(loadf32(dx));
        fdiv(K(kEllipseX));
        fld_f32(dz);
        fmul(loadf32(dz));
        fdiv(K(kEllipseZ));
        faddp(1);
        if (fcomp(K(kOne)) == kBelow) {
            cpu.eax = 1;
            frame_leave();
            return ret();
        }
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (side): st(0) = the smallest x along the side's direction of its players after the first entry
// whose busy word is not above 0; the pitch length times the direction when there is none.
GUEST_FUNCTION(SideRearmostX, 0x08A9CB) {
    constexpr GuestVa self = gva::SideRearmostX;
    frame_enter(24);
    const GuestVa x = cpu.ebp - 16, dir = cpu.ebp - 20, e = cpu.ebp - 24;
    store32(dir, load32(arg32(0) + kSideDirection));
    fld_f32(kPitchLength);
    fmul(loadf32(dir));
    fstp_f32(x + 0);
    store32(x + 4, 0);
    store32(x + 8, 0);
    for (store32(e, load32(load32(arg32(0) + kSideFirstEntry) + kEntryNext)); load32(e) != 0;
         store32(e, load32(load32(e) + kEntryNext))) {
        if (call_cdecl(*this, gva::PlayerField556PositiveByIndex, self, {load32(load32(e) + kEntryPlayer)}) != 0) continue;
        const GuestVa p = entry_position(*this, load32(e), self);
        if (call_cdecl(*this, gva::IsBehindX, self, {p, x, load32(dir)}) != 0) store32(x + 0, load32(p + 0));
    }
    fld_f32(x + 0);
    frame_leave();
    ret();
}

// (point, side): st(0) = the least reach value over all players of the opposing side, the
// distance to the point scaled and offset; 6.0 when none is below it.
GUEST_FUNCTION(OpponentReachValue, 0x08AA79) {
    constexpr GuestVa self = gva::OpponentReachValue;
    frame_enter(32);
    const GuestVa d = cpu.ebp - 16, best = cpu.ebp - 20, e = cpu.ebp - 24, value = cpu.ebp - 28;
    storef32(best, kNoReach);
    for (store32(e, load32(load32(arg32(1) + kSideOpponent) + kSideFirstEntry)); load32(e) != 0;
         store32(e, load32(load32(e) + kEntryNext))) {
        const GuestVa p = entry_position(*this, load32(e), self);
        call_cdecl(*this, gva::Vec3Sub, self, {d, arg32(0), p});
        call_cdecl(*this, gva::Vec3Length, self, {d});
        fmul(K(kReachFactor));
        fdiv(K(kPitchLength));
        fsub(K(kReachOffset));
        fstp_f32(value);
        fld_f32(value);
        if (fcomp(loadf32(best)) == kBelow) store32(best, load32(value));
    }
    fld_f32(best);
    frame_leave();
    ret();
}

// (record, out): st(0) = the ground angle of out, the unit direction from the player toward the
// centre line's point at half the pitch length ahead of his side; straight along the pitch,
// (dir, 0, 0), when he stands more than 648 across from its long axis.
GUEST_FUNCTION(GoalwardDirection, 0x08AB0F) {
    constexpr GuestVa self = gva::GoalwardDirection;
    frame_enter(36);
    const GuestVa v = cpu.ebp - 16, target = cpu.ebp - 32, dir = cpu.ebp - 36;
    const GuestVa record = arg32(0), out = arg32(1);
    store32(dir, load32(load32(player_side_word(load32(record + player_record::kOwnIndex))) + kSideDirection));
    guest::copy_vec3(v, record + player_record::kPosition);
    if (call_cdecl(*this, gva::IsZOutside, self, {v, guest::kWideBandBits, guest::kWideBandBits, load32(dir)}) != 0) {
        store32(out + 0, load32(dir));
        store32(out + 4, 0);
        store32(out + 8, 0);
    } else {
        fld_f32(guest::kPitchLength);
        fmul(loadf32(dir));
        fdiv(K(guest::kTwo));
        fstp_f32(target + 0);
        store32(target + 4, 0);
        store32(target + 8, 0);
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(target + c);
            fsub(loadf32(v + c));
            fstp_f32(out + c);
        }
        call_cdecl(*this, gva::Vec3Normalize, self, {out});
    }
    call_cdecl(*this, gva::Vec3AngleXZ, self, {out});
    frame_leave();
    ret();
}

// (chaser, runner, out, mode), each of the two a record whose first word is a player index: out =
// the runner's position in mode 4, else the point on the ground where the chaser meets the runner
// when the runner keeps his step (his velocity when he moves forward, else the goalward direction
// at his speed or at the length of his velocity) and the chaser runs at his reach. A runner whose
// index is above the chaser's has already moved this frame.
GUEST_FUNCTION(InterceptPoint, 0x08ABE0) {
    constexpr GuestVa self = gva::InterceptPoint;
    using guest::meeting_time::Meet;
    frame_enter(Meet::kBytes + 12);
    const Meet m(cpu.ebp - Meet::kBytes);
    const GuestVa a = cpu.ebp - Meet::kBytes - 4, b = cpu.ebp - Meet::kBytes - 8, s = cpu.ebp - Meet::kBytes - 12;
    store32(a, call_cdecl(*this, gva::GetPlayer, self, {load32(arg32(1))}));
    store32(b, call_cdecl(*this, gva::GetPlayer, self, {load32(arg32(0))}));
    if (arg32(3) == guest::kFeetMode) {
        guest::copy_vec3(arg32(2), load32(a) + player_record::kPosition);
        frame_leave();
        return ret();
    }
    // The runner's step t (m.v).
    if (call_cdecl(*this, gva::PlayerF520Equals, self, {load32(a), player_record::kNoAngleBits}) != 0) {
        call_cdecl(*this, gva::GoalwardDirection, self, {load32(a), m.v});
        fpop();
        guest::scale_vec3(*this, m.v, load32(a) + player_record::kSpeed);
    } else if (call_cdecl(*this, gva::PlayerMovingForward, self, {load32(a)}) != 0) {
        guest::copy_vec3(m.v, load32(a) + player_record::kStep);
    } else {
        call_cdecl(*this, gva::GoalwardDirection, self, {load32(a), m.v});
        fpop();
        call_cdecl(*this, gva::Vec3Length, self, {load32(a) + player_record::kStep});
        fstp_f32(s);
        guest::scale_vec3(*this, m.v, s);
    }
    // The runner's place (m.pb) and the chaser's (m.pa).
    guest::copy_vec3(m.pb, load32(a) + player_record::kPosition);
    guest::copy_vec3(m.pa, load32(b) + player_record::kPosition);
    if (static_cast<int32_t>(load32(arg32(0))) < static_cast<int32_t>(load32(arg32(1)))) {
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(m.pb + c);
            fadd(loadf32(m.v + c));
            fstp_f32(m.pb + c);
        }
    }
    // s = the chaser's reach per frame; c = s s.
    call(gva::GetFrameStep, self);
    fmul(K(guest::kChaseRate));
    fstp_f32(s);
    fld_f32(s);
    fmul(loadf32(s));
    fstp_f32(m.c);
    guest::meeting_time::meeting_frames(*this, m, guest::kMeetForm, self);
    guest::meeting_time::write_meeting_point(*this, m, arg32(2));
    frame_leave();
    ret();
}
