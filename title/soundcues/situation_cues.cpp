// The situation and resumption cues. A change of match situation blows the whistle, restarts the
// cue clocks and gives the kind's lines through the title's jump table: a set piece voiced by
// the minute, the score, the ball's height and place across the pitch; a stop voiced by how
// recently the last one came; a stoppage; and two bodies that only silence the queued commentary.
// When play resumes the whistle blows, the held goal roar ends and the lines follow the last
// match event the driver was given. Beside them the two one-line flow points: situation 12, and
// the line a second after the opening event.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/match_helpers_names.h"

// Routines of families above this one.
GUEST_EXTERN(UnpackFlowStamp, 0x0EA20C)

// Routines of the match code, beside this one.
GUEST_EXTERN(IsValidPlayerIndex, 0x088CCB)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetBallZ, 0x08AF20)
GUEST_EXTERN(GetMatchPhase, 0x08AF40)
GUEST_EXTERN(GetBallOwner, 0x08AF50)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)
GUEST_EXTERN(RandomChance256, 0x0CA820)
GUEST_EXTERN(IsPlayer, 0x0DC99A)

using namespace cues;

namespace guest {
namespace {
// The whistle of a situation change and of play resuming.
constexpr uint32_t kWhistle = 5169, kAnySlot = 0xFFFF, kWhistlePriority = 80, kWhistleFlags = 1;
constexpr uint32_t kPriority = 80, kCrowdPriority = 50, kTeamLinePriority = 75, kCoin = 128;
// The situation cues' jump table (title image) over the kinds 0..4 and its five case labels in
// address order.
constexpr GuestVa kSituationTable = 0x13A131;
constexpr uint32_t kLastKind = 4;
enum SituationBody { kSetPiece, kStop, kStoppage, kSilence, kSilenceAndRestart };
constexpr GuestVa kSituationLabels[] = {0x139D1C, 0x139FC1, 0x13A0BA, 0x13A0EB, 0x13A0F9};
// The set piece: the phase it is voiced in, the minutes of the one-time first-minutes line.
constexpr uint32_t kSetPiecePhase = 6, kFirstMinutes = 5, kChanceTrailing = 64;
constexpr GuestVa kFirstMinutesA = 0x25551C, kFirstMinutesB = 0x255360, kCentralLine = 0x255594,
                  kTrailingLine = 0x2553B4, kLatchLine = 0x255744, kHighBallLine = 0x2556C4, kRepeatTeamLine = 0x2554BC,
                  kMiddleLine = 0x25542C, kWideLine = 0x255708, kCrowdLine = 0x252478, kOpponentsLine = 0x256BB0;
constexpr uint32_t kCrowdLevel = float_arg(1.02f);
// The set piece's limits (title image): the high ball's y, its band across the pitch, the middle
// band, the wide lines.
constexpr GuestVa kHighBallY = 0x231FBC, kHighBandLow = 0x232040, kHighBandHigh = 0x232038, kMiddleLow = 0x23EFE0,
                  kMiddleHigh = 0x23EFE4, kWideLow = 0x231FD4, kWideHigh = 0x231FD8;
// Team cue record words: the opponents' set-piece line, the stop's own and opponents' cue ids,
// the resumption lines after a stop and after a stoppage.
constexpr uint32_t kTcSetPiece = 0x60, kTcStopOwn = 0x38, kTcStopOther = 0x58, kTcResumeQ = 0x28, kTcResumeR = 0x2C;
// The stop: the time since the last one (elapsed clock 9), its limit (title image), the lines.
constexpr uint32_t kElapsedStop = 9, kChanceOwnStop = 85;
constexpr GuestVa kStopRecentLimit = 0x231288;
constexpr GuestVa kStopRecent = 0x25811C, kStopPlain = 0x256C04, kStopOther = 0x256AC4;
// The stoppage's lines, and the countdowns the stoppage and the last body re-arm.
constexpr GuestVa kCrowdStir = 0x25253C, kStoppageLine = 0x256B10;
constexpr uint32_t kCountdownStoppage = 9, kCountdownStrike = 8, kElapsedRestarted = 4, kElapsedSituation = 3;
constexpr uint32_t kRearmed = float_arg(11.0f);
// Queued commentary of category 3 below this priority is cancelled.
constexpr uint32_t kCancelBelow = 100;

// The resumption cues' jump table (title image), indexed by the phase word + 1, and its six
// case labels in address order.
constexpr GuestVa kResumeTable = 0x13A452;
constexpr uint32_t kResumeEntries = 8;
enum ResumeBody { kTrailingResume, kAfterOpening, kAfterPeriod, kOneLine, kCoinLine, kNothing };
constexpr GuestVa kResumeLabels[] = {0x13A2E7, 0x13A33B, 0x13A3AC, 0x13A401, 0x13A414, 0x13A449};
constexpr uint32_t kResumePriority = 56, kLinePriority = 78, kChanceTrailingResume = 51, kChanceResume = 77;
constexpr uint32_t kLateMinute = 80;
constexpr GuestVa kTrailingResumeLine = 0x2577BC, kResumeLine = 0x254538, kOneResumeLine = 0x254914,
                  kCoinLineA = 0x2549D0, kCoinLineB = 0x254A14;
// The opening event's delayed line and the timer of timed text slot 11 it makes inactive.
constexpr GuestVa kKickOffLine = 0x2544E4, kTimedSlot11Timer = 0x367584;
constexpr uint32_t kInactiveSlot = 0xBF800000u, kKickOffPriority = 78;
constexpr GuestVa kSituation12Line = 0x256A34;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The locals of the situation cues: the player's team cue index, record and side, the ball's y
// and z, the flow clock's minute, second and thousandths.
struct Locals {
    GuestVa own, rec, side, y, z, minute, second, millis;
};

struct Lines {
    Routine& rt;
    GuestVa self;

