#pragma once
// The frame of PlayerControlUpdate as its sections see it. The guest routine is one long decision
// chain; here its ball owner's, off-ball and phase-5 sections are helpers of their own that run
// in the routine's frame, call as the routine (its entry the return address of every call) and
// come back naming the closing step the routine goes on at. The working values of one call live
// in that frame on the guest stack: the services are handed the point, difference and run-vector
// buffers by guest address, and the sections read and write every value where the frame holds it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/logic/logic_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

namespace guest::player_control {
// The working values, below the frame pointer. Indexes are words (-1 none), records guest
// addresses (0 none), times and distances floats.
inline constexpr uint32_t
    kSelfIndex = 4,     // i32: word +0 of the player, read at entry
    kPhase = 8,         // i32: the match phase at entry
    kOwnerIndex = 12,   // i32: the ball owner at entry
    kSlot3Index = 16,   // i32: match slot 3 at entry
    kSlot4Index = 20,   // i32: match slot 4 at entry
    kBallMode = 24,     // i32: the ball mode at entry
    kGoalX = 28,        // f32: x of the goal line the player's side attacks, +1800.0 or -1800.0
    kReceiver = 32,     // record: the receiver of a first-time pass, 0 at entry
    kFrames = 36,       // f32: the ball's time to a meeting point, 0.0 at entry
    kMate = 40,         // record: a team-mate of a pass or hand-over; off the ball the slot-3 player
    kCandidate = 44,    // record: a mate a pass chooser proposes
    kOpponent = 48,     // record: the nearest opponent
    kChaser = 52,       // record: the team-mate sent to meet a ball in flight
    kDist = 56,         // f32: the distance to the goal point
    kBallSpeed = 60,    // f32: the ball's speed
    kPoint = 76,        // 4 floats: a target point
    kDelta = 92,        // 3 floats (a 16-byte slot): a difference vector
    kRunVector = 108,   // 4 floats: the run direction the owner's pass hands the receiver
    kRunVectorB = 124;  // 4 floats: the same for the passes to a team-mate
inline constexpr uint32_t kFrameBytes = 124;

// Row 0 of the button-configuration table: the code of column c at 0x389B14 + 4 c, read at each
// test and translated by the button test for the player's pad.
inline constexpr GuestVa kButton0 = 0x389B14, kButton1 = 0x389B18, kButton2 = 0x389B1C, kButton3 = 0x389B20,
                         kButton4 = 0x389B24, kButton5 = 0x389B28, kButton6 = 0x389B2C, kButton7 = 0x389B30;
// The second flag word's acted mark.
inline constexpr uint32_t kActedFlag2 = 0x8;
// The x angle of the heading triple, a quarter turn down.
inline constexpr uint32_t kQuarterTurnDown = logic_steps::kQuarterTurnDown;

// The closing step a section goes on at; each runs the ones after it.
enum class Exit { kBallModeTests, kCountdown, kOwnerEffect };

// The routine's frame: its Routine, the frame pointer it was entered with, and the entry every
// call pushes as its return address.
struct Control {
    Routine& rt;
    GuestVa ebp;
    GuestVa entry;

    GuestVa at(uint32_t below) const { return ebp - below; }
    // The player updated, the argument word re-read at every use as the guest does.
    GuestVa self() const { return load32(ebp + 8); }
    uint32_t word(uint32_t below) const { return load32(at(below)); }
    int32_t index(uint32_t below) const { return static_cast<int32_t>(load32(at(below))); }
    uint32_t call(GuestVa target, std::initializer_list<uint32_t> args = {}) const {
        return call_cdecl(rt, target, entry, args);
    }

