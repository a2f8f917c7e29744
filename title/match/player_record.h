#pragma once
// The player table of a match and the layout of its records, one for the whole match code: 22
// records of 800 bytes at a fixed guest address (indexes 0-10 side 0, 11-21 side 1), one more of
// the same layout that belongs to neither side, and the 22 x 22 distances between the players,
// rebuilt once a frame. Records are reached in guest memory only, never mirrored: the match
// snapshots copy the table as raw bytes, so a record holds guest addresses and plain numbers.
//
// The player core and the player logic name some fields by different roles; where they do, both
// readings are given (core / players). A vector is a 16-byte slot of four floats whose fourth
// the vector setter makes 1.0; x runs along the pitch, y up, z across.
#include <cstdint>

#include "host/core/translated.h"

namespace player_record {
inline constexpr GuestVa kPlayers = 0x34E350;
inline constexpr uint32_t kPlayerBytes = 800, kPlayerCount = 22, kSideSize = 11;
inline constexpr uint32_t kTableBytes = kPlayerBytes * kPlayerCount;  // 17,600
// Record i of the table.
inline constexpr GuestVa player_at(uint32_t i) { return kPlayers + kPlayerBytes * i; }
// The record of neither side (side word -1, pad word -1), and the 800-byte area the snapshots copy
// with the table, 16 bytes after its end.
inline constexpr GuestVa kExtraPlayer = 0x3B32A0, kSnapshotArea = 0x352820;

// PlayerDistanceTable: element (i, j) at kDistances + kDistanceRowBytes i + 4 j, a float.
inline constexpr GuestVa kDistances = 0x354760;
inline constexpr uint32_t kDistanceRowBytes = 88;
inline constexpr GuestVa distance_at(uint32_t i, uint32_t j) { return kDistances + kDistanceRowBytes * i + 4 * j; }

// The no-heading, no-mark value of the angle and mark fields (-999.0), and the title constant
// the match code compares them with.
inline constexpr uint32_t kNoAngleBits = 0xC479C000;
inline constexpr GuestVa kNoAngle = 0x231F58;

inline constexpr uint32_t
    kOwnIndex = 0,        // i32: the record's own index 0..21 (the extra record: 0)
    kNode = 4,            // u32: the engine placement node of the model (0 none)
    kNodeMatrix = 16,     // Mat4: the players' copy of the node's modelling matrix
    kModelObject = 144,   // u32: the engine model (bone) object the animated model is built from
    kModel = 148,         // u32: the ModelInstance (0 none); its AnimController +184 holds the record
    kPart12Pos = 152,     // vector: the position of model part 12, refreshed each frame
    kPartsMidpoint = 168, // vector: the midpoint of model parts 19 and 15, the same routine
    kF184 = 184,          // f32: 15.0, stored by the same routine each frame
    kTrackedPartPos = 188,  // vector: the position of the tracked model part
    kTrackedWord = 204,     // i32: the word stored with the tracked part
    kVec208 = 208,          // Vec3 +208, +212, +216 (players: setters, an adder, an address getter)
    kVecA = 220,            // vector A: a reference point / the kick-off table position copied
    kPosition = 236,        // vector: the position, x +236, y +240 (height), z +244
    kPosX = 236, kPosY = 240, kPosZ = 244,
    kVecB = 252,            // vector B (address getter only)
    kTarget = 268,          // vector: the target point the player runs or reaches to / the start
                            // point of the current run (+272 its height)
    kStep = 284,            // vector: the movement per frame / velocity, x +284, y +288, z +292
    kStepX = 284, kStepY = 288, kStepZ = 292,
    kVecE = 300,            // vector E / the orientation triple, whose second float is +304
    kAltHeading = 304,      // f32: the second heading (turns the placement node)
    kVecF = 316,            // vector F / the second orientation triple, whose second float is +320
    kHeading = 320,         // f32: the heading (its sine and cosine give the facing)
    kVecG = 332,            // unit vector G, (1, 0, 0) after the reset
    kDirH = 348,            // unit direction H, (1, 0, 0) after the reset
    kVecI = 364, kVecJ = 380, kVecK = 396, kVecL = 412,
    kRunTarget = 428,       // Vec3: the run target
    kVecM = 444,            // vector M
    kF460 = 460,            // f32 with a getter and a setter
    kTime464 = 464,         // f32: a time the ball-phase routine writes through its pointer
    kCleared468 = 468,      // i32 x 9 to +500, cleared by the reset (+476 a copy of +288)
    kStepLength = 504,      // f32: the step length of the animation events
    kLastFactor = 508,      // f32: 0.15 for the last player of each side, else 0.1
    kRateA = 512,           // f32: the frame step times a title constant
    kSpeed = 516,           // f32: the running speed per frame
    kMoveHeading = 520,     // f32: the wanted heading the side step hands over / the movement
                            // angle the velocity is built from (-999.0 none)
    kMarkB = 524,           // f32: mark B / the previous frame's copy of +520
    kMarkC = 528,           // f32: mark C / the centre of the pass cone (-999.0 after the reset)
    kMarkD = 532,           // f32: mark D / a per-frame float (-999.0 after the reset)
    kValueE = 536,          // f32: value E / the previous frame's copy of +532
    kValueF = 540,          // f32: value F (a getter and a setter)
    kLevel = 544,           // f32: value G / the level 0..100 (100.0 after the reset)
    kBusy = 556,            // i32: while nonzero the mode setters leave +672 alone
    kCounter560 = 560,      // i32: a counter addressed by index
    kRestartCount = 564,    // i32: +1 each time a restart counts the player
    kState = 568,           // i32: the action state, the animation last started (-1 none)
    kKeeperZone = 572,      // i32: the goal defender's crossing zone 0..74 (-1 none)
    kPartner = 576,         // i32: the index of a partner player
    kTrackedPart = 580,     // i32: the tracked model part
    kWord584 = 584,         // i32: -1 after a delayed receive
    kWord588 = 588,         // i32 with get, set and equality accessors
    kCountdown592 = 592,    // i32: counts down while bit 16 of +676 is set
    kWord596 = 596,         // i32: 10 after the reset
    kEventCredit = 600,     // i32: the event credit counter
    kWord604 = 604,         // i32: a counter read and written by index
    kWord612 = 612,         // i32: 10 after the reset
    kWord616 = 616, kWord620 = 620, kWord624 = 624,
    kCleared632 = 632,      // i32 x 10 to +668, cleared by the reset
    kBlockState = 632,      // i32: the goalkeeper's block state (0 none, 1 zone, 2 called, -1 under way)
    kSteerMode = 640,       // i32: the steering mode (0 arrived; 1, 3, 4 approaching)
    kMode = 672,            // i32: 4 on the ball owner's side, 5 on the other, 6 out of play
    kFlags2 = 676,          // u32: the second flag word (0x8 the leave-out bit of the searches)
    kFlags = 680,           // u32: the flag word (cleared whole when the whole body restarts)
    kActive = 684,          // i32: 0 takes no part
    kSide = 688,            // i32: 0 or 1 (-1 for the extra record)
    kPad = 692,             // i32: the controlling pad 0..3, -1 none
    kHandOver = 696,        // i32: the hand-over word (1 after a control hand-over)
    kFrameCount700 = 700,   // i32: a countdown the match logic lowers once a frame
    kPlanState = 704,       // MovePlan +704: the planned action state (0 or below none)
    kPlanContact = 708,     //          +708: the contact frame
    kPlanFrames = 712,      //          +712: the frame count
    kPlan716 = 716,         //          +716
    kPlanDetail = 720,      //          +720: the detail word (a body part or a table value)
    kPlan724 = 724,         //          +724: a second move word (-1 none)
    kInputLock = 728,       // i32: buttons are ignored while above 0
    kPadHeld = 744,         // u32: pad word A / the buttons held this frame
    kPadPrevious = 748,     // u32: pad word B / the buttons held the frame before
    kPadPressed = 752,      // u32: pad word C / the buttons newly pressed this frame
    kSetupTriple = 760,     // 3 x f32 at +760, +764, +768 from the current set-up
    kMarkFlags = 776,       // u32: mark flags (bit value 2)
    kWord780 = 780;         // i32
}  // namespace player_record
