// The body step of a player record, run after the animation pass: the root part held in place
// when the model's pose jumps, the motion of the frame (gravity, landing, ground friction, the
// pitch clamp), the model's root position and tracked points, the body turned towards the
// heading, the facing vector, part 12's matrix and the engine node. Each call pushes the calling
// routine's own entry as its return address.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/common/word_getter_steps.h"
#include "title/match/accessor_steps.h"
#include "title/match/flag_test_steps.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/angle_wrap_steps.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/sin_fast_steps.h"
#include "title/text/match_helpers_names.h"

// The math family's routines no header names.
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(CosFast, 0x067897)

// Routines of families above this one, and the words their getters answer, whose steps the
// routines here run in place of the calls (word_getter_steps.h).
GUEST_EXTERN(GetFrameStep, 0x0E9C77)
GUEST_EXTERN(GetVideoRefreshRate, 0x136C50)
namespace guest {
void GetFrameStep();
void GetVideoRefreshRate();
namespace {
constexpr GuestVa kFrameStepWord = 0x29425C, kVideoRefreshRateWord = 0x3B3F58;
// GetFrameStep(): the frame step on the x87 stack; GetVideoRefreshRate(): the rate in eax.
template <bool Held>
void frame_step(std::bool_constant<Held> held, Routine& rt, GuestVa self) {
    call_held<guest::GetFrameStep, 1, float_getter_steps<kFrameStepWord>>(held, rt, gva::GetFrameStep, self);
}
template <bool Held>
uint32_t video_refresh_rate(std::bool_constant<Held> held, Routine& rt, GuestVa self) {
    return call_cdecl_held<guest::GetVideoRefreshRate, 0, word_getter_steps<kVideoRefreshRateWord>>(
        held, rt, gva::GetVideoRefreshRate, self);
}
}  // namespace
}  // namespace guest

using namespace player_record;
using namespace logic_fields;

namespace guest {
namespace {
// ModelInstance: the flag word whose two low bits ask for the root part's compensation (0x1
// along the ground, 0x2 in height), and the part the compensation holds.
constexpr uint32_t kModelFlags = 28, kRootCompXZ = 0x1, kRootCompY = 0x2, kRootPart = 0;
// The title's constants of the motion: the gravity factor, the factor of its term in the height,
// the speed below which friction stops a player, the limits that start the clamp, and the turn
// factor at 50 Hz.
constexpr GuestVa kGravity = 0x231F94, kGravityTerm = 0x23120C, kSpeedFloor = 0x231268;
constexpr GuestVa kLimitXLow = 0x2320BC, kLimitXHigh = 0x231FFC, kLimitZLow = 0x232124, kLimitZHigh = 0x232098;
constexpr GuestVa kTurnStep50 = 0x232368;
// Where the clamp puts a player moving out: the goal lines and the touchlines.
constexpr uint32_t kClampXLow = 0xC4E10000 /* -1800.0 */, kClampXHigh = 0x44E10000 /* 1800.0 */,
                   kClampZLow = 0xC4870000 /* -1080.0 */, kClampZHigh = 0x44870000 /* 1080.0 */;
// The turn rate of a player who does not own the ball.
constexpr uint32_t kTurnRate = 0x3E23D70A /* 0.16 */;
constexpr uint32_t kFiftyHz = 50, kFreeMode = 1;

// Whether the 4-byte word at slot lies outside the bytes record + [0, span) (addresses wrap).
inline bool record_misses_word(GuestVa record, uint32_t span, GuestVa slot) { return slot - record + 3 >= span + 3; }
// The record bytes below which the motion's steps store: up to the friction word.
constexpr uint32_t kMotionSpan = kFriction + 4;

// position -= after - before along one axis.
void compensate(Routine& rt, GuestVa position, GuestVa after, GuestVa before) {
    rt.fld_f32(position);
    rt.fld_f32(after);
    rt.fsub(loadf32(before));
    rt.fsubp(1);
    rt.fstp_f32(position);
}

// velocity -= friction velocity / speed along one axis; speed is the float of the speed local,
// stored just before.
void brake(Routine& rt, GuestVa player, GuestVa velocity, float speed) {
    rt.fld_f32(velocity);
    rt.fld_f32(player + kFriction);
    rt.fmul(loadf32(velocity));
    rt.fdiv(speed);
    rt.fsubp(1);
    rt.fstp_f32(velocity);
}
// The sign and limit tests of the landing and the clamp; a NaN passes none of them.
bool moving_below(Routine& rt, GuestVa value) {
    rt.fld_f32(value);
    return rt.fcomp(K(kZero)) == kBelow;
}
bool moving_above(Routine& rt, GuestVa value) {
    rt.fld_f32(value);
    return rt.fcomp(K(kZero)) == kAbove;
}
bool at_or_below(Routine& rt, GuestVa value, GuestVa limit) {
    rt.fld_f32(value);
    const X87Outcome o = rt.fcomp(K(limit));
    return o == kBelow || o == kEqual;
}
bool at_or_above(Routine& rt, GuestVa value, GuestVa limit) {
    rt.fld_f32(value);
    const X87Outcome o = rt.fcomp(K(limit));
    return o == kAbove || o == kEqual;
}
}  // namespace
}  // namespace guest

