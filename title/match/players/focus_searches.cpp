// The nearest-to-focus searches: which player of a record's side should react to the play, the
// strictly nearest of the side's eleven (in index order, the lower index winning a tie) to the
// ball's target point, the ball, the owner or the slot-3 player, the focus chosen by the match
// phase through the title's byte and label tables; and the side's last record. Every call pushes
// the search's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/case_labels.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

namespace guest {
namespace {
constexpr uint32_t kFarBits = 0x461C4000;  // 10000.0, the distance every scan starts from
constexpr GuestVa kVec6Limit = 0x232080;
constexpr uint32_t kLeaveOut = 8;
constexpr uint32_t kOwnPhaseSituations[] = {8, 9, 10, 14};
constexpr uint32_t kOwnerSkipSituation = 13;

// The focus rules of NearestPlayerToFocus (phases 3 to 14) and NearestUncontrolledToFocus (phases
// 1 to 14), by the labels of their blocks: A, B, C, D, E.
constexpr GuestVa kFocusBytes = 0x0D7A93, kFocusLabels = 0x0D7A7F;
constexpr GuestVa kFocusBlocks[] = {0x0D778B, 0x0D77D9, 0x0D7843, 0x0D788E, 0x0D78A9};
constexpr GuestVa kFreeBytes = 0x0D7DBE, kFreeLabels = 0x0D7DAA;
constexpr GuestVa kFreeBlocks[] = {0x0D7B76, 0x0D7BBD, 0x0D7C04, 0x0D7C0D, 0x0D7C21};
enum Rule { kRuleA, kRuleB, kRuleC, kRuleD, kRuleE };

// The search's locals: the focus point, the offset, the distance and the best one, the candidate.
struct Locals {
    GuestVa focus, diff, d, best, found;
    static Locals at(GuestVa ebp) { return {ebp - 16, ebp - 32, ebp - 36, ebp - 40, ebp - 44}; }
};
constexpr uint32_t kLocalBytes = 48;

bool own_situation(uint32_t sit) {
    for (const uint32_t s : kOwnPhaseSituations)
        if (sit == s) return true;
    return false;
}

bool eligible(Routine& rt, GuestVa self, GuestVa p) {
    return call_cdecl(rt, gva::PlayerInactive, self, {p}) == 0 &&
           call_cdecl(rt, gva::ObjTestFlags2, self, {p, kLeaveOut}) == 0;
}

// The eleven of side s in index order: those the test passes are measured from the focus point;
// the strictly nearest replaces `found`, its distance `best`.
template <typename Test>
void side_scan(Routine& rt, GuestVa self, uint32_t side, const Locals& l, Test&& passes) {
    const uint32_t first = player_record::kSideSize * side;
    for (uint32_t i = first; i != first + player_record::kSideSize; ++i) {
        const GuestVa p = call_cdecl(rt, gva::GetPlayer, self, {i});
        if (!passes(p)) continue;
        call_cdecl(rt, gva::Vec3Sub, self, {l.diff, l.focus, p + player_record::kPosition});
        call_cdecl(rt, gva::Vec3Length, self, {l.diff});
        rt.fstp_f32(l.d);
        rt.fld_f32(l.d);
        if (rt.fcomp(loadf32(l.best)) == kBelow) {
            store32(l.best, load32(l.d));
            store32(l.found, p);
        }
    }
}

void copy_focus(Routine& rt, GuestVa self, const Locals& l, GuestVa from) {
    call_cdecl(rt, gva::Vec3Copy, self, {l.focus, from});
}

// The position of the record when it is a player, else the point `otherwise` gives.
template <typename Otherwise>
GuestVa player_or(Routine& rt, GuestVa self, GuestVa record, Otherwise&& otherwise) {
    if (call_cdecl(rt, gva::IsPlayer, self, {record}) == 1) return record + player_record::kPosition;
    return otherwise();
}

// The rule of `phase - base` through the byte and label tables, E outside 0..last.
template <size_t N>
int focus_rule(uint32_t phase, uint32_t base, uint32_t last, GuestVa bytes, GuestVa labels, const GuestVa (&blocks)[N],
               GuestVa* label_out) {
    const uint32_t k = phase - base;
    if (k > last) return kRuleE;
    const GuestVa label = jump_table_entry(labels, load8(bytes + k));
    *label_out = label;
    return case_index(label, blocks);
}

// The scan of the record's side from vec6 with a pass test; eax the nearest or 0.
template <typename Test>
GuestVa nearest_to_vec6(Routine& rt, GuestVa self, GuestVa record, Test&& passes) {
    const Locals l = Locals::at(cpu.ebp);
    store32(l.best, kFarBits);
    store32(l.found, 0);
    copy_focus(rt, self, l, call_cdecl(rt, gva::GetBallVec6, self));
    side_scan(rt, self, load32(record + player_record::kSide), l, passes);
    return load32(l.found);
}
}  // namespace
}  // namespace guest

