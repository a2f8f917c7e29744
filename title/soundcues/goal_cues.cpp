// The goal cues: the opener, the scorer's caption with the minute, the bookkeeping of who leads
// and by how much, then (not in the shoot-out nor in situation 15) the goal sound, which cycles
// through three and is held until the next goal, and the commentary: three cues of their own for
// an own goal, else a first call by the score line, the period, the minute and the scoring team,
// a follow-up remark by the circumstances of the goal, and a score read-out.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)
GUEST_EXTERN(UnpackFlowStamp, 0x0EA20C)
GUEST_EXTERN(ShowTimedSlot, 0x0C2F8A)

// Routines of the match code, beside this one.
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetMatchSlot7, 0x08AF30)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)
GUEST_EXTERN(RandomChance256, 0x0CA820)
GUEST_EXTERN(IsPlayer, 0x0DC99A)

using namespace cues;

namespace guest {
namespace {
// The scorer caption: the words its drawer reads (the scorer's record, the minute and second of
// the goal), its timed slot and how long it shows.
constexpr GuestVa kCaptionRecord = 0x34E070, kCaptionMinute = 0x34B4E8, kCaptionSecond = 0x34B5B0;
constexpr uint32_t kCaptionSlot = 9, kCaptionSeconds = float_arg(5.0f);
// The shoot-out period and the situation in which a goal gets only its bookkeeping.
constexpr uint32_t kShootoutPeriod = 4, kQuietSituation = 15;
// The goal sound: the cycle counter and the three sounds, its slot and priority.
constexpr GuestVa kGoalSoundCycle = 0x3B438C;
constexpr uint32_t kGoalSounds[] = {5295, 5298, 5299};
constexpr uint32_t kGoalSoundSlot = 1, kGoalSoundPriority = 1;
// The opener and its level factor; the own goal's three cues and its chance.
constexpr GuestVa kOpener = 0x2524D8, kOwnGoalA = 0x2524F4, kOwnGoalB = 0x25811C, kOwnGoalBElse = 0x257808,
                  kOwnGoalC = 0x257854;
constexpr uint32_t kOpenerLevel = float_arg(1.02f), kChanceOwnGoal = 77;
constexpr uint32_t kPriority = 85, kCallPriority = 90, kCloserPriority = 78;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The time since the previous goal (restarted by every goal that reaches its end).
constexpr uint32_t kElapsedSinceGoal = 6, kElapsedSituation = 3;

// The commentary: the two openers (a list and a run of lists), the fixed first calls, the
// follow-up remarks, the read-out list and its score table, the closer.
constexpr GuestVa kOpenerA = 0x257C7C, kOpenerRun = 0x2B9FAC, kLatePeriodCall = 0x257DF8, kLateEqualiser = 0x257DAC,
                  kLevelAgain = 0x257D24, kLateLead = 0x257D68;
constexpr GuestVa kEarlyGoal = 0x257910, kBallTest = 0x2551E4, kQuickDouble = 0x257898, kVec6Band = 0x257AC4,
                  kAfterSituation = 0x2578D4, kThirdInARow = 0x257BB4, kBigLead = 0x257C08, kActionWord6 = 0x2579D0,
                  kAction2 = 0x257B70, kAction1 = 0x25795C, kAction4 = 0x25798C, kDefaultRemark = 0x257A70;
constexpr GuestVa kReadOut = 0x257E88, kGoalScoreLines = 0x2B9D20, kCloser = 0x257FB4;
constexpr int32_t kScoreLines = 9;
// Team cue record words: the first goal, the equaliser, the one-goal lead, the big lead, the
// goal that pulls back to one behind, the two-goal lead by the same side.
constexpr uint32_t kTcFirstGoal = 0x0C, kTcEqualiser = 0x10, kTcOneAhead = 0x14, kTcBigLead = 0x18,
                   kTcOneBehind = 0x1C, kTcTwoInARow = 0x54;
// The minutes after which an equaliser or a lead is late, and before which a first goal is early.
constexpr uint32_t kLateMinute = 80, kEarlyMinute = 10;
// The times (title image) within which a goal follows the previous one or the situation cue.
constexpr GuestVa kQuickDoubleTime = 0x232038, kAfterSituationTime = 0x2313EC;
// The word of other cue routines whose value 6 has a remark of its own.
constexpr GuestVa kActionWord = 0x3B42D0;
constexpr uint32_t kChanceReadOut = 85, kChanceCloser = 51;

int32_t s32(GuestVa at) { return static_cast<int32_t>(load32(at)); }

// The locals of PlayGoalCue.
struct Locals {
    GuestVa level, side_set, s0, s1, margin, player, record, minute, second, millis;
};

struct Commentary {
    Routine& rt;
    const Locals& v;
    uint32_t side;
    GuestVa self;