    uint32_t side() const { return load32(self() + player_record::kSide); }
    bool flags(uint32_t mask) const { return call(gva::ObjTestFlags, {self(), mask}) != 0; }
    bool flags2(uint32_t mask) const { return call(gva::ObjTestFlags2, {self(), mask}) != 0; }
    // The button newly pressed (A), held (B), or newly pressed whatever the input lock (C).
    bool pressed(GuestVa button) const { return call(gva::PlayerButtonTestA, {self(), load32(button)}) != 0; }
    bool held(GuestVa button) const { return call(gva::PlayerButtonTestB, {self(), load32(button)}) != 0; }
    bool pressed_unlocked(GuestVa button) const { return call(gva::PlayerButtonTestC, {self(), load32(button)}) != 0; }
    bool input_locked() const { return static_cast<int32_t>(load32(self() + player_record::kInputLock)) > 0; }
    bool is_player(GuestVa record) const { return call(gva::IsPlayer, {record}) != 0; }
    // The pad's direction has just appeared: +536 still unset while +532 holds a value (+536 asked
    // first).
    bool new_pad_direction() const {
        return call(gva::PlayerF536Equals, {self(), player_record::kNoAngleBits}) != 0 &&
               call(gva::PlayerF532Equals, {self(), player_record::kNoAngleBits}) == 0;
    }
    // The heading turned to the facing angle; the heading sync also takes back the target angle
    // of the update's start.
    void heading_turn() const { store32(self() + player_record::kHeading, load32(self() + player_record::kAltHeading)); }
    void heading_sync() const {
        heading_turn();
        store32(self() + player_record::kMoveHeading, load32(self() + player_record::kMarkB));
    }
    // point = (goalX, 0, 0, 1), delta = point - position, dist = |delta|.
    void goal_distance() const {
        call(gva::Vec4Set, {at(kPoint), word(kGoalX), 0, 0});
        call(gva::Vec3Sub, {at(kDelta), at(kPoint), self() + player_record::kPosition});
        call(gva::Vec3Length, {at(kDelta)});
        rt.fstp_f32(at(kDist));
    }
    // The float word of the float at va times the title constant k.
    uint32_t product(GuestVa va, GuestVa k) const {
        rt.fld_f32(va);
        rt.fmul(K(k));
        return logic_steps::st0_word(rt);
    }
    // frames = where and when the player meets the ball (its meeting point +268 and travel time
    // +464 written through their addresses).
    void meet_ball(GuestVa player, uint32_t speed, float look, float height, uint32_t margin) const {
        call(gva::PredictBallInterception, {player, speed, float_arg(look), float_arg(height),
                                            player + player_record::kTarget, player + player_record::kTime464, margin});
        rt.fstp_f32(at(kFrames));
    }
};

// Steps of the sections on the game flow's and the math family's routines (control_steps.cpp).
// The side meter of the player's side holds at least the amount; the amount added to it.
bool meter_at_least(const Control& c, float amount);
void charge(const Control& c, float amount);
// GetFrameRateScale() times the title constant k, left in st(0) or as its float word.
void rate_scale_product(const Control& c, GuestVa k);
uint32_t rate_scale_times(const Control& c, GuestVa k);
// The player turned toward its meeting point: delta = +268 - +236, +520 its ground angle, the
// heading triple (-pi/2, +520, 0, 1).
void turn_to_meeting(const Control& c, GuestVa player);
// +712 = trunc(frames) - +712: the lead time the planner just stored becomes the countdown.
void time_plan(const Control& c, GuestVa player);
// The plan count +584 goes up by one; once strictly above the travel time +464 (equal or unordered
// is not), both target angles +520 and +524 are cleared.
void count_plan(const Control& c);

// The ball owner's sections: the special and goalward moves, the table moves, the goal-front move
// and the passes, and the passes to a team-mate. Every path ends at the owner effect step.
Exit owner_sections(const Control& c);
// The off-ball sections of a player that is neither the ball owner nor the slot-3 player: the
// action buttons and the phase-2 ball contact, then the plan to meet a ball in flight. Every path
// ends at the countdown, or at the owner effect step.
Exit off_ball_sections(const Control& c);
// The phase-5 sections of the slot-3 player: the pass gate, the goalward move timed to meet the
// ball and the first-time pass onward. Every path ends at the ball-mode closing tests.
Exit phase5_sections(const Control& c);
}  // namespace guest::player_control
