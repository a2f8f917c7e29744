// The restart take mode handlers in which the ball owner takes the restart: by its own button or
// a push of the second stick (the two aimed handlers, the metered one, whose stronger form spends
// the side meter) or on a team-mate's call (the called handler); each takes it by itself once the
// waiting time is over. Beside them the keep-away push out of a circle that the handlers of the
// other players use. Each handler is (player) and returns 0; each call pushes the routine's own
// entry as its return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/common/guest_inline_calls.h"
#include "title/common/held_calls.h"
#include "title/match/logic/logic_fields.h"
#include "title/match/logic/logic_names.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/match/state/state_names.h"
#include "title/math/geom_held_words.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"
#include "title/math/sqrt_flat_steps.h"
#include "title/text/match_helpers_names.h"

// Routines of families beside this one: the camera's pending shot and the shot handlers the
// takes schedule.
GUEST_EXTERN(SetCameraShotDelay, 0x0A1DB6)
GUEST_EXTERN(SetPendingCameraShot, 0x0A1DC3)
GUEST_EXTERN(CameraShotGoalLineFixed, 0x09C615)
GUEST_EXTERN(CameraShotViewWordTimed, 0x09C94D)
GUEST_EXTERN(CameraShotHalfwayToGoal, 0x09A2A1)
GUEST_EXTERN(CameraShotIntoGoal, 0x09DD75)

// The math family's routines no header names.
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)
GUEST_EXTERN(Vec3NegateNormalize, 0x06EF17)

// Routines of families above this one.
GUEST_EXTERN(GetFlowMarker, 0x0E9E7D)
GUEST_EXTERN(SetFlowMarker, 0x0E9E9E)
GUEST_EXTERN(GetAttackingSide, 0x0EA168)
GUEST_EXTERN(SetMatchSituation, 0x0EA1A2)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)
GUEST_EXTERN(SideMeterAtLeast, 0x0E9DEF)
GUEST_EXTERN(AddSideMeter, 0x0E9D64)

// After the rows its steps call.
#include "title/match/logic/take_steps.h"

using namespace player_record;
using namespace logic_fields;
using namespace guest::take_steps;

namespace guest {
namespace {
// Below this distance from the point a player is pushed towards the pitch origin instead.
constexpr GuestVa kNearPoint = 0x231268;
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kAimedState = 62, kAimedShotFrames = 40;
constexpr uint32_t kCalledStateA = 58, kCalledStateB = 59, kReceiverCallStateA = 60, kReceiverCallStateB = 61;
constexpr uint32_t kCalledShotFrames = 25, kCalledPhase = 8;
constexpr uint32_t kMeteredStateA = 65, kMeteredStateB = 68, kStrongStateA = 70, kStrongStateB = 69;
constexpr uint32_t kMeterCost = 0x42960000 /* 75.0 */, kMeterRefund = 0xC2960000 /* -75.0 */;
constexpr uint32_t kWallFlag = 0x20000000;


// The two aimed handlers: the owner takes with role 3 (the first stick's direction) or a stick
// push (the second stick's, flagged 0x2000); the timeout takes with no direction. The first
// tests the owner's input lock itself and hands the match back by the owner's side; the second
// only schedules the shot.
void aimed_take(Routine& rt, bool second_form, GuestVa self) {
    frame_enter(8);
    const GuestVa marker = cpu.ebp - 4, owner = cpu.ebp - 8;
    auto o = [&] { return load32(owner); };
    store32(marker, call_cdecl(rt, gva::GetFlowMarker, self));
    store32(owner, call_cdecl(rt, gva::GetBallOwnerPlayer, self));
    const bool has_owner = call_cdecl(rt, gva::IsPlayer, self, {o()}) != 0;
    if (!has_owner) {
        set_marker(rt, kTaken, self);
    } else if (marker_value(load32(marker)) > 0) {
        if (arg32(0) == o() && (second_form || static_cast<int32_t>(load32(arg32(0) + kInputLock)) <= 0)) {
            if (pressed(rt, o(), 3, self)) {
                call_cdecl(rt, gva::SetPlayerField540, self, {o(), load32(o() + kMoveHeading)});
                take(rt, o(), kAimedState, self);
            } else if (stick_push(rt, o(), self)) {
                call_cdecl(rt, gva::SetPlayerField540, self, {o(), load32(o() + kMarkD)});
                take(rt, o(), kAimedState, self);
                call_cdecl(rt, gva::ObjSetFlags2, self, {second_form ? o() : arg32(0), kStickFlag2});
            }
        }
    } else if (load32(marker) == 0) {
        call_cdecl(rt, gva::SetPlayerField540, self, {o(), kNoDirection});
        take(rt, o(), kAimedState, self);
    }
    if (taken(rt, self)) {
        shot(rt, kAimedShotFrames, gva::CameraShotIntoGoal, self);
        if (!second_form) {
            // The sides from the owner's side word; with no owner from the attacking side (the
            // title would read the side word of no record).
            if (has_owner) {
                call_cdecl(rt, gva::SetSideModes, self, {kAttackMode, load32(o() + kSide)});
                call_cdecl(rt, gva::SetSideModes, self, {kDefendMode, not_side(load32(o() + kSide))});
                call_cdecl(rt, gva::SetMatchSituation, self, {kOpenPlay});
            } else {
                open_play(rt, self);
            }
        }
    }
    return_zero();
}
}  // namespace
}  // namespace guest

