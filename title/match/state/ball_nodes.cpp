// The ball's two scene nodes and its orbit frames, kept in step with the ball record: each tick
// the ball node turns by the spin about the ball's own centre (only when the ball moved) and
// stands at the ball, re-orthonormalised, and its matrix is saved; in the replay modes 4 and 1 the
// node then takes the replay's matrix for drawing, and at the end of the frame modes 4 and 2 put
// the saved one back. The shadow node lies flat, scaled, on the ground under the ball. The three
// orbit frames follow the flight line and turn about it for the effect code. Each call inside a
// routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/match/state/ball_scene.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"
#include "title/math/math_names.h"

GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeScale, 0x1AF0BD)
GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)
GUEST_EXTERN(EngVec3Length, 0x1AFF4C)
GUEST_EXTERN(Vec3NearlyEqual, 0x06EA9F)

// Routines of families beside and above this one.
GUEST_EXTERN(StateBGetMode, 0x132796)
GUEST_EXTERN(ReplayGetSceneMatrix, 0x132A11)

using namespace match_block;

namespace guest {
namespace {
using ball_scene::kNodeMatrix;
constexpr GuestVa kZero = 0x2311D8, kOne = 0x2311C8, kSpinAngle = 0x231F90;
// The angle offsets of frames 2 and 3 and the angle's limit.
constexpr GuestVa kFrame2Offset = 0x232038, kFrame3Offset = 0x231F7C, kAngleLimit = 0x2320D4;
constexpr uint32_t kShadowScaleBits = 0x3F5C28F6;  // 0.86
constexpr float kRestTolerance = 0.0001f, kStartStep = 55.0f, kStartRadius = 5.0f;
constexpr uint32_t kReplace = 0, kBefore = 1, kAfter = 2;
constexpr uint32_t kMatrixWords = 16;

void copy_matrix(GuestVa to, GuestVa from) {
    for (uint32_t i = 0; i < kMatrixWords; ++i) store32(to + 4 * i, load32(from + 4 * i));
}

void set3(GuestVa v, float x, float y, float z) {
    storef32(v + 0, x);
    storef32(v + 4, y);
    storef32(v + 8, z);
}

// Frame 1, 2 or 3 turned about its own z axis (the flight direction) by the angle pushed last,
// then moved off the flight line by its own row 0 times the radius.
void turn_frame(Routine& rt, GuestVa frame, GuestVa axis, GuestVa offset, GuestVa self) {
    push32(kBefore);
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(axis);
    push32(frame);
    rt.call(gva::EngMatrixRotate, self);
    pop_args(16);
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(frame + c);
        rt.fmul(loadf32(match_block::kOrbitRadius));
        rt.fstp_f32(offset + c);
    }
    call_cdecl(rt, gva::EngMatrixTranslate, self, {frame, offset, kAfter});
}
}  // namespace
}  // namespace guest

// (): the three orbit frames along the flight line: each made (r, u, d, p) with d the direction of
// vec9, u up and r = d x u, then turned about d by the orbit angle (frames 2 and 3 by the angle
// plus their offsets) and moved off the line by the radius along its own row 0; the angle steps
// on and folds back above its limit. A ball without speed leaves the frames and the angle.
GUEST_FUNCTION(UpdateBallOrbitFrames, 0x096F19) {
    constexpr GuestVa self = gva::UpdateBallOrbitFrames;
    frame_enter(80);
    const GuestVa p = cpu.ebp - 16, d = cpu.ebp - 32, u = cpu.ebp - 48, r = cpu.ebp - 64, z = cpu.ebp - 80;
    call_cdecl(*this, gva::Vec3Length, self, {kVec9});
    if (!(fcomp(K(guest::kZero)) & kAbove)) {
        frame_leave();
        ret();
        return;
    }
    for (uint32_t c = 0; c < 12; c += 4) store32(p + c, load32(kVec0 + c));
    for (uint32_t c = 0; c < 12; c += 4) store32(d + c, load32(kVec9 + c));
    call_cdecl(*this, gva::EngVec3Normalize, self, {d, d});
    fpop();
    guest::set3(u, 0.0f, 1.0f, 0.0f);
    // r = (d.y u.z - d.z u.y, d.z u.x - d.x u.z, d.x u.y - d.y u.x).
    const uint32_t comps[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t a = 4 * comps[c][0], b = 4 * comps[c][1];
        fld_f32(d + a);
        fmul(loadf32(u + b));
        fld_f32(d + b);
        fmul(loadf32(u + a));
        fsubp(1);
        fstp_f32(r + 4 * c);
    }
    for (const GuestVa f : {kOrbitFrame1, kOrbitFrame2, kOrbitFrame3}) {
        for (uint32_t c = 0; c < 12; c += 4) {
            store32(f + 48 + c, load32(p + c));
            store32(f + 16 + c, load32(u + c));
            store32(f + 0 + c, load32(r + c));
            store32(f + 32 + c, load32(d + c));
        }
    }
    for (const GuestVa f : {kOrbitFrame1, kOrbitFrame2, kOrbitFrame3})
        call_cdecl(*this, gva::EngMatrixMarkChanged, self, {f});
    guest::set3(z, 0.0f, 0.0f, 1.0f);
    const GuestVa offset = p;  // p is not needed again
    fld_f32(kOrbitAngle);
    guest::turn_frame(*this, kOrbitFrame1, z, offset, self);
    fld_f32(kOrbitAngle);
    fadd(K(guest::kFrame2Offset));
    guest::turn_frame(*this, kOrbitFrame2, z, offset, self);
    fld_f32(kOrbitAngle);
    fadd(K(guest::kFrame3Offset));
    guest::turn_frame(*this, kOrbitFrame3, z, offset, self);
    fld_f32(kOrbitAngle);
    fadd(loadf32(kOrbitStep));
    fstp_f32(kOrbitAngle);
    fld_f32(kOrbitAngle);
    if (fcomp(K(guest::kAngleLimit)) & kAbove) {
        fld_f32(guest::kAngleLimit);
        fsub(loadf32(kOrbitAngle));
        fstp_f32(kOrbitAngle);
    }
    frame_leave();
    ret();
}