    bool chance(uint32_t n) { return call_cdecl(rt, gva::RandomChance256, self, {n}) != 0; }
    void pick(GuestVa list, float delay, uint32_t priority) { pick_cue(rt, list, delay, priority, self); }
    GuestVa tc(uint32_t offset) { return team_cue_word(load32(v.side_set), offset); }
    uint32_t period() { return call_cdecl(rt, gva::GetMatchPeriod, self); }
    bool late_period() {
        const uint32_t p = period();
        return p == 2 || p == 3;
    }
    // Whether an elapsed time is at or below a title constant (a NaN is not).
    bool within(uint32_t k, GuestVa constant) {
        return (compare_with(rt, cue_elapsed(k), constant) & (kBelow | kEqual)) != 0;
    }

    // ChooseGoalCommentary (side, t, s0, s1, margin): no entry of its own.
    void run() {
        const int32_t s0 = s32(v.s0), s1 = s32(v.s1), margin = s32(v.margin);
        pick(kOpenerA, 0.05f, kPriority);
        call_cdecl(rt, gva::PickRandomCueFromLists, self, {kOpenerRun, float_arg(0.1f), kPriority});
        call_cdecl(rt, gva::UnpackFlowStamp, self, {v.minute, v.second, v.millis});
        const bool first_goal = (s0 == 0 && s1 == 1) || (s0 == 1 && s1 == 0);
        const bool leads = load32(kLeadingSet) == load32(v.side_set) && side != load32(kTrailingSide);
        const bool same_side = load32(kPrevGoalSide) == side;
        const uint32_t minute = load32(v.minute);
        if (first_goal) {
            if (late_period())
                pick(kLatePeriodCall, 0.0f, kCallPriority);
            else
                pick(tc(kTcFirstGoal), 0.3f, kPriority);
        } else if (margin == 0) {
            if (minute > kLateMinute) {
                store32(kCueFlags, load32(kCueFlags) | kCueFlagLateEqualiser);
                pick(kLateEqualiser, 0.3f, kPriority);
            } else if (s32(kGoalsSinceLevel) == 1) {
                pick(kLevelAgain, 0.3f, kPriority);
            } else {
                pick(tc(kTcEqualiser), 0.3f, kPriority);
            }
        } else if (margin == 1) {
            if (late_period())
                pick(kLatePeriodCall, 0.0f, kCallPriority);
            else if (minute > kLateMinute && leads)
                pick(kLateLead, 0.3f, kPriority);
            else
                pick(tc(leads ? kTcOneAhead : kTcOneBehind), 0.3f, kPriority);
        } else if (margin == 2 && same_side) {
            pick(tc(kTcTwoInARow), 0.3f, kPriority);
        } else if (margin >= 3 && leads) {
            pick(tc(kTcBigLead), 0.3f, kPriority);
        }
        pick(follow_up(first_goal, leads, same_side, margin, minute), 0.4f, kPriority);
        if (margin == 0) {
            store32(kGoalsSinceLevel, 0);
            return;
        }
        if (chance(kChanceReadOut)) {
            if (s0 < kScoreLines && s1 < kScoreLines) {
                const uint32_t cue = call_cdecl(rt, gva::PickCueAvoidRecent, self, {kReadOut});
                queue_cue(rt, cue, 4.0f, kPriority,
                          load32(kGoalScoreLines + 4 * static_cast<uint32_t>(kScoreLines * s0 + s1)), 0.0f, self);
            }
        } else if (chance(kChanceCloser)) {
            pick(kCloser, 0.5f, kCloserPriority);
        }
        store32(kGoalsSinceLevel, load32(kGoalsSinceLevel) + 1);
    }

    // The first rule of the chain that holds names the remark.
    GuestVa follow_up(bool first_goal, bool leads, bool same_side, int32_t margin, uint32_t minute) {
        if (first_goal && minute < kEarlyMinute && period() == 0) return kEarlyGoal;
        if ((load32(kCueFlags) & (kCueFlagBallTest | kCueFlagBallTestB)) != 0) return kBallTest;
        if (within(kElapsedSinceGoal, kQuickDoubleTime) && same_side) return kQuickDouble;
        if (call_cdecl(rt, gva::BallVec6ZOutsideBand, self, {side}) != 0) return kVec6Band;
        if (within(kElapsedSituation, kAfterSituationTime)) return kAfterSituation;
        if (margin >= 3 && leads) return margin == 3 && same_side ? kThirdInARow : kBigLead;
        if (load32(kActionWord) == 6) return kActionWord6;
        switch (load32(kLastBallAction)) {
            case 2: return kAction2;
            case 1: return kAction1;
            case 4: return kAction4;
            default: return kDefaultRemark;
        }
    }
};
}  // namespace
}  // namespace guest