// (player): the frame's motion. The old height speed moves the height; a player below the ground
// lands only while not rising; friction brakes along the ground (NaN friction too); a player
// moving out of the pitch is put on its edge unless in mode 1, the velocity kept.
GUEST_FUNCTION(IntegratePlayerMotion, 0x0CB94C) {
    constexpr GuestVa self = gva::IntegratePlayerMotion;
    frame_enter(8);
    const GuestVa a = cpu.ebp - 4, speed = cpu.ebp - 8;
    // Its calls all run in place while the table holds the callees (the held form, as run_held
    // gives it), compiled once for each kind of precision control as run_held_steps does: each
    // form its own instance of the steps (the second tag), so that each is inlined whole. The
    // locals are stored and read back; where nothing can have written one since (in the held
    // form, no call through the table between), the value stored serves. In the held form the
    // player word is loaded once: the steps store only to the record's fields below
    // kMotionSpan, the locals and the callees' frames below them, so the argument slot keeps the
    // word loaded while the record stays clear of it (tested here). The copy's stores then reach
    // no word of its own frame either: its vector lies 252 to 264 bytes into the record and its
    // frame 16 to 32 bytes below the slot, so a record over both would cover the slot too.
    const GuestVa player = arg32(0);
    constexpr HeldCallee kCallees[] = {{guest::Vec3Copy, gva::Vec3Copy},
                                       {guest::GetFrameStep, gva::GetFrameStep},
                                       {guest::SqrtFast, gva::SqrtFast}};
    static_assert(kVecB + 12 + 32 <= guest::kMotionSpan, "a record over the copy's frame covers the slot");
    const bool held = all_held_or_intact(kCallees) && guest::record_misses_word(player, guest::kMotionSpan, arg_addr(0));
    const auto steps = [&](auto held, auto) {
        constexpr bool kHeld = decltype(held)::value;
        const auto p = [&] {
            if constexpr (kHeld) return player;
            return arg32(0);
        };
        float a_value = 0;
        const auto store_a = [&] {
            a_value = static_cast<float>(st(0));
            fstp_f32(a);
        };
        const auto fmul_a = [&] {
            if constexpr (kHeld)
                fmul(a_value);
            else
                fmul(loadf32(a));
        };
        if constexpr (kHeld)
            call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps_clear_of_frame>(held, *this, gva::Vec3Copy, self,
                                                                                {p() + kVecB, p() + kPosition});
        else
            call_cdecl_held<guest::Vec3Copy, 0, vec3_copy_steps>(held, *this, gva::Vec3Copy, self, {p() + kVecB, p() + kPosition});
        fld_f32(p() + kPosX);
        fadd(loadf32(p() + kStepX));
        fstp_f32(p() + kPosX);
        guest::frame_step(held, *this, self);
        fmul(K(guest::kGravity));
        store_a();
        guest::frame_step(held, *this, self);
        fmul_a();
        fmul(K(guest::kGravityTerm));
        fadd(loadf32(p() + kStepY));
        fadd(loadf32(p() + kPosY));
        fstp_f32(p() + kPosY);
        fld_f32(p() + kPosZ);
        fadd(loadf32(p() + kStepZ));
        fstp_f32(p() + kPosZ);
        guest::frame_step(held, *this, self);
        fmul(K(guest::kGravity));
        store_a();
        guest::frame_step(held, *this, self);
        fmul_a();
        fadd(loadf32(p() + kStepY));
        fstp_f32(p() + kStepY);

        // Landing.
        if (guest::moving_below(*this, p() + kPosY)) {
            fld_f32(p() + kStepY);
            const X87Outcome o = fcomp(K(kZero));
            if (o == kBelow || o == kEqual) {
                store32(p() + kPosY, 0);
                store32(p() + kStepY, 0);
            }
        }

        // Ground friction.
        fld_f32(p() + kFriction);
        if (fcomp(K(kZero)) != kEqual) {
            fld_f32(p() + kStepX);
            fmul(loadf32(p() + kStepX));
            fld_f32(p() + kStepZ);
            fmul(loadf32(p() + kStepZ));
            faddp(1);
            // sub esp, 4 / fstp [esp]: the word pushed as the root's argument, which its steps
            // then know.
            const float square = static_cast<float>(st(0));
            fpop();
            call_cdecl_held<guest::SqrtFast, 1, sqrt_fast_steps>(held, *this, gva::SqrtFast, self,
                                                                  {std::bit_cast<uint32_t>(square)});
            const float speed_value = static_cast<float>(st(0));
            fstp_f32(speed);
            fld(speed_value);
            bool stop = fcomp(K(guest::kSpeedFloor)) == kBelow;
            if (!stop) {
                fld_f32(p() + kFriction);
                stop = fcomp(speed_value) == kAbove;
            }
            if (stop) {
                store32(p() + kStepX, 0);
                store32(p() + kStepZ, 0);
                store32(p() + kFriction, 0);
            } else {
                guest::brake(*this, p(), p() + kStepX, speed_value);
                guest::brake(*this, p(), p() + kStepZ, speed_value);
            }
        }

        // The pitch clamp, only against outward motion.
        if (load32(p() + kMode) != guest::kFreeMode) {
            if (guest::moving_below(*this, p() + kStepZ) && guest::at_or_below(*this, p() + kPosZ, guest::kLimitZLow))
                store32(p() + kPosZ, guest::kClampZLow);
            if (guest::moving_above(*this, p() + kStepZ) && guest::at_or_above(*this, p() + kPosZ, guest::kLimitZHigh))
                store32(p() + kPosZ, guest::kClampZHigh);
            if (guest::moving_below(*this, p() + kStepX) && guest::at_or_below(*this, p() + kPosX, guest::kLimitXLow))
                store32(p() + kPosX, guest::kClampXLow);
            if (guest::moving_above(*this, p() + kStepX) && guest::at_or_above(*this, p() + kPosX, guest::kLimitXHigh))
                store32(p() + kPosX, guest::kClampXHigh);
        }
    };
    run_held_precision(held, steps);
    frame_leave();
    ret();
}

