// The ball's contact with the ground within one step, for the real ball and for the predictions
// (which pass the prediction flag and must not touch players or effects): a step that came down
// to the ball's radius finds the moment of contact on its parabola, bounces there, finishes the
// rest of the step with the new velocity and is kept from sinking below the ground; the match
// phase and the ball mode follow. The bounce damps the vertical velocity, takes the horizontal
// factor by whether the ball's lowest point slides and whether the ball lay on the ground after
// the step before, and gives the ball the rolling spin at which its lowest point does not slide.
// Every call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effect_trigger_names.h"
#include "title/match/match_names.h"
#include "title/match/players/players_names.h"
#include "title/match/state/ball_gravity.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The flow's frame step, a family above this one; the math family's routines.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Add, 0x06E1C0)
GUEST_EXTERN(Vec3IsZero, 0x06EE05)
GUEST_EXTERN(Vec3Scale, 0x06E672)

namespace guest {
namespace {
using namespace match_block;
using ball_gravity::push_gp;
using ball_gravity::push_gv;

constexpr GuestVa kDiscFactor = 0x231280, kRootFactor = 0x231228, kDenFactor = 0x2311DC, kWhole = 0x2311C8;
constexpr GuestVa kBounceY = 0x232078, kPushedBounceY = 0x2313E8, kRestingFactor = 0x232094, kAirFactor = 0x232090,
                  kSlideFactor = 0x231F9C;
constexpr uint32_t kSlideBits = 0x3DCCCCCD;  // 0.1
constexpr uint32_t kPhaseFree = 2, kPhasePushed = 4, kPhaseFlight = 5, kPhaseLoose = 6, kModeLoose = 4;
}  // namespace
}  // namespace guest

using namespace match_block;

