// Steps the update and its sections share: the plan count, and the steps on routines of the game
// flow (the side meter and the frame-rate scale), the math family and the run-time's float
// conversion. Each call pushes the routine's entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/match/logic/logic_steps.h"
#include "title/match/match_names.h"
#include "title/match/player_control/player_control.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// The math family's routine no header names.
GUEST_EXTERN(Vec3AngleXZ, 0x06E9E0)

// Routines of families above this one.
GUEST_EXTERN(SideMeterAtLeast, 0x0E9DEF)
GUEST_EXTERN(AddSideMeter, 0x0E9D64)
GUEST_EXTERN(GetFrameRateScale, 0x0E9C8F)

using namespace player_record;

namespace guest {
bool player_control::meter_at_least(const Control& c, float amount) {
    return c.call(gva::SideMeterAtLeast, {c.side(), float_arg(amount)}) != 0;
}

void player_control::charge(const Control& c, float amount) {
    c.call(gva::AddSideMeter, {c.side(), float_arg(amount)});
}

void player_control::rate_scale_product(const Control& c, GuestVa k) {
    c.rt.call(gva::GetFrameRateScale, c.entry);
    c.rt.fmul(K(k));
}

uint32_t player_control::rate_scale_times(const Control& c, GuestVa k) {
    rate_scale_product(c, k);
    return logic_steps::st0_word(c.rt);
}

void player_control::turn_to_meeting(const Control& c, GuestVa player) {
    c.call(gva::Vec3Sub, {c.at(kDelta), player + kTarget, player + kPosition});
    c.call(gva::Vec3AngleXZ, {c.at(kDelta)});
    c.rt.fstp_f32(player + kMoveHeading);
    c.call(gva::Vec4Set, {player + kVecF, kQuarterTurnDown, load32(player + kMoveHeading), 0});
}

void player_control::time_plan(const Control& c, GuestVa player) {
    c.rt.fld_f32(c.at(kFrames));
    c.rt.call(gva::CrtFloatToInt, c.entry);
    store32(player + kPlanFrames, cpu.eax - load32(player + kPlanFrames));
}

void player_control::count_plan(const Control& c) {
    store32(c.self() + kWord584, load32(c.self() + kWord584) + 1);
    c.rt.fild32(c.self() + kWord584);
    if (c.rt.fcomp(loadf32(c.self() + kTime464)) == kAbove) {
        c.call(gva::SetPlayerF520, {c.self(), kNoAngleBits});
        c.call(gva::SetPlayerF524, {c.self(), kNoAngleBits});
    }
}
}  // namespace guest
