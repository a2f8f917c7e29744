#pragma once
// The single words of the audio-cue state that the match cue routines share beside the slots and
// the clocks (cue_slots.h): the ball zone word with its samples, the held sounds, the crowd's
// levels and the words in which the cue routines remember what happened last; the crowd set
// records; and the steps the cue routines share (a random pan, a re-armed countdown, a float word
// compared with a title constant).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/soundcues_names.h"

namespace cues {
// BallZoneFlags, the ball's x and z it was made from, and the owner it was made for (-1 none).
inline constexpr GuestVa kZoneFlags = 0x3B4260, kZoneX = 0x3B4264, kZoneZ = 0x3B4268, kZoneOwner = 0x3B4358;
// The two earlier samples of the zone word, x and z: the previous one and the older one.
inline constexpr GuestVa kPrevSample = 0x3B4244, kOlderSample = 0x3B4344;
inline constexpr uint32_t kSampleZone = 0, kSampleX = 4, kSampleZ = 8;

// BallZoneFlags bits, relative to the goal the side of the ball's owner attacks (the forward
// end) except 0x4, 0x8, 0x100 and 0x200.
inline constexpr uint32_t
    kZoneWideForward = 0x1,         // beyond the forward end line, outside the central band
    kZoneWideBack = 0x2,            // beyond the back end line, outside the central band
    kZoneMiddle = 0x4,              // between the two third lines
    kZoneChannel = 0x8,             // strictly inside the central channel across the pitch
    kZoneCentralForward = 0x10,     // beyond the forward end line, inside the central band
    kZoneCentralBack = 0x20,        // beyond the back end line, inside the central band
    kZoneBoxForward = 0x40,         // beyond the forward box line, inside the box band
    kZoneBoxBack = 0x80,            // beyond the back box line, inside the box band
    kZoneStripLowZ = 0x100,         // in the touchline strip on the -z side
    kZoneStripHighZ = 0x200,        // in the touchline strip on the +z side
    kZoneStripLeft = 0x400,         // the -z strip for the +x direction, the +z strip for the -x one
    kZoneStripRight = 0x800,        // the other strip
    kZoneForwardHalf = 0x1000,      // the half the owner's side attacks
    kZoneBackHalf = 0x2000,         // the half it defends
    kZoneNearGoal = 0x4000,         // forward half, beyond the near line, strictly in the narrow band
    kZoneThirdBand = 0x8000,        // beyond the forward third line, inside the third band
    kZoneFarStrip = 0x10000,        // the far-line zone of the forward end
    kZoneAttackingThird = 0x20000,  // beyond the forward third line, short of the far-line zone
    kZoneShortOfThird = 0x40000;    // short of the forward third line, or on it

// The held sounds (SoundInstance, 0 none): the goal cues' crowd roar, the score summary's crowd
// reaction, the closing cues' crowd and the crowd ambience.
inline constexpr GuestVa kHeldRoar = 0x3B436C, kHeldSummary = 0x3B4370, kHeldClosing = 0x3B4374, kAmbience = 0x3B4378;
// The crowd ambience's target and current level factors, and the timer that paces its steps.
inline constexpr GuestVa kCrowdTarget = 0x3B3FA8, kCrowdLevel = 0x3B42DC, kCrowdPacing = 0x3B4288;
// The crowd set of the side ahead and the number of the side not ahead (the score cues write
// them), and the run class of a free run at goal, which is also the situation latch the
// situation cues test (0 none).
inline constexpr GuestVa kLeadingSet = 0x3B42C4, kTrailingSide = 0x3B42F4, kRunClass = 0x3B42C8;
// The score as the goal cues last left it: the goal margin (the absolute score difference after
// the last goal), the goals since the score was last level, the side that scored the previous goal
// (-1 none or an own goal). The highest event code of the match since the opening (-1 none), and
// the classification of the last ball action (-1 none).
inline constexpr GuestVa kGoalMargin = 0x3B4258, kGoalsSinceLevel = 0x3B425C, kPrevGoalSide = 0x3B4334,
                         kHighestEvent = 0x3B42C0, kLastBallAction = 0x3B4290;
// The cue state's copies of the flow's counters 6 and 7 of both sides, and the team cue index of
// the side of the set piece's last position line.
inline constexpr GuestVa kSide0Count6 = 0x3B428C, kSide1Count6 = 0x3B4354, kSide0Count7 = 0x3B4254,
                         kSide1Count7 = 0x3B4280, kLastPositionTeam = 0x3B426C;
// Bit 0 of a SoundInstance's flag word: the engine frees it when it is stopped.
inline constexpr uint32_t kFreeWhenStopped = 0x1;

// CueFlags bits these routines read: the reset's arming bit, the held ball-test event, the
// late-lead cue's permission.
inline constexpr uint32_t kCueFlagLastMinute = 0x1, kCueFlagBallTest = 0x40, kCueFlagLateLead = 0x80;

// The menu sound level (f32), which kind 3 cues and follow-ups started at once play at.
inline constexpr GuestVa kMenuSoundLevel = 0x2B9FF8;

// The cue clocks the match audio paces itself by.
inline constexpr uint32_t kCountdownReaction = 4, kCountdownSample = 5, kCountdownZone = 8, kCountdownRun = 9,
                          kCountdownSide0 = 10, kCountdownSide1 = 11, kCountdownCrowdSet = 12;
inline constexpr uint32_t kElapsedSustained = 1, kElapsedOwner = 2, kElapsedPhase2 = 7;

// CrowdSet: the 140-byte records of the team cue table by crowd set, and the cue lists of them
// the match audio draws from.
inline constexpr GuestVa kCrowdSets = 0x2B7A20;
inline constexpr uint32_t kCrowdSetBytes = 140;
inline constexpr uint32_t kSetCrowdCue = 0x00, kSetAttack = 0x34, kSetSustained = 0x40, kSetReaction = 0x78,
                          kSetReactionAdvance = 0x7C, kSetSideElsewhere = 0x80, kSetSideWithBall = 0x84,
                          kSetSideCentral = 0x88;
inline GuestVa crowd_set_list(uint32_t set, uint32_t word) { return load32(kCrowdSets + kCrowdSetBytes * set + word); }

// A player record's position (x, z), active word (0: inactive) and side number.
inline constexpr uint32_t kPlayerX = 236, kPlayerZ = 244, kPlayerActive = 684, kPlayerSide = 688;
inline constexpr uint32_t kNoOwner = 0xFFFFFFFFu;

// The words of open play's cues: the kind of the last event of the player who last played the
// ball (-1 none) and the kind the event cues' tail last stored, the run of events by one side and
// that side (-1 none), the class of the last ball action and the zone word as the ball action
// found it.
inline constexpr GuestVa kLastEventKind = 0x3B4284, kLastEventTail = 0x3B42D0, kSideRun = 0x3B42CC,
                         kSideRunSide = 0x3B4350, kLastActionClass = 0x3B42D8, kActionZone = 0x3B4338;
}  // namespace cues

