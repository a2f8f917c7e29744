// Targets 0x0903FA and 0x09061C of the ball action routine: the curled kicks. The kick toward the
// target point takes a speed from the distance (proportional and clamped to a band for kinds 19
// and 6, linear and unclamped for the rest), a whole number of steps, the curled flight's rates
// and a side spin by the contact part and the speed; then the curl launch. The kick at a random
// ground target first replaces the target point with a point near the attacked end (two one-shot
// flags of the player choosing a narrow band) and runs on into the curled kick.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/ball_action/ball_action_bodies.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// Routines of families above this one: the game flow's frame step, end swap and random draw.
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(RandomBelow, 0x0710C0)

namespace guest {
namespace {
using namespace match_block;

constexpr GuestVa kTopSpeed = 0x231FD0, kBottomSpeed = 0x2313EC, kDistanceFactor = 0x231FCC,
                  kDistanceScale = 0x231F60, kSlopeDivisor = 0x231FC8, kPivot = 0x231FC4, kNoSpinShare = 0x231FC0,
                  kLeftSpin = 0x231FBC, kRightSpin = 0x231FB8;
constexpr uint32_t kLeftSpinBits = 0x42A00000, kRightSpinBits = 0xC2A00000;  // 80.0, -80.0
constexpr uint32_t kBandKindA = 19, kBandKindB = 6;

// The random target's bands.
constexpr GuestVa kFlagBandNear = 0x231F98, kFlagBandFar = 0x231FE4, kUpperBand = 0x231FE0, kLowerBand = 0x231FDC,
                  kOpenNear = 0x231FD8, kOpenFar = 0x231FD4;
constexpr uint32_t kUpperFlag = 0x8000, kLowerFlag = 0x10000;
constexpr uint32_t kFlagXDraw = 120, kFlagZDraw = 60, kOpenXDraw = 180, kOpenZDraw = 150;
}  // namespace

// D = vec6 - vec0, L = |D|; v by the kind; N = trunc(L / v + u); the rates; the side spin; the
// curl launch.
void ball_action::curled_kick(Routine& rt, const Frame& f) {
    const GuestVa d = f.local(0), len = f.local(16), v = f.local(20), n = f.local(24), vmax = f.local(28),
                  vmin = f.local(32), k1 = f.local(36), k0 = f.local(40);
    call_cdecl(rt, gva::Vec3Sub, f.self, {d, kVec6, kVec0});
    call_cdecl(rt, gva::Vec3Length, f.self, {d});
    rt.fstp_f32(len);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(kTopSpeed));
    rt.fstp_f32(vmax);
    rt.call(gva::GetFrameStep, f.self);
    rt.fmul(K(kBottomSpeed));
    rt.fstp_f32(vmin);
    if (f.kind == kBandKindA || f.kind == kBandKindB) {
        rt.fld_f32(kDistanceFactor);
        rt.fmul(loadf32(len));
        rt.fdiv(K(kDistanceScale));
        rt.fmul(loadf32(vmax));
        rt.fstp_f32(v);
        rt.fld_f32(vmax);
        if (rt.fcomp(loadf32(v)) == kBelow) {
            store32(v, load32(vmax));
        } else {
            rt.fld_f32(vmin);
            if (rt.fcomp(loadf32(v)) == kAbove) store32(v, load32(vmin));
        }
    } else {
        rt.fld_f32(vmax);
        rt.fsub(loadf32(vmin));
        rt.fdiv(K(kSlopeDivisor));
        rt.fstp_f32(k1);
        rt.fld_f32(k1);
        rt.fmul(K(kPivot));
        rt.fmul(K(kDistanceScale));
        rt.fsubr(loadf32(vmax));
        rt.fstp_f32(k0);
        rt.fld_f32(k1);
        rt.fmul(loadf32(len));
        rt.fadd(loadf32(k0));
        rt.fstp_f32(v);
    }
    whole_steps(rt, f, len, v, n);
    // A speed not above zero makes no flight of whole steps: the launch leaves the ball at rest.
    if (loadf32(v) <= 0.0f) store32(n, 0);
    curl_rates(rt, f);
    const int32_t part = static_cast<int32_t>(f.part);
    const bool left = part == 19 || part == 20, right = part == 15 || part == 16;
    if (left || right) {
        rt.call(gva::GetFrameStep, f.self);
        rt.fmul(K(kTopSpeed));
        rt.fmul(K(kNoSpinShare));
        if (rt.fcomp(loadf32(v)) == kAbove) {
            store32(kSideSpin, 0);
        } else {
            rt.fld_f32(vmax);
            if (rt.fcomp(loadf32(v)) == kAbove) {
                rt.fld_f32(left ? kLeftSpin : kRightSpin);
                rt.fmul(loadf32(v));
                rt.fdiv(loadf32(vmax));
                rt.fstp_f32(kSideSpin);
            } else {
                store32(kSideSpin, left ? kLeftSpinBits : kRightSpinBits);
            }
        }
        mirror_spin(rt, f);
    } else {
        store32(kSideSpin, 0);
    }
    solve_curl_launch(rt, f, d, n);
}

// The target point on the ground near the attacked end, x drawn before z; then the curled kick.
void ball_action::random_target_kick(Routine& rt, const Frame& f) {
    const GuestVa r = f.local(44);
    uint32_t flag = 0;
    if (call_cdecl(rt, gva::ObjTestFlags2, f.self, {f.player, kUpperFlag}) != 0) flag = kUpperFlag;
    else if (call_cdecl(rt, gva::ObjTestFlags2, f.self, {f.player, kLowerFlag}) != 0) flag = kLowerFlag;
    if (flag != 0) call_cdecl(rt, gva::ObjClearFlags2, f.self, {f.player, flag});
    const uint32_t e = call_cdecl(rt, gva::PeriodSwapsEnds, f.self) == 0 ? 1u : 0u;
    const bool near = load32(f.player + player_record::kSide) == e;
    const auto drawn = [&](uint32_t n) {
        store32(r, call_cdecl(rt, gva::RandomBelow, f.self, {n}));
        rt.fild32(r);
    };
    // x: a constant less the draw at the end x = -1800, the draw plus a constant at the other.
    const uint32_t x_draw = flag != 0 ? kFlagXDraw : kOpenXDraw;
    drawn(x_draw);
    if (near) rt.fsubr(K(flag != 0 ? kFlagBandNear : kOpenNear));
    else rt.fadd(K(flag != 0 ? kFlagBandFar : kOpenFar));
    rt.fstp_f32(kVec6 + 0);
    call_cdecl(rt, gva::GetMatchConstF, f.self);
    rt.fstp_f32(kVec6 + 4);
    if (flag == kUpperFlag) {
        drawn(kFlagZDraw);
        rt.fadd(K(kUpperBand));
    } else if (flag == kLowerFlag) {
        drawn(kFlagZDraw);
        rt.fsubr(K(kLowerBand));
    } else {
        drawn(kOpenZDraw);
        rt.fadd(K(kOpenFar));
    }
    rt.fstp_f32(kVec6 + 8);
    curled_kick(rt, f);
}
}  // namespace guest