    bool chance(uint32_t n) { return call_cdecl(rt, gva::RandomChance256, self, {n}) != 0; }
    void pick(GuestVa list, float delay, uint32_t priority = kPriority) { pick_cue(rt, list, delay, priority, self); }
    void cancel_queued() { call_cdecl(rt, gva::CancelLowerCueRequests, self, {kCueCategory, kCancelBelow}); }
    uint32_t team_of(uint32_t p, uint32_t own) { return call_cdecl(rt, gva::CrowdSetOfPlayer, self, {p, own}); }
    // The float local compared with a title constant.
    X87Outcome compare(GuestVa local, GuestVa constant) {
        rt.fld_f32(local);
        return rt.fcomp(K(constant));
    }
    void clock(const Locals& v) { call_cdecl(rt, gva::UnpackFlowStamp, self, {v.minute, v.second, v.millis}); }
};

// The set piece's lines of phase 6, up to the crowd line.
void set_piece_lines(Lines& l, const Locals& v) {
    Routine& rt = l.rt;
    rt.call(gva::GetBallY, l.self);
    rt.fstp_f32(v.y);
    rt.call(gva::GetBallZ, l.self);
    rt.fstp_f32(v.z);
    l.clock(v);
    if (load32(v.minute) < kFirstMinutes && (load32(kCueFlags) & kCueFlagFirstMinutesDone) == 0) {
        l.pick(kFirstMinutesA, 0.04f);
        l.pick(kFirstMinutesB, 0.05f);
        store32(kCueFlags, load32(kCueFlags) | kCueFlagFirstMinutesDone);
        return;
    }
    if (l.chance(kChanceTrailing) && load32(v.own) == load32(kTrailingSet) && load32(v.side) == load32(kTrailingSide)) {
        l.pick(kCentralLine, 0.04f);
        l.pick(kTrailingLine, 0.05f);
        return;
    }
    // The entry's timer reset has just cleared the latch, so this is never taken as it stands.
    if (load32(kRunClass) != 0) {
        l.pick(kCentralLine, 0.04f);
        l.pick(kLatchLine, 0.05f);
        return;
    }
    if (l.compare(v.y, kHighBallY) == kAbove && l.compare(v.z, kHighBandLow) == kAbove &&
        l.compare(v.z, kHighBandHigh) == kBelow) {
        l.pick(kHighBallLine, 0.05f);
        return;
    }
    if ((load32(kCueFlags) & kCueFlagRepeatTeamDone) == 0 && load32(kLastPositionTeam) == load32(v.own)) {
        l.pick(kRepeatTeamLine, 0.05f);
        store32(kCueFlags, load32(kCueFlags) | kCueFlagRepeatTeamDone);
    } else if (l.compare(v.z, kMiddleHigh) == kBelow && l.compare(v.z, kMiddleLow) == kAbove) {
        l.pick(kFirstMinutesA, 0.05f);
        l.pick(kMiddleLine, 0.1f);
    } else if (l.compare(v.z, kWideLow) == kBelow || l.compare(v.z, kWideHigh) == kAbove) {
        l.pick(kWideLine, 0.05f);
    } else {
        l.pick(kCentralLine, 0.05f);
    }
    store32(kLastPositionTeam, load32(v.own));
}

void run_situation(Lines& l, const Locals& v, int body, uint32_t p) {
    switch (body) {
        case kSetPiece:
            if (call_cdecl(l.rt, gva::GetMatchPhase, l.self) == kSetPiecePhase) {
                set_piece_lines(l, v);
                call_cdecl(l.rt, gva::PickRandomCueWithLevel, l.self,
                           {kCrowdLine, float_arg(0.0f), kTeamLinePriority, kCrowdLevel});
            }
            {
                const uint32_t other = l.team_of(p, 0);
                l.pick(l.chance(kCoin) ? kOpponentsLine : team_cue_word(other, kTcSetPiece), 0.1f, kTeamLinePriority);
            }
            break;
        case kStop:
            if ((l.compare(cue_elapsed(kElapsedStop), kStopRecentLimit) & (kBelow | kEqual)) != 0) {
                l.pick(kStopRecent, 0.1f);
            } else if (!l.chance(kCoin)) {
                l.pick(kStopPlain, 0.5f);
            } else if (l.chance(kChanceOwnStop)) {
                queue_cue(l.rt, team_cue_word(load32(v.own), kTcStopOwn), 0.5f, kPriority, kNoTag, 0.0f, l.self);
            } else if (l.chance(kCoin)) {
                const uint32_t other = l.team_of(p, 0);
                queue_cue(l.rt, team_cue_word(other, kTcStopOther), 0.5f, kPriority, kNoTag, 0.0f, l.self);
            } else {
                l.pick(kStopOther, 0.5f);
            }
            store32(cue_elapsed(kElapsedStop), 0);
            break;
        case kStoppage:
            l.pick(kCrowdStir, 0.0f, kCrowdPriority);
            l.pick(kStoppageLine, 0.05f);
            store32(cue_countdown(kCountdownStoppage), kRearmed);
            break;
        case kSilence: l.cancel_queued(); break;
        case kSilenceAndRestart:
            l.cancel_queued();
            store32(cue_elapsed(kElapsedRestarted), 0);
            store32(cue_elapsed(kElapsedSituation), 0);
            store32(cue_countdown(kCountdownStoppage), kRearmed);
            store32(cue_countdown(kCountdownStrike), kRearmed);
            break;
        default: break;
    }
}

void run_resume(Lines& l, const Locals& v, int body) {
    switch (body) {
        case kTrailingResume:
            l.clock(v);
            if (load32(v.own) == load32(kTrailingSet) && l.chance(kChanceTrailingResume) && load32(v.minute) < kLateMinute &&
                load32(v.side) == load32(kTrailingSide))
                l.pick(kTrailingResumeLine, 0.0f, kResumePriority);
            break;
        case kAfterOpening:
            call_cdecl(l.rt, gva::CancelQueuedCueOfList, l.self, {kKickOffLine});
            store32(kCrowdPacing, 0);
            if (call_cdecl(l.rt, gva::IsCueCategoryIdle, l.self, {kCueCategory}) != 0)
                l.pick(l.chance(kChanceResume) ? kResumeLine : team_cue_word(load32(v.own), kTcResumeQ), 0.0f,
                       kResumePriority);
            store32(kCuePhase, kNone);
            break;
        case kAfterPeriod:
            l.cancel_queued();
            l.pick(l.chance(kChanceResume) ? kResumeLine : team_cue_word(load32(v.own), kTcResumeR), 0.0f, kResumePriority);
            store32(kCuePhase, kNone);
            break;
        case kOneLine: l.pick(kOneResumeLine, 0.0f, kLinePriority); break;
        case kCoinLine: l.pick(l.chance(kCoin) ? kCoinLineA : kCoinLineB, 0.0f, kLinePriority); break;
        default: break;
    }
}
}  // namespace
}  // namespace guest