namespace guest {
namespace {
namespace pushsteps {
constexpr GuestVa self = gva::PushPlayerOutOfCircle;

// The two calls through the table that follow a push, the node and then the model brought along,
// and the routine's end: mov esp, ebp / pop ebp / ret.
inline void place_and_model_steps(Routine& rt) {
    call_cdecl(rt, gva::PlaceObjectNode, self, {arg32(0)});
    call_cdecl(rt, gva::RunObjectModel, self, {load32(arg32(0) + kModel)});
    frame_leave();
    ret();
}

// From the test of the length against the near-point distance (near: the length is below it) to
// the end, the frame's words read from guest memory: a player on the point goes towards the pitch
// origin, then the gap over the length scales the ground difference onto the position.
inline void push_rest_steps(Routine& rt, float len_value, bool near) {
    const GuestVa d = cpu.ebp - 16, len = cpu.ebp - 20, f = cpu.ebp - 24, gap = cpu.ebp - 28;
    if (near) {
        call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(rt, gva::Vec3Copy, self, {d, arg32(1)});
        store32(d + 4, 0);
        rt.fld_f32(d);
        const X87Outcome ox = rt.fcomp(K(kZero));
        rt.fld_f32(d + 8);
        const X87Outcome oz = rt.fcomp(K(kZero));
        if (ox == kEqual && oz == kEqual) {
            frame_leave();
            return ret();
        }
        call_cdecl(rt, gva::Vec3NegateNormalize, self, {d});
        store32(len, guest::kOne);
        len_value = std::bit_cast<float>(guest::kOne);
    }
    rt.fld_f32(arg_addr(2));
    rt.fsub(len_value);
    const float gap_value = static_cast<float>(rt.st(0));
    rt.fstp_f32(gap);
    rt.fld(gap_value);
    rt.fdiv(len_value);
    const float f_value = static_cast<float>(rt.st(0));
    rt.fstp_f32(f);
    // The scaled add in place while the table holds it, compiled once for each kind of precision
    // control, unchecked against its frame where the position lies clear of it (the frame's 24
    // bytes just below esp: saved ebp, return address and four argument slots).
    {
        constexpr HeldCallee kAdd[] = {{guest::Vec3AddScaled, gva::Vec3AddScaled}};
        const GuestVa add_frame = cpu.esp - 24;
        const bool clear = arg32(0) + kPosition - add_frame + 11 >= 24 + 11;
        run_held_steps(clear && all_held(kAdd), kAdd, [&](auto held) {
            constexpr auto kSteps = decltype(held)::value ? vec3_add_scaled_steps_clear_of_frame : vec3_add_scaled_steps;
            call_cdecl_held<guest::Vec3AddScaled, 0, kSteps>(
                held, rt, gva::Vec3AddScaled, self,
                {arg32(0) + kPosition, arg32(0) + kPosition, d, std::bit_cast<uint32_t>(f_value)});
        });
    }
    place_and_model_steps(rt);
}

// The routine with every word read back from guest memory, its first calls and the scaled add
// held where the table holds them (run_held_steps): for a table with a hook or fake at one of the
// callees, or a stack or record near either end of the window.
inline void push_steps(Routine& rt) {
    frame_enter(28);
    const GuestVa d = cpu.ebp - 16, len = cpu.ebp - 20;
    // Its first calls, and those of Vec3Length's steps, all run in place while the table holds the
    // callees, compiled once for each kind of precision control (run_held_steps).
    {
        using leafsteps::kSqrtFast, leafsteps::kVec3Dot;
        constexpr HeldCallee kCallees[] = {{guest::Vec3Sub, gva::Vec3Sub},
                                           {guest::Vec3Length, gva::Vec3Length},
                                           {guest::Vec3Dot, kVec3Dot},
                                           {guest::SqrtFast, kSqrtFast}};
        run_held_steps(kCallees, [&](auto held) {
            call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps>(held, rt, gva::Vec3Sub, self, {d, arg32(0) + kPosition, arg32(1)});
            store32(d + 4, 0);
            call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps>(held, rt, gva::Vec3Length, self, {d});
        });
    }
    // The length, the gap and the factor are stored to their locals and read straight back: the
    // value stored serves, nothing between the store and the reads can write the local (the one
    // call through the table between them is followed by a new store of the length).
    const float len_value = static_cast<float>(rt.st(0));
    rt.fstp_f32(len);
    rt.fld(len_value);
    if (rt.fcomp(loadf32(arg_addr(2))) != kBelow) {
        frame_leave();
        return ret();
    }
    rt.fld(len_value);
    push_rest_steps(rt, len_value, rt.fcomp(K(kNearPoint)) == kBelow);
}

// The cold ways of the flat form below, on a Routine of their own (the caller's written back
// before), apart from it so that they add nothing to its hot code: the routine as written and the
// way on from the near-point test.
[[gnu::noinline]] void push_as_written() { as_routine<push_steps>(); }
[[gnu::noinline]] void push_rest_near(float len_value) {
    Routine rt;
    push_rest_steps(rt, len_value, true);
    rt.sync();
}

// The flat held form: every word of the frames (the routine's and those of its held callees, all
// within [esp - 64, esp + 16) at the entry) at its fixed distance from e, the entry's esp, for a
// stack that does not wrap there, and the position and the point at their addresses, for records
// that do not wrap, the position's twelve bytes clear of the frames. Only the callees' steps run
// until the calls through the table after a push, and they store to the frames and, the scaled
// add, to the position: so each frame word the guest reads back (the arguments, the difference
// d, the square, the seed, the length, the gap, the factor, the saved ebps) is the value just
// stored or read there, taken from its register. Every store still goes to the guest stack in the
// guest's order; the position and the point are read through guest memory at every access, as
// they may overlap each other.
//
// Below e: the saved ebp at e-4 (ebp = e-4), d at e-20, the length at e-24, the factor at e-28,
// the gap at e-32; the callees' pushes from e-36 down, Vec3Length's square at e-48, SqrtFast's
// seed at e-64.
struct PushArgs {
    GuestVa e, pos, point;
};
inline bool push_frame_flat(PushArgs& a) {
    const GuestVa e = one_register_va(cpu.esp);
    if (!span_is_flat<-64, 16>(e)) return false;
    const GuestVa pos = load32_near<4>(e) + kPosition;
    // pos's twelve bytes within the window and clear of [e - 64, e + 16): pos - (e - 64) is not
    // within [-11, 80).
    if (!span_is_flat<0, 12>(pos) || pos - (e - 64) + 11 < 80 + 11) return false;
    const GuestVa point = load32_near<8>(e);
    if (!span_is_flat<0, 12>(point)) return false;
    a = {e, pos, point};
    return true;
}

using leafsteps::kLengthDotReturn, leafsteps::kLengthSqrtReturn;

template <HeldPrecision P>
inline void push_flat(Routine& rt, const PushArgs& a) {
    precision_known<P>();
    const GuestVa e = a.e, pos = a.pos, point = a.point;
    const GuestVa ebp = e - 4, d = e - 20;
    // push ebp / mov ebp, esp / sub esp, 28
    const uint32_t saved = cpu.ebp;
    store32_near<-4>(e, saved);
    // Vec3Sub(d, pos, point), its difference kept
    store_pushed_near<-36>(e, point, pos, d, self, ebp);
    float dv[3];
    sub_rows_near<-20, 0, 0>(rt, e, pos, point, dv);
    // mov dword [ebp-12], 0
    store32_near<-16>(e, 0);
    dv[1] = 0.0f;
    // Vec3Length(d): push ebp / mov ebp, esp / sub esp, 4; then Vec3Dot(d, d) on the row kept
    store_pushed_near<-36>(e, d, self, ebp);
    store_pushed_near<-52>(e, d, d, kLengthDotReturn, e - 44);
    rt.fld(GuestF32(dv[0]));
    rt.fmul(GuestF32(dv[0]));
#pragma GCC unroll 8
    for (uint32_t i = 1; i < 3; ++i) {
        rt.fld(GuestF32(dv[i]));
        rt.fmul(GuestF32(dv[i]));
        rt.faddp(1);
    }
    const float square = static_cast<float>(rt.st(0));
    rt.fpop();
    storef32_near<-48>(e, square);
    // SqrtFast(square): push ebp / mov ebp, esp / sub esp, 4
    sqrt_fast_flat<-52>(rt, e, std::bit_cast<uint32_t>(square), kLengthSqrtReturn, e - 44);
    // fstp dword [len]; fld dword [len]; fcomp dword [ebp+16]
    const float len_value = static_cast<float>(rt.st(0));
    rt.fpop();
    storef32_near<-24>(e, len_value);
    const float radius = loadf32_near<12>(e);
    rt.fld(GuestF32(len_value));
    if (rt.fcomp(GuestF32(radius)) != kBelow) {
        // mov esp, ebp / pop ebp / ret
        cpu.esp = e + 4;
        set_ebp(saved);
        return;
    }
    cpu.esp = e - 32;
    set_ebp(ebp);
    rt.fld(GuestF32(len_value));
    if (rt.fcomp(K(kNearPoint)) == kBelow) [[unlikely]] {
        rt.sync();
        push_rest_near(len_value);
        return;
    }
    // The gap and the factor
    rt.fld(GuestF32(radius));
    rt.fsub(GuestF32(len_value));
    const float gap_value = static_cast<float>(rt.st(0));
    rt.fpop();
    storef32_near<-32>(e, gap_value);
    rt.fld(GuestF32(gap_value));
    rt.fdiv(GuestF32(len_value));
    const float f_value = static_cast<float>(rt.st(0));
    rt.fpop();
    storef32_near<-28>(e, f_value);
    // Vec3AddScaled(pos, pos, d, f) on the row kept: push ebp / mov ebp, esp, each component
    // (f d.i) + pos.i stored before the next is read
    store_pushed_near<-36>(e, f_value, d, pos, pos, self, ebp);
#pragma GCC unroll 8
    for (uint32_t i = 0; i < 3; ++i) {
        rt.fld(GuestF32(f_value));
        rt.fmul(GuestF32(dv[i]));
        rt.fadd(GuestF32(loadf32_row<0>(pos, i)));
        storef32_row<0>(pos, i, static_cast<float>(rt.st(0)));
        rt.fpop();
    }
    place_and_model_steps(rt);
}
}  // namespace pushsteps
}  // namespace
}  // namespace guest

