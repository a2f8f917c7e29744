// The five answers to a limb meeting another player's body, each (hitter, victim) -> 0: whether
// the victim is protected, whether a ball carrier resists (a draw against his team's value, its
// base moved by which side has the pads) or loses the ball, whether the hitter takes it, how the
// victim falls or reacts, the commentary cue, and whether the extra player's decision calls a
// foul and starts a restart. Each call pushes the routine's own entry as its return address.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effect_trigger_names.h"
#include "title/match/ball_action/ball_action_names.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/logic/logic_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The math family's routines no header names.
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)

// Routines of families beside this one: the team records' scaled value, the extra player's foul
// decision, the players' cues.
GUEST_EXTERN(TeamStatFactor0, 0x15B171)
GUEST_EXTERN(ExtraPlayerDecide, 0x12EAAD)
GUEST_EXTERN(CuePlayerActionA, 0x13BDA4)

// Routines of families above this one.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(IncFlowSideCount2, 0x0EA81A)
GUEST_EXTERN(IncFlowSideCount3, 0x0EA857)
GUEST_EXTERN(BeginRestartSituation, 0x0E989B)

using namespace player_record;

namespace guest {
namespace {
// The victim's states that protect it, the carrier's resisting states, the hitter's flag 2.
constexpr uint32_t kNoContact = 0x1, kDown = 0x4, kSliding = 0x8000, kCelebrating = 0x10000000,
                   kGuarded = 0x2000000, kLocked = 0x80000000, kTimedFlag = 0x40000000;
constexpr uint32_t kResistA = 0x200000, kResistB = 128, kCarrierState = 256, kHitterFlag = 2;
constexpr uint32_t kFall = 269, kFallChance = 5, kBallMode6 = 6;
constexpr uint32_t kFreeBallPhase = 2, kVictimLock = 70, kHitterLock = 25, kBallAction = 9;
// The draw spreads and bases, the chances (floats).
constexpr uint32_t k5 = 0x40A00000, k10 = 0x41200000, k15 = 0x41700000, k20 = 0x41A00000, k25 = 0x41C80000,
                   k30 = 0x41F00000, k40 = 0x42200000, k45 = 0x42340000, k55 = 0x425C0000, k80 = 0x42A00000,
                   k85 = 0x42AA0000, k90 = 0x42B40000;
constexpr double kChanceA = 50.0, kChanceB = 60.0;
// The title's constants of the base changes and the chances' facing factors; the spread of the
// ball's two floats above which a carrier in a guarded state keeps it.
constexpr GuestVa kStepA = 0x232144, kStepB = 0x2313EC, kStepC = 0x231AD4, kStepD = 0x231210;
constexpr GuestVa kFacingA = 0x2313EC, kFacingB = 0x232148, kBallSpread = 0x2311DC;
// The hit effect's shrink of the hitter's vector +284: 0.85, 0.1, 0.85.
constexpr uint32_t kShrinkXZ = 0x3F59999A, kShrinkY = 0x3DCCCCCD;
constexpr uint32_t kEffectPart = 1;

struct Cue {
    uint32_t kind, variant;
};

// The steps the five responses share, on the response's frame.
struct Steps {
    Routine& rt;
    GuestVa self;

    uint32_t c(GuestVa target, std::initializer_list<uint32_t> args = {}) { return call_cdecl(rt, target, self, args); }
    bool flag(GuestVa r, uint32_t mask) { return c(gva::ObjTestFlags, {r, mask}) != 0; }
    bool any_flag(GuestVa r, std::initializer_list<uint32_t> masks) {
        for (uint32_t m : masks)
            if (flag(r, m)) return true;
        return false;
    }
    bool inactive(GuestVa r) { return c(gva::PlayerInactive, {r}) != 0; }
    void cue(Cue q) { c(gva::CuePlayerActionA, {q.kind, q.variant}); }

