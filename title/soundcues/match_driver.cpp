// The match cue driver: the game flow tells it where a match stands by one event code (the
// presentation begins, a period ends, play restarts, the match closes). Every call first tidies
// the held sounds (the goal roar released, a playing category-2 cue silenced, the ambience
// re-levelled) and the timed text slots, then runs the code's body through the title's jump
// table: the opening (a fresh cue state, the ambience, the team announcements and the lines of
// the competition stage and the teams' strengths), the signal whistle and the period lines, the
// score summary read out from the score tables, the closing remarks. Beside it the three helpers
// the bodies and the goal cues use.
#include <cstdint>
#include <iterator>
#include <utility>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/text_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(GetFlowWordM, 0x0E9CBE)

// Routines of the match code, the state objects and the object set-up, beside this one.
GUEST_EXTERN(RandomChance256, 0x0CA820)
GUEST_EXTERN(IsSetupEffectSetListed, 0x16296F)
GUEST_EXTERN(TeamGetStat0, 0x15AFCD)
GUEST_EXTERN(TeamGetStat1, 0x15B001)
GUEST_EXTERN(TeamGetStat2, 0x15B035)
GUEST_EXTERN(TeamGetStat3, 0x15B069)
GUEST_EXTERN(TeamGetStat4, 0x15B09D)

using namespace cues;

