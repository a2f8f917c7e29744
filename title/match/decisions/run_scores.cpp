// The scores the run candidates of a side entry's player are rated by: how well a direction
// points at the entry's anchor; how it meets the watched opponent's path (a crossing ahead of him
// earns a fixed value, anything else is rated toward an aim point on the x axis); the lane grade of
// a run the player already faces; and the veto of a run that a close flagged opponent is about to
// meet. Each leaves one float on the x87 stack and writes nothing but its own frame.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/animation/obj_flag_steps.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/match/accessor_steps.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/flag_tests.h"
#include "title/common/held_frame_words.h"
#include "title/match/motion/motion_names.h"
#include "title/match/player_field_steps.h"
#include "title/match/player_record.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Negate, 0x06E52B)
GUEST_EXTERN(Vec3Scale, 0x06E672)

// Routines of families above this one.
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

namespace guest {
namespace {
using namespace decision_fields;
using namespace match_side;

// ScoreDirectionToAnchor.
constexpr GuestVa kAnchorCosine = 0x2325B0,  // the favoured formula needs a cosine above it
    kAnchorGate = 0x2313EC,                  // and a score so far above it
    kFavouredBase = 0x231AD4, kFavouredGain = 0x231210, kPlainGain = 0x231F74,
    kKind9Cosine = 0x23120C;                 // kind 9 gains above it and loses otherwise
// ScoreDirectionVsWatchedPath.
constexpr GuestVa kPathGate = 0x2325B4,      // at or below it only the aim point rates
    kNormalZ = 0x231228,                     // the factor of the perpendicular's z
    kCrossing = 0x23257C,                    // a crossing ahead of the opponent; the facing gate's
                                             // answer to a run the player does not face
    kAimX = 0x231F64, kAimDivisor = 0x2311DC, kAimGain = 0x2313EC;
// ScoreCloseFlaggedPlayers.
constexpr GuestVa kRunSpeed = 0x232380,      // the run vector's speed factor
    kVetoUntil = 0x231F4C;                   // the veto's last contact time, times the rate scale

constexpr uint32_t kTimingFlag = 0x100;
constexpr uint32_t kFacingLimitFlagged = float_arg(0.92f), kFacingLimit = float_arg(0.7f);
constexpr uint32_t kVetoFlags[3] = {0x2000000, 0x800000, 0x1000000};
constexpr uint32_t kNearRadius = float_arg(216.0f), kContactRadius = float_arg(42.3f);
constexpr uint32_t kMode1Factor = float_arg(1.44f), kOneBits = float_arg(1.0f);
constexpr uint32_t kClear = float_arg(10.0f), kVeto = float_arg(-1000.0f);
constexpr uint32_t kMode1 = 1, kKind9 = 9;

// Every callee the anchor's score runs in place, with the callees of Vec3Length's steps.
constexpr HeldCallee kAnchorCallees[] = {
    {guest::GetPlayer, gva::GetPlayer},
    {guest::Vec3Sub, gva::Vec3Sub},
    {guest::PlayerPositionAddr, gva::PlayerPositionAddr},
    {guest::Vec3Dot, gva::Vec3Dot},
    {guest::Vec3Length, gva::Vec3Length},
    {guest::SqrtFast, leafsteps::kSqrtFast},
};
// The frame words the anchor's score reads back (held_frame_words.h): the arguments it reads and
// its scalar locals; the way to the anchor, whose address its callees are handed, stays in the
// frame.
struct AnchorFrame {
    GuestVa entry, direction, kind, so_far, c, s, p;
};
template <bool Held, HeldPrecision P = HeldPrecision::kAny>
struct AnchorWords {
    using W = FrameWord<Held, P>;
    W entry, direction, kind, so_far, c, s, p;
    explicit AnchorWords(const AnchorFrame& f)
        : entry(W::loaded(f.entry)), direction(W::loaded(f.direction)), kind(W::loaded(f.kind)),
          so_far(W::loaded(f.so_far)), c(f.c), s(f.s), p(f.p) {}
};
}  // namespace
}  // namespace guest