using guest::Locals;

// (record): eax = the nearest eligible player of the record's side to the ball's target point, 0
// with none or when the nearest lies beyond the limit (at it still counts).
GUEST_FUNCTION(NearestSidePlayerToBallVec6, 0x0D7503) {
    constexpr GuestVa self = gva::NearestSidePlayerToBallVec6;
    frame_enter(guest::kLocalBytes);
    const Locals l = Locals::at(cpu.ebp);
    guest::nearest_to_vec6(*this, self, arg32(0), [&](GuestVa p) { return guest::eligible(*this, self, p); });
    fld_f32(l.best);
    if (fcomp(K(guest::kVec6Limit)) == kAbove) store32(l.found, 0);
    cpu.eax = load32(l.found);
    frame_leave();
    ret();
}

// (record): eax = the record of player 21 for a non-zero side (the extra record's -1 included),
// else of player 10.
GUEST_FUNCTION(GetSideLastPlayer, 0x0D75FE) {
    frame_enter();
    cpu.eax = player_record::player_at(load32(arg32(0) + player_record::kSide) != 0 ? 21 : 10);
    frame_leave();
    ret();
}

// (record): eax = the nearest eligible pad-driven player of the record's side to the ball's
// target point, 0 with none.
GUEST_FUNCTION(NearestControlledToBallVec6, 0x0D761B) {
    constexpr GuestVa self = gva::NearestControlledToBallVec6;
    frame_enter(guest::kLocalBytes);
    cpu.eax = guest::nearest_to_vec6(*this, self, arg32(0), [&](GuestVa p) {
        return guest::eligible(*this, self, p) && call_cdecl(*this, gva::PlayerIsControlled, self, {p}) == 1;
    });
    frame_leave();
    ret();
}

// (player): eax = the nearest eligible player of its side to the phase's focus; in the owner's
// phases a player nearest to the owner hands over to the nearest other one. Never 0.
GUEST_FUNCTION(NearestPlayerToFocus, 0x0D7714) {
    constexpr GuestVa self = gva::NearestPlayerToFocus;
    frame_enter(guest::kLocalBytes + 8);
    const Locals l = Locals::at(cpu.ebp);
    const GuestVa first = cpu.ebp - 48, second = cpu.ebp - 52;
    const GuestVa player = arg32(0);
    using namespace guest;
    const uint32_t sit = call_cdecl(*this, gva::GetMatchSituation, self);
    const uint32_t mode = call_cdecl(*this, gva::GetBallMode, self);
    if (own_situation(sit)) {
        cpu.eax = player;
        frame_leave();
        return ret();
    }
    GuestVa label = 0;
    const int rule = focus_rule(call_cdecl(*this, gva::GetMatchPhase, self), 3, 11, kFocusBytes, kFocusLabels,
                                kFocusBlocks, &label);
    const auto ball = [&] { return call_cdecl(*this, gva::GetBallState, self); };
    const auto vec6 = [&] { return call_cdecl(*this, gva::GetBallVec6, self); };
    switch (rule) {
        case kRuleA:
            copy_focus(*this, self, l, player_or(*this, self, call_cdecl(*this, gva::GetBallOwnerPlayer, self), ball));
            break;
        case kRuleB:
            if (mode == 6 || mode == 19) copy_focus(*this, self, l, vec6());
            else copy_focus(*this, self, l, player_or(*this, self, call_cdecl(*this, gva::GetMatchSlot3Player, self), vec6));
            break;
        case kRuleC:
            copy_focus(*this, self, l, player_or(*this, self, call_cdecl(*this, gva::GetMatchSlot3Player, self), ball));
            break;
        case kRuleD: copy_focus(*this, self, l, vec6()); break;
        case kRuleE: copy_focus(*this, self, l, ball()); break;
        default: return jump_indirect(label);
    }
    const uint32_t side = load32(player + player_record::kSide);
    store32(l.best, kFarBits);
    store32(l.found, 0);
    store32(second, 0);
    side_scan(*this, self, side, l, [&](GuestVa p) { return eligible(*this, self, p); });
    store32(first, load32(l.found));
    if (load32(first) == player && rule == kRuleA) {
        store32(l.best, kFarBits);
        store32(l.found, 0);
        side_scan(*this, self, side, l, [&](GuestVa p) { return eligible(*this, self, p) && p != load32(first); });
        store32(second, load32(l.found));
    }
    GuestVa result = player;
    if (load32(first) == player && call_cdecl(*this, gva::IsPlayer, self, {load32(second)}) == 1) result = load32(second);
    else if (call_cdecl(*this, gva::IsPlayer, self, {load32(first)}) == 1) result = load32(first);
    cpu.eax = result;
    frame_leave();
    ret();
}