namespace guest {
namespace {
// The driver's jump table (title image) and its thirteen case labels in address order.
constexpr GuestVa kBodyTable = 0x1394C1;
constexpr uint32_t kLastCode = 12;
enum Body {
    kOpening, kScoreSummary, kArmAll, kSignalByScore, kArmLastMinute, kSignalTwoLines, kArmLate, kSignalOneLine,
    kTwoLines, kSignalA, kOneLine, kSignalB, kClosing
};
constexpr GuestVa kBodyLabels[] = {0x1389C6, 0x138E7F, 0x139096, 0x13914A, 0x1391AF, 0x1391C1, 0x139201,
                                   0x139224, 0x139259, 0x139283, 0x13929E, 0x1392B4, 0x1392CF};
// The ambience's level factor (title image).
constexpr GuestVa kAmbienceFactor = 0x2320D0;
// The flag the screens test for their match path.
constexpr GuestVa kMatchScreenFlag = 0x34E10C;
// The score summary's read-out cue by score (9 x side 0 + side 1, each 0..8).
constexpr GuestVa kScoreLineCues = 0x2B9E68;
constexpr int32_t kScoreLines = 9;
// The period 4 of the shoot-out, whose calls shut the cue clocks.
constexpr uint32_t kShootoutPeriod = 4;
// Sounds: the signal whistle, the ambience, the summary's crowd reaction, the closing crowd.
constexpr uint32_t kSignal = 5259, kAmbienceSound = 5183, kSummaryCrowd = 5300, kClosingCrowd = 5275;
constexpr uint32_t kAnySlot = 0xFFFF, kSignalPriority = 80, kSignalFlags = 1, kAmbienceSlot = 6,
                   kAmbiencePriority = 50, kSummarySlot = 0, kSummaryPriority = 10, kClosingPriority = 1;
// The ambience's starting level factor and its pacing clock held far back.
constexpr uint32_t kCrowdBase = float_arg(0.92f), kPacingHeld = float_arg(-99999.0f);
// Priorities and chances (out of 256, 128 a coin).
constexpr uint32_t kSideLinePriority = 15, kLinePriority = 78, kSignalLinePriority = 90, kGoalLinePriority = 85;
constexpr uint32_t kCoin = 128, kChanceStage3 = 85, kChanceReadOut = 179, kChanceEarly = 102, kChanceStageLine = 230;
// The opening's lines: the stage 0 and stage 1 heads, the team-pairing heads, the strength
// remarks, the stage 2, 3 and 4 lines, the cue ids of stages 2 and 3, the closer.
constexpr GuestVa kStage0Line = 0x2541F4, kStage0Announce = 0x2541C8, kStage1Line = 0x254230, kPairingA = 0x254184,
                  kPairingB = 0x258020, kSameTeams = 0x254404, kListedSetup = 0x254484, kStrengthGap = 0x254448,
                  kStrengthClose = 0x2543B8, kStage2Line = 0x254274, kStage3Announce = 0x254298, kStage3Line = 0x2542D4,
                  kStage4LineA = 0x254374, kStage4LineB = 0x25433C, kCloser = 0x257FB4;
constexpr uint32_t kStage2Cue = 738, kStage3Cue = 741;
// The team cue indexes of the sides that get no stage 0 announcement: 51..63, 64 and 65.
constexpr int32_t kFirstUnannounced = 51, kLastUnannounced = 63, kUnannouncedA = 64, kUnannouncedB = 65;
// Team cue record words: the own list, the two halves of the announcement, the summary's
// leader lines, the closing lines by stage.
constexpr uint32_t kTeamList = 0x00, kAnnounceHead = 0x04, kAnnounceTail = 0x08, kLeaderLine = 0x20,
                   kLeaderReadOut = 0x24, kStageLine1 = 0x68, kStageLine2 = 0x6C, kStageLine3 = 0x70, kStageLine4 = 0x74;
// The score summary's lines.
constexpr GuestVa kSummaryHead = 0x25464C, kGoalless = 0x254698, kLevelDraw = 0x2546DC, kReadOutHead = 0x254600,
                  kRemarkA = 0x254718, kRemarkBigMargin = 0x254748, kRemarkGoalless = 0x2547BC, kRemarkOther = 0x254780;
constexpr uint32_t kRemarkLevel = 3;
// The small bodies' lines: the arming body's, the signal body's by the score (level and not
// early in the season, else the goal opener's), the other bodies'.
constexpr GuestVa kArmAllLine = 0x254838, kLevelHalfA = 0x2548D0, kLevelHalfB = 0x25487C, kGoalOpener = 0x2524D8,
                  kSignalLineA = 0x254994, kSignalLineB = 0x254958, kSignalLine = 0x254A58, kTwoLinesA = 0x254AF0,
                  kTwoLinesB = 0x254A9C, kOneLineList = 0x254BA4;
// The closing lines.
constexpr GuestVa kEarlyClose = 0x254BC8, kLateClose = 0x254C14, kBigWin = 0x254C8C, kManyGoals = 0x254C4C,
                  kNotOneGoal = 0x254D20, kOneGoal = 0x254CCC, kOneGoalLateEqualiser = 0x254D58, kClosingLast = 0x254E9C;
constexpr int32_t kBigWinMargin = 4, kManyGoalsCount = 7, kEarlyCloseCode = 3, kBigRemarkMargin = 3;
constexpr uint32_t kCueFlagsArmAll = kCueFlagLastMinute | kCueFlagLate | kCueFlagBigMargin | kCueFlagLateLead |
                                       kCueFlagClockLead;
// The strength gap from which two teams count as far apart.
constexpr int32_t kFarApart = 100;
// GetCompetitionStage's mode word and match number, and the first match numbers of stages 2..4
// in modes 1 and 2.
constexpr GuestVa kModeWord = 0x368338, kMatchNumber = 0x368340;
constexpr int32_t kMode1Stages[] = {56, 60, 62}, kMode2Stages[] = {8, 12, 14};

// The locals of one call: the scores, the team cue indexes, a level and two cue ids.
struct Call {
    GuestVa s0, s1, t0, t1, level, first, second;
};

int32_t s32(GuestVa at) { return static_cast<int32_t>(load32(at)); }

// The bodies, over the call's locals.
struct Bodies {
    Routine& rt;
    Call v;
    GuestVa self;

