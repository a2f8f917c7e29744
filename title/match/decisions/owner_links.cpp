// The ball-owner link decisions: for an entry whose team-mate holds the ball, in particular match
// situations, once enough of the flow countdown has run and while no pad controls a player of
// the entry's side, the link from the owner to the entry (how safely a ball on the ground reaches
// the entry, plus a bonus for a link towards the goal) is weighed against a fixed alternative in
// one weighted pick; when the link wins, a button code of row 0 of the button-configuration
// table is ORed into the entry's held codes. One body, four members (A in situation 7, B in 13,
// C the situation-5 decision that first makes the entry stand where it is, D in 17 or when the
// owner is the side's last player). No bit is ever cleared but by C's first step.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(GetFlowMarker, 0x0E9E7D)

namespace guest {
namespace {
using namespace decisions_b;

constexpr GuestVa kLowerBound = 0x232268;
constexpr uint32_t kOwnerFlag = 0x80000, kPassKind = 4, kPickCount = 2;
constexpr uint32_t kKindLink = 13, kStandKind = 11;
constexpr uint32_t kEightBits = 0x41000000, kElevenBits = 0x41300000;  // 8.0, 11.0
// The codes ORed in: row 0, columns 4, 6 and 7.
constexpr GuestVa kCodeFeet = button_code(4), kCodeLoft = button_code(6), kCodeLead = button_code(7);
constexpr uint32_t kSituationD = 17;

enum class Gate { kSituation, kNone, kSituationOrLastPlayer };
enum class Flag { kLinkOnly, kLinkOrAlternative, kBySituation };
struct OwnerLink {
    GuestVa self;
    Gate gate;
    uint32_t situation;      // the situation of the gate
    int32_t seconds_back;    // k of the time gate 6 rate - k rate
    bool owner_flag;         // stops at the owner's flag bit 0x80000
    GuestVa upper_bound;
    bool goal_bonus;
    uint32_t alternative_kind, alternative_weight;
    Flag flag;
    GuestVa link_code;       // ORed when the link wins (D: outside situation 17)
    GuestVa other_code;      // C: ORed when the alternative wins; D: in situation 17
};

GuestVa entry_player(Routine& rt, GuestVa self, GuestVa entry) {
    return call_cdecl(rt, gva::GetPlayer, self, {load32(entry + kPlayerIndex)});
}

void owner_link(Routine& rt, const OwnerLink& m) {
    frame_enter(52);
    const GuestVa own_pos = cpu.ebp - 16, link = cpu.ebp - 32, length = cpu.ebp - 36, owner_entry = cpu.ebp - 40,
                  picked = cpu.ebp - 44, owner = cpu.ebp - 48, side_index = cpu.ebp - 52;
    auto entry = [] { return arg32(0); };
    auto side = [] { return arg32(1); };
    auto done = [&] {
        frame_leave();
        ret();
    };
    auto or_code = [&](GuestVa code) { store32(entry() + kMoveFlags, load32(entry() + kMoveFlags) | load32(code)); };

    if (m.gate == Gate::kNone) {
        // Step 0 of the situation-5 decision: the entry stands where its player is.
        store32(entry() + kDecisionKind, kStandKind);
        store32(entry() + kHeading, kNoHeadingBits);
        store32(entry() + kMoveFlags, 0);
        store32(entry() + kRethinkCountdown, call_cdecl(rt, gva::GetRefreshRate, m.self) == 60 ? 20 : 17);
        call_cdecl(rt, gva::Vec3Copy, m.self,
                   {entry() + kTargetPoint, call_cdecl(rt, gva::PlayerPositionAddr, m.self, {entry_player(rt, m.self, entry())})});
        store32(entry() + kArrived, 1);
    }
    if (m.gate == Gate::kSituationOrLastPlayer) {
        store32(owner, call_cdecl(rt, gva::GetBallOwner, m.self));
        store32(side_index, call_cdecl(rt, gva::GetPlayerSide, m.self, {entry_player(rt, m.self, entry())}));
        if (call_cdecl(rt, gva::GetMatchSituation, m.self) != m.situation &&
            load32(owner) != 11 * load32(side_index) + 10)
            return done();
    } else if (m.gate == Gate::kSituation && call_cdecl(rt, gva::GetMatchSituation, m.self) != m.situation) {
        return done();
    }

    const int32_t countdown = static_cast<int32_t>(call_cdecl(rt, gva::GetFlowMarker, m.self));
    const int32_t six = 6 * static_cast<int32_t>(call_cdecl(rt, gva::GetRefreshRate, m.self));
    const int32_t limit = six - m.seconds_back * static_cast<int32_t>(call_cdecl(rt, gva::GetRefreshRate, m.self));
    if (countdown > limit) return done();

    const uint32_t pad_side = m.gate == Gate::kSituationOrLastPlayer
                                  ? load32(side_index)
                                  : call_cdecl(rt, gva::GetPlayerSide, m.self, {entry_player(rt, m.self, entry())});
    if (static_cast<int32_t>(call_cdecl(rt, gva::CountControlledSidePlayers, m.self, {pad_side})) > 0) return done();

    const uint32_t owner_index = m.gate == Gate::kSituationOrLastPlayer ? load32(owner) : call_cdecl(rt, gva::GetBallOwner, m.self);
    store32(owner_entry, call_cdecl(rt, gva::FindSideEntry, m.self, {owner_index, side()}));
    if (load32(owner_entry) == 0) return done();
    if (m.owner_flag &&
        call_cdecl(rt, gva::ObjTestFlags, m.self, {entry_player(rt, m.self, load32(owner_entry)), kOwnerFlag}) != 0)
        return done();

    call_cdecl(rt, gva::Vec3Copy, m.self,
               {own_pos, call_cdecl(rt, gva::PlayerPositionAddr, m.self, {entry_player(rt, m.self, entry())})});
    call_cdecl(rt, gva::Vec3Sub, m.self,
               {link, own_pos,
                call_cdecl(rt, gva::PlayerPositionAddr, m.self, {entry_player(rt, m.self, load32(owner_entry))})});
    call_cdecl(rt, gva::Vec3Length, m.self, {link});
    rt.fstp_f32(length);
    rt.fld_f32(length);
    if (rt.fcomp(K(kLowerBound)) != kAbove) return done();
    rt.fld_f32(length);
    if (rt.fcomp(K(m.upper_bound)) != kBelow) return done();

    const GuestVa first = load32(kRecordTable);
    store32(first + kKind, kKindLink);
    call_cdecl(rt, gva::ScorePlayersAlongLine, m.self, {load32(owner_entry), side(), own_pos, kPassKind});
    rt.fstp_f32(load32(kRecordTable) + kWeight);
    if (m.goal_bonus) {
        call_cdecl(rt, gva::ScoreDirectionToGoal, m.self,
                   {load32(owner_entry), side(), link, load32(length), load32(load32(kRecordTable) + kWeight)});
        rt.fadd(loadf32(load32(kRecordTable) + kWeight));
        rt.fstp_f32(load32(kRecordTable) + kWeight);
    }
    const GuestVa second = load32(kRecordTable) + kRecordBytes;
    store32(second + kKind, m.alternative_kind);
    store32(second + kWeight, m.alternative_weight);

    store32(picked, call_cdecl(rt, gva::RandomTreePick, m.self, {kPickCount}));
    const bool link_won = load32(load32(picked) + kKind) == kKindLink;
    switch (m.flag) {
        case Flag::kLinkOnly:
            if (link_won) or_code(m.link_code);
            break;
        case Flag::kLinkOrAlternative:
            or_code(link_won ? m.link_code : m.other_code);
            break;
        case Flag::kBySituation:
            if (link_won)
                or_code(call_cdecl(rt, gva::GetMatchSituation, m.self) == kSituationD ? m.other_code : m.link_code);
            break;
    }
    done();
}
}  // namespace
}  // namespace guest

