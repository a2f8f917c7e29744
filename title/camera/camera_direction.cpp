// The direction of a view by match phase: its focus put on the floor under the ball or its owner
// by the phase's case (read through the title's table), its motion cleared on phase entries, the
// follow-up routines the case asks for, and two views that place their camera themselves (view 1
// behind the ball toward a goal, view 12 from the extra player record). Beside it the carry of a
// view with the ball, its eye and look-at held at the offsets from the ball taken when the carry
// began, at their own heights. Each call inside a routine pushes the routine's own entry as its
// return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/common/guest_conventions.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(ObjTestFlags, 0x0167C0)     // (object, mask) -> non-zero when a flag is set
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)  // -> non-zero in the periods that swap ends
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)   // (index) -> the extra player record
GUEST_EXTERN(ClampToPitch, 0x16112C)     // (out, x, y, z): x and z held to the pitch
GUEST_EXTERN(CrtPrintf, 0x1DAE85)        // (format, ...)
GUEST_EXTERN(EngVec3Normalize, 0x1AFE34)  // (out, in) -> st(0) = the length

// Routines of the match code beside this family.
GUEST_EXTERN(GetPlayer, 0x08AEC0)           // (index) -> the player record, 0 outside 0..21
GUEST_EXTERN(GetBallOwner, 0x08AF50)        // -> the ball owner's index or -1
GUEST_EXTERN(GetBallState, 0x097C2B)        // -> the ball record (its position at +0)
GUEST_EXTERN(GetPrevBallOwner, 0x097F31)    // -> the previous ball owner's index or -1
GUEST_EXTERN(IsPlayer, 0x0DC99A)            // (record) -> non-zero for a player record
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)  // -> the ball owner's record or 0
GUEST_EXTERN(GetMatchSlot7Player, 0x0DCA57) // -> match slot 7's player record or 0
GUEST_EXTERN(Vec3Set, 0x06E2CF)             // (out, x, y, z)

using namespace camera_block;

namespace guest {
namespace {
// The view state's carry counter and the offsets of eye and look-at from the ball.
constexpr uint32_t kStateCarryCount = 124, kStateEyeOffset = 132, kStateLookAtOffset = 144;
// The phase switch and the phases past it.
constexpr GuestVa kPhaseCases = 0x0A3A42;
constexpr uint32_t kLastPhase = 14;
constexpr uint32_t kNoOwner = 0xFFFFFFFF;
// The owner's flags the cases test.
constexpr uint32_t kOwnerFlagsHeld = 0x200480, kOwnerFlagsControl = 0x200080;
// A player record's position and side word.
constexpr uint32_t kPlayerPosition = 236, kPlayerSide = 688;
// The title's floats: the depth scale of views 7 and 5, the distance behind the ball and the
// height of view 1, the reach of view 12, and the diagnostic text.
constexpr GuestVa kDepthDivisor = 0x232098, kDepthView7 = 0x23212C, kDepthView5 = 0x232128, kBehindBall = 0x231210,
                  kAboveBall = 0x231280, kExtraReach = 0x231FF4, kDiagnosticText = 0x264FF8;
constexpr uint32_t kBehindBallView = 1, kExtraView = 12, kDepthView = 7, kDepthViewB = 5, kFlatView = 11;

uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

// v x the title's float at `factor`, per component.
void scale3(Routine& rt, GuestVa v, GuestVa factor) {
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(v + c);
        rt.fmul(K(factor));
        rt.fstp_f32(v + c);
    }
}
}  // namespace
}  // namespace guest

// (state): the motion vectors set to the ball's floor point plus the offsets, eye and look-at
// moved there from x = z = 0 at their own heights, and the carry counter raised.
GUEST_FUNCTION(AnchorCameraViewToBall, 0x0A3A7E) {
    constexpr GuestVa self = gva::AnchorCameraViewToBall;
    frame_enter(0x0C);
    const GuestVa b = cpu.ebp - 0x0C;
    camera_steps::copy3(b, call_cdecl(*this, gva::GetBallState, self));
    const GuestVa s = arg32(0);
    for (uint32_t motion : {kStateEyeMotion, kStateLookAtMotion})
        call_cdecl(*this, gva::Vec3Set, self, {s + motion, load32(b), camera_steps::kF0, load32(b + 8)});
    for (uint32_t point : {kStateEye, kStateLookAt})
        call_cdecl(*this, gva::Vec3Set, self, {s + point, camera_steps::kF0, load32(s + point + 4), camera_steps::kF0});
    camera_steps::add3(*this, s + kStateEyeMotion, s + kStateEyeMotion, s + kStateEyeOffset);
    camera_steps::add3(*this, s + kStateLookAtMotion, s + kStateLookAtMotion, s + kStateLookAtOffset);
    camera_steps::add3(*this, s + kStateEye, s + kStateEye, s + kStateEyeMotion);
    camera_steps::add3(*this, s + kStateLookAt, s + kStateLookAt, s + kStateLookAtMotion);
    fld_f32(s + kStateCarryCount);
    fadd(K(kOne));
    fstp_f32(s + kStateCarryCount);
    frame_leave();
    ret();
}