    bool chance(uint32_t n) { return call_cdecl(rt, gva::RandomChance256, self, {n}) != 0; }
    void pick(GuestVa list, float delay, uint32_t priority) { pick_cue(rt, list, delay, priority, self); }
    uint32_t pick_id(GuestVa list) { return call_cdecl(rt, gva::PickCueAvoidRecent, self, {list}); }
    void signal() { call_cdecl(rt, gva::PlaySfx, self, {kSignal, kAnySlot, kSignalPriority, kSignalFlags}); }
    uint32_t play(uint32_t sound, uint32_t slot, uint32_t priority) {
        return call_cdecl(rt, gva::PlayCue, self, {sound, slot, priority, load32(v.level), 0});
    }
    // The roar setting's level into the level local.
    void roar_level() {
        level_of_setting(rt, kRoarSetting, self);
        rt.fstp_f32(v.level);
    }
    bool early_match() { return call_cdecl(rt, gva::GetFlowWordM, self) != 0; }

    void announcement(float delay) {
        queue_cue(rt, team_cue_word(load32(v.t0), kAnnounceHead), delay, kLinePriority,
                  team_cue_word(load32(v.t1), kAnnounceTail), 0.0f, self);
    }
    // The first line drawn before the strengths are compared, the second after.
    void pairing(float delay, float word36, float closing_delay) {
        store32(v.first, pick_id(chance(kCoin) ? kPairingA : kPairingB));
        const uint32_t r = call_cdecl(rt, gva::CompareTeamStrength, self, {load32(v.t0), load32(v.t1)});
        GuestVa second = kSameTeams;
        if (r != 0) {
            if (call_cdecl(rt, gva::IsSetupEffectSetListed, self) != 0)
                second = kListedSetup;
            else
                second = r == 2 ? kStrengthGap : kStrengthClose;
        }
        store32(v.second, pick_id(second));
        queue_cue(rt, load32(v.first), delay, kLinePriority, load32(v.second), word36, self);
        if (chance(kCoin)) pick(kCloser, closing_delay, kLinePriority);
    }

    void opening() {
        store32(kMatchScreenFlag, 0);
        call_cdecl(rt, gva::ResetAudioCueState, self);
        call_cdecl(rt, gva::ResetCueFlags, self);
        if (load32(kAmbience) == 0) {
            level_of_setting(rt, kSoundSetting, self);
            rt.fmul(K(kAmbienceFactor));
            rt.fstp_f32(v.level);
            store32(kAmbience, play(kAmbienceSound, kAmbienceSlot, kAmbiencePriority));
            store32(kCrowdLevel, kCrowdBase);
            store32(kCrowdPacing, kPacingHeld);
        }
        pick(team_cue_word(load32(chance(kCoin) ? v.t0 : v.t1), kTeamList), 0.0f, kSideLinePriority);
        const uint32_t stage = call_cdecl(rt, gva::GetCompetitionStage, self);
        if (stage == 0) {
            const int32_t t0 = s32(v.t0), t1 = s32(v.t1);
            auto unannounced = [](int32_t t) { return t >= kFirstUnannounced && t <= kLastUnannounced; };
            if (t0 == kUnannouncedA || t0 == kUnannouncedB || t1 == kUnannouncedA || t1 == kUnannouncedB ||
                unannounced(t0) || unannounced(t1)) {
                pick(kStage0Line, 0.0f, kLinePriority);
            } else if (call_cdecl(rt, gva::ChooseBetweenCueLists, self, {kStage0Line, kStage0Announce}) == 0) {
                pick(kStage0Line, 0.0f, kLinePriority);
            } else {
                pick(kStage0Announce, 0.0f, kLinePriority);
                announcement(0.1f);
            }
            pairing(0.2f, 0.25f, 0.3f);
        } else if (stage == 2) {
            queue_cue(rt, kStage2Cue, 0.0f, kLinePriority, kNoTag, 0.0f, self);
            pick(kStage2Line, 0.2f, kLinePriority);
        } else if (stage == 3) {
            if (chance(kChanceStage3)) {
                queue_cue(rt, kStage3Cue, 0.0f, kLinePriority, kNoTag, 0.0f, self);
            } else {
                pick(kStage3Announce, 0.0f, kLinePriority);
                announcement(0.1f);
            }
            pick(kStage3Line, 0.2f, kLinePriority);
        } else if (stage == 4) {
            pick(kStage4LineA, 0.2f, kLinePriority);
            pick(kStage4LineB, 0.3f, kLinePriority);
        } else {
            pick(kStage1Line, 0.0f, kLinePriority);
            announcement(0.1f);
            pairing(0.1f, 0.0f, 0.2f);
        }
    }

