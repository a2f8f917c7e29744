// The pad-steered cameras. View 0 hands the title camera to the free camera, which pad 0 flies:
// the triggers dolly it along its viewing axis, the right stick's accumulators turn it on the
// spot; its position is copied to the block each frame. The fly camera takes both sticks, the
// black button and the left trigger of the pad a screen chose. The helpers move the camera's node
// in three translations: to the origin's side of its position, by the move, and back; so a turn
// happens about the camera's own position. Without a title camera the pad-steered routines do
// nothing.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/input/input_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(EngNodeTranslate, 0x1AF092)       // (node, vector, mode 0 set, 2 add) -> node
GUEST_EXTERN(EngNodeOrthoNormalize, 0x1AF1EA)  // (node)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)   // (matrix) -> matrix
GUEST_EXTERN(PadGetCalibratedControl, 0x01A504)  // (pad, control) -> al
GUEST_EXTERN(ReturnZeroWithFrame, 0x01987E)
GUEST_EXTERN(Vec3Set, 0x06E2CF)  // (out, x, y, z)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(AxisRampA, 0x072FD0)            // -> pad 0's right-stick x accumulator
GUEST_EXTERN(AxisRampB, 0x073092)            // -> pad 0's right-stick y accumulator
GUEST_EXTERN(PadZeroControl8Held, 0x073154)  // -> 1 while pad 0's left trigger is down
GUEST_EXTERN(PadZeroControl9Held, 0x07316D)  // -> 1 while pad 0's right trigger is down
GUEST_EXTERN(PadZeroPressAmount, 0x073186)   // -> the pressed trigger's amount
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)

namespace guest {
namespace {
using namespace ::camera_block;
using camera_steps::copy3;

// The node rows the moves read: side, up, viewing axis and position.
constexpr uint32_t kRowSide = kNodeMatrix, kRowUp = kNodeMatrix + 16, kRowView = kNodeMatrix + 32,
                   kRowPosition = kNodeMatrix + 48;
constexpr uint32_t kAdd = 2, kSet = 0, kOwnFrame = 1, kParentFrame = 2;
// The factor of the first translation, the dolly factors of the two modes (also the pads' stick
// and lift divisor), the turn factors of the free and the fly camera.
constexpr GuestVa kAway = 0x231228, kDollyNear = 0x231210, kDollyFar = 0x231260, kYawStep = 0x2320E4,
                  kPitchStep = 0x2320E8, kFlyYaw = 0x2311F4, kFlyPitch = 0x2320EC;
// The word a forced free view keeps.
constexpr GuestVa kForcedValue = 0x264FAC;

void scale3(Routine& rt, GuestVa out, GuestVa in, GuestVa factor_va) {
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(in + c);
        rt.fmul(loadf32(factor_va));
        rt.fstp_f32(out + c);
    }
}
void translate(Routine& rt, GuestVa node, GuestVa v, uint32_t mode, GuestVa self) {
    call_cdecl(rt, gva::EngNodeTranslate, self, {node, v, mode});
}

// The three translations round a move: p (the position at entry) x F(0x231228), then the move v
// that `move` fills, then p. Locals: p, the scaled p, v, and a float.
constexpr uint32_t kMoveLocals = 40;
template <typename Move>
void move_node(Routine& rt, GuestVa node, GuestVa self, Move move) {
    const GuestVa p = cpu.ebp - 12, q = cpu.ebp - 24, v = cpu.ebp - 36;
    copy3(p, node + kRowPosition);
    move(v, 0);
    scale3(rt, q, p, kAway);
    translate(rt, node, q, kAdd, self);
    move(v, 1);
    translate(rt, node, v, kAdd, self);
    translate(rt, node, p, kAdd, self);
}

// The dolly of DollyCamera and DollyCameraStep: row 2 (read after the first translation) times
// the factor, times the amount at `amount` when given; any other choice moves by row 2 as it
// stood at entry, unscaled.
void dolly(Routine& rt, GuestVa node, GuestVa factor, GuestVa amount, GuestVa self) {
    const GuestVa k = cpu.ebp - 40;
    move_node(rt, node, self, [&](GuestVa v, int when) {
        if (factor == 0) {
            if (when == 0) copy3(v, node + kRowView);
            return;
        }
        if (when == 0) return;
        rt.fld_f32(factor);
        if (amount != 0) rt.fmul(loadf32(amount));
        rt.fstp_f32(k);
        scale3(rt, v, node + kRowView, k);
    });
}

// out = a x b by the rule x = a.y b.z - a.z b.y, and so on.
void cross_rows(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
    constexpr uint32_t kNext[3][2] = {{4, 8}, {8, 0}, {0, 4}};
    for (uint32_t c = 0; c < 3; ++c) {
        rt.fld_f32(a + kNext[c][0]);
        rt.fmul(loadf32(b + kNext[c][1]));
        rt.fld_f32(a + kNext[c][1]);
        rt.fmul(loadf32(b + kNext[c][0]));
        rt.fsubp(1);
        rt.fstp_f32(out + 4 * c);
    }
}

GuestVa title_camera() { return load32(kTitleCamera); }

// Pushes the float st(0) as an argument word.
void push_st(Routine& rt) {
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
}
}  // namespace
}  // namespace guest

