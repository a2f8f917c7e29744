// The restart cues: when the flow stops play for a restart the whistle blows and the first line
// says what kind of restart it is (a restart in an end zone gets the team's own line); when the
// decision follows (counted against the side, a warning, nothing) the lines depend on how often
// the sides have been counted so far and, for nothing, on where the ball lies. The second
// routine keeps the flow's two counters of both sides in the cue state for the first to read.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/soundcues/cue_state.h"
#include "title/soundcues/score_cues.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(IsRestartPenalty, 0x0E9E38)
GUEST_EXTERN(GetFlowSideCount6, 0x0EA8ED)
GUEST_EXTERN(GetFlowSideCount7, 0x0EA92A)

// Routines of the match code and the camera, beside this one.
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetBallX, 0x0A55F0)
GUEST_EXTERN(RandomChance256, 0x0CA820)
GUEST_EXTERN(IsPlayer, 0x0DC99A)

using namespace cues;

namespace guest {
namespace {
// The restart whistle.
constexpr uint32_t kWhistle = 5258, kAnySlot = 0xFFFF, kWhistlePriority = 99, kWhistleFlags = 1;
constexpr uint32_t kPriority = 80, kOpeningPriority = 50, kCoin = 128, kChanceChain = 154;
// Team cue record words: the team's end-zone restart line, the opponents' line of a restart
// that counts for nothing.
constexpr uint32_t kTcEndZone = 0x44, kTcNothing = 0x5C;
// The first lines of a restart: after the team's end-zone line, with counts, without counts.
constexpr GuestVa kEndZoneLine = 0x2571E0, kCountedLine = 0x25746C, kFirstLine = 0x257688;
// The decision's lines: the opening, the two fixed lines of kind 1 and of the other kinds, the
// first lines of kinds 1 and 2, the second lines by the counts, the third line of many counts.
constexpr GuestVa kOpening = 0x252590, kKind1Line = 0x25735C, kKind1Last = 0x2572C4, kKind2Line = 0x25722C,
                  kKind2Last = 0x257318, kFirstA = 0x257278, kFirstB = 0x257634, kKind1AfterA = 0x25738C,
                  kKind1Twice = 0x2576C4, kKind1Often = 0x257428, kKind2AfterA = 0x2574F4, kManyCounts = 0x25719C;
constexpr int32_t kManyCountsFrom = 3;
// Kind 0: the chain's lines, the lines of a ball beyond either limit, the closing lines.
constexpr GuestVa kChainA = 0x2570FC, kChainTail = 0x2573B0, kBeyondA = 0x257074, kBeyondB = 0x2570B8,
                  kCloseFresh = 0x257140, kCloseAfterChain = 0x256E28;
// The limits of the ball's x (title image).
constexpr GuestVa kBallXHigh = 0x23EFDC, kBallXLow = 0x23EFD8;

struct Restart {
    Routine& rt;
    GuestVa self;

    bool chance(uint32_t n) { return call_cdecl(rt, gva::RandomChance256, self, {n}) != 0; }
    void pick(GuestVa list, float delay, uint32_t priority = kPriority) { pick_cue(rt, list, delay, priority, self); }
    bool restart_flag() { return call_cdecl(rt, gva::IsRestartPenalty, self) == 1; }
    // The player's record, or 0 for no player.
    GuestVa player(uint32_t p) {
        const GuestVa rec = call_cdecl(rt, gva::GetPlayer, self, {p});
        return call_cdecl(rt, gva::IsPlayer, self, {rec}) != 0 ? rec : 0;
    }
    uint32_t team_of(GuestVa rec, uint32_t own) { return call_cdecl(rt, gva::CrowdSetOfPlayer, self, {load32(rec), own}); }
};

// Both sides' counter 6 and counter 7, as the copies hold them (32-bit sums).
uint32_t count6() { return load32(kSide0Count6) + load32(kSide1Count6); }
uint32_t count7() { return load32(kSide0Count7) + load32(kSide1Count7); }

// The second line of kinds 1 and 2, by the first line and the sides' counter 6.
GuestVa second_line(Restart& r, uint32_t kind, bool first_a, uint32_t c6) {
    if (kind != 1) return first_a ? kKind2AfterA : kKind2Line;
    const GuestVa once = first_a ? kKind1AfterA : kKind1Line;
    if (c6 == 1) return once;
    if (c6 == 2) return kKind1Twice;
    return r.chance(kCoin) ? kKind1Often : once;
}
}  // namespace
}  // namespace guest