// (side): the opener; the scorer's caption outside the shoot-out when slot 7's player (or the
// last owner) is a player; the side ahead (side 1 at a level score), its crowd set, the other's
// and the margin. In situation 15 or the shoot-out that is all. Otherwise a category-2 cue
// silenced, the previous goal sound released and the next of the three started and held; with
// flow word H no commentary; an own goal its three cues (and no side remembered, so the next
// goal is never a second in a row); else the commentary. Every goal that gets this far restarts
// the time since the goal and is remembered by its side.
GUEST_FUNCTION(PlayGoalCue, 0x13A472) {
    frame_enter(44);
    const GuestVa self = gva::PlayGoalCue;
    const guest::Locals v{cpu.ebp - 4,  cpu.ebp - 8,  cpu.ebp - 12, cpu.ebp - 16, cpu.ebp - 20,
                          cpu.ebp - 24, cpu.ebp - 28, cpu.ebp - 32, cpu.ebp - 36, cpu.ebp - 40};
    auto clear_events = [] { store32(kCueFlags, load32(kCueFlags) & ~(kCueFlagBallTest | kCueFlagBallTestB)); };
    auto leave = [&] {
        frame_leave();
        ret();
    };
    auto set_of = [&](uint32_t s) { return call_cdecl(*this, gva::CrowdSetOfSide, self, {s}); };
    guest::level_of_setting(*this, kRoarSetting, self);
    fstp_f32(v.level);
    call_cdecl(*this, gva::PickRandomCueWithLevel, self, {guest::kOpener, 0, guest::kPriority, guest::kOpenerLevel});
    if (call_cdecl(*this, gva::GetMatchPeriod, self) != guest::kShootoutPeriod) {
        store32(v.player, call_cdecl(*this, gva::GetMatchSlot7, self));
        if (load32(v.player) == guest::kNone) store32(v.player, call_cdecl(*this, gva::GetLastBallOwner, self));
        store32(v.record, call_cdecl(*this, gva::GetPlayer, self, {load32(v.player)}));
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(v.record)}) != 0) {
            call_cdecl(*this, gva::UnpackFlowStamp, self, {guest::kCaptionMinute, guest::kCaptionSecond, v.millis});
            store32(guest::kCaptionRecord, load32(v.record));
            call_cdecl(*this, gva::ShowTimedSlot, self, {guest::kCaptionSlot, guest::kCaptionSeconds});
        }
    }
    store32(v.s0, call_cdecl(*this, gva::GetSideScore, self, {0}));
    store32(v.s1, call_cdecl(*this, gva::GetSideScore, self, {1}));
    store32(v.side_set, set_of(arg32(0)));
    if (guest::s32(v.s0) > guest::s32(v.s1)) {
        store32(kLeadingSet, set_of(0));
        store32(kTrailingSet, set_of(1));
        store32(kTrailingSide, 1);
        store32(v.margin, load32(v.s0) - load32(v.s1));
    } else {
        store32(kLeadingSet, set_of(1));
        store32(kTrailingSet, set_of(0));
        store32(kTrailingSide, 0);
        store32(v.margin, load32(v.s1) - load32(v.s0));
    }
    store32(kGoalMargin, load32(v.margin));
    if (call_cdecl(*this, gva::GetMatchSituation, self) == guest::kQuietSituation ||
        call_cdecl(*this, gva::GetMatchPeriod, self) == guest::kShootoutPeriod) {
        clear_events();
        return leave();
    }
    call_cdecl(*this, gva::SilenceCategory2Cue, self);
    guest::release_held(*this, kHeldRoar, self);
    int32_t n = guest::s32(guest::kGoalSoundCycle);
    const uint32_t sound = n == 0 ? guest::kGoalSounds[0] : n == 1 ? guest::kGoalSounds[1] : guest::kGoalSounds[2];
    if (n != 0 && n != 1) n = -1;
    store32(kHeldRoar, call_cdecl(*this, gva::PlayCue, self,
                                  {sound, guest::kGoalSoundSlot, guest::kGoalSoundPriority, load32(v.level), 0}));
    store32(guest::kGoalSoundCycle, static_cast<uint32_t>(n + 1));
    if (call_cdecl(*this, gva::GetFlowWordH, self) == 0) {
        if (call_cdecl(*this, gva::Slot7PlayerOnOtherSide, self, {arg32(0)}) != 0) {
            guest::pick_cue(*this, guest::kOwnGoalA, 0.0f, guest::kPriority, self);
            const bool b = call_cdecl(*this, gva::RandomChance256, self, {guest::kChanceOwnGoal}) != 0;
            guest::pick_cue(*this, b ? guest::kOwnGoalB : guest::kOwnGoalBElse, 0.1f, guest::kPriority, self);
            guest::pick_cue(*this, guest::kOwnGoalC, 0.2f, guest::kPriority, self);
            store32(kZoneOwner, guest::kNone);
            store32(kLastBallAction, guest::kNone);
            clear_events();
            store32(kPrevGoalSide, guest::kNone);
            return leave();
        }
        guest::Commentary{*this, v, arg32(0), self}.run();
    }
    store32(cue_elapsed(guest::kElapsedSinceGoal), float_arg(0.0f));
    store32(kPrevGoalSide, arg32(0));
    store32(kZoneOwner, guest::kNone);
    store32(kLastBallAction, guest::kNone);
    clear_events();
    leave();
}
