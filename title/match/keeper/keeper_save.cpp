// The goal-defending player's save against a ball the other side played at his goal: on the
// frame the ball was played his move state is reset (and, after phase 12, the dive side the
// pad-controlled team-mate chose is compared with the match state's zone word, a mismatch
// committing him to a fixed dive); while his run time lasts it counts down; otherwise, once per
// reset, the zone where the ball crosses his plane picks the save animation, a zone move, a
// sector move or the intercept run. Each call pushes the routine's own entry as its return
// address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/keeper/keeper_names.h"
#include "title/match/keeper/keeper_steps.h"
#include "title/match/logic/logic_names.h"
#include "title/match/player_record.h"
#include "title/math/math_names.h"

// Routines of the camera, beside this one: named here rather than by including its header.
GUEST_EXTERN(GetBallX, 0x0A55F0)

using namespace player_record;

namespace guest {
namespace {
constexpr GuestVa kZero = 0x2311D8, kFrame = 0x2311C8;
// The out-of-range zone's tests: the goal-line limit less |ball x| below the distance, the ball's
// frames since it was played below the bound.
constexpr GuestVa kLineLimit = 0x231FFC, kLineDistance = 0x231FF4, kFramesBound = 0x2313EC;
constexpr uint32_t kQuietModeA = 8, kQuietModeB = 14, kChanceMode = 16, kCurvedMode = 20, kMatePhase = 12;
constexpr uint32_t kFlankA = 0x40000, kFlankB = 0x20000;
// The fixed dives: towards each flank (by the end sign), and the straight one; their zones.
constexpr uint32_t kDiveA = 342, kDiveB = 340, kDiveStraight = 338, kDiveFrames = 3;
constexpr uint32_t kZoneFlankA = 16, kZoneFlankB = 31, kZoneStraight = 7, kNoZone = 0xFFFFFFFF;
constexpr int32_t kLastZone = 74;
constexpr int32_t kNotCompared = -1;

// Whether the player and the shooter in match slot 7 are on different sides. An empty slot (the
// title would read the side word of guest address 688, no record) counts as the other side.
bool shooter_on_other_side(Routine& rt, GuestVa player, GuestVa self) {
    const GuestVa shooter = call_cdecl(rt, gva::GetMatchSlot7Player, self);
    if (shooter == 0) return true;
    return load32(player + kSide) != call_cdecl(rt, gva::GetPlayerSide, self, {shooter});
}

// W: 1 when the player's dive-side bits name the zone word's group ({0, 3} and {2, 5} the two
// flanks by the end sign, {1, 4} neither bit), else 0.
uint32_t dive_side_matches(Routine& rt, GuestVa player, GuestVa self) {
    const uint32_t z = call_cdecl(rt, gva::GetShotZone, self);
    const bool plus = keeper::end_sign(rt, player, self) > 0.0f;
    auto has = [&](uint32_t bit) { return call_cdecl(rt, gva::ObjTestFlags2, self, {player, bit}) != 0; };
    if (z == 0 || z == 3) return has(plus ? kFlankA : kFlankB) ? 1 : 0;
    if (z == 2 || z == 5) return has(plus ? kFlankB : kFlankA) ? 1 : 0;
    if (z == 1 || z == 4) return !has(kFlankA) && !has(kFlankB) ? 1 : 0;
    return 0;
}
}  // namespace
}  // namespace guest

