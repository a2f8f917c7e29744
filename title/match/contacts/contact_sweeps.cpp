// The players' contacts of a frame, all ordered pairs: a live limb sphere meeting another body
// capsule is a limb hit, answered by the response the hitter's limb-contact kind names in the
// title's table; two overlapping bodies (spheres of radius 20 for the 22, capsules against the
// extra player) are resolved apart. Only pairs nearer than the gate distance are tested. Each call
// pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/contacts/contacts_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The math family's routines no header names.
GUEST_EXTERN(Vec3IsZero, 0x06EE05)

// Routines of families beside this one: the extra player's record.
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)

using namespace player_record;

namespace guest {
namespace {
// The game flags both sweeps need (8, 16 and 32), the situation in which team-mates meet.
constexpr uint32_t kSweepFlags = 56, kSituationAll = 19;
constexpr uint32_t kLimbLive = 0x10, kNoContact = 0x1;
// The gate distance, the zero tolerance of the distance, the body spheres' radius.
constexpr GuestVa kGate = 0x231FD8;
constexpr uint32_t kZeroTolerance = 0x3A83126F;  // 0.001
constexpr uint32_t kBodyRadius = 0x41A00000;     // 20.0
constexpr uint32_t kLimbSphere = kTrackedPartPos, kBodyCapsule = kPart12Pos, kBodyPoint = kVecA;

// Whether p and q stand nearer than the gate distance (0 for a difference within 0.001 of zero;
// a NaN never passes); d is a local of three floats.
bool near(Routine& rt, GuestVa p, GuestVa q, GuestVa d, GuestVa self) {
    call_cdecl(rt, gva::Vec3Sub, self, {d, p + kPosition, q + kPosition});
    if (call_cdecl(rt, gva::Vec3IsZero, self, {d, kZeroTolerance}) != 0)
        rt.fldz();
    else
        call_cdecl(rt, gva::Vec3Length, self, {d});
    return rt.fcomp(K(kGate)) == kBelow;
}

// The limb hit of h on v: the sphere spent, each records the other, and the response of h's kind
// called with (h, v) through the table (a word that is no routine is reported and answers 0).
void limb_hit(Routine& rt, GuestVa h, GuestVa v, GuestVa self) {
    call_cdecl(rt, gva::ObjClearFlags2, self, {h, kLimbLive});
    store32(h + kPartner, load32(v + kOwnIndex));
    store32(v + kPartner, load32(h + kOwnIndex));
    const uint32_t kind = call_cdecl(rt, gva::GetPlayerField588, self, {h});
    call_cdecl_indirect(rt, load32(contacts::kLimbHitResponses + 4 * kind), self, {h, v});
}

// Two overlapping bodies: each records the other, then they are resolved.
void body_contact(Routine& rt, GuestVa a, GuestVa b, GuestVa self) {
    store32(a + kPartner, load32(b + kOwnIndex));
    store32(b + kPartner, load32(a + kOwnIndex));
    call_cdecl(rt, gva::ResolveBodyContact, self, {a, b});
}

// A body sphere at the record's body point, radius 20.
void body_sphere(GuestVa sphere, GuestVa record) {
    for (uint32_t k = 0; k < 12; k += 4) store32(sphere + k, load32(record + kBodyPoint + k));
    store32(sphere + 16, kBodyRadius);
}
}  // namespace
}  // namespace guest

