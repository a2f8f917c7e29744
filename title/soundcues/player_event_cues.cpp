// The cues of the events of the player who last played the ball (match slot 6): a run of events
// by one side gives a line by the kind of the last event, and each event gets its lines by its
// kind, the direction the ball travels as the player's side sees it, the zone and the side's
// run, paced by two countdowns.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/soundcues/cue_slots.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the match code, beside this one.
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetBallVec9X, 0x097CE0)
GUEST_EXTERN(GetBallVec9Z, 0x097CF6)
GUEST_EXTERN(GetMatchSlot6, 0x098020)
GUEST_EXTERN(RandomChance256, 0x0CA820)
GUEST_EXTERN(IsPlayer, 0x0DC99A)

// Routines of the math family below that no header names.
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

using namespace cues;

namespace guest {
namespace {
// Countdown 0 paces both routines' lines (re-armed from the base plus a draw of 0..7); countdown
// 1 the kind-6 line (5.0 after it).
constexpr uint32_t kCountdownEvent = 0, kCountdownKind6 = 1;
constexpr GuestVa kEventBase = 0x2313EC, kZero = 0x2311D8, kEventGate = 0x2311DC;
constexpr uint32_t kFive = float_arg(5.0f);
// The side run's lines by the last event's kind.
constexpr GuestVa kRunKind4 = 0x256064, kRunKind3Near = 0x256020, kRunKind3 = 0x255AF4, kRunOther = 0x2560A0;
constexpr uint32_t kPriority = 50, kBackEndPriority = 63, kStirPriority = 60;
// The event's direction: the angle ranges of the ball's travel (title image) and the zones.
constexpr GuestVa kRangeALow = 0x23205C, kRangeAHigh = 0x232068, kRangeBLow = 0x23F024, kRangeBHigh = 0x2325CC;
enum Direction : uint32_t { kNoDirection = 0, kDirection1 = 1, kDirection2 = 2 };
// The lines by kind.
constexpr GuestVa kStir = 0x25253C, kKind5Line = 0x255C64, kKind7Back = 0x255E04, kKind7Again = 0x255E50,
                  kKind7Line = 0x255DC0, kKind2BackLists = 0x2B9FE0, kKind6Line = 0x255B40, kKind1Line = 0x2559CC,
                  kKind2Line = 0x255A18, kDirection1Line = 0x255F60, kDirection2Line = 0x255F1C,
                  kKind3Line = 0x2561C0, kKind3Plain = 0x255A98;
constexpr uint32_t kChanceTeamA = 77, kChanceDirection = 102, kRunForTeamLine = 5;
// Team cue record words: team lists A and B.
constexpr uint32_t kTcListA = 0x48, kTcListB = 0x4C;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// The slot-6 player's record, or 0 for none.
uint32_t slot6_player(Routine& rt, GuestVa index, GuestVa self) {
    store32(index, call_cdecl(rt, gva::GetMatchSlot6, self));
    if (load32(index) == kNone) return 0;
    const uint32_t p = call_cdecl(rt, gva::GetPlayer, self, {load32(index)});
    return call_cdecl(rt, gva::IsPlayer, self, {p}) != 0 ? p : 0;
}
}  // namespace
}  // namespace guest

// (): for the slot-6 player the run of one side's events counted; past the gate of countdown 0
// and the zone, the line by the last event's kind and the countdown re-armed.
GUEST_FUNCTION(CuePlayerActionB, 0x13C061) {
    frame_enter(12);
    const GuestVa self = gva::CuePlayerActionB, index = cpu.ebp - 4, rec = cpu.ebp - 8, scratch = cpu.ebp - 12;
    auto leave = [&] {
        frame_leave();
        ret();
    };
    store32(rec, guest::slot6_player(*this, index, self));
    if (load32(rec) == 0) return leave();
    const uint32_t side = load32(load32(rec) + kPlayerSide);
    store32(kSideRun, load32(kSideRunSide) == side ? load32(kSideRun) + 1 : 0);
    store32(kSideRunSide, side);
    const bool open =
        ((load32(kZoneFlags) & kZoneCentralForward) != 0 &&
         guest::compare_with(*this, cue_countdown(guest::kCountdownEvent), guest::kEventBase) == kBelow) ||
        ((guest::compare_with(*this, cue_countdown(guest::kCountdownEvent), guest::kEventGate) & (kBelow | kEqual)) != 0 &&
         (load32(kZoneFlags) & kZoneBackHalf) == 0);
    if (!open) return leave();
    GuestVa list = guest::kRunOther;
    if (load32(kLastEventKind) == 4)
        list = guest::kRunKind4;
    else if (load32(kLastEventKind) == 3)
        list = (load32(kZoneFlags) & kZoneNearGoal) != 0 ? guest::kRunKind3Near : guest::kRunKind3;
    guest::pick_cue(*this, list, 0.1f, guest::kPriority, self);
    guest::rearm_countdown(*this, guest::kCountdownEvent, guest::kEventBase, 7, scratch, self);
    leave();
}