    // S1: a pad on one side only: the first player controlled, his side's word +32 at most 1, no
    // pad on the other's side; each test stops at the first that fails.
    bool lone_pad(GuestVa first, GuestVa second) {
        return c(gva::PlayerIsControlled, {first}) != 0 &&
               static_cast<int32_t>(c(gva::GetMatchSideWord20, {load32(first + kSide)})) <= 1 &&
               c(gva::CountControlledSidePlayers, {load32(second + kSide)}) == 0;
    }
    // value += the constant (or -= it), as a float.
    void change(GuestVa value, GuestVa constant, bool minus) {
        rt.fld_f32(value);
        if (minus)
            rt.fsub(K(constant));
        else
            rt.fadd(K(constant));
        rt.fstp_f32(value);
    }
    // S2: the victim resists when his team's value (base, spread) is above a draw in 100.
    bool resists(GuestVa victim, uint32_t base, uint32_t spread, GuestVa draw) {
        store32(draw, c(gva::RandomBelow, {100}));
        const uint32_t team = c(gva::GetSideTeamId, {load32(victim + kSide)});
        c(gva::TeamStatFactor0, {team, base, spread});
        rt.fild32(draw);
        return rt.fcompp() == kBelow;
    }
    // S3: the ball knocked loose, the victim locked out of it.
    void knock_loose(GuestVa hitter, GuestVa victim) {
        c(gva::IncFlowSideCount2, {load32(hitter + kSide)});
        c(gva::SetMatchPhase, {kFreeBallPhase});
        c(gva::SetBallOwner, {0});
        c(gva::SetPlayerField700, {victim, kVictimLock});
    }
    // S4: the hitter takes the ball, unless the ball's spread is above the limit and the victim
    // holds it in a guarded state.
    void take_ball(GuestVa hitter, GuestVa victim) {
        rt.call(gva::GetBallFC8, self);
        rt.call(gva::GetBallFC4, self);
        rt.fsubp(1);
        const X87Outcome o = rt.fcomp(K(kBallSpread));
        if (o == kBelow || o == kEqual || (!flag(victim, kTimedFlag) && !flag(victim, kCarrierState))) {
            c(gva::ApplyBallAction, {hitter, kBallAction, 0xFFFFFFFF});
            c(gva::SetLastBallOwnerIfPlayer, {hitter});
        }
    }
    // S5: the extra player's decision with the chance (a float word): the foul's cue and the
    // restart, or the other cue. Whether a foul was called.
    bool foul(GuestVa hitter, GuestVa victim, uint32_t chance, Cue called, Cue played_on) {
        if (c(gva::ExtraPlayerDecide, {hitter, victim, chance}) != 0) {
            cue(called);
            c(gva::BeginRestartSituation, {load32(hitter + kOwnIndex), load32(victim + kOwnIndex)});
            return true;
        }
        cue(played_on);
        return false;
    }
    // S6: the hitter's facing (sine, 0, cosine of +320, the sine first) dotted with the victim's
    // vector +348, left in st(0).
    void facing(GuestVa hitter, GuestVa victim, GuestVa dir) {
        c(gva::SinFast, {load32(hitter + kHeading)});
        rt.fstp_f32(dir);
        store32(dir + 4, 0);
        c(gva::CosFast, {load32(hitter + kHeading)});
        rt.fstp_f32(dir + 8);
        c(gva::Vec3Dot, {dir, c(gva::PlayerVec348Addr, {victim})});
    }
    // The chance base + the constant x the facing term, as the float word pushed.
    uint32_t facing_chance(GuestVa hitter, GuestVa victim, GuestVa dir, double base, GuestVa factor) {
        facing(hitter, victim, dir);
        rt.fmul(K(factor));
        rt.fadd(base);
        return logic_steps::st0_word(rt);
    }
    // S7: the slots 3 and 4 released when the victim holds one.
    void release_if_slotted(GuestVa victim) {
        if (victim == c(gva::GetMatchSlot3Player) || victim == c(gva::GetMatchSlot4Player))
            c(gva::ReleaseSlot3And4Players);
    }
    // The victim's pending words cleared.
    void clear_pending(GuestVa victim) {
        c(gva::SetPlayerField696, {victim, 0});
        c(gva::ClearPlayerFields704And712, {victim});
    }
};

// The response's frame: the owner, the draw word, the bases, the facing vector; opened with the
// owner asked first.
struct Frame {
    GuestVa owner, draw, p, q, dir;
};
constexpr uint32_t kFrameBytes = 32;
Frame open_frame(Steps& s) {
    frame_enter(kFrameBytes);
    const GuestVa b = cpu.ebp;
    const Frame f{b - 4, b - 8, b - 12, b - 16, b - 32};
    store32(f.owner, s.c(gva::GetBallOwnerPlayer));
    return f;
}
// The hitter and the victim, from the argument slots at each use.
GuestVa hitter() { return arg32(0); }
GuestVa victim() { return arg32(1); }

// The response's end: 0 in eax.
void answer() {
    cpu.eax = 0;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// The tackle: a carrier without either resisting state always loses the ball, with both two draws
// must be passed; a victim without the ball is knocked down with no draw and no foul.
GUEST_FUNCTION(LimbHitResponseA, 0x0AA9E5) {
    guest::Steps s{*this, gva::LimbHitResponseA};
    const guest::Frame f = guest::open_frame(s);
    auto h = guest::hitter;
    auto v = guest::victim;
    if (s.any_flag(v(), {guest::kNoContact, guest::kLocked, guest::kSliding, guest::kDown, guest::kCelebrating}) ||
        s.inactive(v())) {
        return guest::answer();
    }
    if (s.flag(v(), guest::kTimedFlag)) {
        s.c(gva::SetPlayerState, {h(), guest::kFall, 1, 0, 1});
        return guest::answer();
    }
    if (v() != load32(f.owner)) {
        s.c(gva::SetPlayerState269LeaveOut, {h(), v()});
    } else {
        store32(f.p, guest::k40);
        store32(f.q, guest::k20);
        if (s.lone_pad(h(), v())) {
            s.change(f.p, guest::kStepA, true);
            s.change(f.q, guest::kStepB, true);
        }
        if (s.lone_pad(v(), h())) {
            s.change(f.p, guest::kStepA, false);
            s.change(f.q, guest::kStepC, false);
        }
        const bool resisted = (s.flag(v(), guest::kResistA) && s.resists(v(), load32(f.p), guest::k10, f.draw)) ||
                              (s.flag(v(), guest::kResistB) && s.resists(v(), load32(f.q), guest::k5, f.draw));
        if (!resisted) {
            s.knock_loose(h(), v());
            s.take_ball(h(), v());
            s.c(gva::SetPlayerState269LeaveOut, {h(), v()});
            s.cue({3, 0});
            s.clear_pending(v());
            s.c(gva::ReleaseSlot3And4Players);
            const uint32_t chance = s.facing_chance(h(), v(), f.dir, guest::kChanceA, guest::kFacingA);
            s.foul(h(), v(), chance, {8, 0}, {3, 0});
        } else {
            if (s.c(gva::RandomBelow, {100}) < guest::kFallChance) s.c(gva::SetPlayerState, {h(), guest::kFall, 0, 0, 1});
            s.cue({0, 0});
        }
    }
    s.release_if_slotted(v());
    guest::answer();
}

// The shoulder charge: the slots released before anything changes; a victim without the ball
// reacts by sector; the hitter's flag 2 chooses the draw and the foul chance.
GUEST_FUNCTION(LimbHitResponseB, 0x0AADF4) {
    guest::Steps s{*this, gva::LimbHitResponseB};
    const guest::Frame f = guest::open_frame(s);
    auto h = guest::hitter;
    auto v = guest::victim;
    if (s.inactive(v()) || s.any_flag(v(), {guest::kNoContact, guest::kLocked, guest::kGuarded, guest::kSliding})) {
        return guest::answer();
    }
    s.release_if_slotted(v());
    if (v() != load32(f.owner)) {
        s.c(gva::PickMoveBySectorLeaveOutD, {h(), v()});
        s.clear_pending(v());
        s.cue({4, 2});
        return guest::answer();
    }
    store32(f.p, guest::k15);
    store32(f.q, guest::k25);
    if (s.lone_pad(h(), v())) {
        s.change(f.p, guest::kStepB, true);
        s.change(f.q, guest::kStepB, true);
    }
    if (s.lone_pad(v(), h())) {
        s.change(f.p, guest::kStepD, false);
        s.change(f.q, guest::kStepA, false);
    }
    const bool resisted = s.flag(h(), guest::kHitterFlag)
                              ? s.flag(v(), guest::kResistB) && s.resists(v(), load32(f.p), guest::k5, f.draw)
                              : s.flag(v(), guest::kResistB) && s.resists(v(), load32(f.q), guest::k10, f.draw);
    if (resisted) {
        s.cue({1, 1});
        return guest::answer();
    }
    s.knock_loose(h(), v());
    s.c(gva::SetPlayerField700, {h(), guest::kHitterLock});
    s.take_ball(h(), v());
    s.c(gva::PickMoveBySectorLeaveOutD, {h(), v()});
    s.c(gva::ReleaseSlot3And4Players);
    s.clear_pending(v());
    const uint32_t chance = s.flag(h(), guest::kHitterFlag)
                                ? guest::k80
                                : s.facing_chance(h(), v(), f.dir, guest::kChanceB, guest::kFacingB);
    s.foul(h(), v(), chance, {9, 1}, {4, 1});
    guest::answer();
}

// The slide: an inactive hitter ignores the victim's protections, skips the draw, alone takes the
// ball and never causes a foul decision; an inactive opponent is untouched; in ball mode 6 the
// hitter only falls, and only when the victim has a planned move.
GUEST_FUNCTION(LimbHitResponseC, 0x0AB211) {
    guest::Steps s{*this, gva::LimbHitResponseC};
    const guest::Frame f = guest::open_frame(s);
    auto h = guest::hitter;
    auto v = guest::victim;
    if (s.inactive(v()) && load32(v() + kSide) != load32(h() + kSide)) return guest::answer();
    if (s.any_flag(v(), {guest::kNoContact, guest::kLocked, guest::kSliding, guest::kGuarded}) && !s.inactive(h()))
        return guest::answer();
    if (s.flag(v(), guest::kTimedFlag)) {
        s.c(gva::SetPlayerState, {h(), guest::kFall, 1, 0, 1});
        return guest::answer();
    }
    if (s.c(gva::GetBallMode) == guest::kBallMode6) {
        if (static_cast<int32_t>(load32(v() + kPlanState)) > 0) s.c(gva::SetPlayerState, {h(), guest::kFall, 0, 0, 1});
        return guest::answer();
    }
    if (!s.inactive(h())) {
        store32(f.p, guest::k45);
        if (s.lone_pad(h(), v())) s.change(f.p, guest::kStepC, true);
        if (s.lone_pad(v(), h())) s.change(f.p, guest::kStepD, false);
        if (s.flag(v(), guest::kResistA) && s.resists(v(), load32(f.p), guest::k10, f.draw)) return guest::answer();
    }
    if (v() != load32(f.owner)) {
        s.cue({6, 2});
    } else {
        s.knock_loose(h(), v());
        if (!s.flag(v(), guest::kTimedFlag) && s.inactive(h()))
            s.c(gva::ApplyBallAction, {h(), guest::kBallAction, 0xFFFFFFFF});
    }
    s.clear_pending(v());
    s.c(gva::PickMoveBySectorLeaveOutC, {h(), v()});
    if (v() == s.c(gva::GetMatchSlot3Player) || v() == s.c(gva::GetMatchSlot4Player) || v() == load32(f.owner))
        s.c(gva::ReleaseSlot3And4Players);
    if (s.inactive(h()))
        s.cue({6, 2});
    else
        s.foul(h(), v(), guest::k55, {11, 2}, {6, 2});
    guest::answer();
}

// The hit with an effect: the hitter slowed and the effect started at the victim before any ball
// logic; the carrier with the resisting state keeps the ball when the draw is above r.
GUEST_FUNCTION(LimbHitResponseD, 0x0AB54A) {
    guest::Steps s{*this, gva::LimbHitResponseD};
    const guest::Frame f = guest::open_frame(s);
    auto h = guest::hitter;
    auto v = guest::victim;
    // R: the second reaction (and the victim's side counted) when flow option C says so.
    auto react = [&] {
        if (s.c(gva::FlowOptionCChance) == 1) {
            s.c(gva::PickMoveBySectorLeaveOutB, {h(), v()});
            s.c(gva::IncFlowSideCount3, {load32(v() + kSide)});
        } else {
            s.c(gva::PickMoveBySectorLeaveOutA, {h(), v()});
        }
    };
    if (s.inactive(v()) || s.any_flag(v(), {guest::kNoContact, guest::kSliding, guest::kGuarded, guest::kLocked}))
        return guest::answer();
    s.c(gva::ScalePlayerVec284, {h(), guest::kShrinkXZ, guest::kShrinkY, guest::kShrinkXZ});
    s.c(gva::GetModelPartPos, {v(), guest::kEffectPart, f.dir});
    s.c(gva::StartEffect16Or17At, {f.dir});
    s.clear_pending(v());
    s.release_if_slotted(v());
    if (v() != load32(f.owner)) {
        if (s.c(gva::GetBallMode) == guest::kBallMode6) {
            if (!s.foul(h(), v(), guest::k90, {10, 2}, {5, 2})) s.c(gva::PickMoveBySectorLeaveOutA, {h(), v()});
            return guest::answer();
        }
        react();
        s.cue({5, 2});
        return guest::answer();
    }
    store32(f.p, guest::k30);
    if (s.lone_pad(h(), v())) s.change(f.p, guest::kStepA, false);
    if (s.lone_pad(v(), h())) s.change(f.p, guest::kStepA, true);
    if (s.flag(v(), guest::kResistA)) {
        store32(f.draw, s.c(gva::RandomBelow, {100}));
        fild32(f.draw);
        if (fcomp(loadf32(f.p)) == kAbove) return guest::answer();
    }
    s.knock_loose(h(), v());
    react();
    s.c(gva::ReleaseSlot3And4Players);
    s.foul(h(), v(), guest::k85, {10, 2}, {5, 2});
    guest::answer();
}

// The ball knocked off its carrier, nothing else: no protection, no cue, no foul.
GUEST_FUNCTION(LimbHitResponseE, 0x0AB88D) {
    guest::Steps s{*this, gva::LimbHitResponseE};
    frame_enter(4);
    const GuestVa owner = cpu.ebp - 4;
    store32(owner, s.c(gva::GetBallOwnerPlayer));
    if (arg32(1) == load32(owner)) {
        s.c(gva::SetMatchPhase, {guest::kFreeBallPhase});
        s.c(gva::SetBallOwner, {0});
        s.c(gva::SetPlayerField700, {arg32(1), guest::kVictimLock});
        s.c(gva::ReleaseSlot3And4Players);
        s.c(gva::PickMoveBySector, {arg32(0), arg32(1)});
    }
    guest::answer();
}