// (entry, side, direction, kind, score): the cosine c of direction against the way to the anchor,
// scaled by the favoured formula where both c and the score so far pass their gates, else by the
// plain gain; kind 9 gains 9.0 for a c above its threshold and loses 100.0 otherwise (also for a
// c that is no number). The side is not read.
GUEST_FUNCTION(ScoreDirectionToAnchor, 0x106E6E) {
    constexpr GuestVa self = gva::ScoreDirectionToAnchor;
    frame_enter(28);
    const GuestVa v = cpu.ebp - 16, c = cpu.ebp - 20, s = cpu.ebp - 24, p = cpu.ebp - 28;
    // `held`: whether the table is known to hold every callee; `w`: the frame words the score
    // reads back (held_frame_words.h).
    auto score = [&](auto held, auto& w) {
        w.p.store(call_cdecl_held<guest::GetPlayer, 0, get_player_steps>(held, *this, gva::GetPlayer, self, {load32(w.entry.load() + kEntryPlayer)}));
        call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(
            held, *this, gva::Vec3Sub, self,
            {v, w.entry.load() + kEntryAnchor,
             call_cdecl_held<guest::PlayerPositionAddr, 0, player_position_addr_steps>(held, *this, gva::PlayerPositionAddr, self, {w.p.load()})});
        // The dot product waits on the stack across the length's call.
        call_cdecl_held<guest::Vec3Dot, 1, vec3_dot_steps>(held, *this, gva::Vec3Dot, self, {v, w.direction.load()});
        call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, *this, gva::Vec3Length, self, {v});
        fdivp(1);
        w.c.fstp(*this);

        bool favoured = false;
        w.c.fld(*this);
        if (fcomp(K(kAnchorCosine)) == kAbove) {
            w.so_far.fld(*this);
            favoured = fcomp(K(kAnchorGate)) == kAbove;
        }
        if (favoured) {
            fld_f32(kFavouredGain);
            fmul(w.c.f32());
            fadd(K(kFavouredBase));
        } else {
            fld_f32(kPlainGain);
            fmul(w.c.f32());
        }
        w.s.fstp(*this);
        if (w.kind.load() == kKind9) {
            w.c.fld(*this);
            const double term = fcomp(K(kKind9Cosine)) == kAbove ? 9.0 : -100.0;
            w.s.fld(*this);
            fadd(term);
            w.s.fstp(*this);
        }
        w.s.fld(*this);
    };
    // The score makes no call but in place of its callees: while the table holds every one, it
    // runs their steps alone and reads the frame words it stored from host copies, compiled apart
    // for the single and the wider precision controls, which the words tell the compiler; else it
    // runs as written, a hook or fake called as before.
    const AnchorFrame frame{.entry = arg_addr(0), .direction = arg_addr(2), .kind = arg_addr(3), .so_far = arg_addr(4),
                            .c = c, .s = s, .p = p};
    if (all_held(guest::kAnchorCallees)) {
        assume_all_held(guest::kAnchorCallees);
        if ((cpu.x87_control & 0x300) == 0) {
            AnchorWords<true, HeldPrecision::kSingle> w(frame);
            score(std::true_type{}, w);
        } else {
            AnchorWords<true, HeldPrecision::kWider> w(frame);
            score(std::true_type{}, w);
        }
    } else {
        AnchorWords<false> w(frame);
        score(std::false_type{}, w);
    }
    frame_leave();
    ret();
}