// (state): the focus by the phase's case, the depth of views 7 and 5, the steering request of the
// set-piece situations, view 11 flat, views 1 and 12 placed or the follow-up routines run, and
// the focus step recorded.
GUEST_FUNCTION(DirectCameraView, 0x0A2FAE) {
    constexpr GuestVa self = gva::DirectCameraView;
    frame_enter(0x50);
    const GuestVa owner = cpu.ebp - 4, prev = cpu.ebp - 8, owner_rec = cpu.ebp - 0x0C, slot7 = cpu.ebp - 0x10,
                  side_player = cpu.ebp - 0x14, ball = cpu.ebp - 0x20, req = cpu.ebp - 0x2C, tmp = cpu.ebp - 0x38,
                  d = cpu.ebp - 0x44, side = cpu.ebp - 0x48;
    const GuestVa s = arg32(0);
    store32(owner, call_cdecl(*this, gva::GetBallOwner, self));
    store32(prev, call_cdecl(*this, gva::GetPrevBallOwner, self));
    store32(owner_rec, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    store32(slot7, call_cdecl(*this, gva::GetMatchSlot7Player, self));
    const uint32_t index = load32(prev) != kNoOwner ? load32(prev) : load32(owner) != kNoOwner ? load32(owner) : 0;
    store32(side_player, call_cdecl(*this, gva::GetPlayer, self, {index}));
    camera_steps::copy3(ball, call_cdecl(*this, gva::GetBallState, self));
    camera_steps::set3(req, 0, 0, 0);  // Sub1, Sub2, carry
    const GuestVa sub1 = req, sub2 = req + 4, carry = req + 8;
    camera_steps::copy3(s + kStateFocusStart, s + kStateFocus);

    auto plain = [&] {
        call_cdecl(*this, gva::Vec3Set, self, {s + kStateFocus, load32(ball), camera_steps::kF0, load32(ball + 8)});
    };
    auto limited = [&](GuestVa at) {
        call_cdecl(*this, gva::ClampToPitch, self, {s + kStateFocus, load32(at), camera_steps::kF0, load32(at + 8)});
    };
    auto reset = [&] {
        for (uint32_t motion : {kStateEyeMotion, kStateLookAtMotion})
            call_cdecl(*this, gva::Vec3Set, self, {s + motion, camera_steps::kF0, camera_steps::kF0, camera_steps::kF0});
    };
    auto owner_flags = [&](uint32_t mask) {
        return load32(owner_rec) != 0 && call_cdecl(*this, gva::ObjTestFlags, self, {load32(owner_rec), mask}) != 0;
    };
    const uint32_t phase = load32(kMatchPhase), before = load32(kPrevMatchPhase);
    if (phase > kLastPhase) {
        plain();
    } else {
        switch (GuestVa entry = jump_table_entry(kPhaseCases, phase)) {
            case 0x0A30AF:
                camera_steps::set3(s + kStateFocus, load32(ball), camera_steps::kF0, load32(ball + 8));
                break;
            case 0x0A30DF:
                if (before != 2) reset();
                limited(ball);
                store32(sub2, 1);
                break;
            case 0x0A3140:
                if (owner_flags(kOwnerFlagsHeld)) {
                    limited(ball);
                } else {
                    reset();
                    plain();
                }
                store32(sub1, 1);
                store32(sub2, 1);
                break;
            case 0x0A31EE:
                if (before != 3 && owner_flags(kOwnerFlagsControl) && before != 4) reset();
                if (before == 5) {
                    reset();
                    limited(ball);
                    call_cdecl(*this, gva::ClampToPitch, self,
                               {s + kStateFocusStart, load32(ball), camera_steps::kF0, load32(ball + 8)});
                } else {
                    limited(load32(owner_rec) != 0 ? load32(owner_rec) + kPlayerPosition : ball);
                    store32(sub1, 1);
                    store32(sub2, 1);
                }
                break;
            case 0x0A3326:
            case 0x0A347C:
                limited(ball);
                store32(sub1, 1);
                store32(sub2, 1);
                break;
            case 0x0A3355:
                limited(ball);
                if (before != 6) {
                    reset();
                    camera_steps::sub3(*this, s + kStateEyeOffset, s + kStateEye, ball);
                    camera_steps::sub3(*this, s + kStateLookAtOffset, s + kStateLookAt, ball);
                    store32(s + kStateEyeOffset + 4, camera_steps::kF0);
                    store32(s + kStateLookAtOffset + 4, camera_steps::kF0);
                }
                store32(carry, 1);
                break;
            case 0x0A345B:
                plain();
                break;
            case 0x0A34AB:
            case 0x0A34DA:
                plain();
                store32(sub1, 1);
                store32(sub2, 0);
                break;
            case 0x0A3509:
            case 0x0A3560:
            case 0x0A358C:
                plain();
                store32(sub1, 1);
                store32(sub2, 1);
                break;
            case 0x0A3538:
                plain();
                store32(sub1, 1);
                break;
            case 0x0A35B8:
                call_cdecl(*this, gva::CrtPrintf, self, {kDiagnosticText});
                break;
            default:
                frame_leave();
                return jump_indirect(entry);
        }
    }
    const uint32_t id = load32(s + kStateId);
    if (id == kDepthView || id == kDepthViewB) {
        fld_f32(s + kStateFocus + 8);
        fdiv(K(kDepthDivisor));
        fmul(K(id == kDepthView ? kDepthView7 : kDepthView5));
        fstp_f32(s + kStateFocus + 8);
    }
    for (uint32_t w : {7u, 4u, 14u, 15u, 8u})
        if (load32(kMatchSituation) == w) {
            store32(sub1, 1);
            break;
        }
    if (load32(s + kStateId) == kFlatView) {
        store32(s + kStateFocus + 8, camera_steps::kF0);
        store32(s + kStateFocusStep + 8, camera_steps::kF0);
    }
    if (load32(s + kStateId) == kBehindBallView) {
        store32(side, 0);
        if (call_cdecl(*this, gva::IsPlayer, self, {load32(slot7)}) != 0)
            store32(side, load32(load32(slot7) + kPlayerSide));
        else if (call_cdecl(*this, gva::IsPlayer, self, {load32(side_player)}) != 0)
            store32(side, load32(load32(side_player) + kPlayerSide));
        const uint32_t ends = call_cdecl(*this, gva::PeriodSwapsEnds, self) != 0 ? 1 : 0;
        const GuestVa g = tmp;
        camera_steps::set3(g, load32(side) == ends ? f(1800.0f) : f(-1800.0f), f(20.0f), camera_steps::kF0);
        camera_steps::sub3(*this, d, ball, g);
        call_cdecl(*this, gva::EngVec3Normalize, self, {d, d});
        fpop();
        scale3(*this, d, kBehindBall);
        // The eye's three floats, formed in turn into the direction's own words.
        fld_f32(ball + 0);
        fadd(loadf32(d + 0));
        fstp_f32(d + 0);
        fld_f32(ball + 4);
        fadd(K(kAboveBall));
        fstp_f32(d + 4);
        fld_f32(ball + 8);
        fadd(loadf32(d + 8));
        fstp_f32(d + 8);
        call_cdecl(*this, gva::Vec3Set, self, {s + kStateEye, load32(d), load32(d + 4), load32(d + 8)});
        call_cdecl(*this, gva::Vec3Set, self, {s + kStateLookAt, load32(g), load32(g + 4), load32(g + 8)});
    } else if (load32(s + kStateId) == kExtraView) {
        const GuestVa e = call_cdecl(*this, gva::GetExtraPlayer, self, {0}) + kPlayerPosition;
        call_cdecl(*this, gva::Vec3Set, self, {s + kStateEye, load32(e), f(100.0f), load32(e + 8)});
        // The owner's place in phases 3 and 4 (the ball's without an owner record), else the ball's.
        GuestVa t = ball;
        if ((phase == 3 || phase == 4) && load32(owner) != kNoOwner && load32(owner_rec) != 0)
            t = load32(owner_rec) + kPlayerPosition;
        fld_f32(t);
        fsub(loadf32(e));
        fstp_f32(d + 0);
        store32(d + 4, camera_steps::kF0);
        fld_f32(t + 8);
        fsub(loadf32(e + 8));
        fstp_f32(d + 8);
        call_cdecl(*this, gva::EngVec3Normalize, self, {d, d});
        fpop();
        scale3(*this, d, kExtraReach);
        fld_f32(e);
        fadd(loadf32(d + 0));
        fstp_f32(tmp + 0);
        fld_f32(e + 8);
        fadd(loadf32(d + 8));
        fstp_f32(tmp + 8);
        call_cdecl(*this, gva::Vec3Set, self, {s + kStateLookAt, load32(tmp), f(50.0f), load32(tmp + 8)});
        call_cdecl(*this, gva::Vec3Set, self, {s + kStateUp, camera_steps::kF0, camera_steps::kF1, camera_steps::kF0});
    } else {
        if (load32(sub1) != 0) {
            call_cdecl(*this, gva::SteerCameraViewToFocus, self, {s});
            if (load32(s + kStateId) == kFlatView) store32(s + kStateVelocity + 8, camera_steps::kF0);
        }
        if (load32(sub2) != 0) call_cdecl(*this, gva::FollowCameraViewFocus, self, {s});
        if (load32(carry) != 0) call_cdecl(*this, gva::AnchorCameraViewToBall, self, {s});
    }
    camera_steps::sub3(*this, s + kStateFocusStep, s + kStateFocus, s + kStateFocusStart);
    frame_leave();
    ret();
}