// (camera, mode, amount): mode 0 dollies by F(0x231210) x amount, mode 1 by F(0x231260) x amount
// along the viewing axis; any other mode by the viewing axis itself.
GUEST_FUNCTION(DollyCamera, 0x0996C4) {
    using namespace guest;
    constexpr GuestVa self = gva::DollyCamera;
    if (stack_arg32(0) == 0) return ret();
    frame_enter(kMoveLocals + 4);
    const GuestVa amount = cpu.ebp - 44;
    fild32(arg_addr(2));
    fstp_f32(amount);
    const uint32_t mode = arg32(1);
    const GuestVa factor = mode == 0 ? kDollyNear : mode == 1 ? kDollyFar : 0;
    dolly(*this, load32(arg32(0) + kViewNode), factor, amount, self);
    frame_leave();
    ret();
}

// (camera, direction): by F(0x231210) for direction 1, F(0x231260) for 255, else the unscaled axis.
GUEST_FUNCTION(DollyCameraStep, 0x099587) {
    using namespace guest;
    constexpr GuestVa self = gva::DollyCameraStep;
    if (stack_arg32(0) == 0) return ret();
    frame_enter(kMoveLocals);
    const uint32_t direction = arg32(1);
    const GuestVa factor = direction == 1 ? kDollyNear : direction == 255 ? kDollyFar : 0;
    dolly(*this, load32(arg32(0) + kViewNode), factor, 0, self);
    frame_leave();
    ret();
}

// (camera, axis, distance): along the viewing axis (0), the up axis (1) or the side axis (2),
// read at entry. Any other axis moves nothing (the three translations still run).
GUEST_FUNCTION(MoveCameraAlongAxis, 0x098B21) {
    using namespace guest;
    constexpr GuestVa self = gva::MoveCameraAlongAxis;
    if (stack_arg32(0) == 0) return ret();
    frame_enter(kMoveLocals);
    const GuestVa node = load32(arg32(0) + kViewNode);
    const uint32_t axis = arg32(1);
    move_node(*this, node, self, [&](GuestVa v, int when) {
        if (when != 0) return;
        if (axis > 2) {
            camera_steps::set3(v, camera_steps::kF0, camera_steps::kF0, camera_steps::kF0);
            return;
        }
        const GuestVa row = axis == 0 ? kRowView : axis == 1 ? kRowUp : kRowSide;
        scale3(*this, v, node + row, arg_addr(2));
    });
    frame_leave();
    ret();
}

// (camera, point (not read), yaw, pitch): turned on the spot in its own frame, re-orthonormalised
// and levelled: the side axis loses its height before the axes are rebuilt, so a turn takes out
// any roll.
GUEST_FUNCTION(TurnCameraInPlace, 0x09981D) {
    using namespace guest;
    constexpr GuestVa self = gva::TurnCameraInPlace;
    if (stack_arg32(0) == 0) return ret();
    frame_enter(36);
    const GuestVa p = cpu.ebp - 12, q = cpu.ebp - 24, axis = cpu.ebp - 36;
    const GuestVa node = load32(arg32(0) + kViewNode), m = node + kNodeMatrix;
    copy3(p, node + kRowPosition);
    scale3(*this, q, p, kAway);
    translate(*this, node, q, kAdd, self);
    camera_steps::set3(axis, camera_steps::kF0, camera_steps::kF1, camera_steps::kF0);
    call_cdecl(*this, gva::EngMatrixRotate, self, {m, axis, arg32(2), kOwnFrame});
    camera_steps::set3(axis, camera_steps::kF1, camera_steps::kF0, camera_steps::kF0);
    call_cdecl(*this, gva::EngMatrixRotate, self, {m, axis, arg32(3), kOwnFrame});
    call_cdecl(*this, gva::EngNodeOrthoNormalize, self, {node});
    store32(node + kRowSide + 4, camera_steps::kF0);
    call_cdecl(*this, gva::EngVec3Normalize, self, {node + kRowSide, node + kRowSide});
    fpop();
    cross_rows(*this, node + kRowUp, node + kRowView, node + kRowSide);
    call_cdecl(*this, gva::EngVec3Normalize, self, {node + kRowUp, node + kRowUp});
    fpop();
    cross_rows(*this, node + kRowSide, node + kRowUp, node + kRowView);
    call_cdecl(*this, gva::EngMatrixMarkChanged, self, {m});
    translate(*this, node, p, kAdd, self);
    frame_leave();
    ret();
}