namespace guest {
// The pan of a crowd sound, into the f32 word at `pan`: a draw's remainder by 100, less 50, over
// the pan divisor, through the integer word at `scratch`.
inline void random_pan(Routine& rt, GuestVa pan, GuestVa scratch, GuestVa self) {
    constexpr GuestVa kPanDivisor = 0x2313B4;
    const int32_t r = static_cast<int32_t>(call_cdecl(rt, gva::CrtRand, self));
    store32(scratch, static_cast<uint32_t>(r % 100 - 50));
    rt.fild32(scratch);
    rt.fdiv(K(kPanDivisor));
    rt.fstp_f32(pan);
}

// A countdown re-armed to base + (a draw & mask), through the integer word at `scratch`.
inline void rearm_countdown(Routine& rt, uint32_t k, GuestVa base, uint32_t mask, GuestVa scratch, GuestVa self) {
    store32(scratch, call_cdecl(rt, gva::CrtRand, self) & mask);
    rt.fild32(scratch);
    rt.fadd(K(base));
    rt.fstp_f32(cues::cue_countdown(k));
}

// A float word compared with a title constant: fld word; fcomp constant.
inline X87Outcome compare_with(Routine& rt, GuestVa word, GuestVa constant) {
    rt.fld_f32(word);
    return rt.fcomp(K(constant));
}

// Whether a countdown has run down: at or below the zero (a NaN has not).
inline bool countdown_run_down(Routine& rt, uint32_t k) {
    constexpr GuestVa kZero = 0x2311D8;
    return (compare_with(rt, cues::cue_countdown(k), kZero) & (kBelow | kEqual)) != 0;
}
}  // namespace guest