// (player, point, radius): a player nearer the point than the radius on the ground moved out onto
// the circle along the ray from the point, its height kept, and its node and model brought along;
// one standing on the point goes radius - 1 towards the pitch origin. A point at the pitch origin
// with the player on it gives no way out: the player stays (the title would normalise a zero
// vector). With the table holding its held callees and the frames and records flat, the flat form
// (once for each kind of precision control); else the routine as written.
GUEST_FUNCTION(PushPlayerOutOfCircle, 0x0D1558) {
    using namespace guest::pushsteps;
    using leafsteps::kSqrtFast, leafsteps::kVec3Dot;
    constexpr HeldCallee kCallees[] = {{guest::Vec3Sub, gva::Vec3Sub},
                                       {guest::Vec3Length, gva::Vec3Length},
                                       {guest::Vec3Dot, kVec3Dot},
                                       {guest::SqrtFast, kSqrtFast},
                                       {guest::Vec3AddScaled, gva::Vec3AddScaled}};
    PushArgs args;
    if (all_held(kCallees) && push_frame_flat(args)) [[likely]] {
        if ((cpu.x87_control & 0x300) == 0)
            push_flat<HeldPrecision::kSingle>(*this, args);
        else
            push_flat<HeldPrecision::kWider>(*this, args);
        return;
    }
    sync();
    push_as_written();
}

