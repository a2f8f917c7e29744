// The lane-run pickers, the run direction and the run-ahead decision. A picker offers runs of
// kind 4 or 6 with a turn sign: back inside for a player in the touch zone, towards his lane for
// one far off it, else either way (the second member weighs a kind-6 run towards the focus
// player's side at -100.0); it returns one record directly or through the weighted pick. The run
// direction leaves the side's attacking direction by an angle that grows with the player's lead
// over the focus player, held within the kind's limits, towards the turn sign's side; its
// quarter turn on the ground is kept beside it. The run-ahead decision is the point 162 along it.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/decisions/decisions_b_fields.h"
#include "title/match/decisions/decisions_b_names.h"
#include "title/match/decisions/lane_steps.h"
#include "title/match/match_names.h"
#include "title/math/math_names.h"
#include "title/math/x87_steps.h"

GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3CrossNormalize, 0x06E3C8)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

namespace guest {
namespace {
using namespace decisions_b;
using namespace lane_steps;

constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000, kShunned = 0xC2C80000;  // 1.0, -1.0, -100.0
constexpr uint32_t kTouchZone = 0x43580000;  // 216.0
constexpr GuestVa kOffLaneLimit = 0x2325D4;
enum class Offer { kSixOnly, kWeighed, kEven };

// The flipped sign word of a float sign (+1.0 <-> -1.0).
uint32_t flipped(uint32_t sign) { return sign ^ 0x80000000u; }

void pick_lane_run(Routine& rt, GuestVa self, Offer offer) {
    frame_enter(56);
    const GuestVa own_pos = cpu.ebp - 16, focus_pos = cpu.ebp - 32, lane_z = cpu.ebp - 36, focus_sign = cpu.ebp - 40,
                  lane_side = cpu.ebp - 44, lane_sign = cpu.ebp - 48, off_lane = cpu.ebp - 52, z_near = cpu.ebp - 56;
    auto r = [](uint32_t i) { return load32(kRecordTable) + kRecordBytes * i; };
    auto put = [&](uint32_t i, uint32_t kind, uint32_t sign, uint32_t weight) {
        store32(r(i) + kKind, kind);
        store32(r(i) + kTurnSign, sign);
        store32(r(i) + kWeight, weight);
    };
    auto done = [&](uint32_t eax) {
        cpu.eax = eax;
        frame_leave();
        ret();
    };
    // st(0) = -laneSign, compared with a sign word.
    auto equal_to_minus_lane_sign = [&](GuestVa sign) {
        rt.fld_f32(lane_sign);
        rt.fchs();
        return rt.fcomp(loadf32(sign)) == kEqual;
    };

    if (offer == Offer::kWeighed) copy_position(rt, self, focus_pos, load32(arg32(2) + kPlayerIndex));
    copy_position(rt, self, own_pos, load32(arg32(0) + kPlayerIndex));
    rt.fld_f32(entry_arg() + kLaneOffset);
    rt.fchs();
    rt.fmul(loadf32(side_arg() + kDirection));
    rt.fadd(loadf32(side_arg() + kLaneShift));
    rt.fstp_f32(lane_z);
    if (offer == Offer::kWeighed) {
        call_cdecl(rt, gva::SignOfZOffset, self, {focus_pos, own_pos, dir_word()});
        rt.fstp_f32(focus_sign);
    }
    call_cdecl(rt, gva::SignOfZOffsetB, self, {load32(lane_z), own_pos, dir_word()});
    rt.fstp_f32(lane_side);
    rt.fld_f32(entry_arg() + kLaneOffset);
    rt.fchs();
    store32(lane_sign, (rt.fcomp(K(kZero)) & (kBelow | kUnordered)) ? kMinusOne : kOne);
    rt.fld_f32(own_pos + 8);
    rt.fsub(loadf32(lane_z));
    mathsteps::call_st0(rt, gva::AbsF, self);
    store32(off_lane, rt.fcomp(K(kOffLaneLimit)) == kAbove ? 1 : 0);
    store32(z_near, call_cdecl(rt, gva::IsZNear, self, {own_pos, dir_word(), load32(lane_sign), kTouchZone}));

    // The zNear and offLane cases: one side, the turn sign s.
    auto one_side = [&](uint32_t s, bool shunned) {
        if (offer == Offer::kSixOnly) {
            put(0, 6, s, kOne);
            return done(r(0));
        }
        put(0, 4, s, kOne);
        put(1, 6, s, shunned ? kShunned : kOne);
        done(call_cdecl(rt, gva::RandomTreePick, self, {2}));
    };
    if (load32(z_near) != 0) {
        const uint32_t s = flipped(load32(lane_sign));
        const bool shunned = offer == Offer::kWeighed && equal_to_minus_lane_sign(focus_sign);
        return one_side(s, shunned);
    }
    if (load32(off_lane) != 0) {
        bool shunned = false;
        if (offer == Offer::kWeighed) {
            rt.fld_f32(lane_side);
            shunned = rt.fcomp(loadf32(focus_sign)) == kEqual;
        }
        return one_side(load32(lane_side), shunned);
    }
    switch (offer) {
        case Offer::kSixOnly:
            put(0, 6, kOne, kOne);
            put(1, 6, kMinusOne, kOne);
            return done(call_cdecl(rt, gva::RandomTreePick, self, {2}));
        case Offer::kWeighed:
            put(0, 4, kOne, kOne);
            put(1, 4, kMinusOne, kOne);
            put(2, 6, flipped(load32(focus_sign)), kOne);
            put(3, 6, load32(focus_sign), kShunned);
            break;
        case Offer::kEven:
            put(0, 4, kOne, kOne);
            put(1, 4, kMinusOne, kOne);
            put(2, 6, kOne, kOne);
            put(3, 6, kMinusOne, kOne);
            break;
    }
    done(call_cdecl(rt, gva::RandomTreePick, self, {4}));
}

// The run angle's form by kind: the base, the factor and divisor of the lead, the upper test with
// its value, the lower test with its value.
struct RunAngle {
    GuestVa base;  // 0: none
    GuestVa factor, divisor;
    GuestVa upper;
    uint32_t upper_bits;
    GuestVa lower;
    uint32_t lower_bits;
};
constexpr RunAngle kAngleKind5{0x231F88, 0x232394, 0x231FF4, 0x2311F0, 0x3FC90FDB, 0x231F88, 0x3F96CBE4};
constexpr RunAngle kAngleKind6{0x232614, 0x232614, 0x231FF4, 0x232610, 0x3FA78D36, 0x232614, 0x3F278D36};
constexpr RunAngle kAngleOther{0, 0x232018, 0x232608, 0x232018, 0x3F060A92, kZero, 0};
constexpr uint32_t kRunLength = 0x43220000;  // 162.0
}  // namespace
}  // namespace guest

