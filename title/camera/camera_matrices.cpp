// The two routines that turn camera points into a camera node's matrix: the title camera's from
// the camera block's eye point, look-at point and up vector, and a camera view's from its view
// state. Both build the look-at axes (forward towards the look-at point, right = up x forward,
// up = forward x right, each normalised, a zero-length one replaced by a fixed axis) and write
// them as the rows right, up, forward and position; the world's offset moves only the position.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>
#include <initializer_list>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/core/vector/eng_vec3_steps.h"

GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)  // (matrix) -> matrix
GUEST_EXTERN(Vec3Set, 0x06E2CF)               // (out, x, y, z)

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetTitleWorldPart68, 0x1629BA)  // -> the title world's offset vector, or 0

using namespace camera_block;

namespace guest {
namespace {
using camera_steps::kF0;
using camera_steps::kF1;
using camera_steps::kFMinus1;
using camera_steps::set3;

// The world offset: the title world's vector, or a cleared local where there is no world (the
// title has its world before its camera; a camera without one is placed as if at the origin).
GuestVa world_offset(Routine& rt, GuestVa zero, GuestVa self) {
    const GuestVa offset = call_cdecl(rt, gva::GetTitleWorldPart68, self);
    if (offset != 0) return offset;
    set3(zero, 0, 0, 0);
    return zero;
}

// out = a x b: (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x), each product and
// difference rounded as the precision control asks, stored as a float.
void cross(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
    constexpr uint32_t kPair[3][2] = {{4, 8}, {8, 0}, {0, 4}};
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t p = kPair[c][0], q = kPair[c][1];
        rt.fld_f32(a + p);
        rt.fmul(loadf32(b + q));
        rt.fld_f32(a + q);
        rt.fmul(loadf32(b + p));
        rt.fsubp(1);
        rt.fstp_f32(out + 4 * c);
    }
}

using eng_vec3::normalise;
using eng_vec3::zero_length;

// From a unit forward d and an up vector h: right r = h x d, (1, 0, 0) for a zero one, then up
// u = d x r, (0, 1, 0) for a zero one, each normalised.
void right_and_up(Routine& rt, GuestVa r, GuestVa u, GuestVa h, GuestVa d, GuestVa self) {
    cross(rt, r, h, d);
    if (zero_length(rt, r, self))
        set3(r, kF1, kF0, kF0);
    else
        normalise(rt, r, self);
    cross(rt, u, d, r);
    if (zero_length(rt, u, self))
        set3(u, kF0, kF1, kF0);
    else
        normalise(rt, u, self);
}

// The node's modelling matrix takes the rows right, up, forward and position (three floats each;
// the fourth float of a row keeps its value); then the matrix is marked changed and the node dirty.
void write_axes(Routine& rt, GuestVa node, GuestVa r, GuestVa u, GuestVa d, GuestVa p, GuestVa self) {
    const GuestVa m = node + kNodeMatrix;
    camera_steps::copy3(m + 0, r);
    camera_steps::copy3(m + 16, u);
    camera_steps::copy3(m + 32, d);
    camera_steps::copy3(m + 48, p);
    call_cdecl(rt, gva::EngMatrixMarkChanged, self, {m});
    call_cdecl(rt, gva::EngNodeMarkDirty, self, {node});
}

// push the float at va widened to a double / call _isnan / add esp, 8: eax non-zero for a NaN.
bool is_nan(Routine& rt, GuestVa va, GuestVa self) {
    rt.fld_f32(va);
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    rt.call_inline<CrtIsNan, 0, crt_is_nan_steps>(gva::CrtIsNan, self);
    pop_args(8);
    return cpu.eax != 0;
}

// The view placed across the pitch: the eye's z = factor x scale, the look-at point's z = factor
// x scale - the table's eye offset z.
void place_across(Routine& rt, GuestVa s, GuestVa f, GuestVa a, GuestVa scale) {
    rt.fld_f32(f);
    rt.fmul(K(scale));
    rt.fstp_f32(s + kStateEye + 8);
    rt.fld_f32(f);
    rt.fmul(K(scale));
    rt.fsub(loadf32(a + 8));
    rt.fstp_f32(s + kStateLookAt + 8);
}
constexpr int32_t kFarSituation = 26;
constexpr uint32_t kFarFactor = float_arg(1.3f);
}  // namespace
}  // namespace guest