// (player): the whistle; for a player, in an end zone the team's line and the end-zone line, else
// the first line, the counted one on a coin once any side has been counted.
GUEST_FUNCTION(PlayRestartSituationCue, 0x139745) {
    frame_enter(8);
    const GuestVa rec = cpu.ebp - 4, own = cpu.ebp - 8;
    guest::Restart r{*this, gva::PlayRestartSituationCue};
    call_cdecl(*this, gva::PlaySfx, r.self, {guest::kWhistle, guest::kAnySlot, guest::kWhistlePriority, guest::kWhistleFlags});
    store32(rec, r.player(arg32(0)));
    if (load32(rec) == 0) {
        frame_leave();
        return ret();
    }
    store32(own, r.team_of(load32(rec), 1));
    if (r.restart_flag()) {
        r.pick(guest::team_cue_word(load32(own), guest::kTcEndZone), 0.1f);
        r.pick(guest::kEndZoneLine, 0.2f);
        frame_leave();
        return ret();
    }
    const uint32_t n = guest::count6() + guest::count7();
    r.pick(n != 0 && r.chance(guest::kCoin) ? guest::kCountedLine : guest::kFirstLine, 0.0f);
    frame_leave();
    ret();
}

// (kind, player): the counter copies refreshed; outside an end-zone restart the opening line,
// then for no player the two fixed lines of the kind, for kinds 1 and 2 three lines by the
// counts, for kind 0 the chain, then a line by the ball's x in the forward half or a closing one.
GUEST_FUNCTION(PlayRestartStateCues, 0x13984A) {
    frame_enter(16);
    const GuestVa rec = cpu.ebp - 4, other = cpu.ebp - 8, chain = cpu.ebp - 12, x = cpu.ebp - 16;
    guest::Restart r{*this, gva::PlayRestartStateCues};
    store32(cues::kSide0Count6, call_cdecl(*this, gva::GetFlowSideCount6, r.self, {0}));
    store32(cues::kSide1Count6, call_cdecl(*this, gva::GetFlowSideCount6, r.self, {1}));
    store32(cues::kSide0Count7, call_cdecl(*this, gva::GetFlowSideCount7, r.self, {0}));
    store32(cues::kSide1Count7, call_cdecl(*this, gva::GetFlowSideCount7, r.self, {1}));
    if (r.restart_flag()) {
        frame_leave();
        return ret();
    }
    r.pick(guest::kOpening, 1.0f, guest::kOpeningPriority);
    const uint32_t kind = arg32(0);
    store32(rec, r.player(arg32(1)));
    if (load32(rec) == 0) {
        r.pick(kind == 1 ? guest::kKind1Line : guest::kKind2Line, 2.0f);
        r.pick(kind == 1 ? guest::kKind1Last : guest::kKind2Last, 2.1f);
        frame_leave();
        return ret();
    }
    const uint32_t c6 = guest::count6(), c7 = guest::count7();
    store32(other, r.team_of(load32(rec), 0));
    if (kind != 0) {
        const bool first_a = r.chance(guest::kCoin);
        r.pick(first_a ? guest::kFirstA : guest::kFirstB, 0.0f);
        r.pick(guest::second_line(r, kind, first_a, c6), 2.0f);
        r.pick(static_cast<int32_t>(c6 + c7) >= guest::kManyCountsFrom ? guest::kManyCounts : kind == 1 ? guest::kKind1Last : guest::kKind2Last,
               2.1f);
        frame_leave();
        return ret();
    }
    store32(chain, 0);
    if (r.chance(guest::kChanceChain)) {
        r.pick(guest::kChainA, 0.3f);
    } else if (r.chance(guest::kChanceChain)) {
        r.pick(guest::team_cue_word(load32(other), guest::kTcNothing), 0.3f);
    } else {
        r.pick(guest::kFirstA, 0.3f);
        r.pick(guest::kChainTail, 0.4f);
        store32(chain, 1);
    }
    call(gva::GetBallX, r.self);
    fstp_f32(x);
    if ((load32(kZoneFlags) & kZoneForwardHalf) != 0) {
        fld_f32(x);
        bool beyond = fcomp(K(guest::kBallXHigh)) == kAbove;
        if (!beyond) {
            fld_f32(x);
            beyond = fcomp(K(guest::kBallXLow)) == kBelow;
        }
        if (beyond) {
            r.pick(r.chance(guest::kCoin) ? guest::kBeyondA : guest::kBeyondB, 0.5f);
            frame_leave();
            return ret();
        }
    }
    const bool coin = r.chance(guest::kCoin);
    r.pick(coin && load32(chain) == 0 ? guest::kCloseFresh : guest::kCloseAfterChain, 0.5f);
    frame_leave();
    ret();
}
