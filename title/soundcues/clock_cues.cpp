// The cues the match clock brings: in a half's closing minutes a lopsided score, a close finish
// and the whole minutes of added time, each once per arming; and, at the moments an in-match
// screen picks out, the ball in the forward box and a big lead from the 75th minute.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(UnpackFlowStamp, 0x0EA20C)
GUEST_EXTERN(UnpackAddedTime, 0x0EA37E)

// Routines of the match code, beside this one.
GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cues;

namespace guest {
namespace {
// The minutes from which each half's closing cues look at the clocks: the first half's end, the
// second half's score-margin and late checks and its end.
constexpr uint32_t kFirstHalfEnd = 45, kBigMarginFrom = 80, kLateFrom = 85, kSecondHalfEnd = 90;
// The added minutes not yet read.
constexpr uint32_t kNotRead = 999;
constexpr int32_t kBigMargin = 5;
// The chance of the late cue without a one-goal margin (out of 256).
constexpr uint32_t kChanceLate = 205;
constexpr uint32_t kPriority = 80;
// The cue lists: a lopsided score, a one-goal finish, another finish, added time spoken inside a
// minute's middle, two minutes of it; the cue ids of three, four and five minutes.
constexpr GuestVa kBigMarginLine = 0x254DF0, kOneGoalFinish = 0x254E34, kOtherFinish = 0x254DAC,
                  kAddedMidMinute = 0x254584, kAddedTwo = 0x2545B4;
constexpr uint32_t kAddedCues[] = {5139, 5141, 5138};  // 3, 4 and 5 minutes
// The seconds of the added-time clock spoken as "within the minute" (strictly between), and
// from which it rounds up.
constexpr uint32_t kMidMinuteAfter = 10, kRoundUpFrom = 50;
// The clock cues: the forward-box cue, the big lead from minute 75 by more than two goals.
constexpr GuestVa kForwardBox = 0x25699C, kBigLead = 0x256950;
constexpr uint32_t kBigLeadFrom = 75, kClockPriority = 50;
constexpr int32_t kBigLeadMargin = 2;

void clear_flag(uint32_t bit) { store32(kCueFlags, load32(kCueFlags) & ~bit); }
bool flag_set(uint32_t bit) { return (load32(kCueFlags) & bit) != 0; }
}  // namespace
}  // namespace guest

// (): the match clock read; the added-time clock only late in a half (from minute 45 of the
// first, 80 of the second), else nothing more. Then one path at most, each spending its bit
// before it decides: a margin of 5 or more from minute 80, the late cue from minute 85 (by the
// margin of the last goal), the whole minutes of added time at the half's last minute (rounded
// up from 50 seconds, or the mid-minute line from 11 to 49 seconds; nothing below 2 or above 5).
GUEST_FUNCTION(PlayEndOfHalfCues, 0x138672) {
    frame_enter(28);
    const GuestVa period = cpu.ebp - 4, minute = cpu.ebp - 8, seconds = cpu.ebp - 12, millis = cpu.ebp - 16,
                  added = cpu.ebp - 20, late = cpu.ebp - 24, margin = cpu.ebp - 28, self = gva::PlayEndOfHalfCues;
    auto leave = [&] {
        frame_leave();
        ret();
    };
    auto read_added = [&] { call_cdecl(*this, gva::UnpackAddedTime, self, {added, seconds, millis}); };
    store32(added, guest::kNotRead);
    store32(late, 0);
    store32(period, call_cdecl(*this, gva::GetMatchPeriod, self));
    call_cdecl(*this, gva::UnpackFlowStamp, self, {minute, seconds, millis});
    if (load32(period) == 0) {
        if (load32(minute) >= guest::kFirstHalfEnd) read_added();
    } else if (load32(period) == 1) {
        if (load32(minute) >= guest::kLateFrom && guest::flag_set(kCueFlagLate)) store32(late, 1);
        if (load32(minute) >= guest::kBigMarginFrom) read_added();
    }
    if (load32(added) == guest::kNotRead) return leave();
    if (guest::flag_set(kCueFlagBigMargin) && load32(minute) >= guest::kBigMarginFrom) {
        guest::clear_flag(kCueFlagBigMargin);
        store32(margin, call_cdecl(*this, gva::GetSideScore, self, {0}));
        const int32_t d = static_cast<int32_t>(load32(margin) - call_cdecl(*this, gva::GetSideScore, self, {1}));
        if ((d < 0 ? -d : d) >= guest::kBigMargin) guest::pick_cue(*this, guest::kBigMarginLine, 0.0f, guest::kPriority, self);
        return leave();
    }
    if (load32(late) == 1) {
        guest::clear_flag(kCueFlagLate);
        if (load_s32(kGoalMargin) == 1)
            guest::pick_cue(*this, guest::kOneGoalFinish, 0.0f, guest::kPriority, self);
        else if (call_cdecl(*this, gva::RandomChance256, self, {guest::kChanceLate}) == 1)
            guest::pick_cue(*this, guest::kOtherFinish, 0.0f, guest::kPriority, self);
        return leave();
    }
    const bool last_minute = (load32(period) == 1 && load32(minute) >= guest::kSecondHalfEnd) ||
                             (load32(period) == 0 && load32(minute) >= guest::kFirstHalfEnd);
    if (guest::flag_set(kCueFlagLastMinute) && last_minute) {
        guest::clear_flag(kCueFlagLastMinute);
        if (load32(added) <= 1) return leave();
        if (load32(seconds) > guest::kMidMinuteAfter && load32(seconds) < guest::kRoundUpFrom) {
            guest::pick_cue(*this, guest::kAddedMidMinute, 0.0f, guest::kPriority, self);
            return leave();
        }
        if (load32(seconds) >= guest::kRoundUpFrom) store32(added, load32(added) + 1);
        if (load32(added) == 2)
            guest::pick_cue(*this, guest::kAddedTwo, 0.0f, guest::kPriority, self);
        else if (load32(added) >= 3 && load32(added) <= 5)
            guest::queue_cue(*this, guest::kAddedCues[load32(added) - 3], 0.1f, guest::kPriority, kNoTag, 0.0f, self);
    }
    leave();
}

// (unused word): the forward-box cue while the ball is there; while armed, the big-lead cue from
// minute 75 with a margin above 2, which spends the arming (the clock is read only while armed).
GUEST_FUNCTION(PlayMatchClockCues, 0x13BFE0) {
    frame_enter(12);
    const GuestVa minute = cpu.ebp - 4, seconds = cpu.ebp - 8, millis = cpu.ebp - 12, self = gva::PlayMatchClockCues;
    if ((load32(kZoneFlags) & kZoneBoxForward) != 0)
        guest::pick_cue(*this, guest::kForwardBox, 0.0f, guest::kClockPriority, self);
    if (guest::flag_set(kCueFlagClockLead)) {
        call_cdecl(*this, gva::UnpackFlowStamp, self, {minute, seconds, millis});
        if (load32(minute) >= guest::kBigLeadFrom && load_s32(kGoalMargin) > guest::kBigLeadMargin) {
            guest::pick_cue(*this, guest::kBigLead, 0.0f, guest::kClockPriority, self);
            guest::clear_flag(kCueFlagClockLead);
        }
    }
    frame_leave();
    ret();
}
