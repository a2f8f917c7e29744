// The official's direction rig and detail levels. The rig holds four nodes at rotated copies of
// the current set-up's direction vector, hung under one root, and a node at the origin; the
// group's drawing reads it through the group's user word. The group callback gives the member
// its detail level by its depth in front of the camera, against three ascending thresholds.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/setup/official_names.h"

// Engine routines no engine header names.
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)  // (node, vector, mode): mode 0 the pure translation
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)   // (parent, child)

// Routines of families above this one.
GUEST_EXTERN(SetupGetWord40, 0x14FA8C)    // (setup id) -> the entry's direction count
GUEST_EXTERN(SetupGetScaled44, 0x14FABD)  // (setup id) -> st(0): the entry's scaled value
GUEST_EXTERN(SetupGetEntry, 0x14FB1F)     // (setup id) -> the entry, 0 for an invalid id

namespace guest {
namespace {
using namespace official;

// DirectionRig: four child nodes, four values, the origin node, the count and the drawing index.
constexpr uint32_t kRigChildren = 0, kRigValues = 16, kRigOrigin = 32, kRigCount = 36, kRigIndex = 40;
constexpr uint32_t kMaxCount = 4, kModeOneIndex = 5, kOtherIndex = 6;
constexpr GuestVa kFullTurn = 0x2320D4, kThresholds = 0x2B7448, kEngGlobals = 0x3F3120;
constexpr uint32_t kOne = 0x3F800000, kRange = 0x44BB8000;  // 1.0, 1500.0
constexpr uint32_t kViewCamera = 4, kLevels = 3;

// The frame of BuildDirectionRig: the axis, the rotation, the rotated vector, the origin, the
// value, the angle and its step, the divisor.
constexpr uint32_t kAxis = 12, kMatrix = 76, kVector = 92, kOrigin = 104, kValue = 108, kAngle = 112, kStep = 116,
                   kDivisor = 120, kRigLocals = 120;
}  // namespace
}  // namespace guest