// (entry, side, direction, score): with a score above the gate and a direction that turns to the
// watched opponent's side of his path (q below zero), a crossing of the two ground lines ahead of
// him answers the crossing constant; every other case gets the aim point's rating, the gain times
// the cosine of direction against the way to (C x side direction / 2, 0, 0). Lines parallel to the
// z axis or to each other give infinities or no number, which fail the tests and rate the aim
// point.
GUEST_FUNCTION(ScoreDirectionVsWatchedPath, 0x106F3A) {
    constexpr GuestVa self = gva::ScoreDirectionVsWatchedPath;
    frame_enter(184);
    const GuestVa pos = cpu.ebp - 16, wpos = cpu.ebp - 32, wv = cpu.ebp - 48, n = cpu.ebp - 64,
                  to_w = cpu.ebp - 80, meet = cpu.ebp - 96, ahead = cpu.ebp - 112, aim = cpu.ebp - 128,
                  to_aim = cpu.ebp - 144;
    const GuestVa nz = cpu.ebp - 148, q = cpu.ebp - 152, m1 = cpu.ebp - 156, b1 = cpu.ebp - 160,
                  m2 = cpu.ebp - 164, b2 = cpu.ebp - 168, cross_x = cpu.ebp - 172, cross_z = cpu.ebp - 176,
                  aim_x = cpu.ebp - 180, w = cpu.ebp - 184;
    auto direction = [] { return arg32(2); };

    call_cdecl(*this, gva::Vec3Copy, self,
               {pos, call_cdecl(*this, gva::PlayerPositionAddr, self,
                                {call_cdecl(*this, gva::GetPlayer, self, {load32(arg32(0) + kEntryPlayer)})})});
    auto rate_aim_point = [&] {
        fld_f32(kAimX);
        fmul(loadf32(arg32(1) + kSideDirection));
        fdiv(K(kAimDivisor));
        fstp_f32(aim_x);
        call_cdecl(*this, gva::Vec4Set, self, {aim, load32(aim_x), 0, 0});
        call_cdecl(*this, gva::Vec3Sub, self, {to_aim, aim, pos});
        // gain x dot waits on the stack across the length's call.
        call_cdecl(*this, gva::Vec3Dot, self, {to_aim, direction()});
        fmul(K(kAimGain));
        call_cdecl(*this, gva::Vec3Length, self, {to_aim});
        fdivp(1);
        frame_leave();
        ret();
    };
    fld_f32(arg_addr(3));
    if (fcomp(K(kPathGate)) != kAbove) return rate_aim_point();

    // The perpendicular of the opponent's path, turned so that he lies on its side not above zero.
    store32(w, call_cdecl(*this, gva::GetPlayer, self, {load32(arg32(0) + kEntryWatched)}));
    call_cdecl(*this, gva::Vec3Copy, self, {wpos, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(w)})});
    call_cdecl(*this, gva::Vec3Copy, self, {wv, call_cdecl(*this, gva::PlayerVec284Addr, self, {load32(w)})});
    fld_f32(wv + 0);
    fmul(K(kNormalZ));
    fstp_f32(nz);
    call_cdecl(*this, gva::Vec4Set, self, {n, load32(wv + 8), 0, load32(nz)});
    call_cdecl(*this, gva::Vec3Sub, self, {to_w, wpos, pos});
    call_cdecl(*this, gva::Vec3Dot, self, {to_w, n});
    if (fcomp(K(kZero)) == kAbove) call_cdecl(*this, gva::Vec3Negate, self, {n});
    call_cdecl(*this, gva::Vec3Dot, self, {n, direction()});
    call_cdecl(*this, gva::Vec3Length, self, {wv});
    fdivp(1);
    fstp_f32(q);
    fld_f32(q);
    if (fcomp(K(kZero)) != kBelow) return rate_aim_point();

    // The crossing of the two ground lines in slope form over x.
    fld_f32(wv + 8);
    fdiv(loadf32(wv + 0));
    fstp_f32(m1);
    fld_f32(wpos + 0);
    fmul(loadf32(m1));
    fsubr(loadf32(wpos + 8));
    fstp_f32(b1);
    fld_f32(direction() + 8);
    fdiv(loadf32(direction() + 0));
    fstp_f32(m2);
    fld_f32(pos + 0);
    fmul(loadf32(m2));
    fsubr(loadf32(pos + 8));
    fstp_f32(b2);
    fld_f32(b2);
    fsub(loadf32(b1));
    fld_f32(m1);
    fsub(loadf32(m2));
    fdivp(1);
    fstp_f32(cross_x);
    fld_f32(cross_x);
    fmul(loadf32(m1));
    fadd(loadf32(b1));
    fstp_f32(cross_z);
    call_cdecl(*this, gva::Vec4Set, self, {meet, load32(cross_x), 0, load32(cross_z)});
    call_cdecl(*this, gva::Vec3Sub, self, {ahead, meet, wpos});
    call_cdecl(*this, gva::Vec3Dot, self, {wv, ahead});
    if (fcomp(K(kZero)) != kAbove) return rate_aim_point();
    fld_f32(kCrossing);
    frame_leave();
    ret();
}

