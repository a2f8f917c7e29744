// The contact time of two players on the ground, both keeping their velocities (the other one
// projected a little ahead along his ground direction first), and the opponent a side entry
// watches: among the opposing players close to the entry's player that carry one of the threat
// flags and move, the one that comes into contact first, kept in the entry with his time.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decision_fields.h"
#include "title/match/decisions/decisions_a_names.h"
#include "title/match/decisions/flag_tests.h"
#include "title/match/motion/motion_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

namespace guest {
namespace {
using namespace decision_fields;
using namespace match_side;

constexpr GuestVa kLookAhead = 0x23207C,  // how far ahead the other player is projected
    kRootFactor = 0x231280,               // the discriminant's factor of a c
    kDenominator = 0x2311DC,              // the roots' factor of a
    kNoContact = 0x231248;                // the answer when the two never meet

// The threat flags of an opposing player, asked in this order.
constexpr uint32_t kThreatFlags[4] = {0x2000000, 0x800000, 0x2, 0x1000000};
constexpr uint32_t kWatchRadius = float_arg(180.0f), kContactRadius = float_arg(42.3f);
constexpr uint32_t kStartBest = float_arg(2000.0f);
}  // namespace
}  // namespace guest

// (entry, other, velocity, radius): the time until the other entry's player, projected ahead, comes
// within radius of the entry's player moving at velocity, on the x87 stack; only x and z count.
// 0.0 when the projected point is within the radius now; the no-contact constant when the two
// never come that close or did so only in the past.
GUEST_FUNCTION(ContactTime, 0x107176) {
    constexpr GuestVa self = gva::ContactTime;
    frame_enter(104);
    const GuestVa a_pos = cpu.ebp - 16, b_pos = cpu.ebp - 32, vb = cpu.ebp - 48;
    const GuestVa scale = cpu.ebp - 52, wx = cpu.ebp - 56, wz = cpu.ebp - 60, rx = cpu.ebp - 64,
                  rz = cpu.ebp - 68, a = cpu.ebp - 72, b = cpu.ebp - 76, c = cpu.ebp - 80, disc = cpu.ebp - 84,
                  t1 = cpu.ebp - 88, t2 = cpu.ebp - 92, m = cpu.ebp - 96, pa = cpu.ebp - 100, pb = cpu.ebp - 104;
    auto velocity = [] { return arg32(2); };

    store32(pa, call_cdecl(*this, gva::GetPlayer, self, {load32(arg32(0) + kEntryPlayer)}));
    call_cdecl(*this, gva::Vec3Copy, self, {a_pos, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(pa)})});
    store32(pb, call_cdecl(*this, gva::GetPlayer, self, {load32(arg32(1) + kEntryPlayer)}));
    call_cdecl(*this, gva::Vec3Copy, self, {b_pos, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(pb)})});
    call_cdecl(*this, gva::Vec3Copy, self, {vb, call_cdecl(*this, gva::PlayerVec284Addr, self, {load32(pb)})});
    store32(vb + 4, 0);

    // The other player moved the look-ahead along his ground direction.
    call_cdecl(*this, gva::Vec3Length, self, {vb});
    fdivr(K(kLookAhead));
    fstp_f32(scale);
    call_cdecl(*this, gva::Vec3AddScaled, self, {b_pos, b_pos, vb, load32(scale)});

    // The relative velocity and position.
    fld_f32(vb + 0);
    fsub(loadf32(velocity() + 0));
    fstp_f32(wx);
    fld_f32(vb + 8);
    fsub(loadf32(velocity() + 8));
    fstp_f32(wz);
    fld_f32(b_pos + 0);
    fsub(loadf32(a_pos + 0));
    fstp_f32(rx);
    fld_f32(b_pos + 8);
    fsub(loadf32(a_pos + 8));
    fstp_f32(rz);

    // |r + w t| = radius: a t^2 + b t + c = 0, b twice the dot product summed twice over.
    fld_f32(wz);
    fmul(loadf32(wz));
    fld_f32(wx);
    fmul(loadf32(wx));
    faddp(1);
    fstp_f32(a);
    for (int twice = 0; twice < 2; ++twice) {
        fld_f32(rz);
        fmul(loadf32(wz));
        fld_f32(rx);
        fmul(loadf32(wx));
        faddp(1);
    }
    faddp(1);
    fstp_f32(b);
    fld_f32(rz);
    fmul(loadf32(rz));
    fld_f32(rx);
    fmul(loadf32(rx));
    faddp(1);
    fld_f32(arg_addr(3));
    fmul(argf32(3));
    fsubp(1);
    fstp_f32(c);
    fld_f32(b);
    fmul(loadf32(b));
    fld_f32(a);
    fmul(K(kRootFactor));
    fmul(loadf32(c));
    fsubp(1);
    fstp_f32(disc);

    auto answer = [&](GuestVa value) {
        fld_f32(value);
        frame_leave();
        ret();
    };
    fld_f32(disc);
    if (fcomp(K(kZero)) == kBelow) return answer(kNoContact);
    fld_f32(a);
    if (fcomp(K(kZero)) == kEqual) return answer(kNoContact);

    // The roots, each over its own square root of the discriminant.
    auto root = [&](bool plus, GuestVa out) {
        call_cdecl(*this, gva::SqrtFast, self, {load32(disc)});
        fld_f32(b);
        fchs();
        if (plus)
            faddp(1);
        else
            fsubrp(1);
        fld_f32(a);
        fmul(K(kDenominator));
        fdivp(1);
        fstp_f32(out);
    };
    root(false, t1);
    root(true, t2);
    fld_f32(t1);
    if (fcomp(K(kZero)) == kBelow) {
        fld_f32(t2);
        if (fcomp(K(kZero)) == kBelow) return answer(kNoContact);
    }

    fld_f32(t1);
    store32(m, fcomp(loadf32(t2)) == kBelow ? load32(t1) : load32(t2));
    fld_f32(m);
    if (fcomp(K(kZero)) == kBelow) {
        fldz();
    } else {
        fld_f32(m);
    }
    frame_leave();
    ret();
}

