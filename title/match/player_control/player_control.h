#pragma once
// The frame of PlayerControlUpdate as its sections see it. The guest routine is one long decision
// chain; here its ball owner's, off-ball and phase-5 sections are helpers of their own that run
// in the routine's frame, call as the routine (its entry the return address of every call) and
// come back naming the closing step the routine goes on at. The working values of one call live
// in that frame on the guest stack: the services are handed the point, difference and run-vector
// buffers by guest address, and the sections read and write every value where the frame holds it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"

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
};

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
