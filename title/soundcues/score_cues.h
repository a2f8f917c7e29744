#pragma once
// The words the match cue driver, the goal cues and the clock cues keep between them: the score
// as the goal cues last left it (the margin, the goals since the score was level, the side of the
// previous goal, the crowd set of the side not ahead), the highest event code of the match, the
// second sound setting the crowd's roars play at, and the steps they share.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/soundcues_names.h"

namespace cues {
// The crowd set of the side not ahead (the score words are the cue state's).
inline constexpr GuestVa kTrailingSet = 0x3B42BC;
// The event code of the driver's latest call (the highest one is the cue state's).
inline constexpr GuestVa kCuePhase = 0x3B42F0;
// The second sound setting (i32), the one the roars, the goal sound and the closing crowd play at.
inline constexpr GuestVa kRoarSetting = 0x389AEC;
// CueFlags bits of the driver and the goal cues: the late-match and big-margin arming bits of a
// half's closing minutes, the first-minutes line given, the late equaliser remarked on, the
// second held ball-test event, the clock cue's arming bit, the repeat-team line given.
inline constexpr uint32_t kCueFlagLate = 0x10, kCueFlagBigMargin = 0x20, kCueFlagFirstMinutesDone = 0x4,
                          kCueFlagLateEqualiser = 0x8, kCueFlagBallTestB = 0x100, kCueFlagClockLead = 0x200,
                          kCueFlagRepeatTeamDone = 0x400;
// Requests queued by cue id are category 3; no follow-up.
inline constexpr uint32_t kCueCategory = 3, kNoTag = 0xFFFFFFFFu;
}  // namespace cues

namespace guest {
// PickRandomCue(list, delay, priority).
inline void pick_cue(Routine& rt, GuestVa list, float delay, uint32_t priority, GuestVa self) {
    call_cdecl(rt, gva::PickRandomCue, self, {list, float_arg(delay), priority});
}

// QueueCueRequest(cue, 3, delay, priority, tag, word36, level 0).
inline void queue_cue(Routine& rt, uint32_t cue, float delay, uint32_t priority, uint32_t tag, float word36, GuestVa self) {
    call_cdecl(rt, gva::QueueCueRequest, self,
               {cue, cues::kCueCategory, float_arg(delay), priority, tag, float_arg(word36), 0});
}

// A word of the team cue record of a crowd set.
inline uint32_t team_cue_word(uint32_t set, uint32_t offset) { return cues::crowd_set_list(set, offset); }

// A sound instance flagged to be freed when stopped, and released.
inline void release_instance(Routine& rt, GuestVa instance, GuestVa self) {
    const GuestVa flags = instance + snd::kInstFlags;
    store32(flags, load32(flags) | cues::kFreeWhenStopped);
    call_cdecl(rt, gva::SndInstanceRelease, self, {instance});
}

// A held sound flagged to be freed when stopped, released and forgotten; nothing when none is held.
inline void release_held(Routine& rt, GuestVa held, GuestVa self) {
    if (load32(held) == 0) return;
    release_instance(rt, load32(held), self);
    store32(held, 0);
}
}  // namespace guest