// (player): the previous facing kept and the facing (sin, 0, cos) of the body angle, unless the
// second flag word's bit 0x8 freezes both.
GUEST_FUNCTION(UpdatePlayerFacingVector, 0x0CBC78) {
    constexpr GuestVa self = gva::UpdatePlayerFacingVector;
    frame_enter();
    // Its calls, and the NaN test of their steps, all run in place while the table holds the
    // callees, compiled once for each kind of precision control (run_held_precision). In the held
    // form the player word is loaded once: the steps store only to the facing words of the record,
    // the callees' frames and their locals below this frame, so the argument slot keeps the word
    // loaded while those record words stay clear of it (tested here).
    const GuestVa player = arg32(0);
    constexpr HeldCallee kCallees[] = {{guest::ObjTestFlags2, gva::ObjTestFlags2},
                                       {guest::SinFast, gva::SinFast},
                                       {guest::CosFast, gva::CosFast},
                                       {guest::CrtIsNan, gva::CrtIsNan}};
    const bool held = all_held_or_intact(kCallees) && guest::record_misses_word(player, kFacing + 12, arg_addr(0));
    run_held_precision(held, [&](auto held, auto) {
        constexpr bool kHeld = decltype(held)::value;
        if constexpr (kHeld) assume_all_held(kCallees);
        const auto p = [&] {
            if constexpr (kHeld) return player;
            return arg32(0);
        };
        if (call_cdecl_held<guest::ObjTestFlags2, 0, obj_test_flags2_steps>(held, *this, gva::ObjTestFlags2, self,
                                                                          {p(), kBusyFlag2}) != 0)
            return;
#pragma GCC unroll 4
        for (uint32_t i = 0; i < 12; i += 4) store32(p() + kFacingPrev + i, load32(p() + kFacing + i));
        assume_held<guest::CrtIsNan>(held, gva::CrtIsNan);
        call_cdecl_held<guest::SinFast, 1, sin_fast_steps>(held, *this, gva::SinFast, self, {load32(p() + kBodyAngle)});
        fstp_f32(p() + kFacing);
        store32(p() + kFacing + 4, 0);
        assume_held<guest::CrtIsNan>(held, gva::CrtIsNan);
        call_cdecl_held<guest::CosFast, 1, cos_fast_steps>(held, *this, gva::CosFast, self, {load32(p() + kBodyAngle)});
        fstp_f32(p() + kFacing + 8);
    });
    frame_leave();
    ret();
}