    // The read-out goes by side 0's score first, whichever side leads; scores of 9 or more have
    // no entry and skip it with its draw.
    void score_summary() {
        signal();
        pick(kSummaryHead, 0.0f, kSignalLinePriority);
        roar_level();
        store32(kHeldSummary, play(kSummaryCrowd, kSummarySlot, kSummaryPriority));
        store32(kCueFlags, load32(kCueFlags) | kCueFlagFirstMinutesDone);
        const int32_t s0 = s32(v.s0), s1 = s32(v.s1), margin = s32(kGoalMargin);
        if (s0 == 0 && s1 == 0) {
            pick(kGoalless, 0.0f, kSignalLinePriority);
        } else if (margin == 0) {
            pick(kLevelDraw, 0.0f, kSignalLinePriority);
        } else if (s0 < kScoreLines && s1 < kScoreLines && chance(kChanceReadOut)) {
            pick(kReadOutHead, 0.0f, kSignalLinePriority);
            const uint32_t leader = load32(kLeadingSet);
            uint32_t cue = 0, tag = kNoTag;
            if (chance(kCoin)) {
                cue = team_cue_word(leader, kLeaderReadOut);
                tag = load32(kScoreLineCues + 4 * static_cast<uint32_t>(kScoreLines * s0 + s1));
            } else {
                cue = team_cue_word(leader, kLeaderLine);
            }
            queue_cue(rt, cue, 0.05f, kSignalLinePriority, tag, 0.0f, self);
        }
        if (call_cdecl(rt, gva::ChooseBetweenCueLists, self, {kRemarkA, kPairingB}) == 1)
            store32(v.first, pick_id(kPairingB));
        else
            store32(v.first, pick_id(kRemarkA));
        if (s32(kGoalMargin) >= kBigRemarkMargin)
            store32(v.second, pick_id(kRemarkBigMargin));
        else if (s0 + s1 == 0)
            store32(v.second, pick_id(kRemarkGoalless));
        else if (s0 == s1)
            store32(v.second, kRemarkLevel);
        else
            store32(v.second, pick_id(kRemarkOther));
        queue_cue(rt, load32(v.first), 0.07f, kSignalLinePriority, load32(v.second), 0.25f, self);
        pick(kCloser, 0.3f, kSignalLinePriority);
    }

    // false: the match was closed already, and the call ends here.
    bool closing() {
        if (s32(kHighestEvent) == static_cast<int32_t>(kLastCode)) return false;
        roar_level();
        store32(kHeldClosing, play(kClosingCrowd, kAnySlot, kClosingPriority));
        if (s32(kHighestEvent) <= kEarlyCloseCode)
            pick(chance(kChanceEarly) ? kEarlyClose : kLateClose, 0.0f, kSignalLinePriority);
        if (chance(kChanceStageLine)) {
            const uint32_t stage = call_cdecl(rt, gva::GetCompetitionStage, self);
            const uint32_t word = stage == 2 ? kStageLine2 : stage == 3 ? kStageLine3 : stage == 4 ? kStageLine4 : kStageLine1;
            pick(team_cue_word(load32(kLeadingSet), word), 0.1f, kSignalLinePriority);
        }
        const int32_t margin = s32(kGoalMargin);
        GuestVa line = kOneGoalLateEqualiser;
        if (margin >= kBigWinMargin)
            line = kBigWin;
        else if (s32(v.s0) + s32(v.s1) >= kManyGoalsCount)
            line = kManyGoals;
        else if (margin != 1)
            line = kNotOneGoal;
        else if ((load32(kCueFlags) & kCueFlagLateEqualiser) == 0)
            line = kOneGoal;
        pick(line, 0.2f, kSignalLinePriority);
        pick(kClosingLast, 0.3f, kSignalLinePriority);
        return true;
    }

