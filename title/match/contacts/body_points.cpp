// The contact volumes of a player, rebuilt each frame from the posed model: the limb sphere around
// the tracked part while an animation keeps it live, and the body capsule from part 12 to the
// midpoint of parts 19 and 15. And the ball contact of a body part: a sphere of the caller's
// radius around the part against the ball, as a sphere when the ball has not moved since its last
// step, else as the capsule it swept; a touch makes the player the last owner. Each call pushes
// the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The math family's routines no header names.
GUEST_EXTERN(Vec3Lerp, 0x06E4D9)
GUEST_EXTERN(Vec3NearlyEqual, 0x06EA9F)

using namespace player_record;

namespace guest {
namespace {
// The second flag word's live limb sphere, the frames it has left; the body capsule's radius.
constexpr uint32_t kLimbLive = 0x10, kLimbFrames = kCountdown592, kCapsuleRadius = kPartsMidpoint + 16;
constexpr uint32_t kCapsuleRadiusBits = 0x41700000;  // 15.0
constexpr uint32_t kHalf = 0x3F000000;               // 0.5
// The parts the capsule spans: part 12 to the midpoint of parts 19 and 15.
constexpr uint32_t kTopPart = 12, kMidPartA = 19, kMidPartB = 15;
// No part, and the midpoint of parts 19 and 15 in the place of a part.
constexpr uint32_t kNoPart = 0xFFFFFFFF, kMidParts = 0xFFFFFFFE;
// The situations in which no player touches the ball.
constexpr uint32_t kNoTouch[4] = {18, 6, 16, 4};
constexpr uint32_t kNoBallContact = 0x1;
// How far the ball may have moved since its last step and still count as standing.
constexpr uint32_t kStillBall = 0x3B23D70A;  // 0.0025

// out = the midpoint of parts 19 and 15, through the two locals a and b.
void part_midpoint(Routine& rt, GuestVa player, GuestVa out, GuestVa a, GuestVa b, GuestVa self) {
    call_cdecl(rt, gva::GetModelPartPos, self, {player, kMidPartA, a});
    call_cdecl(rt, gva::GetModelPartPos, self, {player, kMidPartB, b});
    call_cdecl(rt, gva::Vec3Lerp, self, {out, a, b, kHalf});
}
}  // namespace
}  // namespace guest

// (player): the limb sphere counted down (spent below 0, else moved to its part), then the body
// capsule, live sphere or not.
GUEST_FUNCTION(UpdatePlayerBodyPoints, 0x0AA290) {
    constexpr GuestVa self = gva::UpdatePlayerBodyPoints;
    frame_enter(32);
    const GuestVa a = cpu.ebp - 16, b = cpu.ebp - 32;
    auto p = [&] { return arg32(0); };
    if (call_cdecl(*this, gva::ObjTestFlags2, self, {p(), guest::kLimbLive}) != 0) {
        store32(p() + guest::kLimbFrames, load32(p() + guest::kLimbFrames) - 1);
        if (static_cast<int32_t>(load32(p() + guest::kLimbFrames)) < 0) {
            call_cdecl(*this, gva::ObjClearFlags2, self, {p(), guest::kLimbLive});
        } else {
            const uint32_t radius = load32(call_cdecl(*this, gva::PlayerTrackedPartPosAddr, self, {p()}) + 16);
            call_cdecl(*this, gva::SetPlayerTrackedPart, self, {p(), load32(p() + kTrackedPart), radius});
        }
    }
    call_cdecl(*this, gva::GetModelPartPos, self, {p(), guest::kTopPart, p() + kPart12Pos});
    guest::part_midpoint(*this, p(), p() + kPartsMidpoint, a, b, self);
    store32(p() + guest::kCapsuleRadius, guest::kCapsuleRadiusBits);
    frame_leave();
    ret();
}

// (player, part, radius) -> 1 when the sphere of the radius around the part (-2: the midpoint of
// parts 19 and 15) touches the ball, else 0. Never for part -1 or in situations 18, 6, 16 and 4;
// no test while the ball or the player is locked out or the player has flag 1. Only a result of
// exactly 1 counts: a sphere that wholly holds the ball (or lies in it) is no contact.
GUEST_FUNCTION(PlayerBallContact, 0x0AA370) {
    constexpr GuestVa self = gva::PlayerBallContact;
    frame_enter(128);
    const GuestVa result = cpu.ebp - 4, situation = cpu.ebp - 8, test = cpu.ebp - 12;
    const GuestVa sphere = cpu.ebp - 32, ball = cpu.ebp - 56, capsule = cpu.ebp - 96;
    const GuestVa a = cpu.ebp - 112, b = cpu.ebp - 128;
    auto p = [&] { return arg32(0); };
    store32(result, 0);
    store32(situation, call_cdecl(*this, gva::GetMatchSituation, self));
    bool none = arg32(1) == guest::kNoPart;
    for (uint32_t s : guest::kNoTouch) none = none || load32(situation) == s;
    if (none) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    const bool locked = static_cast<int32_t>(call_cdecl(*this, gva::GetBallWord128, self)) > 0 ||
                        static_cast<int32_t>(call_cdecl(*this, gva::GetPlayerField700, self, {p()})) > 0 ||
                        call_cdecl(*this, gva::ObjTestFlags, self, {p(), guest::kNoBallContact}) != 0;
    if (!locked) {
        if (arg32(1) == guest::kMidParts)
            guest::part_midpoint(*this, p(), sphere, a, b, self);
        else
            call_cdecl(*this, gva::GetModelPartPos, self, {p(), arg32(1), sphere});
        store32(sphere + 16, arg32(2));
        const GuestVa position = call_cdecl(*this, gva::GetBallState, self);
        const GuestVa before = call_cdecl(*this, gva::GetBallVec5, self);
        if (call_cdecl(*this, gva::Vec3NearlyEqual, self, {position, before, guest::kStillBall}) != 0) {
            call_cdecl(*this, gva::Vec3Copy, self, {ball, call_cdecl(*this, gva::GetBallState, self)});
            call(gva::GetMatchConstF, self);
            fstp_f32(ball + 16);
            store32(test, call_cdecl(*this, gva::SphereTouchesSphere, self, {sphere, ball}));
        } else {
            call_cdecl(*this, gva::Vec3Copy, self, {capsule, call_cdecl(*this, gva::GetBallState, self)});
            call_cdecl(*this, gva::Vec3Copy, self, {capsule + 16, call_cdecl(*this, gva::GetBallVec5, self)});
            call(gva::GetMatchConstF, self);
            fstp_f32(capsule + 32);
            store32(test, call_cdecl(*this, gva::SphereTouchesCapsule, self, {sphere, capsule}));
        }
        if (load32(test) == 1) store32(result, 1);
    }
    if (load32(result) == 1) call_cdecl(*this, gva::SetLastBallOwnerIfPlayer, self, {p()});
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