// (player): the owner takes the restart in state 62 by role 3 or a stick push while the pads may,
// or by itself at the timeout; with no owner the wait ends at once. While the restart stands taken
// every call schedules the shot into the goal and hands the match back.
GUEST_FUNCTION(AimedTakeModeHandler, 0x0D1624) { guest::aimed_take(*this, false, gva::AimedTakeModeHandler); }

// (player): the aimed take without the handler's own input-lock test and without the hand-back:
// the end step only schedules the shot.
GUEST_FUNCTION(AimedTakeModeHandlerB, 0x0D17FA) { guest::aimed_take(*this, true, gva::AimedTakeModeHandlerB); }

// (player): a pad-controlled team-mate of the owner calls for the restart while the match phase is
// 8: role 6 or 5 for states 58/59, role 4 for 60/61 with the caller as receiver (slot 3), the pair
// by the quadrant the owner stands in; at the timeout the first handler to run takes it for the
// owner. Attacking players decide, defenders decide, may pass their pad and keep 300 from the
// ball. The owner's own call and a player done with the restart do nothing; every other call
// hands the match back while the phase is not 8.
GUEST_FUNCTION(CalledTakeModeHandler, 0x0D11A4) {
    constexpr GuestVa self = gva::CalledTakeModeHandler;
    frame_enter(12);
    const GuestVa phase = cpu.ebp - 4, marker = cpu.ebp - 8, owner = cpu.ebp - 12;
    auto p = [&] { return arg32(0); };
    auto o = [&] { return load32(owner); };
    store32(phase, call_cdecl(*this, gva::GetMatchPhase, self));
    store32(marker, call_cdecl(*this, gva::GetFlowMarker, self));
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (done(*this, p(), self) || p() == o()) {
        return return_zero();
    }
    if (call_cdecl(*this, gva::GetAttackingSide, self) == load32(p() + kSide)) {
        call_cdecl(*this, gva::DecidePlayerState, self, {p()});
    } else {
        call_cdecl(*this, gva::DecideDefenderState, self, {p()});
        pad_switch(*this, p(), gva::NearestPlayerToFocus, self);
        call_cdecl(*this, gva::PushPlayerOutOfCircle, self, {p(), call_cdecl(*this, gva::GetBallState, self), kBallRadius});
    }
    if (call_cdecl(*this, gva::IsPlayer, self, {o()}) != 0 && load32(p() + kSide) == load32(o() + kSide) &&
        load32(phase) == guest::kCalledPhase && marker_value(load32(marker)) > 0) {
        if (pressed(*this, p(), 6, self) || pressed(*this, p(), 5, self)) {
            const bool same = same_quadrant(*this, o() + kPosX, o() + kPosZ);
            call_cdecl(*this, gva::SetPlayerState, self, {o(), same ? guest::kCalledStateB : guest::kCalledStateA, 1, 0, 1});
            set_marker(*this, kTaken, self);
            shot(*this, guest::kCalledShotFrames, gva::CameraShotGoalLineFixed, self);
        } else if (pressed(*this, p(), 4, self)) {
            call_cdecl(*this, gva::SetMatchSlot3, self, {p()});
            const bool same = same_quadrant(*this, o() + kPosX, o() + kPosZ);
            call_cdecl(*this, gva::SetPlayerState, self,
                       {o(), same ? guest::kReceiverCallStateB : guest::kReceiverCallStateA, 1, 0, 1});
            set_marker(*this, kTaken, self);
            shot(*this, guest::kCalledShotFrames, gva::CameraShotViewWordTimed, self);
        }
    } else if (load32(marker) == 0 && call_cdecl(*this, gva::IsPlayer, self, {o()}) != 0) {
        const bool same = same_quadrant(*this, o() + kPosX, o() + kPosZ);
        call_cdecl(*this, gva::SetPlayerState, self, {o(), same ? guest::kCalledStateB : guest::kCalledStateA, 1, 0, 1});
        set_marker(*this, kTaken, self);
        shot(*this, 2 * call_cdecl(*this, gva::GetRefreshRate, self), gva::CameraShotGoalLineFixed, self);
    }
    if (load32(phase) != guest::kCalledPhase) open_play(*this, self);
    return_zero();
}