    // false: the call ends here.
    bool run(int body) {
        switch (body) {
            case kOpening: opening(); break;
            case kScoreSummary: score_summary(); break;
            case kArmAll:
                store32(kCueFlags, load32(kCueFlags) | kCueFlagsArmAll);
                store32(kCueFlags, load32(kCueFlags) & ~kCueFlagRepeatTeamDone);
                release_held(rt, kHeldSummary, self);
                pick(kArmAllLine, 0.35f, kLinePriority);
                break;
            case kSignalByScore:
                signal();
                if (s32(kGoalMargin) == 0 && !early_match()) {
                    pick(kLevelHalfA, 0.0f, kSignalLinePriority);
                    pick(kLevelHalfB, 0.05f, kSignalLinePriority);
                } else {
                    pick(kGoalOpener, 0.0f, kGoalLinePriority);
                }
                break;
            case kArmLastMinute: store32(kCueFlags, load32(kCueFlags) | kCueFlagLastMinute); break;
            case kSignalTwoLines:
                signal();
                pick(kSignalLineA, 0.0f, kSignalLinePriority);
                pick(kSignalLineB, 0.05f, kSignalLinePriority);
                break;
            case kArmLate:
                store32(kCueFlags, load32(kCueFlags) | kCueFlagLastMinute);
                store32(kCueFlags, load32(kCueFlags) | kCueFlagLate);
                break;
            case kSignalOneLine:
                signal();
                if (!early_match()) pick(kSignalLine, 0.0f, kSignalLinePriority);
                break;
            case kTwoLines:
                pick(kTwoLinesA, 0.0f, kLinePriority);
                pick(kTwoLinesB, 0.05f, kLinePriority);
                break;
            case kOneLine: pick(kOneLineList, 0.0f, kLinePriority); break;
            case kSignalA:
            case kSignalB: signal(); break;
            case kClosing: return closing();
            default: break;
        }
        return true;
    }
};
}  // namespace
}  // namespace guest

// (code): the upkeep (the code kept, the cue clocks shut in the shoot-out, the scores and team
// cue indexes read, the held roar released, a category-2 cue silenced, the ambience re-levelled,
// the timed slots reset), then for codes 0..12 the body the title's table names; the highest
// code since the opening raised, unless the closing body found the match closed already.
GUEST_FUNCTION(UpdateMatchAudioCues, 0x1388DF) {
    frame_enter(28);
    const GuestVa self = gva::UpdateMatchAudioCues;
    const guest::Call v{cpu.ebp - 4, cpu.ebp - 8, cpu.ebp - 12, cpu.ebp - 16, cpu.ebp - 20, cpu.ebp - 24, cpu.ebp - 28};
    store32(kCuePhase, arg32(0));
    if (call_cdecl(*this, gva::GetMatchPeriod, self) == guest::kShootoutPeriod) call_cdecl(*this, gva::ClearCueTimers, self);
    store32(v.s0, call_cdecl(*this, gva::GetSideScore, self, {0}));
    store32(v.s1, call_cdecl(*this, gva::GetSideScore, self, {1}));
    store32(v.t0, call_cdecl(*this, gva::CrowdSetOfSide, self, {0}));
    store32(v.t1, call_cdecl(*this, gva::CrowdSetOfSide, self, {1}));
    guest::release_held(*this, kHeldRoar, self);
    call_cdecl(*this, gva::SilenceCategory2Cue, self);
    if (load32(kAmbience) != 0) {
        guest::level_of_setting(*this, kSoundSetting, self);
        fmul(K(guest::kAmbienceFactor));
        fstp_f32(v.level);
        call_cdecl(*this, gva::SndInstanceSetLevel, self, {load32(kAmbience), load32(v.level)});
    }
    call_cdecl(*this, gva::ResetTimedSlots, self);
    if (arg32(0) <= guest::kLastCode) {
        const GuestVa label = load32(guest::kBodyTable + 4 * arg32(0));
        const int body = guest::case_index(label, guest::kBodyLabels);
        if (body < 0) return jump_indirect(label);
        guest::Bodies bodies{*this, v, self};
        if (!bodies.run(body)) {
            frame_leave();
            return ret();
        }
    }
    if (static_cast<int32_t>(arg32(0)) > guest::s32(kHighestEvent)) store32(kHighestEvent, arg32(0));
    frame_leave();
    ret();
}