// Each camera frame in view 0: pad 0's triggers dolly the title camera (both with the amount the
// pad routine gives, the left trigger's while it is down), a changed right-stick accumulator is
// read again and turns it, and its position is copied to the block.
GUEST_FUNCTION(UpdateFreeCamera, 0x098C8A) {
    using namespace guest;
    constexpr GuestVa self = gva::UpdateFreeCamera;
    const GuestVa camera = title_camera();
    if (camera == 0) return ret();
    frame_enter(8);
    const GuestVa x = cpu.ebp - 4, y = cpu.ebp - 8;
    const uint32_t direction = call_cdecl(*this, gva::ReturnZeroWithFrame, self);
    const uint32_t l = call_cdecl(*this, gva::PadZeroControl8Held, self);
    const uint32_t r = call_cdecl(*this, gva::PadZeroControl9Held, self);
    if (l == 1) call_cdecl(*this, gva::DollyCamera, self, {camera, 0, call_cdecl(*this, gva::PadZeroPressAmount, self)});
    if (r == 1) call_cdecl(*this, gva::DollyCamera, self, {camera, 1, call_cdecl(*this, gva::PadZeroPressAmount, self)});
    if (direction != 0) call_cdecl(*this, gva::DollyCameraStep, self, {camera, direction});
    store32(x, call_cdecl(*this, gva::AxisRampA, self));
    store32(y, call_cdecl(*this, gva::AxisRampB, self));
    const auto turn = [&] {
        fild32(y);
        fmul(K(kPitchStep));
        push_st(*this);
        fild32(x);
        fmul(K(kYawStep));
        push_st(*this);
        push32(kPointA);
        push32(camera);
        call(gva::TurnCameraInPlace, self);
        pop_args(16);
    };
    if (load32(x) != load32(kLastStickX)) {
        store32(x, call_cdecl(*this, gva::AxisRampA, self));
        if (load32(x) != 0) turn();
        store32(kLastStickX, load32(x));
    }
    if (load32(y) != load32(kLastStickY)) {
        store32(y, call_cdecl(*this, gva::AxisRampB, self));
        if (load32(y) != 0) turn();
        store32(kLastStickY, load32(y));
    }
    copy3(kFreePosition, load32(camera + kViewNode) + kRowPosition);
    frame_leave();
    ret();
}

// (pad, control) -> st(0): the calibrated stick deflection f = (c - 128) / F(0x231210), squared
// with its sign kept.
GUEST_FUNCTION(PadStickResponse, 0x098C35) {
    using namespace guest;
    constexpr GuestVa self = gva::PadStickResponse;
    frame_enter(8);
    const GuestVa n = cpu.ebp - 4, f = cpu.ebp - 8;
    const uint32_t c = call_cdecl(*this, gva::PadGetCalibratedControl, self, {arg32(0) & 0xFF, arg32(1) & 0xFF}) & 0xFF;
    store32(n, c - 128);
    fild32(n);
    fdiv(K(kDollyNear));
    fstp_f32(f);
    fld_f32(f);
    fld_f32(f);
    if (fcomp(K(kZero)) == kBelow) {
        fld_f32(f);
        fchs();
    } else {
        fld_f32(f);
    }
    fmulp(1);
    frame_leave();
    ret();
}