// (player): the body angle a fraction of the shortest turn nearer the heading: the ball owner's
// own rate, else 0.16, scaled at 50 Hz. An equal heading leaves the angle exactly as it is.
GUEST_FUNCTION(TurnPlayerBodyToHeading, 0x0CBD08) {
    constexpr GuestVa self = gva::TurnPlayerBodyToHeading;
    frame_enter(12);
    const GuestVa d = cpu.ebp - 4, rate = cpu.ebp - 8, turn = cpu.ebp - 12;
    // The locals are stored and read back; where nothing can have written one since (in the held
    // form, no call through the table between), the value stored serves. So does the player word:
    // up to the body angle's store, the routine's last step, it stores only to its locals and its
    // callees' frames below them.
    const GuestVa player = arg32(0);
    float d_value;
    fld_f32(player + kHeading);
    fsub(loadf32(player + kBodyAngle));
    d_value = static_cast<float>(st(0));
    fstp_f32(d);
    fld(d_value);
    if (fcomp(K(kZero)) != kEqual) {
        // Its calls all run in place while the table holds the callees, compiled once for each
        // kind of precision control (run_held_steps; each call restates its callee's
        // slot, so one test serves while the table's rows are intact).
        constexpr HeldCallee kCallees[] = {{guest::WrapAngle, gva::WrapAngle},
                                           {guest::GetBallOwner, gva::GetBallOwner},
                                           {guest::GetVideoRefreshRate, gva::GetVideoRefreshRate}};
        const auto steps = [&](auto held) {
            constexpr bool kHeld = decltype(held)::value;
            const auto p = [&] {
                if constexpr (kHeld) return player;
                return arg32(0);
            };
            call_cdecl_held<guest::WrapAngle, 1, wrap_angle_steps>(held, *this, gva::WrapAngle, self,
                                                                  {std::bit_cast<uint32_t>(d_value)});
            d_value = static_cast<float>(st(0));
            fstp_f32(d);
            uint32_t rate_bits;
            if (load32(p() + kOwnIndex) ==
                call_cdecl_held<guest::GetBallOwner, 0, get_ball_owner_steps>(held, *this, gva::GetBallOwner, self))
                rate_bits = load32(p() + kOwnerTurnRate);
            else
                rate_bits = guest::kTurnRate;
            store32(rate, rate_bits);
            fld(std::bit_cast<float>(rate_bits));
            if constexpr (kHeld)
                fmul(d_value);
            else
                fmul(loadf32(d));
            float turn_value = static_cast<float>(st(0));
            fstp_f32(turn);
            if (guest::video_refresh_rate(held, *this, self) == guest::kFiftyHz) {
                if constexpr (kHeld)
                    fld(turn_value);
                else
                    fld_f32(turn);
                fmul(K(guest::kTurnStep50));
                turn_value = static_cast<float>(st(0));
                fstp_f32(turn);
            }
            fld_f32(p() + kBodyAngle);
            if constexpr (kHeld)
                fadd(turn_value);
            else
                fadd(loadf32(turn));
            cpu.esp -= 4;
            fstp_f32(cpu.esp);
            call_held<guest::WrapAngle, 1, wrap_angle_steps>(held, *this, gva::WrapAngle, self);
            pop_args(4);
            fstp_f32(p() + kBodyAngle);
        };
        run_held_steps(all_held_or_intact(kCallees), kCallees, steps);
    }
    frame_leave();
    ret();
}