// (out, next, prev, prediction): eax 1 when the step met the ground (out = the step's end), else 0
// with the ground-contact flag 0.
GUEST_FUNCTION(ResolveBallGroundContact, 0x093494) {
    constexpr GuestVa self = gva::ResolveBallGroundContact;
    frame_enter(40);
    const GuestVa m = cpu.ebp - 4, r = cpu.ebp - 8, h = cpu.ebp - 12, disc = cpu.ebp - 16, t = cpu.ebp - 20,
                  p = cpu.ebp - 36, u = cpu.ebp - 40;
    const GuestVa out = arg32(0), next = arg32(1), prev = arg32(2);
    store32(m, call_cdecl(*this, gva::GetBallMode, self));
    call_cdecl(*this, gva::GetMatchConstF, self);
    fstp_f32(r);
    fld_f32(next + 4);
    bool contact = fcomp(loadf32(prev + 4)) == kBelow;
    if (contact) {
        fld_f32(next + 4);
        contact = (fcomp(loadf32(r)) & (kBelow | kEqual)) != 0;
    }
    if (!contact) {
        store32(kGroundContact, 0);
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    // The contact time on the parabola prev.y + vy t + Gp t t = R.
    fld_f32(prev + 4);
    fsub(loadf32(r));
    fstp_f32(h);
    guest::push_gp(*this, gva::GetFrameStep, self);
    fmul(K(guest::kDiscFactor));
    fmul(loadf32(h));
    fld_f32(kVec9 + 4);
    fmul(loadf32(kVec9 + 4));
    fsubrp(1);
    fstp_f32(disc);
    fld_f32(guest::kRootFactor);
    fmul(loadf32(kVec9 + 4));
    push32(load32(disc));
    call(gva::SqrtFast, self);
    pop_args(4);
    fsubp(1);
    guest::push_gp(*this, gva::GetFrameStep, self);
    fmul(K(guest::kDenFactor));
    fdivp(1);
    fstp_f32(t);
    for (const uint32_t c : {0u, 8u}) {
        fld_f32(t);
        fmul(loadf32(kVec9 + c));
        fadd(loadf32(prev + c));
        fstp_f32(p + c);
    }
    store32(p + 4, load32(r));
    guest::push_gv(*this, gva::GetFrameStep, self);
    fmul(loadf32(t));
    fadd(loadf32(kVec9 + 4));
    fstp_f32(kVec9 + 4);
    fld_f32(guest::kWhole);
    fsub(loadf32(t));
    fstp_f32(u);
    call(gva::ApplyBallBounce, self);
    // The rest of the step with the new velocity.
    fld_f32(u);
    fmul(loadf32(kVec9 + 0));
    fadd(loadf32(p + 0));
    fstp_f32(out + 0);
    guest::push_gp(*this, gva::GetFrameStep, self);
    fmul(loadf32(u));
    fmul(loadf32(u));
    fld_f32(u);
    fmul(loadf32(kVec9 + 4));
    fadd(loadf32(p + 4));
    faddp(1);
    fstp_f32(out + 4);
    fld_f32(u);
    fmul(loadf32(kVec9 + 8));
    fadd(loadf32(p + 8));
    fstp_f32(out + 8);
    guest::push_gv(*this, gva::GetFrameStep, self);
    fmul(loadf32(u));
    fadd(loadf32(kVec9 + 4));
    fstp_f32(kVec9 + 4);
    fld_f32(out + 4);
    if (fcomp(loadf32(r)) == kBelow) {
        store32(out + 4, load32(r));
        store32(kVec9 + 4, 0);
        store32(kGroundContact, 1);
    } else {
        store32(kGroundContact, 0);
    }
    const uint32_t phase = load32(kMatchPhase), mode = load32(m);
    if (phase == guest::kPhaseFlight) {
        if (mode != 3 && mode != 4 && mode != 18) {
            call_cdecl(*this, gva::SetMatchPhase, self, {guest::kPhaseFree});
            call_cdecl(*this, gva::SetBallMode, self, {guest::kModeLoose});
            if (arg32(3) == 0) call(gva::ReleaseSlot3And4Players, self);
        }
    } else if (phase == guest::kPhaseLoose) {
        call_cdecl(*this, gva::SetMatchPhase, self, {guest::kPhaseFree});
        call_cdecl(*this, gva::SetBallMode, self, {guest::kModeLoose});
    } else if (phase == guest::kPhaseFree) {
        if (mode != guest::kModeLoose) call_cdecl(*this, gva::SetBallMode, self, {guest::kModeLoose});
    }
    if (arg32(3) == 0 && load32(kGroundContact) == 0) call(gva::StartBallEffect40, self);
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (): vec9 and vec4 at the moment of contact with the ground.
GUEST_FUNCTION(ApplyBallBounce, 0x09370A) {
    constexpr GuestVa self = gva::ApplyBallBounce;
    frame_enter(56);
    const GuestVa a = cpu.ebp - 16, b = cpu.ebp - 32, c = cpu.ebp - 48, r = cpu.ebp - 52, k = cpu.ebp - 56;
    call_cdecl(*this, gva::GetMatchConstF, self);
    fstp_f32(r);
    store32(a + 0, 0);
    fld_f32(r);
    fchs();
    fstp_f32(a + 4);
    store32(a + 8, 0);
    store32(a + 12, 0);
    fld_f32(kVec9 + 4);
    fmul(K(guest::kBounceY));
    fstp_f32(kVec9 + 4);
    store32(b + 0, load32(kVec9 + 0));
    store32(b + 4, 0);
    store32(b + 8, load32(kVec9 + 8));
    call_cdecl(*this, gva::Vec3Cross, self, {c, kVec4, a});
    call_cdecl(*this, gva::Vec3Add, self, {c, c, b});
    if (load32(kMatchPhase) == guest::kPhasePushed) {
        fld_f32(kVec9 + 4);
        fmul(K(guest::kPushedBounceY));
        fstp_f32(kVec9 + 4);
    } else {
        GuestVa factor = guest::kSlideFactor;
        if (call_cdecl(*this, gva::Vec3IsZero, self, {c, guest::kSlideBits}) == 1)
            factor = load32(kGroundContact) == 1 ? guest::kRestingFactor : guest::kAirFactor;
        for (const uint32_t x : {0u, 8u}) {
            fld_f32(kVec9 + x);
            fmul(K(factor));
            fstp_f32(kVec9 + x);
            store32(b + x, load32(kVec9 + x));
        }
    }
    call_cdecl(*this, gva::Vec3Cross, self, {kVec4, b, a});
    fld_f32(r);
    fmul(loadf32(r));
    fdivr(K(guest::kWhole));
    fstp_f32(k);
    call_cdecl(*this, gva::Vec3Scale, self, {kVec4, kVec4, load32(k)});
    frame_leave();
    ret();
}
