#pragma once
// The records every match cue routine shares: the fifteen request slots in which a chosen cue
// waits until the per-frame audio update starts it, the two arrays of cue clocks the cue
// routines pace themselves by, and the cue flags word whose freeze bit stops the clocks and the
// queued delays.
#include <cstdint>

#include "host/core/translated.h"

namespace cues {
// CueSlot: fifteen records of 44 bytes in slot order, searched from slot 0; a slot is free when
// its state is 0 and busy otherwise.
inline constexpr GuestVa kCueSlots = 0x3B3FB0;
inline constexpr uint32_t kCueSlotBytes = 44, kCueSlotCount = 15;
inline constexpr uint32_t
    kSlotMark = 0,            // i32: the cue ring's mark (0/1), left alone by the queue
    kSlotState = 4,           // i32: one of the states below
    kSlotInstance = 8,        // u32: the SoundInstance while playing, else 0
    kSlotCue = 12,            // i32: the cue's sound id
    kSlotCategory = 16,       // i32: the category; a queued cue waits for other cues of it
    kSlotDelay = 20,          // f32: the time left before a queued cue may start
    kSlotPriority = 24,       // i32: the priority the blocking and cancelling rules compare
    kSlotSoundNumber = 28,    // i32: the instance's sound number (+372) when the slot took it
    kSlotFollowUp = 32,       // i32: the follow-up cue id started when this one ends, -1 none
    kSlotFollowUpDelay = 36,  // f32 word: the follow-up's delay (the random picks pass 0)
    kSlotLevel = 40;          // f32: the level term of the start, 0 for none
inline constexpr int32_t kSlotFree = 0, kSlotQueued = 1, kSlotPlaying = 2, kSlotEnded = 3;
inline constexpr uint32_t kNoFollowUp = 0xFFFFFFFFu;
// The category whose cues neither wait for nor are blocked by others of it (the side crowds).
inline constexpr int32_t kCategoryNeverWaits = 6;

inline constexpr GuestVa cue_slot(uint32_t k) { return kCueSlots + kCueSlotBytes * k; }

// The cue clocks (f32): countdowns the frame step lowers, elapsed times it raises, each only
// while the match runs and the freeze bit is clear.
inline constexpr GuestVa kCueCountdown = 0x3B42F8, kCueElapsed = 0x3B4294;
inline constexpr uint32_t kCountdownCount = 15, kElapsedCount = 10;
inline constexpr GuestVa cue_countdown(uint32_t k) { return kCueCountdown + 4 * k; }
inline constexpr GuestVa cue_elapsed(uint32_t k) { return kCueElapsed + 4 * k; }

// CueFlags: bit 0x2 freezes the cue clocks and the delays of queued cues.
inline constexpr GuestVa kCueFlags = 0x3B4250;
inline constexpr uint32_t kCueFlagFreeze = 0x2;
}  // namespace cues