// (kind 1, 2, 3, 5, 6 or 7): for an active slot-6 player the kind kept, the zone word refreshed
// and the ball's direction placed; the lines by kind, direction, zone and the side's run, and
// unless a rule ends it first the kind kept as the last one reached and countdown 0 re-armed.
GUEST_FUNCTION(CuePlayerActionC, 0x13C1D4) {
    frame_enter(40);
    const GuestVa self = gva::CuePlayerActionC, index = cpu.ebp - 4, rec = cpu.ebp - 8, team = cpu.ebp - 12,
                  side = cpu.ebp - 16, zone = cpu.ebp - 20, angle = cpu.ebp - 24, ball = cpu.ebp - 36,
                  scratch = cpu.ebp - 40;
    const uint32_t kind = arg32(0);
    auto pick = [&](GuestVa list, float delay, uint32_t priority = guest::kPriority) {
        guest::pick_cue(*this, list, delay, priority, self);
    };
    auto chance = [&](uint32_t n) { return call_cdecl(*this, gva::RandomChance256, self, {n}) == 1; };
    auto leave = [&] {
        frame_leave();
        ret();
    };
    auto between = [&](GuestVa low, GuestVa high) {
        return guest::compare_with(*this, angle, low) == kAbove && guest::compare_with(*this, angle, high) == kBelow;
    };
    store32(rec, guest::slot6_player(*this, index, self));
    if (load32(rec) == 0 || load32(load32(rec) + kPlayerActive) == 0) return leave();
    store32(kLastEventKind, kind);
    store32(team, call_cdecl(*this, gva::CrowdSetOfPlayer, self, {load32(index), 1}));
    store32(side, load32(load32(rec) + kPlayerSide));
    call_cdecl(*this, gva::UpdateBallZoneFlags, self);
    call(gva::GetBallVec9X, self);
    fstp_f32(ball);
    store32(ball + 4, 0);
    call(gva::GetBallVec9Z, self);
    fstp_f32(ball + 8);
    push32(ball);
    call(gva::Vec3AngleXZ, self);
    pop_args(4);
    fstp_f32(angle);
    if (between(guest::kRangeALow, guest::kRangeAHigh))
        store32(zone, load32(side) != 0 ? guest::kDirection2 : guest::kDirection1);
    else if (between(guest::kRangeBLow, guest::kRangeBHigh))
        store32(zone, load32(side) != 0 ? guest::kDirection1 : guest::kDirection2);
    else
        store32(zone, guest::kNoDirection);
    const bool back = (load32(kZoneFlags) & kZoneCentralBack) != 0;
    if (kind == 5) {
        pick(guest::kStir, 0.05f);
        pick(guest::kKind5Line, 0.1f);
        return leave();
    }
    if (kind == 7) {
        if (back && (load32(zone) == guest::kDirection2 || load32(kLastEventTail) == 5)) {
            pick(guest::kKind7Back, 0.1f, guest::kBackEndPriority);
        } else if (load32(kLastEventTail) == 7) {
            store32(kLastEventTail, 0);
            pick(guest::kKind7Again, 0.1f);
        } else {
            pick(guest::kKind7Line, 0.1f);
        }
    } else if (back && load32(zone) == guest::kDirection1) {
        if (kind == 2) {
            if (chance(guest::kChanceTeamA))
                pick(guest::team_cue_word(load32(team), guest::kTcListA), 1.1f, guest::kBackEndPriority);
            else
                call_cdecl(*this, gva::PickRandomCueFromLists, self,
                           {guest::kKind2BackLists, float_arg(1.1f), guest::kBackEndPriority});
        }
    } else if (load32(kSideRun) == guest::kRunForTeamLine) {
        pick(guest::team_cue_word(load32(team), guest::kTcListB), 0.1f);
        store32(kSideRun, load32(kSideRun) + 1);
    } else if (kind == 6 && guest::compare_with(*this, cue_countdown(guest::kCountdownKind6), guest::kZero) == kAbove) {
        pick(guest::kKind6Line, 0.7f);
        store32(kLastEventTail, 6);
        store32(cue_countdown(guest::kCountdownKind6), guest::kFive);
        return leave();
    } else if (guest::compare_with(*this, cue_countdown(guest::kCountdownEvent), guest::kZero) == kAbove) {
        return leave();
    } else if (kind == 1 || kind == 2) {
        const GuestVa plain = kind == 1 ? guest::kKind1Line : guest::kKind2Line;
        GuestVa list = plain;
        if (chance(guest::kChanceDirection))
            list = load32(zone) == guest::kDirection1   ? guest::kDirection1Line
                   : load32(zone) == guest::kDirection2 ? guest::kDirection2Line
                                                        : plain;
        pick(list, 0.1f);
    } else if (kind == 3 && (load32(kZoneFlags) & kZoneForwardHalf) != 0) {
        if (load32(kRunClass) == 1) {
            pick(guest::kKind3Line, 0.1f);
            pick(guest::kStir, 0.0f, guest::kStirPriority);
        } else {
            pick(guest::kKind3Plain, 0.1f);
        }
    }
    store32(kLastEventTail, kind);
    guest::rearm_countdown(*this, guest::kCountdownEvent, guest::kEventBase, 7, scratch, self);
    leave();
}