// (): the 22 players against each other. A player with a live limb sphere hits at most one other
// a frame and takes part in body tests only as the second of a pair; team-mates meet only in
// situation 19, where flag 1 exempts nobody.
GUEST_FUNCTION(SweepPlayerContacts, 0x0AA4FD) {
    constexpr GuestVa self = gva::SweepPlayerContacts;
    frame_enter(72);
    const GuestVa situation = cpu.ebp - 4, base = cpu.ebp - 8, i = cpu.ebp - 12, j = cpu.ebp - 16;
    const GuestVa d = cpu.ebp - 32, sa = cpu.ebp - 52, sb = cpu.ebp - 72;
    store32(situation, call_cdecl(*this, gva::GetMatchSituation, self));
    store32(base, call_cdecl(*this, gva::GetPlayer, self, {0}));
    if (call_cdecl(*this, gva::TestGameFlags, self, {guest::kSweepFlags}) == 0) {
        frame_leave();
        return ret();
    }
    for (store32(i, 0); load32(i) < kPlayerCount; store32(i, load32(i) + 1)) {
        for (store32(j, 0); load32(j) < kPlayerCount; store32(j, load32(j) + 1)) {
            if (load32(j) == load32(i)) continue;
            const GuestVa a = load32(base) + kPlayerBytes * load32(i), b = load32(base) + kPlayerBytes * load32(j);
            if (load32(situation) != guest::kSituationAll && load32(a + kSide) == load32(b + kSide)) continue;
            if ((load32(a + kFlags2) & guest::kLimbLive) != 0) {
                if (guest::near(*this, a, b, d, self) &&
                    call_cdecl(*this, gva::SphereTouchesCapsuleClipped, self,
                               {a + guest::kLimbSphere, b + guest::kBodyCapsule}) == 1) {
                    guest::limb_hit(*this, a, b, self);
                    break;
                }
                continue;
            }
            if ((call_cdecl(*this, gva::ObjTestFlags, self, {a, guest::kNoContact}) != 0 ||
                 call_cdecl(*this, gva::ObjTestFlags, self, {b, guest::kNoContact}) != 0) &&
                call_cdecl(*this, gva::GetMatchSituation, self) != guest::kSituationAll)
                continue;
            if (!guest::near(*this, a, b, d, self)) continue;
            guest::body_sphere(sa, a);
            guest::body_sphere(sb, b);
            if (call_cdecl(*this, gva::SphereTouchesSphere, self, {sa, sb}) == 1) guest::body_contact(*this, a, b, self);
        }
    }
    frame_leave();
    ret();
}

// (): the 22 players against the extra player, body capsule against body capsule; the first limb
// hit on the extra player ends the sweep.
GUEST_FUNCTION(SweepExtraPlayerContacts, 0x0AA7C5) {
    constexpr GuestVa self = gva::SweepExtraPlayerContacts;
    frame_enter(28);
    const GuestVa base = cpu.ebp - 4, x = cpu.ebp - 8, i = cpu.ebp - 12, d = cpu.ebp - 28;
    store32(base, call_cdecl(*this, gva::GetPlayer, self, {0}));
    store32(x, call_cdecl(*this, gva::GetExtraPlayer, self, {0}));
    if (call_cdecl(*this, gva::TestGameFlags, self, {guest::kSweepFlags}) == 0) {
        frame_leave();
        return ret();
    }
    for (store32(i, 0); load32(i) < kPlayerCount; store32(i, load32(i) + 1)) {
        const GuestVa p = load32(base) + kPlayerBytes * load32(i), extra = load32(x);
        if ((load32(p + kFlags2) & guest::kLimbLive) != 0) {
            if (guest::near(*this, p, extra, d, self) &&
                call_cdecl(*this, gva::SphereTouchesCapsuleClipped, self,
                           {p + guest::kLimbSphere, extra + guest::kBodyCapsule}) == 1) {
                guest::limb_hit(*this, p, extra, self);
                break;
            }
            continue;
        }
        if (call_cdecl(*this, gva::ObjTestFlags, self, {p, guest::kNoContact}) != 0 ||
            call_cdecl(*this, gva::ObjTestFlags, self, {extra, guest::kNoContact}) != 0)
            continue;
        if (guest::near(*this, p, extra, d, self) &&
            call_cdecl(*this, gva::CapsulesTouch, self, {p + guest::kBodyCapsule, extra + guest::kBodyCapsule}) == 1)
            guest::body_contact(*this, p, extra, self);
    }
    frame_leave();
    ret();
}