// (entry, opposingSide): 1 when a contact time was measured for at least one opposing player
// within 180 of the entry's player on the ground, flagged and moving, else 0. The first smallest
// time below 2000.0 and its player go to the entry's +1172 and +92; a call that measures none
// that low leaves both as they were.
GUEST_FUNCTION(FindWatchedOpponent, 0x10737E) {
    constexpr GuestVa self = gva::FindWatchedOpponent;
    frame_enter(56);
    const GuestVa v = cpu.ebp - 16, q = cpu.ebp - 32;
    const GuestVa p = cpu.ebp - 36, best = cpu.ebp - 40, found = cpu.ebp - 44, e = cpu.ebp - 48, qp = cpu.ebp - 52,
                  t = cpu.ebp - 56;
    auto entry = [] { return arg32(0); };

    store32(p, call_cdecl(*this, gva::GetPlayer, self, {load32(entry() + kEntryPlayer)}));
    call_cdecl(*this, gva::Vec3Copy, self, {v, call_cdecl(*this, gva::PlayerVec284Addr, self, {load32(p)})});
    store32(best, kStartBest);
    store32(found, 0);
    for (store32(e, load32(arg32(1) + kSideFirstEntry)); load32(e) != 0; store32(e, load32(load32(e) + kEntryNext))) {
        store32(qp, call_cdecl(*this, gva::GetPlayer, self, {load32(load32(e) + kEntryPlayer)}));
        call_cdecl(*this, gva::Vec3Copy, self, {q, call_cdecl(*this, gva::PlayerPositionAddr, self, {load32(qp)})});
        if (call_cdecl(*this, gva::PlayerWithinXZ, self, {load32(entry() + kEntryPlayer), q, kWatchRadius}) != 1) continue;
        if (!decisions::any_flag_set(*this, self, kThreatFlags, [&] { return load32(qp); })) continue;
        call_cdecl(*this, gva::Vec3Length, self, {call_cdecl(*this, gva::PlayerVec284Addr, self, {load32(qp)})});
        if (fcomp(K(kZero)) == kEqual) continue;
        call_cdecl(*this, gva::ContactTime, self, {entry(), load32(e), v, kContactRadius});
        fstp_f32(t);
        store32(found, 1);
        fld_f32(t);
        if (fcomp(loadf32(best)) == kBelow) {
            store32(best, load32(t));
            store32(entry() + kEntryWatchedTime, load32(t));
            store32(entry() + kEntryWatched, load32(load32(e) + kEntryPlayer));
        }
    }
    cpu.eax = load32(found);
    frame_leave();
    ret();
}