// (kind, player or -1 for the last ball owner): the ball-test marks cleared, the whistle, the
// cue clocks restarted; then for a player and a kind 0..4 the body the title's table names.
GUEST_FUNCTION(PlaySituationCues, 0x139C5E) {
    frame_enter(32);
    const guest::Locals v{cpu.ebp - 4,  cpu.ebp - 8,  cpu.ebp - 12, cpu.ebp - 16,
                          cpu.ebp - 20, cpu.ebp - 24, cpu.ebp - 28, cpu.ebp - 32};
    guest::Lines l{*this, gva::PlaySituationCues};
    store32(kCueFlags, load32(kCueFlags) & ~kCueFlagBallTest);
    store32(kCueFlags, load32(kCueFlags) & ~kCueFlagBallTestB);
    call_cdecl(*this, gva::PlaySfx, l.self, {guest::kWhistle, guest::kAnySlot, guest::kWhistlePriority, guest::kWhistleFlags});
    call_cdecl(*this, gva::ResetCueTimers, l.self);
    if (static_cast<int32_t>(arg32(1)) < 0) store32(arg_addr(1), call_cdecl(*this, gva::GetLastBallOwner, l.self));
    if (call_cdecl(*this, gva::IsValidPlayerIndex, l.self, {arg32(1)}) == 0) {
        frame_leave();
        return ret();
    }
    store32(v.own, l.team_of(arg32(1), 1));
    store32(v.rec, call_cdecl(*this, gva::GetPlayer, l.self, {arg32(1)}));
    if (call_cdecl(*this, gva::IsPlayer, l.self, {load32(v.rec)}) == 0) {
        frame_leave();
        return ret();
    }
    store32(v.side, load32(load32(v.rec) + kPlayerSide));
    if (arg32(0) <= guest::kLastKind) {
        const GuestVa label = load32(guest::kSituationTable + 4 * arg32(0));
        const int body = guest::case_index(label, guest::kSituationLabels);
        if (body < 0) return jump_indirect(label);
        guest::run_situation(l, v, body, arg32(1));
    }
    frame_leave();
    ret();
}