// (): the ball node turned by the spin about the ball's centre when the ball moved (a spin of
// length len about its direction by len times the spin factor), placed at vec0,
// orthonormalised and saved; in the replay modes 4 and 1 then given the replay's matrix. The
// shadow node made the 0.86 scale, turned -90 about x and moved to (x, 0, z). Then the orbit
// frames.
GUEST_FUNCTION(UpdateBallSceneNodes, 0x096CEC) {
    constexpr GuestVa self = gva::UpdateBallSceneNodes;
    frame_enter(72);
    const GuestVa mode = cpu.ebp - 4, len = cpu.ebp - 8, v = cpu.ebp - 24, w = cpu.ebp - 40, x = cpu.ebp - 56;
    const GuestVa scale = cpu.ebp - 72;
    store32(mode, call_cdecl(*this, gva::StateBGetMode, self));
    if (load32(kBallNode) != 0) {
        const GuestVa t = load32(kBallNode) + kNodeMatrix + 48;
        for (uint32_t c = 0; c < 12; c += 4) {
            fld_f32(t + c);
            fchs();
            fstp_f32(w + c);
        }
        call_cdecl(*this, gva::EngNodeTranslate, self, {load32(kBallNode), w, guest::kAfter});
        if (call_cdecl(*this, gva::Vec3NearlyEqual, self, {kVec0, kVec5, float_arg(guest::kRestTolerance)}) == 0) {
            for (uint32_t c = 0; c < 12; c += 4) store32(v + c, load32(kVec4 + c));
            call_cdecl(*this, gva::EngVec3Length, self, {v});
            fstp_f32(len);
            fld_f32(len);
            if (!(fcomp(K(guest::kZero)) & kEqual)) {
                for (uint32_t c = 0; c < 12; c += 4) {
                    fld_f32(guest::kOne);
                    fdiv(loadf32(len));
                    fmul(loadf32(v + c));
                    fstp_f32(v + c);
                }
                fld_f32(len);
                fmul(K(guest::kSpinAngle));
                push32(guest::kAfter);
                cpu.esp -= 4;
                fstp_f32(cpu.esp);
                push32(v);
                push32(load32(kBallNode));
                call(gva::EngNodeRotate, self);
                pop_args(16);
            }
        }
        for (uint32_t c = 0; c < 12; c += 4) store32(w + c, load32(kVec0 + c));
        call_cdecl(*this, gva::EngNodeTranslate, self, {load32(kBallNode), w, guest::kAfter});
        const GuestVa m = load32(kBallNode) + kNodeMatrix;
        call_cdecl(*this, gva::EngMatrixOrthoNormalize, self, {m, m});
        guest::copy_matrix(kSavedBallMatrix, load32(kBallNode) + kNodeMatrix);
        if (load32(mode) == 4 || load32(mode) == 1)
            guest::copy_matrix(load32(kBallNode) + kNodeMatrix, call_cdecl(*this, gva::ReplayGetSceneMatrix, self));
    }
    if (load32(kShadowNode) != 0) {
        for (uint32_t c = 0; c < 12; c += 4) store32(scale + c, guest::kShadowScaleBits);
        call_cdecl(*this, gva::EngNodeScale, self, {load32(kShadowNode), scale, guest::kReplace});
        guest::set3(x, 1.0f, 0.0f, 0.0f);
        call_cdecl(*this, gva::EngNodeRotate, self, {load32(kShadowNode), x, float_arg(-90.0f), guest::kAfter});
        store32(w + 0, load32(kVec0 + 0));
        storef32(w + 4, 0.0f);
        store32(w + 8, load32(kVec0 + 8));
        call_cdecl(*this, gva::EngNodeTranslate, self, {load32(kShadowNode), w, guest::kAfter});
    }
    call(gva::UpdateBallOrbitFrames, self);
    frame_leave();
    ret();
}

// (): the orbit step 55, the radius 5 and the angle 0, in that order; the three frames each a copy
// of the ball node's matrix, or the identity without a node.
GUEST_FUNCTION(InitBallOrbitFrames, 0x093C80) {
    frame_enter();
    storef32(kOrbitStep, guest::kStartStep);
    storef32(kOrbitRadius, guest::kStartRadius);
    storef32(kOrbitAngle, 0.0f);
    const GuestVa node = load32(kBallNode);
    for (const GuestVa f : {kOrbitFrame1, kOrbitFrame2, kOrbitFrame3}) {
        if (node != 0)
            guest::copy_matrix(f, node + guest::kNodeMatrix);
        else
            guest::ball_scene::write_identity(f);
    }
    frame_leave();
    ret();
}

// (): at the end of the frame, in the replay modes 4 and 2, the saved live matrix back into the
// ball node, which is marked dirty.
GUEST_FUNCTION(UpdateMatchNodes, 0x097315) {
    constexpr GuestVa self = gva::UpdateMatchNodes;
    frame_enter();
    const uint32_t mode = call_cdecl(*this, gva::StateBGetMode, self);
    if ((mode == 4 || mode == 2) && load32(kBallNode) != 0) {
        guest::copy_matrix(load32(kBallNode) + guest::kNodeMatrix, kSavedBallMatrix);
        call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(kBallNode)});
    }
    frame_leave();
    ret();
}
