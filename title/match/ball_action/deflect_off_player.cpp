// Target 0x08F7F3 of the ball action routine: the ball glances off the player. Its horizontal
// velocity times K is mirrored about the player's horizontal motion (about its own direction when
// the player stands still in the plane), scaled by a random share, and takes the player's motion
// on top when the ball moved against it; its vertical velocity is scaled by a random lift. The
// player's word +700 becomes 15; then the spin.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/ball_action/ball_action_bodies.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The flow's random draw, a family above this one; the math family's routines.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)
GUEST_EXTERN(Vec3Add, 0x06E1C0)

namespace guest {
namespace {
using namespace match_block;

constexpr GuestVa kGlance = 0x231228, kZero = 0x2311D8, kOne = 0x2311C8, kAgainstShare = 0x232028,
                  kAlongShare = 0x232024, kShareDivisor = 0x231248, kLiftOffset = 0x2313B4, kLiftDivisor = 0x23122C;
constexpr uint32_t kShareDraw = 100, kLiftDraw = 15, kTouched = 15;
}  // namespace

void ball_action::deflect_off_player(Routine& rt, const Frame& f) {
    const GuestVa u = f.local(0), w = f.local(16), n = f.local(32), len = f.local(48), factor = f.local(52),
                  r = f.local(56);
    const GuestVa motion = f.player + player_record::kStep;
    store32(u + 0, load32(kVec9 + 0));
    store32(u + 4, 0);
    store32(u + 8, load32(kVec9 + 8));
    rt.fld_f32(kGlance);
    rt.fmul(loadf32(kVec9 + 0));
    rt.fstp_f32(w + 0);
    store32(w + 4, 0);
    rt.fld_f32(kGlance);
    rt.fmul(loadf32(kVec9 + 8));
    rt.fstp_f32(w + 8);
    store32(n + 0, load32(motion + 0));
    store32(n + 4, 0);
    store32(n + 8, load32(motion + 8));
    call_cdecl(rt, gva::Vec3Length, f.self, {n});
    rt.fstp_f32(len);
    rt.fld_f32(len);
    if (rt.fcomp(K(kZero)) == kEqual) {
        call_cdecl(rt, gva::Vec3Copy, f.self, {n, w});
        call_cdecl(rt, gva::Vec3Normalize, f.self, {n});
    } else {
        rt.fld_f32(kOne);
        rt.fdiv(loadf32(len));
        rt.fstp_f32(factor);
        call_cdecl(rt, gva::Vec3Scale, f.self, {n, n, load32(factor)});
    }
    // The mirror about n: w = 2 (n . w) n - w.
    call_cdecl(rt, gva::Vec3Dot, f.self, {n, w});
    rt.fadd_to(0);
    rt.fstp_f32(factor);
    call_cdecl(rt, gva::Vec3Scale, f.self, {n, n, load32(factor)});
    call_cdecl(rt, gva::Vec3Sub, f.self, {w, n, w});
    call_cdecl(rt, gva::Vec3Dot, f.self, {u, motion});
    const bool against = rt.fcomp(K(kZero)) == kBelow;
    store32(r, call_cdecl(rt, gva::RandomBelow, f.self, {kShareDraw}));
    rt.fild32(r);
    rt.fadd(K(against ? kAgainstShare : kAlongShare));
    rt.fdiv(K(kShareDivisor));
    rt.fstp_f32(factor);
    call_cdecl(rt, gva::Vec3Scale, f.self, {w, w, load32(factor)});
    if (against) call_cdecl(rt, gva::Vec3Add, f.self, {w, w, motion});
    store32(kVec9 + 0, load32(w + 0));
    store32(kVec9 + 8, load32(w + 8));
    store32(r, call_cdecl(rt, gva::RandomBelow, f.self, {kLiftDraw}));
    rt.fild32(r);
    rt.fadd(K(kLiftOffset));
    rt.fdiv(K(kLiftDivisor));
    rt.fmul(loadf32(kVec9 + 4));
    rt.fstp_f32(kVec9 + 4);
    call_cdecl(rt, gva::SetPlayerField700, f.self, {f.player, kTouched});
    call_cdecl(rt, gva::UpdateBallSpin, f.self);
}
}  // namespace guest