// (): the line of match situation 12.
GUEST_FUNCTION(PlaySituation12Cue, 0x13972F) {
    frame_enter();
    guest::pick_cue(*this, guest::kSituation12Line, 0.0f, guest::kPriority, gva::PlaySituation12Cue);
    frame_leave();
    ret();
}

// (): when the driver's last event was the opening, timed text slot 11 made inactive and a line
// queued a second later; after any other event nothing.
GUEST_FUNCTION(PlayKickOffCue, 0x13A1E3) {
    frame_enter();
    if (load32(kCuePhase) == 0) {
        store32(guest::kTimedSlot11Timer, guest::kInactiveSlot);
        guest::pick_cue(*this, guest::kKickOffLine, 1.0f, guest::kKickOffPriority, gva::PlayKickOffCue);
    }
    frame_leave();
    ret();
}

// (): the whistle and the crowd's stir; for a ball owner who is a player, the held goal roar
// ended, the lines the title's table names for the last event (phase word + 1, 0..7) and the
// cue clocks restarted.
GUEST_FUNCTION(PlayResumeCues, 0x13A20F) {
    frame_enter(32);
    const guest::Locals v{cpu.ebp - 4,  cpu.ebp - 8,  cpu.ebp - 12, cpu.ebp - 16,
                          cpu.ebp - 20, cpu.ebp - 24, cpu.ebp - 28, cpu.ebp - 32};
    guest::Lines l{*this, gva::PlayResumeCues};
    call_cdecl(*this, gva::PlaySfx, l.self, {guest::kWhistle, guest::kAnySlot, guest::kWhistlePriority, guest::kWhistleFlags});
    l.pick(guest::kCrowdStir, 0.0f, guest::kCrowdPriority);
    const uint32_t owner = call_cdecl(*this, gva::GetBallOwner, l.self);
    store32(v.own, l.team_of(owner, 1));
    store32(v.rec, call_cdecl(*this, gva::GetPlayer, l.self, {owner}));
    if (call_cdecl(*this, gva::IsPlayer, l.self, {load32(v.rec)}) == 0) {
        frame_leave();
        return ret();
    }
    store32(v.side, load32(load32(v.rec) + kPlayerSide));
    guest::release_held(*this, kHeldRoar, l.self);
    const uint32_t k = load32(kCuePhase) + 1;
    if (k < guest::kResumeEntries) {
        const GuestVa label = load32(guest::kResumeTable + 4 * k);
        const int body = guest::case_index(label, guest::kResumeLabels);
        if (body < 0) return jump_indirect(label);
        guest::run_resume(l, v, body);
    }
    call_cdecl(*this, gva::ResetCueTimers, l.self);
    frame_leave();
    ret();
}
