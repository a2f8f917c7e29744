// The set-up's direction rig and detail level (rig_steps.h). Each call pushes the calling routine's
// own entry as its return address.
#include "title/setup/rig_steps.h"

#include "title/common/guest_conventions.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"

// Engine routines no engine header names.
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)  // (node, vector, mode): mode 0 the pure translation
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)   // (parent, child)

// Routines of families above this one.
GUEST_EXTERN(SetupGetWord40, 0x14FA8C)    // (setup id) -> the entry's direction count
GUEST_EXTERN(SetupGetScaled44, 0x14FABD)  // (setup id) -> st(0): the entry's scaled value
GUEST_EXTERN(SetupGetEntry, 0x14FB1F)     // (setup id) -> the entry, 0 for an invalid id

namespace guest::setup_steps {
namespace {
// DirectionRig: four child nodes, four values, the origin node, the count and the drawing index.
constexpr uint32_t kRigChildren = 0, kRigValues = 16, kRigOrigin = 32, kRigCount = 36, kRigIndex = 40;
constexpr uint32_t kMaxCount = 4, kModeOneIndex = 5, kOtherIndex = 6;
constexpr GuestVa kFullTurn = 0x2320D4, kEngGlobals = 0x3F3120;
constexpr uint32_t kOne = 0x3F800000, kRange = 0x44BB8000;  // 1.0, 1500.0
constexpr uint32_t kViewCamera = 4, kLevels = 3;
// The frame: the axis, the rotation, the rotated vector, the origin, the value, the angle and its
// step, the divisor (its 64-bit form below the rest).
constexpr uint32_t kAxis = 12, kMatrix = 76, kVector = 92, kOrigin = 104, kValue = 108, kAngle = 112, kStep = 116,
                   kDivisor = 120, kDivisorWide = 128;
}  // namespace

GuestVa build_direction_rig(Routine& rt, GuestVa self, GuestVa group, GuestVa rig, uint32_t mode, uint32_t setup,
                            GuestVa level_callback, bool wide_count) {
    const GuestVa axis = cpu.ebp - kAxis, matrix = cpu.ebp - kMatrix, vector = cpu.ebp - kVector, origin = cpu.ebp - kOrigin;
    store32(axis + 0, 0), store32(axis + 4, kOne), store32(axis + 8, 0);
    uint32_t count = call_cdecl(rt, gva::SetupGetWord40, self, {setup});
    if (count > kMaxCount) count = 1;
    store32(rig + kRigCount, count);
    store32(rig + kRigIndex, mode == 1 ? kModeOneIndex : kOtherIndex);
    const GuestVa root = call_cdecl(rt, gva::EngNodeCreate, self);
    if (root == 0) return 0;
    store32(rig + kRigOrigin, call_cdecl(rt, gva::EngNodeCreate, self));
    if (load32(rig + kRigOrigin) == 0) {
        call_cdecl(rt, gva::EngNodeDestroy, self, {root});
        return 0;
    }
    store32(origin + 0, 0), store32(origin + 4, 0), store32(origin + 8, 0);
    call_cdecl(rt, gva::EngNodeTranslate, self, {load32(rig + kRigOrigin), origin, 0});
    const GuestVa entry = call_cdecl(rt, gva::SetupGetEntry, self, {setup});
    if (entry == 0) {
        call_cdecl(rt, gva::EngNodeDestroy, self, {load32(rig + kRigOrigin)});
        store32(rig + kRigOrigin, 0);
        call_cdecl(rt, gva::EngNodeDestroy, self, {root});
        return 0;
    }
    push32(setup);
    rt.call(gva::SetupGetScaled44, self);
    pop_args(4);
    rt.fstp_f32(cpu.ebp - kValue);
    // A count of 0 stays in the rig but steps the angle as a count of 1 would.
    const uint32_t divisor = count != 0 ? count : 1;
    if (wide_count)
        store64(cpu.ebp - kDivisorWide, divisor);
    else
        store32(cpu.ebp - kDivisor, divisor);
    store32(cpu.ebp - kAngle, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        const GuestVa child = rig + kRigChildren + 4 * k;
        store32(child, call_cdecl(rt, gva::EngNodeCreate, self));
        if (load32(child) == 0) {
            for (uint32_t j = 0; j < k; ++j) {
                call_cdecl(rt, gva::EngNodeDestroy, self, {load32(rig + kRigChildren + 4 * j)});
                store32(rig + kRigChildren + 4 * j, 0);
            }
            call_cdecl(rt, gva::EngNodeDestroy, self, {load32(rig + kRigOrigin)});
            store32(rig + kRigOrigin, 0);
            call_cdecl(rt, gva::EngNodeDestroy, self, {root});
            return 0;
        }
        call_cdecl(rt, gva::EngMatrixRotate, self, {matrix, axis, load32(cpu.ebp - kAngle), 0});
        call_cdecl(rt, gva::EngTransformVectors, self, {vector, entry, 1, matrix});
        call_cdecl(rt, gva::EngNodeTranslate, self, {load32(child), vector, 0});
        call_cdecl(rt, gva::EngNodeMarkDirty, self, {load32(child)});
        store32(rig + kRigValues + 4 * k, load32(cpu.ebp - kValue));
        call_cdecl(rt, gva::EngNodeAddChild, self, {root, load32(child)});
        rt.fld_f32(kFullTurn);
        if (wide_count)
            rt.fild64(cpu.ebp - kDivisorWide);
        else
            rt.fild32(cpu.ebp - kDivisor);
        rt.fdivp(1);
        rt.fstp_f32(cpu.ebp - kStep);
        rt.fld_f32(cpu.ebp - kAngle);
        rt.fadd(loadf32(cpu.ebp - kStep));
        rt.fstp_f32(cpu.ebp - kAngle);
    }
    call_cdecl(rt, gva::EngNodeMarkDirty, self, {root});
    call_cdecl(rt, gva::EngGroupSetShadowSet, self, {group, rig});
    call_cdecl(rt, gva::EngGroupSetLevelDistance, self, {group, kRange});
    call_cdecl(rt, gva::EngGroupSetLevelCallback, self, {group, level_callback, 0});
    return root;
}

// Each difference, product and sum is kept as a single.
uint32_t select_detail_level(Routine& rt, GuestVa self, GuestVa group, uint32_t index, GuestVa thresholds) {
    const GuestVa d = cpu.ebp - 12, depth = cpu.ebp - 16, p = cpu.ebp - 28;
    const GuestVa member = call_cdecl(rt, gva::EngGroupGetMember, self, {group, index});
    const GuestVa camera = call_cdecl(rt, gva::EngNodeGetWorldMatrix, self, {load32(load32(kEngGlobals) + kViewCamera)});
    const GuestVa node = call_cdecl(rt, gva::EngGroupMemberGetNode, self, {member});
    const GuestVa world = call_cdecl(rt, gva::EngNodeGetWorldMatrix, self, {node});
    for (uint32_t i = 0; i < 3; ++i) {
        rt.fld_f32(world + 48 + 4 * i);
        rt.fsub(loadf32(camera + 48 + 4 * i));
        rt.fstp_f32(d + 4 * i);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        rt.fld_f32(d + 4 * i);
        rt.fmul(loadf32(camera + 32 + 4 * i));
        rt.fstp_f32(p + 4 * i);
    }
    rt.fld_f32(p + 0);
    rt.fadd(loadf32(p + 4));
    rt.fstp_f32(depth);
    rt.fld_f32(depth);
    rt.fadd(loadf32(p + 8));
    rt.fstp_f32(depth);
    uint32_t level = 0;
    while (level < kLevels) {
        rt.fld_f32(depth);
        if (rt.fcomp(loadf32(thresholds + 4 * level)) & kBelow) break;
        ++level;
    }
    return level;
}
}  // namespace guest::setup_steps