// (entry, side), in situation 7.
GUEST_FUNCTION(DecideOwnerLinkFlagA, 0x10DFC0) {
    owner_link(*this, {gva::DecideOwnerLinkFlagA, Gate::kSituation, 7, 1, false, 0x232604, true, 2, kEightBits,
                       Flag::kLinkOnly, kCodeFeet, 0});
}
// (entry, side), in situation 13.
GUEST_FUNCTION(DecideOwnerLinkFlagB, 0x10E163) {
    owner_link(*this, {gva::DecideOwnerLinkFlagB, Gate::kSituation, 13, 2, true, 0x2325A8, true, 2, kEightBits,
                       Flag::kLinkOnly, kCodeLead, 0});
}
// (entry, side), the decision of situation 5: the entry stands, then the pick.
GUEST_FUNCTION(DecideOwnerLinkFlagC, 0x10E32D) {
    owner_link(*this, {gva::DecideOwnerLinkFlagC, Gate::kNone, 0, 3, true, 0x232608, true, 14, kEightBits,
                       Flag::kLinkOrAlternative, kCodeFeet, kCodeLoft});
}
// (entry, side), in situation 17 or when the owner is the side's last player; no goal bonus.
GUEST_FUNCTION(DecideOwnerLinkFlagD, 0x10E56E) {
    owner_link(*this, {gva::DecideOwnerLinkFlagD, Gate::kSituationOrLastPlayer, kSituationD, 2, true, 0x2325A8, false,
                       2, kElevenBits, Flag::kBySituation, kCodeLead, kCodeFeet});
}