// (pad): both sticks of the pad fly the title camera: the black button lifts it, the left trigger
// lowers it (and wins), the right stick moves it sideways and along its view, the left stick
// turns it; the fly speed word scales every motion.
GUEST_FUNCTION(FlyCameraByPad, 0x099D2B) {
    using namespace guest;
    constexpr GuestVa self = gva::FlyCameraByPad;
    const GuestVa camera = title_camera();
    if (camera == 0) return ret();
    frame_enter(40);
    const GuestVa a = cpu.ebp - 4, b = cpu.ebp - 8, c = cpu.ebp - 12, d = cpu.ebp - 16, h = cpu.ebp - 20,
                  s = cpu.ebp - 24, t = cpu.ebp - 36;
    const GuestVa node = load32(camera + kViewNode);
    constexpr GuestVa kDeflections[4] = {0, 4, 8, 12};
    for (uint32_t k = 0; k < 4; ++k) {
        call_cdecl(*this, gva::PadStickResponse, self, {arg32(0) & 0xFF, 26 + k});
        fstp_f32(a - kDeflections[k]);
    }
    const uint32_t mask = call_cdecl(*this, gva::PadGetButtonMask, self, {arg32(0) & 0xFF});
    store32(h, float_arg(0.0f));
    if (mask & 0x10) store32(h, float_arg(-100.0f));
    if (mask & 0x100) store32(h, float_arg(100.0f));
    const int32_t speed = load_s32(kFlySpeed);
    store32(s, speed == 1 ? float_arg(0.25f) : speed == 3 ? float_arg(2.0f) : float_arg(1.0f));
    for (GuestVa v : {a, c, b, d, h}) {
        fld_f32(v);
        fmul(loadf32(s));
        fstp_f32(v);
    }
    fld_f32(h);
    fchs();
    fdiv(K(kDollyNear));
    const uint32_t lift = float_arg(0.0f);
    push32(lift);
    push_st(*this);
    push32(lift);
    push32(t);
    call(gva::Vec3Set, self);
    pop_args(16);
    translate(*this, node, t, kAdd, self);
    fld_f32(c);
    fchs();
    fdiv(K(kDollyNear));
    push_st(*this);
    push32(2);
    push32(camera);
    call(gva::MoveCameraAlongAxis, self);
    pop_args(12);
    fld_f32(d);
    fdiv(K(kDollyNear));
    push_st(*this);
    push32(0);
    push32(camera);
    call(gva::MoveCameraAlongAxis, self);
    pop_args(12);
    fld_f32(b);
    fdiv(K(kFlyPitch));
    push_st(*this);
    fld_f32(a);
    fchs();
    fdiv(K(kFlyYaw));
    push_st(*this);
    push32(kPointA);
    push32(camera);
    call(gva::TurnCameraInPlace, self);
    pop_args(16);
    frame_leave();
    ret();
}

// The fly camera with the pad a screen stored.
GUEST_FUNCTION(FlyCameraByStoredPad, 0x099D16) {
    call_cdecl(*this, gva::FlyCameraByPad, gva::FlyCameraByStoredPad, {load8(kFlyPad)});
    ret();
}

// (pad): kept for the fly camera; left in al.
GUEST_FUNCTION(SetFlyCameraPad, 0x099EEF) {
    const uint32_t pad = stack_arg32(0) & 0xFF;
    store8(kFlyPad, static_cast<uint8_t>(pad));
    cpu.eax = (cpu.eax & 0xFFFFFF00u) | pad;
    ret();
}

// -> al: the fly camera's pad.
GUEST_FUNCTION(GetFlyCameraPad, 0x099EFC) {
    cpu.eax = (cpu.eax & 0xFFFFFF00u) | load8(kFlyPad);
    ret();
}

// -> st(0): the heading the pads take stick directions relative to; 0 in period 4.
GUEST_FUNCTION(GetCameraInputHeading, 0x099CEC) {
    if (call_cdecl(*this, gva::GetMatchPeriod, gva::GetCameraInputHeading) == 4)
        fldz();
    else
        fld_f32(kHeading);
    ret();
}

// (value): kept in its title word; the current view becomes the free camera.
GUEST_FUNCTION(ForceFreeCameraView, 0x098AC4) {
    store32(guest::kForcedValue, stack_arg32(0));
    store32(kView, 0);
    ret();
}

// (point, axis, angle): the title camera placed at the point with its rotation reset, then turned
// about the parent's axis.
GUEST_FUNCTION(SetTitleCameraPose, 0x098ADB) {
    using namespace guest;
    constexpr GuestVa self = gva::SetTitleCameraPose;
    const GuestVa camera = title_camera();
    if (camera == 0) return ret();
    const GuestVa node = load32(camera + kViewNode);
    translate(*this, node, stack_arg32(0), kSet, self);
    call_cdecl(*this, gva::EngMatrixRotate, self, {node + kNodeMatrix, stack_arg32(1), stack_arg32(2), kParentFrame});
    ret();
}