// (player): the body's frame after the animation pass, in the order the drawing relies on:
// motion first, then the points read from the model, the turn before the facing, the node last.
GUEST_FUNCTION(StepPlayerBodyFrame, 0x0CB7ED) {
    constexpr GuestVa self = gva::StepPlayerBodyFrame;
    frame_enter(28);
    const GuestVa model = cpu.ebp - 4, before = cpu.ebp - 16, after = cpu.ebp - 28;
    auto p = [&] { return arg32(0); };
    store32(model, load32(p() + kModel));
    if ((load32(load32(model) + guest::kModelFlags) & (guest::kRootCompXZ | guest::kRootCompY)) != 0) {
        // The root part held where it was when the pose jumps (a new animation started).
        call_cdecl(*this, gva::GetPartMatrixPos, self, {load32(model), before, guest::kRootPart});
        call_cdecl(*this, gva::PlaceObjectNode, self, {p()});
        call_cdecl(*this, gva::RunObjectModel, self, {load32(model)});
        call_cdecl(*this, gva::GetPartMatrixPos, self, {load32(model), after, guest::kRootPart});
        if ((load32(load32(model) + guest::kModelFlags) & guest::kRootCompXZ) != 0) {
            guest::compensate(*this, p() + kPosX, after, before);
            guest::compensate(*this, p() + kPosZ, after + 8, before + 8);
        }
        if ((load32(load32(model) + guest::kModelFlags) & guest::kRootCompY) != 0)
            guest::compensate(*this, p() + kPosY, after + 4, before + 4);
        store32(load32(model) + guest::kModelFlags, load32(load32(model) + guest::kModelFlags) & 0xFFFFFFFC);
    }
    // The motion, the turn and the facing, defined above, run their steps in place of their
    // calls while the table holds them.
    call_cdecl_inline<guest::IntegratePlayerMotion>(*this, gva::IntegratePlayerMotion, self, {p()});
    call_cdecl(*this, gva::GetModelPartPos, self, {p(), guest::kRootPart, p() + kVecA});
    call_cdecl(*this, gva::UpdatePlayerBodyPoints, self, {p()});
    call_cdecl_inline<guest::TurnPlayerBodyToHeading>(*this, gva::TurnPlayerBodyToHeading, self, {p()});
    call_cdecl_inline<guest::UpdatePlayerFacingVector>(*this, gva::UpdatePlayerFacingVector, self, {p()});
    call_cdecl(*this, gva::CopyPart12Matrix, self, {p()});
    call_cdecl(*this, gva::PlaceObjectNode, self, {p()});
    frame_leave();
    ret();
}