// (camera block): the title camera's node matrix from the block's points A (eye), B (look-at) and
// C (up). While view 0 is current the free camera owns the matrix and nothing is written; a NaN
// anywhere in the axes or the eye gives the identity axes at the origin.
GUEST_FUNCTION(UpdateCameraMatrix, 0x09837B) {
    constexpr GuestVa self = gva::UpdateCameraMatrix;
    frame_enter(0x48);
    const GuestVa r = cpu.ebp - 0x0C, u = cpu.ebp - 0x18, d = cpu.ebp - 0x24, e = cpu.ebp - 0x30,
                  zero = cpu.ebp - 0x3C, node = cpu.ebp - 0x40, offset = cpu.ebp - 0x44;
    const GuestVa camera = call_cdecl(*this, gva::GetCurrentCamera, self);
    // Without a title camera there is no node to write.
    if (camera == 0) return frame_leave(), ret();
    store32(node, load32(camera + kViewNode));
    store32(offset, world_offset(*this, zero, self));
    if (load32(kView) == 0) return frame_leave(), ret();

    const GuestVa block = arg32(0);
    camera_steps::sub3(*this, d, block + kBlockPointB, block + kBlockPointA);
    camera_steps::add3(*this, e, block + kBlockPointA, load32(offset));
    if (zero_length(*this, d, self))
        set3(d, kF0, kF0, kF1);
    else
        normalise(*this, d, self);
    right_and_up(*this, r, u, arg32(0) + kBlockPointC, d, self);

    bool nan = false;
    for (GuestVa v : {r, u, d, e}) {
        for (uint32_t c = 0; c < 12 && !nan; c += 4) nan = is_nan(*this, v + c, self);
        if (nan) break;
    }
    if (nan) {
        set3(r, kF1, kF0, kF0);
        set3(u, kF0, kF1, kF0);
        set3(d, kF0, kF0, kF1);
        set3(e, kF0, kF0, kF0);
    }
    write_axes(*this, load32(node), r, u, d, e, self);
    frame_leave();
    ret();
}

// (view state): views 9, 17, 18 and 19 are first placed across the pitch by their table factor
// (view 9 with 1.3 while the match situation is 26); then the view's camera node looks from the
// eye point towards the look-at point, a zero-length look-at point counting as (0, 0, -1). A view
// whose camera could not be made keeps its placement and has no node to aim.
GUEST_FUNCTION(AimCameraView, 0x0A204D) {
    constexpr GuestVa self = gva::AimCameraView;
    frame_enter(0x70);
    const GuestVa t = cpu.ebp - 0x0C, h = cpu.ebp - 0x18, p = cpu.ebp - 0x24, d = cpu.ebp - 0x30,
                  r = cpu.ebp - 0x3C, u = cpu.ebp - 0x48, a = cpu.ebp - 0x54, zero = cpu.ebp - 0x60,
                  f = cpu.ebp - 0x64, offset = cpu.ebp - 0x68, node = cpu.ebp - 0x6C;
    store32(offset, world_offset(*this, zero, self));
    const GuestVa s = arg32(0);
    const uint32_t id = load32(s + kStateId);
    switch (id) {
        case 17:
        case 18:
            call_cdecl(*this, gva::GetCameraViewDefFactorA, self, {id, f});
            call_cdecl(*this, gva::FindCameraViewDef, self, {id, a});
            place_across(*this, s, f, a, kFactorAScale);
            break;
        case 19:
            call_cdecl(*this, gva::GetCameraViewDefFactorB, self, {id, f});
            call_cdecl(*this, gva::FindCameraViewDef, self, {id, a});
            place_across(*this, s, f, a, kFactorBScale);
            break;
        case 9:
            call_cdecl(*this, gva::GetCameraViewDefFactorA, self, {id, f});
            if (load_s32(kMatchSituation) == kFarSituation) store32(f, kFarFactor);
            call_cdecl(*this, gva::FindCameraViewDef, self, {id, a});
            place_across(*this, s, f, a, kFactorAScale);
            break;
        default:
            break;
    }
    // Never write through a camera that is not there.
    const GuestVa camera = load32(s + kStateCamera);
    if (camera == 0) return frame_leave(), ret();
    store32(node, load32(camera + kViewNode));

    camera_steps::copy3(t, s + kStateLookAt);
    camera_steps::copy3(h, s + kStateUp);
    camera_steps::copy3(p, s + kStateEye);
    if (zero_length(*this, t, self)) set3(t, kF0, kF0, kFMinus1);
    camera_steps::sub3(*this, d, t, p);
    // The forward direction is taken before the offset: only the position carries it.
    camera_steps::add3(*this, p, p, load32(offset));
    if (zero_length(*this, d, self))
        call_cdecl(*this, gva::Vec3Set, self, {d, kF0, kF0, kFMinus1});
    else
        normalise(*this, d, self);
    right_and_up(*this, r, u, h, d, self);
    write_axes(*this, load32(node), r, u, d, p, self);
    frame_leave();
    ret();
}