// (entry, side, target, direction, kind): RateLaneSafety(entry, side, target, kind, 0), its grade
// left on the x87 stack, when the player's facing vector has a dot product with direction above
// the limit (0.92 for a player with the ball-timing flag, 0.7 without); else the constant.
GUEST_FUNCTION(ScoreFacingGate, 0x106AA5) {
    constexpr GuestVa self = gva::ScoreFacingGate;
    frame_enter(24);
    const GuestVa facing = cpu.ebp - 16, limit = cpu.ebp - 20, p = cpu.ebp - 24;
    store32(p, call_cdecl_inline<guest::GetPlayer, 0, get_player_steps>(*this, gva::GetPlayer, self, {load32(arg32(0) + kEntryPlayer)}));
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(
        *this, gva::Vec3Copy, self,
        {facing, call_cdecl_inline<guest::PlayerVec348Addr, 0, player_vec348_addr_steps>(*this, gva::PlayerVec348Addr, self, {load32(p)})});
    store32(limit, call_cdecl_inline<guest::ObjTestFlags, 0, obj_test_flags_steps>(*this, gva::ObjTestFlags, self, {load32(p), kTimingFlag}) != 0
                       ? kFacingLimitFlagged
                       : kFacingLimit);
    call_cdecl_inline<guest::Vec3Dot, 1, vec3_dot_steps>(*this, gva::Vec3Dot, self, {facing, arg32(3)});
    if (fcomp(loadf32(limit)) == kAbove)
        call_cdecl(*this, gva::RateLaneSafety, self, {arg32(0), arg32(1), arg32(2), arg32(4), 0});
    else
        fld_f32(kCrossing);
    frame_leave();
    ret();
}

// (entry, side, velocity, mode): -1000.0 when a player of side after its first entry stands
// within 216 of the entry's player on the ground, carries one of the three threat flags and comes
// into contact with the run (velocity times the run's speed, 1.44 times more in mode 1) at a time
// from zero to the veto's limit, both included; else 10.0. A time that is no number passes
// neither of the two tests that clear a run, so it vetoes.
GUEST_FUNCTION(ScoreCloseFlaggedPlayers, 0x106B40) {
    constexpr GuestVa self = gva::ScoreCloseFlaggedPlayers;
    frame_enter(64);
    const GuestVa run = cpu.ebp - 16, qpos = cpu.ebp - 32;
    const GuestVa p = cpu.ebp - 36, factor = cpu.ebp - 40, scale = cpu.ebp - 44, best = cpu.ebp - 48,
                  e = cpu.ebp - 52, q = cpu.ebp - 56, value = cpu.ebp - 60, t = cpu.ebp - 64;
    auto entry = [] { return arg32(0); };

    store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
    store32(factor, arg32(3) == kMode1 ? kMode1Factor : kOneBits);
    fld_f32(kRunSpeed);
    fmul(loadf32(load32(p) + player_record::kSpeed));
    fmul(loadf32(factor));
    fstp_f32(scale);
    call_cdecl(*this, gva::Vec3Scale, self, {run, arg32(2), load32(scale)});
    store32(best, kClear);

    auto veto_by_contact = [&] {
        call_cdecl(*this, gva::ContactTime, self, {entry(), load32(e), run, kContactRadius});
        fstp_f32(t);
        fld_f32(t);
        if (fcomp(K(kZero)) == kBelow) return false;
        call_cdecl(*this, gva::GetFrameRateScale, self);
        fmul(K(kVetoUntil));
        return fcomp(loadf32(t)) != kBelow;
    };
    for (store32(e, load32(load32(arg32(1) + kSideFirstEntry) + kEntryNext)); load32(e) != 0;
         store32(e, load32(load32(e) + kEntryNext))) {
        store32(q, call_cdecl(*this, gva::GetPlayer, self, {load32(load32(e) + kEntryPlayer)}));
        call_cdecl(*this, gva::Vec3Copy, self, {qpos, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(q)})});
        store32(value, kClear);
        if (call_cdecl(*this, gva::PlayerWithinXZ, self, {load32(entry() + kEntryPlayer), qpos, kNearRadius}) != 0) {
            if (decisions::any_flag_set(*this, self, kVetoFlags, [&] { return load32(q); }) && veto_by_contact())
                store32(value, kVeto);
        }
        fld_f32(value);
        if (fcomp(loadf32(best)) == kBelow) store32(best, load32(value));
    }
    fld_f32(best);
    frame_leave();
    ret();
}