// (team a, team b): 0 for one team without reading a value; else the five strength values of
// each summed, and 2 when the sums lie 100 or more apart, 1 when closer.
GUEST_FUNCTION(CompareTeamStrength, 0x1394F5) {
    frame_enter(8);
    const GuestVa sum_a = cpu.ebp - 4, sum_b = cpu.ebp - 8, self = gva::CompareTeamStrength;
    if (arg32(0) == arg32(1)) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    const GuestVa stats[] = {gva::TeamGetStat0, gva::TeamGetStat1, gva::TeamGetStat2, gva::TeamGetStat3, gva::TeamGetStat4};
    for (const auto& [sum, arg] : {std::pair{sum_a, 0u}, std::pair{sum_b, 1u}}) {
        store32(sum, 0);
        for (const GuestVa stat : stats) store32(sum, load32(sum) + call_cdecl(*this, stat, self, {arg32(arg)}));
    }
    const int32_t a = guest::s32(sum_a), b = guest::s32(sum_b);
    const int32_t gap = a > b ? static_cast<int32_t>(load32(sum_a) - load32(sum_b))
                              : static_cast<int32_t>(load32(sum_b) - load32(sum_a));
    cpu.eax = gap >= guest::kFarApart ? 2 : 1;
    frame_leave();
    ret();
}

// (): the first playing request of category 2 set to level 0; its slot is left as it is.
GUEST_FUNCTION(SilenceCategory2Cue, 0x139612) {
    frame_enter();
    for (uint32_t k = 0; k < kCueSlotCount; ++k) {
        const GuestVa slot = cue_slot(k);
        if (load_s32(slot + kSlotState) == kSlotPlaying && load_s32(slot + kSlotCategory) == 2) {
            call_cdecl(*this, gva::SndInstanceSetLevel, gva::SilenceCategory2Cue, {load32(slot + kSlotInstance), 0});
            break;
        }
    }
    frame_leave();
    ret();
}

// (): the stage of the competition match number in modes 1 and 2 (1 up to the first bound, 4
// from the last), 0 in any other mode.
GUEST_FUNCTION(GetCompetitionStage, 0x13966B) {
    frame_enter();
    const int32_t mode = load_s32(guest::kModeWord), n = load_s32(guest::kMatchNumber);
    const int32_t* bounds = mode == 1 ? guest::kMode1Stages : mode == 2 ? guest::kMode2Stages : nullptr;
    uint32_t stage = 0;
    if (bounds != nullptr) {
        stage = 4;
        for (uint32_t i = 0; i < 3; ++i)
            if (n < bounds[i]) {
                stage = i + 1;
                break;
            }
    }
    cpu.eax = stage;
    frame_leave();
    ret();
}