// (group, rig, mode, setup id) -> 1 when the rig was built; a failure destroys the nodes made and
// leaves the group's settings and the rig root as they were.
GUEST_FUNCTION(BuildDirectionRig, 0x12D5E7) {
    constexpr GuestVa self = gva::BuildDirectionRig;
    frame_enter(kRigLocals);
    const GuestVa rig = arg32(1);
    const GuestVa axis = cpu.ebp - kAxis, matrix = cpu.ebp - kMatrix, vector = cpu.ebp - kVector,
                  origin = cpu.ebp - kOrigin;
    store32(axis + 0, 0), store32(axis + 4, kOne), store32(axis + 8, 0);
    uint32_t count = call_cdecl(*this, gva::SetupGetWord40, self, {arg32(3)});
    if (count > kMaxCount) count = 1;
    store32(rig + kRigCount, count);
    store32(rig + kRigIndex, arg32(2) == 1 ? kModeOneIndex : kOtherIndex);
    cpu.eax = 0;
    const GuestVa root = call_cdecl(*this, gva::EngNodeCreate, self);
    if (root == 0) {
        frame_leave();
        return ret();
    }
    store32(rig + kRigOrigin, call_cdecl(*this, gva::EngNodeCreate, self));
    if (load32(rig + kRigOrigin) == 0) {
        call_cdecl(*this, gva::EngNodeDestroy, self, {root});
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(origin + 0, 0), store32(origin + 4, 0), store32(origin + 8, 0);
    call_cdecl(*this, gva::EngNodeTranslate, self, {load32(rig + kRigOrigin), origin, 0});
    const GuestVa entry = call_cdecl(*this, gva::SetupGetEntry, self, {arg32(3)});
    if (entry == 0) {
        call_cdecl(*this, gva::EngNodeDestroy, self, {load32(rig + kRigOrigin)});
        store32(rig + kRigOrigin, 0);
        call_cdecl(*this, gva::EngNodeDestroy, self, {root});
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    push32(arg32(3));
    call(gva::SetupGetScaled44, self);
    pop_args(4);
    fstp_f32(cpu.ebp - kValue);
    // A count of 0 stays in the rig but steps the angle as a count of 1 would.
    store32(cpu.ebp - kDivisor, count != 0 ? count : 1);
    store32(cpu.ebp - kAngle, 0);
    bool failed = false;
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa child = rig + kRigChildren + 4 * k;
        store32(child, call_cdecl(*this, gva::EngNodeCreate, self));
        if (load32(child) == 0) {
            for (uint32_t j = 0; j < k; ++j) {
                call_cdecl(*this, gva::EngNodeDestroy, self, {load32(rig + kRigChildren + 4 * j)});
                store32(rig + kRigChildren + 4 * j, 0);
            }
            call_cdecl(*this, gva::EngNodeDestroy, self, {load32(rig + kRigOrigin)});
            store32(rig + kRigOrigin, 0);
            call_cdecl(*this, gva::EngNodeDestroy, self, {root});
            failed = true;
            break;
        }
        call_cdecl(*this, gva::EngMatrixRotate, self, {matrix, axis, load32(cpu.ebp - kAngle), 0});
        call_cdecl(*this, gva::EngTransformVectors, self, {vector, entry, 1, matrix});
        call_cdecl(*this, gva::EngNodeTranslate, self, {load32(child), vector, 0});
        call_cdecl(*this, gva::EngNodeMarkDirty, self, {load32(child)});
        store32(rig + kRigValues + 4 * k, load32(cpu.ebp - kValue));
        call_cdecl(*this, gva::EngNodeAddChild, self, {root, load32(child)});
        fld_f32(kFullTurn);
        fild32(cpu.ebp - kDivisor);
        fdivp(1);
        fstp_f32(cpu.ebp - kStep);
        fld_f32(cpu.ebp - kAngle);
        fadd(loadf32(cpu.ebp - kStep));
        fstp_f32(cpu.ebp - kAngle);
    }
    cpu.eax = 0;
    if (!failed) {
        call_cdecl(*this, gva::EngNodeMarkDirty, self, {root});
        call_cdecl(*this, gva::EngGroupSetShadowSet, self, {arg32(0), rig});
        call_cdecl(*this, gva::EngGroupSetLevelDistance, self, {arg32(0), kRange});
        call_cdecl(*this, gva::EngGroupSetLevelCallback, self, {arg32(0), gva::SelectDetailLevel, 0});
        store32(kDirectionRigRoot, root);
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// (group, member index) -> the first level whose threshold the member's depth lies below, 3 when
// none (a NaN depth too). Each difference, product and sum is kept as a single.
GUEST_FUNCTION(SelectDetailLevel, 0x12D8EE) {
    constexpr GuestVa self = gva::SelectDetailLevel;
    frame_enter(28);
    const GuestVa d = cpu.ebp - 12, depth = cpu.ebp - 16, p = cpu.ebp - 28;
    const GuestVa member = call_cdecl(*this, gva::EngGroupGetMember, self, {arg32(0), arg32(1)});
    const GuestVa camera = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(load32(kEngGlobals) + kViewCamera)});
    const GuestVa node = call_cdecl(*this, gva::EngGroupMemberGetNode, self, {member});
    const GuestVa world = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {node});
    for (uint32_t i = 0; i < 3; ++i) {
        fld_f32(world + 48 + 4 * i);
        fsub(loadf32(camera + 48 + 4 * i));
        fstp_f32(d + 4 * i);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        fld_f32(d + 4 * i);
        fmul(loadf32(camera + 32 + 4 * i));
        fstp_f32(p + 4 * i);
    }
    fld_f32(p + 0);
    fadd(loadf32(p + 4));
    fstp_f32(depth);
    fld_f32(depth);
    fadd(loadf32(p + 8));
    fstp_f32(depth);
    uint32_t level = 0;
    while (level < kLevels) {
        fld_f32(depth);
        if (fcomp(loadf32(kThresholds + 4 * level)) & kBelow) break;
        ++level;
    }
    cpu.eax = level;
    frame_leave();
    ret();
}