// (player): the owner takes the restart by role 3 or a stick push while the pads may, by itself
// at the timeout; the pair of states by whether the ball lies on a crossing quadrant (or a line),
// the stronger pair when role 1 is held or pressed and the side's meter holds 75, which the take
// spends. Every take sets the wall's players reacting. Attacking players decide; defenders not in
// the wall decide and keep 300 from the ball while controlled or early in the wait.
GUEST_FUNCTION(MeteredTakeModeHandler, 0x0D1989) {
    constexpr GuestVa self = gva::MeteredTakeModeHandler;
    frame_enter(24);
    const GuestVa owner = cpu.ebp - 4, marker = cpu.ebp - 8, source = cpu.ebp - 12, ball = cpu.ebp - 24;
    auto p = [&] { return arg32(0); };
    store32(owner, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    store32(marker, call_cdecl(*this, gva::GetFlowMarker, self));
    if (done(*this, p(), self)) {
        return return_zero();
    }
    call_cdecl_inline<guest::Vec3Copy, 0, vec3_copy_steps>(*this, gva::Vec3Copy, self, {ball, call_cdecl(*this, gva::GetBallState, self)});
    auto crossing = [&] { return cross_quadrant(*this, ball, ball + 8); };
    if (p() == load32(owner)) {
        if (marker_value(load32(marker)) > 0) {
            if (pressed(*this, p(), 3, self) || stick_push(*this, p(), self)) {
                // The second stick's direction when it was at rest at the frame's start and is
                // pushed now, else the first stick's.
                store32(source, kMoveHeading);
                if (call_cdecl(*this, gva::PlayerF536Equals, self, {p(), kNoDirection}) != 0 &&
                    call_cdecl(*this, gva::PlayerF532Equals, self, {p(), kNoDirection}) == 0) {
                    call_cdecl(*this, gva::ObjSetFlags2, self, {p(), kStickFlag2});
                    store32(source, kMarkD);
                }
                call_cdecl(*this, gva::SetPlayerField540, self, {p(), load32(p() + load32(source))});
                if ((held(*this, p(), 1, self) || pressed(*this, p(), 1, self)) &&
                    call_cdecl(*this, gva::SideMeterAtLeast, self, {load32(p() + kSide), guest::kMeterCost}) != 0) {
                    call_cdecl(*this, gva::SetPlayerState, self,
                               {p(), crossing() ? guest::kStrongStateA : guest::kStrongStateB, 1, 0, 1});
                    call_cdecl(*this, gva::AddSideMeter, self, {load32(p() + kSide), guest::kMeterRefund});
                    set_marker(*this, kTaken, self);
                    call_cdecl(*this, gva::PickState163to165ForFlagged, self);
                } else {
                    call_cdecl(*this, gva::SetPlayerState, self,
                               {p(), crossing() ? guest::kMeteredStateA : guest::kMeteredStateB, 1, 0, 1});
                    call_cdecl(*this, gva::PickState163to165ForFlagged, self);
                    set_marker(*this, kTaken, self);
                }
                shot(*this, 0, gva::CameraShotHalfwayToGoal, self);
            }
        } else if (load32(marker) == 0) {
            call_cdecl(*this, gva::SetPlayerField540, self, {p(), load32(p() + kMoveHeading)});
            call_cdecl(*this, gva::SetPlayerState, self,
                       {p(), crossing() ? guest::kMeteredStateA : guest::kMeteredStateB, 1, 0, 1});
            call_cdecl(*this, gva::PickState163to165ForFlagged, self);
            set_marker(*this, kTaken, self);
            shot(*this, 0, gva::CameraShotHalfwayToGoal, self);
        }
    } else if (call_cdecl(*this, gva::GetAttackingSide, self) == load32(p() + kSide)) {
        call_cdecl(*this, gva::DecidePlayerState, self, {p()});
    } else if (call_cdecl(*this, gva::ObjTestFlags, self, {p(), guest::kWallFlag}) == 0) {
        call_cdecl(*this, gva::DecideDefenderState, self, {p()});
        if (call_cdecl(*this, gva::PlayerIsControlled, self, {p()}) != 0 ||
            early_in_wait(*this, marker_value(load32(marker)), self))
            call_cdecl(*this, gva::PushPlayerOutOfCircle, self, {p(), call_cdecl(*this, gva::GetBallState, self), kBallRadius});
    }
    if (taken(*this, self)) open_play(*this, self);
    return_zero();
}
