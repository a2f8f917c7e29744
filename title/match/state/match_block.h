#pragma once
// The match-state block: one static record of 624 bytes that the whole title reads and writes,
// by address and through the small accessors of title/match/state. Its first part holds the ball
// and shadow models with their engine nodes, the saved ball matrix, the match phase and the
// previous phase, and the three ball orbit frames; from +0x130 on it holds the ball record, whose
// words +0x100 to +0x11C are the eight player slots. The layout is the title's memory map: every
// field keeps its guest address, and the block is copied as one piece of 624 bytes.
//
// Every field is a 32-bit word or single float; a vector is four floats x, y, z, w in 16 bytes
// (w 1.0 after the vector setter; the routines use x, y and z), a matrix 64 bytes. A player
// field holds a player index 0..21, -1 none. x runs along the pitch, y up, z across.
#include <cstdint>

#include "host/core/translated.h"

namespace match_block {
inline constexpr GuestVa kBlock = 0x33EDE0;
inline constexpr uint32_t kBlockBytes = 0x270;
// The word right after the block belongs to the camera's shot-step block, not to this one.
inline constexpr GuestVa kBlockEnd = kBlock + kBlockBytes;  // 0x33F050

// The first part of the block.
inline constexpr GuestVa
    kFirstWord = 0x33EDE0,      // no routine reads or writes it by address; the restore brings it back alone
    kModelGroup1 = 0x33EDE4,    // the ball's model group, 0 none
    kBallNode = 0x33EDE8,       // the engine node carrying model group 1; its modelling matrix at node +0x10
    kWordDEC = 0x33EDEC,        // no routine reaches it
    kSavedBallMatrix = 0x33EDF0,  // Mat4: the ball node's matrix as the scene update last saw it
    kModelGroup2 = 0x33EE30,    // the ball shadow's model group, 0 none
    kShadowNode = 0x33EE34,     // the engine node carrying model group 2
    kMatchPhase = 0x33EE38,     // i32: the match phase, written by SetMatchPhase only
    kPrevMatchPhase = 0x33EE3C, // i32: the phase before the last SetMatchPhase
    kOrbitFrame1 = 0x33EE40,    // Mat4: ball orbit frames 1 to 3
    kOrbitFrame2 = 0x33EE80,
    kOrbitFrame3 = 0x33EEC0,
    kOrbitStep = 0x33EF00,      // f32: added to the orbit angle at each update
    kOrbitAngle = 0x33EF04,     // f32
    kOrbitRadius = 0x33EF08,    // f32: the orbit frames' distance from the ball's flight line
    kRenderId = 0x33EF0C;       // i32: handed by the model group 1 render steps to an empty routine

// The lowered ball position, just below the block: vec0 with y lowered, for the bounce effect.
inline constexpr GuestVa kLoweredBallPos = 0x33EDD0;

// The ball record.
inline constexpr GuestVa kBallState = 0x33EF10;
inline constexpr uint32_t kBallStateBytes = 0x140;
inline constexpr uint32_t kVectorCount = 12, kVectorBytes = 16;
// Vector k of the ball record.
inline constexpr GuestVa ball_vec(uint32_t k) { return kBallState + kVectorBytes * k; }
inline constexpr GuestVa
    kVec0 = 0x33EF10,   // the ball position (its centre)
    kVec1 = 0x33EF20,   // the ground point below the ball
    kVec2 = 0x33EF30,   // the launch point of the current ball action
    kVec3 = 0x33EF40,   // only reset
    kVec4 = 0x33EF50,   // spin: the rotation per step (axis and angle)
    kVec5 = 0x33EF60,   // the ball position at the start of the tick
    kVec6 = 0x33EF70,   // the target point of the current ball action
    kVec7 = 0x33EF80,   // reached only through its address getter
    kVec8 = 0x33EF90,   // the launch velocity of the current flight
    kVec9 = 0x33EFA0,   // the velocity, a displacement per ball step
    kVec10 = 0x33EFB0,  // a direction the rebound of a redirection scales
    kVec11 = 0x33EFC0;  // the direction in which the owner pushes the ball (phase 4)

// Scalars of the ball record, by guest address (ball record offset in the comment).
inline constexpr GuestVa
    kWordC0 = 0x33EFD0,         // +0xC0: only reset
    kStepsSinceAction = 0x33EFD4,  // +0xC4 f32: steps since the current ball action began
    kPlannedSteps = 0x33EFD8,   // +0xC8 f32: the planned length of the current ball action
    kFloatCC = 0x33EFDC,        // +0xCC f32: no meaning shown
    kPlannedStepsB = 0x33EFE0,  // +0xD0 f32: a second planned step count
    kCurlDamping = 0x33EFE4,    // +0xD4 f32: the damping rate of curled flight
    kSpinScale = 0x33EFE8,      // +0xD8 f32: the side-spin rate scale
    kSideSpin = 0x33EFEC,       // +0xDC f32: the side spin of the current flight
    kPushDistance = 0x33EFF0,   // +0xE0 f32: the distance the pushed ball covers (phase 4)
    kOwnerHeading = 0x33EFF4,   // +0xE4 f32: the owner's heading at the last pushed-ball tick
    kPhaseTicks = 0x33EFF8,     // +0xE8 i32: ticks since the match phase last changed
    kBallMode = 0x33EFFC,       // +0xEC i32: the kind of the ball action in progress
    kWordF0 = 0x33F000,         // +0xF0 i32: no meaning shown; not reset
    kGroundContact = 0x33F004,  // +0xF4 i32: 1 when the last step ended lying on the ground
    kWordF8 = 0x33F008,         // +0xF8: only reset
    kBallFlags = 0x33F00C;      // +0xFC u32: the ball flag word

// The player slots (ball record +0x100 to +0x11C): player indexes, -1 none, but slot 5, a count.
inline constexpr GuestVa kSlots = 0x33F010;
inline constexpr uint32_t kSlotCount = 8;
inline constexpr GuestVa slot_at(uint32_t s) { return kSlots + 4 * s; }
inline constexpr GuestVa
    kBallOwner = 0x33F010,        // slot 0: the ball owner
    kLastBallOwner = 0x33F014,    // slot 1: the last player who became owner, kept when the ball is freed
    kPrevBallOwner = 0x33F018,    // slot 2: the owner when SetBallOwner last ran while there was one
    kMatchSlot3 = 0x33F01C,       // slot 3: the marked player (marker 2 follows it), a lead pass's receiver
    kMatchSlot4 = 0x33F020,       // slot 4: the second marked player
    kPossessionTicks = 0x33F024,  // slot 5: ticks since SetBallOwner last ran
    kMatchSlot6 = 0x33F028,       // slot 6
    kMatchSlot7 = 0x33F02C;       // slot 7

// The words after the slots.
inline constexpr GuestVa
    kWord120 = 0x33F030,     // +0x120 i32: 0 after every launch
    kWord124 = 0x33F034,     // +0x124: only reset
    kWord128 = 0x33F038,     // +0x128 i32: a countdown of free-flight ticks
    kWord12C = 0x33F03C,     // +0x12C: only reset
    kWord130 = 0x33F040,     // +0x130 i32: a player index the ball can be placed at; not reset
    kWord134 = 0x33F044,     // +0x134: only reset
    kWord138 = 0x33F048,     // +0x138 i32: the end quadrant, -1 or 0..3
    kShotZone = 0x33F04C;    // +0x13C i32: the shot zone 0..5 of the last shot; not reset

inline constexpr uint32_t kNoPlayer = 0xFFFFFFFF;
}  // namespace match_block