// (player): eax 1, or 0 when a ball out of the zones is left alone near the line.
GUEST_FUNCTION(DecideShotSave, 0x0ED2A0) {
    constexpr GuestVa self = gva::DecideShotSave;
    frame_enter(20);
    const GuestVa mode = cpu.ebp - 4, prev = cpu.ebp - 8, w = cpu.ebp - 12, mate = cpu.ebp - 16, gap = cpu.ebp - 20;
    const GuestVa player = arg32(0);
    auto done = [&](uint32_t result) {
        cpu.eax = result;
        frame_leave();
        ret();
    };
    store32(mode, call_cdecl(*this, gva::GetBallMode, self));
    store32(prev, call_cdecl(*this, gva::GetPrevMatchPhase, self));
    store32(w, static_cast<uint32_t>(guest::kNotCompared));
    store32(mate, call_cdecl(*this, gva::FirstControlledSidePlayer, self, {load32(player + kSide)}));
    if (load32(mode) == guest::kQuietModeA || load32(mode) == guest::kQuietModeB) return done(1);

    call(gva::GetBallFC4, self);
    if (fcomp(K(guest::kFrame)) == kEqual) {
        call_cdecl(*this, gva::ClearPlayerFields704And712, self, {player});
        store32(player + kKeeperZone, guest::kNoZone);
        store32(player + kTime464, 0);
        store32(player + kHeading, load32(player + kAltHeading));
        call_cdecl(*this, gva::UpdatePlayerFacingVector, self, {player});
        if (guest::shooter_on_other_side(*this, player, self) &&
            call_cdecl(*this, gva::IsPlayer, self, {load32(mate)}) != 0 && load32(prev) == guest::kMatePhase)
            store32(w, guest::dive_side_matches(*this, player, self));
    }
    if (!guest::shooter_on_other_side(*this, player, self)) return done(1);
    call(gva::GetBallFC4, self);
    if (fcomp(K(guest::kFrame)) & (kBelow | kUnordered)) return done(1);

    if (load32(w) == 0 && call_cdecl(*this, gva::IsPlayer, self, {load32(mate)}) != 0 &&
        load_s32(player + kPlanState) < 1) {
        const bool plus = keeper::end_sign(*this, player, self) > 0.0f;
        if (call_cdecl(*this, gva::ObjTestFlags2, self, {player, guest::kFlankA}) != 0) {
            store32(player + kPlanState, plus ? guest::kDiveA : guest::kDiveB);
            store32(player + kKeeperZone, guest::kZoneFlankA);
        } else if (call_cdecl(*this, gva::ObjTestFlags2, self, {player, guest::kFlankB}) != 0) {
            store32(player + kPlanState, plus ? guest::kDiveB : guest::kDiveA);
            store32(player + kKeeperZone, guest::kZoneFlankB);
        } else {
            store32(player + kPlanState, guest::kDiveStraight);
            store32(player + kKeeperZone, guest::kZoneStraight);
        }
        store32(player + kPlanFrames, guest::kDiveFrames);
    }

    fld_f32(player + kTime464);
    if (fcomp(K(guest::kZero)) & kAbove) {
        fld_f32(player + kTime464);
        fsub(K(guest::kFrame));
        fstp_f32(player + kTime464);
        fld_f32(player + kTime464);
        if (!(fcomp(K(guest::kZero)) & kAbove)) call_cdecl(*this, gva::ResetPlayerMarks, self, {player});
        return done(1);
    }
    if (load32(player + kKeeperZone) != guest::kNoZone) return done(1);

    store32(player + kKeeperZone, load32(mode) == guest::kCurvedMode
                                      ? call_cdecl(*this, gva::ComputeCrossingZoneCurved, self, {player})
                                      : call_cdecl(*this, gva::ComputeCrossingZone, self, {player, 0}));
    const int32_t zone = load_s32(player + kKeeperZone);
    auto roll = [&] { return call_cdecl(*this, gva::RollSideChance, self, {player, load32(player + kKeeperZone)}) == 1; };
    auto plan = [&](uint32_t timed) { call_cdecl(*this, gva::PlanZoneMove, self, {player, timed}); };
    auto reset_marks = [&] { call_cdecl(*this, gva::ResetPlayerMarks, self, {player}); };
    if (zone >= 0 && zone <= guest::kLastZone) {
        store32(player + kPlanState, call_cdecl(*this, gva::PlayZoneAnimation, self, {player}));
        if (load_s32(player + kPlanState) >= 1) {
            if (load32(mode) == guest::kCurvedMode)
                reset_marks();
            else if (roll())
                plan(1);
            else
                reset_marks();
        }
        if (load_s32(player + kPlanState) < 1) {
            if (load32(mode) == guest::kChanceMode && roll()) {
                plan(1);
                return done(1);
            }
            if (call_cdecl(*this, gva::DecideInterceptRun, self, {player}) == 0) plan(0);
        }
        return done(1);
    }
    if (load32(mode) == guest::kCurvedMode) {
        if (load_s32(player + kPlanState) < 1) call_cdecl(*this, gva::SetSectorMove, self, {player, 0});
        return done(1);
    }
    if (call_cdecl(*this, gva::DecideInterceptRun, self, {player}) != 0) return done(1);
    call(gva::GetBallX, self);
    fstp_f32(gap);
    call_cdecl(*this, gva::AbsF, self, {load32(gap)});
    fsubr(K(guest::kLineLimit));
    const bool near_line = fcomp(K(guest::kLineDistance)) & kBelow;
    if (near_line) {
        call(gva::GetBallFC4, self);
        if (fcomp(K(guest::kFramesBound)) & kBelow) {
            plan(0);
            return done(1);
        }
    }
    done(0);
}