// (entry, side, focus entry) -> the record of a run of kind 6.
GUEST_FUNCTION(PickLaneRunA, 0x10E94A) { pick_lane_run(*this, gva::PickLaneRunA, Offer::kSixOnly); }
// -> kind 4 or 6, a kind-6 run towards the focus player's side weighed -100.0.
GUEST_FUNCTION(PickLaneRunB, 0x10EAFB) { pick_lane_run(*this, gva::PickLaneRunB, Offer::kWeighed); }
// -> kind 4 or 6, even weights.
GUEST_FUNCTION(PickLaneRunC, 0x10EDBC) { pick_lane_run(*this, gva::PickLaneRunC, Offer::kEven); }

// (entry, side, focus entry, turn sign, kind): the entry's run direction and its quarter turn.
GUEST_FUNCTION(AimRunDirection, 0x10F645) {
    constexpr GuestVa self = gva::AimRunDirection;
    frame_enter(68);
    const GuestVa focus_pos = cpu.ebp - 16, own_pos = cpu.ebp - 32, dx = cpu.ebp - 36, a = cpu.ebp - 40,
                  angle = cpu.ebp - 44, s = cpu.ebp - 48, c = cpu.ebp - 52, up = cpu.ebp - 68;
    auto dir = [] { return loadf32(arg32(1) + kDirection); };
    store32(up + 0, 0);
    store32(up + 4, kOne);
    store32(up + 8, 0);
    store32(up + 12, 0);

    copy_position(*this, self, focus_pos, load32(arg32(2) + kPlayerIndex));
    copy_position(*this, self, own_pos, load32(arg32(0) + kPlayerIndex));
    fld_f32(own_pos + 0);
    fsub(loadf32(focus_pos + 0));
    fstp_f32(dx);
    const uint32_t kind = arg32(4);
    const RunAngle& form = kind == 5 ? kAngleKind5 : kind == 6 ? kAngleKind6 : kAngleOther;
    fld(dir());
    fmul(K(form.factor));
    fmul(loadf32(dx));
    fdiv(K(form.divisor));
    if (form.base != 0) fadd(K(form.base));
    fstp_f32(a);
    fld_f32(a);
    if (fcomp(K(form.upper)) == kAbove) {
        store32(a, form.upper_bits);
    } else {
        fld_f32(a);
        if (fcomp(K(form.lower)) == kBelow) store32(a, form.lower_bits);
    }
    fld_f32(arg_addr(3));
    fmul(loadf32(a));
    fstp_f32(angle);

    call_cdecl(*this, gva::SinFast, self, {load32(angle)});
    fstp_f32(s);
    call_cdecl(*this, gva::CosFast, self, {load32(angle)});
    fstp_f32(c);
    fld(dir());
    fmul(loadf32(s));
    mathsteps::push_st0(*this);
    push32(0);
    fld(dir());
    fmul(loadf32(c));
    mathsteps::push_st0(*this);
    push32(arg32(0) + kRunDirection);
    call(gva::Vec4Set, self);
    pop_args(16);
    call_cdecl(*this, gva::Vec3CrossNormalize, self, {arg32(0) + kRunSideDirection, arg32(0) + kRunDirection, up});
    frame_leave();
    ret();
}

// (entry, side, focus entry, kind) -> the first record: the point 162 along the run direction from
// the own position, the kind, weight 1.0; one decision of the run's hold count used.
GUEST_FUNCTION(MakeRunAheadDecision, 0x10F5B4) {
    constexpr GuestVa self = gva::MakeRunAheadDecision;
    frame_enter(36);
    const GuestVa own_pos = cpu.ebp - 16, target = cpu.ebp - 32, r = cpu.ebp - 36;
    copy_position(*this, self, own_pos, load32(arg32(0) + kPlayerIndex));
    call_cdecl(*this, gva::Vec3AddScaled, self, {target, own_pos, arg32(0) + kRunDirection, kRunLength});
    store32(r, load32(kRecordTable));
    call_cdecl(*this, gva::Vec3Copy, self, {load32(r) + kPoint, target});
    store32(load32(r) + kKind, arg32(3));
    store32(load32(r) + kWeight, kOne);
    store32(arg32(0) + kHoldCount, load32(arg32(0) + kHoldCount) - 1);
    cpu.eax = load32(r);
    frame_leave();
    ret();
}