// (player): eax = an active, unpadded ball owner of either side; else the nearest unpadded
// eligible team-mate to the phase's focus (in situation 13 never the owner), or for the
// next-player rule the next index of the side; else the player itself. Never 0.
GUEST_FUNCTION(NearestUncontrolledToFocus, 0x0D7A9F) {
    constexpr GuestVa self = gva::NearestUncontrolledToFocus;
    frame_enter(guest::kLocalBytes);
    const Locals l = Locals::at(cpu.ebp);
    const GuestVa player = arg32(0);
    using namespace guest;
    const uint32_t sit = call_cdecl(*this, gva::GetMatchSituation, self);
    const auto leave = [&](GuestVa result) {
        cpu.eax = result;
        frame_leave();
        ret();
    };
    if (own_situation(sit)) return leave(player);
    const GuestVa owner = call_cdecl(*this, gva::GetBallOwnerPlayer, self);
    if (call_cdecl(*this, gva::IsPlayer, self, {owner}) == 1 &&
        call_cdecl(*this, gva::PlayerIsControlled, self, {owner}) == 0 &&
        call_cdecl(*this, gva::PlayerInactive, self, {owner}) == 0)
        return leave(owner);
    const uint32_t side = load32(player + player_record::kSide);
    store32(l.found, player);
    store32(l.best, kFarBits);
    GuestVa label = 0;
    const int rule = focus_rule(call_cdecl(*this, gva::GetMatchPhase, self), 1, 13, kFreeBytes, kFreeLabels,
                                kFreeBlocks, &label);
    const auto position_or_ball = [&](GuestVa record) {
        if (call_cdecl(*this, gva::IsPlayer, self, {record}) == 1)
            return call_cdecl(*this, gva::PlayerPositionAddr, self, {record});
        return call_cdecl(*this, gva::GetBallState, self);
    };
    switch (rule) {
        case kRuleA: copy_focus(*this, self, l, position_or_ball(call_cdecl(*this, gva::GetBallOwnerPlayer, self))); break;
        case kRuleB: copy_focus(*this, self, l, position_or_ball(call_cdecl(*this, gva::GetMatchSlot3Player, self))); break;
        case kRuleC: {
            // The next index of the side (the last wrapping to the first), tested once per pass.
            const uint32_t base = player_record::kSideSize * side;
            uint32_t c = load32(player + player_record::kOwnIndex) + 1;
            if (static_cast<int32_t>(c) >= static_cast<int32_t>(base + player_record::kSideSize - 1)) c = base;
            for (uint32_t pass = 0; pass < player_record::kSideSize; ++pass) {
                const GuestVa q = call_cdecl(*this, gva::GetPlayer, self, {c});
                if (call_cdecl(*this, gva::PlayerInactive, self, {q}) == 0 &&
                    call_cdecl(*this, gva::PlayerIsControlled, self, {q}) == 0 &&
                    call_cdecl(*this, gva::ObjTestFlags2, self, {q, kLeaveOut}) == 0)
                    return leave(q);
            }
            return leave(player);
        }
        case kRuleD: copy_focus(*this, self, l, call_cdecl(*this, gva::GetBallState, self)); break;
        case kRuleE: copy_focus(*this, self, l, call_cdecl(*this, gva::GetBallVec6, self)); break;
        default: return jump_indirect(label);
    }
    side_scan(*this, self, side, l, [&](GuestVa p) {
        return call_cdecl(*this, gva::PlayerInactive, self, {p}) == 0 && p != player &&
               call_cdecl(*this, gva::PlayerIsControlled, self, {p}) == 0 &&
               call_cdecl(*this, gva::ObjTestFlags2, self, {p, kLeaveOut}) == 0 &&
               (sit != kOwnerSkipSituation || p != call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    });
    leave(load32(l.found));
}
