// The ball's spin per step, recomputed at each launch from the line to the target point: a plain
// roll about the horizontal axis across that line, or for the side-spin flights (phase 5 with
// modes 5, 6 and 19; phases 2 and 6 with modes 8, 14 and 20) the roll with a vertical turn from
// the side spin on top. Each rate is a title constant over the refresh rate times a time base,
// the refresh rate asked afresh for each. Beside it: a distance as a count of reference lengths,
// 0 to 8. Every call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/match_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

// The game flow's refresh rate, a family above this one.
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
// The math family's routines the spin is made of.
GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3NearlyEqual, 0x06EA9F)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(Vec3Scale, 0x06E672)
GUEST_EXTERN(Vec3Add, 0x06E1C0)

namespace guest {
namespace {
using namespace match_block;

constexpr GuestVa kTimeBase = 0x2313D0, kPlainRoll = 0x232084, kPhase5Roll = 0x232088, kSideSpinRoll = 0x23208C,
                  kFullTurn = 0x231220;
constexpr GuestVa kLongLength = 0x23209C, kShortLength = 0x231F98;
constexpr uint32_t kOneBits = 0x3F800000, kNearlyUpBits = 0x3C23D70A;  // 1.0, 0.01
constexpr int32_t kMostSteps = 8;

// The side-spin flights: phase 5 with modes 5, 6, 19; phases 2 and 6 with modes 8, 14, 20.
bool side_spin_flight(uint32_t phase, uint32_t mode) {
    if (phase == 5) return mode == 5 || mode == 6 || mode == 19;
    if (phase == 2 || phase == 6) return mode == 8 || mode == 14 || mode == 20;
    return false;
}

// st(0) = st(0) / (the time base times the refresh rate), the rate asked now.
void over_rate(Routine& rt, GuestVa scratch, GuestVa self) {
    store32(scratch, call_cdecl(rt, gva::GetRefreshRate, self));
    rt.fild32(scratch);
    rt.fmul(K(kTimeBase));
    rt.fdivp(1);
}
}  // namespace
}  // namespace guest

using namespace match_block;

// (): vec4 (x, y, z) = the spin toward vec6, from the match phase, the ball mode and the side spin.
GUEST_FUNCTION(UpdateBallSpin, 0x09320F) {
    constexpr GuestVa self = gva::UpdateBallSpin;
    frame_enter(96);
    const GuestVa up = cpu.ebp - 16, xaxis = cpu.ebp - 32, d = cpu.ebp - 48, a = cpu.ebp - 64, t = cpu.ebp - 80;
    const GuestVa rate = cpu.ebp - 84, s = cpu.ebp - 88, r = cpu.ebp - 92, scratch = cpu.ebp - 96;
    store32(up + 0, 0);
    store32(up + 4, guest::kOneBits);
    store32(up + 8, 0);
    store32(up + 12, 0);
    store32(xaxis + 0, guest::kOneBits);
    store32(xaxis + 4, 0);
    store32(xaxis + 8, 0);
    store32(xaxis + 12, 0);
    call_cdecl(*this, gva::Vec3Sub, self, {d, kVec6, kVec0});
    call_cdecl(*this, gva::Vec3Normalize, self, {d});
    if (call_cdecl(*this, gva::Vec3NearlyEqual, self, {d, up, guest::kNearlyUpBits}) == 0)
        call_cdecl(*this, gva::Vec3Cross, self, {a, up, d});
    else
        call_cdecl(*this, gva::Vec3Cross, self, {a, xaxis, d});
    if (guest::side_spin_flight(load32(kMatchPhase), load32(kBallMode))) {
        fld_f32(kSideSpin);
        fmul(K(guest::kFullTurn));
        guest::over_rate(*this, scratch, self);
        fstp_f32(s);
        fld_f32(guest::kSideSpinRoll);
        guest::over_rate(*this, scratch, self);
        fstp_f32(r);
        call_cdecl(*this, gva::Vec3Scale, self, {t, up, load32(s)});
        call_cdecl(*this, gva::Vec3Scale, self, {a, a, load32(r)});
        call_cdecl(*this, gva::Vec3Add, self, {kVec4, t, a});
    } else {
        fld_f32(load32(kMatchPhase) == 5 ? guest::kPhase5Roll : guest::kPlainRoll);
        guest::over_rate(*this, scratch, self);
        fstp_f32(rate);
        call_cdecl(*this, gva::Vec3Scale, self, {kVec4, a, load32(rate)});
    }
    frame_leave();
    ret();
}

// (distance, mode): eax = distance / L truncated, at most 8; L the long reference length in
// modes 5 and 6, else the short one.
GUEST_FUNCTION(DistanceStepCount, 0x094CD5) {
    constexpr GuestVa self = gva::DistanceStepCount;
    frame_enter(4);
    const GuestVa n = cpu.ebp - 4;
    const uint32_t mode = arg32(1);
    fld_f32(arg_addr(0));
    fdiv(K(mode == 5 || mode == 6 ? guest::kLongLength : guest::kShortLength));
    call(gva::CrtFloatToInt, self);
    store32(n, cpu.eax);
    if (static_cast<int32_t>(load32(n)) > guest::kMostSteps) store32(n, guest::kMostSteps);
    cpu.eax = load32(n);
    frame_leave();
    ret();
}
