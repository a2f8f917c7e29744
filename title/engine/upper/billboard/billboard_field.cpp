// The billboard field object: created once from a model, its source textures and frame
// sequences; each frame its 64 materials are given the slices of the current frames and its
// generated model is drawn.
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/upper/billboard/billboard_names.h"
#include "title/engine/upper/billboard/billboard_steps.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_steps.h"

using namespace eng_billboard;

namespace guest {
namespace {
using eng_steps::leave_with;
using eng_steps::mem_free;
namespace steps = eng_billboard_steps;

// Phase reduction steps that a loop ending on its own never exceeds.
constexpr uint32_t kPhaseStepCap = 1u << 26;

// The source texture references Create took, given back, and the record freed.
void release_record(Routine& rt, GuestVa field, GuestVa self) {
    for (uint32_t i = 0; i < load32(field + kTextureCount); ++i) {
        const GuestVa entry = load32(field + kTextures) + 4 * i;
        if (load32(entry) != 0) call_cdecl(rt, gva::EngTextureDestroy, self, {load32(entry)});
        store32(entry, 0);
    }
    mem_free(rt, field, self);
}

// The generated model with its node, the materials and the slice sets given back.
void release_model(Routine& rt, GuestVa field, GuestVa self) {
    const GuestVa model = load32(field + kModel);
    if (model != 0) {
        const GuestVa node = load32(model + eng_world::kModelNode);
        if (node != 0) {
            call_cdecl(rt, gva::EngModelSetNode, self, {model, 0});
            call_cdecl(rt, gva::EngNodeDestroy, self, {node});
        }
        call_cdecl(rt, gva::EngModelDestroy, self, {model});
        store32(field + kModel, 0);
    }
    steps::destroy_materials(rt, field, self);
    steps::release_slices(rt, field, self);
}

// The generated node's matrix: the source node's world matrix, or unit rows with the identity
// and orthonormal flags.
void place_node(Routine& rt, GuestVa node, GuestVa source_node, GuestVa self) {
    const GuestVa m = node + eng_node::kModelling;
    if (source_node != 0) {
        const GuestVa world = call_cdecl(rt, gva::EngNodeGetWorldMatrix, self, {source_node});
        for (uint32_t b = 0; b < 64; b += 4) store32(m + b, load32(world + b));
    } else {
        for (uint32_t row = 0; row < 3; ++row)
            for (uint32_t c = 0; c < 3; ++c) storef32(m + 16 * row + 4 * c, row == c ? 1.0f : 0.0f);
        for (uint32_t c = 0; c < 3; ++c) storef32(m + 48 + 4 * c, 0.0f);
        store32(m + eng_world::kMatrixFlags, load32(m + eng_world::kMatrixFlags) | 0x20003);
    }
    call_cdecl(rt, gva::EngNodeMarkDirty, self, {node});
}

// Slices, materials, the strip geometry and the model on its node; false with everything of
// the build released when a step fails.
bool build(Routine& rt, GuestVa field, GuestVa self) {
    if (!steps::slice_textures(rt, field, self)) return false;
    if (!steps::create_materials(rt, field, self)) {
        steps::release_slices(rt, field, self);
        return false;
    }
    const GuestVa geometry = steps::build_geometry(rt, field, self);
    const GuestVa model = geometry != 0 ? call_cdecl(rt, gva::EngModelCreate, self, {}) : 0;
    const GuestVa node = model != 0 ? call_cdecl(rt, gva::EngNodeCreate, self, {}) : 0;
    if (node == 0) {
        if (model != 0) call_cdecl(rt, gva::EngModelDestroy, self, {model});
        if (geometry != 0) call_cdecl(rt, gva::EngGeometryDestroy, self, {geometry});
        steps::destroy_materials(rt, field, self);
        steps::release_slices(rt, field, self);
        return false;
    }
    place_node(rt, node, load32(load32(field + kSourceModel) + eng_world::kModelNode), self);
    call_cdecl(rt, gva::EngModelSetNode, self, {model, node});
    call_cdecl(rt, gva::EngModelSetGeometry, self, {model, geometry, 0});
    call_cdecl(rt, gva::EngGeometryDestroy, self, {geometry});
    store32(field + kModel, model);
    return true;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngBillboardFieldAttach, 0xFE12E100) {
    frame_enter();
    store32(kPartOffset, call_cdecl(*this, gva::EngRegisterModule, gva::EngBillboardFieldAttach, {4, kModuleId, gva::EngBillboardFieldModuleOpen, gva::EngBillboardFieldModuleClose}));
    leave_with(load_s32(kPartOffset) >= 0 ? 1 : 0);
}
GUEST_FUNCTION(EngBillboardFieldModuleOpen, 0xFE12E104) {
    store32(kOpenCount, load32(kOpenCount) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngBillboardFieldModuleClose, 0xFE12E108) {
    store32(kOpenCount, load32(kOpenCount) - 1);
    cpu.eax = stack_arg32(0);
    ret();
}

// (source model, descriptor, textures, sequences) -> a field, or 0 with nothing held: the
// source geometry paired into quads, its textures sliced, the strips built on a model of its
// own. Refused: slice or variant counts of 0 (nothing to divide by) and a source geometry that
// cannot be paired (checked before it is rewritten).
GUEST_FUNCTION(EngBillboardFieldCreate, 0x1779EC) {
    constexpr GuestVa self = gva::EngBillboardFieldCreate;
    frame_enter(4);
    const GuestVa slot = cpu.ebp - 4;
    const GuestVa desc = arg32(1);
    if (load32(desc + kSliceCount) == 0 || load32(desc + kVariantCount) == 0) return leave_with(0);
    const uint64_t words = uint64_t{load32(desc + kSequenceCount)} + load32(desc + kTextureCount) + kRecordWords;
    const uint32_t size = static_cast<uint32_t>(4 * words);
    store32(slot, 4 * words <= 0xFFFFFFFFu ? eng_steps::mem_alloc(*this, size, self) : 0);
    if (load32(slot) == 0) {
        steps::report_no_memory(*this, size, self);
        return leave_with(0);
    }
    const GuestVa field = load32(slot);
    for (uint32_t b = 0; b < size; b += 4) store32(field + b, 0);
    for (uint32_t w : kCopiedWords) store32(field + w, load32(arg32(1) + w));
    store32(field + kTextures, field + kArrays);
    for (uint32_t i = 0; i < load32(field + kTextureCount); ++i) {
        const GuestVa t = load32(arg32(2) + 4 * i);
        store32(load32(field + kTextures) + 4 * i, t);
        store32(t + kTexRefs, load32(t + kTexRefs) + 1);
    }
    store32(field + kSequences, load32(field + kTextures) + 4 * load32(field + kTextureCount));
    for (uint32_t i = 0; i < load32(field + kSequenceCount); ++i)
        store32(load32(field + kSequences) + 4 * i, load32(arg32(3) + 4 * i));
    const GuestVa geometry = load32(arg32(0) + eng_world::kModelGeometry);
    if (geometry == 0 || !steps::pair_quads(*this, geometry, self)) {
        release_record(*this, load32(slot), self);
        return leave_with(0);
    }
    store32(load32(slot) + kSourceModel, arg32(0));
    const bool built = build(*this, load32(slot), self);
    store32(load32(slot) + kSourceModel, 0);
    if (!built) {
        release_record(*this, load32(slot), self);
        return leave_with(0);
    }
    leave_with(load32(slot));
}

// (field) -> 1: the model, its node and geometry, the materials, the slices and the source
// texture references released, the record freed.
GUEST_FUNCTION(EngBillboardFieldDestroy, 0x178512) {
    frame_enter();
    release_model(*this, arg32(0), gva::EngBillboardFieldDestroy);
    release_record(*this, arg32(0), gva::EngBillboardFieldDestroy);
    leave_with(1);
}

GUEST_FUNCTION(EngBillboardFieldSelf, 0x178592) {
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngBillboardFieldGetTextures, 0xFE12E110) {
    cpu.eax = load32(stack_arg32(0) + kTextures);
    ret();
}

// (field) -> field: every group of four materials given the slices of its frame (the phase's
// frame plus the group's own offset), then the model drawn with render state 61 at 128.
GUEST_FUNCTION(EngBillboardFieldRender, 0x1785CB) {
    constexpr GuestVa self = gva::EngBillboardFieldRender;
    frame_enter(12);
    const GuestVa f = cpu.ebp - 4, step = cpu.ebp - 8, saved = cpu.ebp - 12;
    const GuestVa field = arg32(0);
    const GuestVa seq = load32(load32(field + kSequences) + 4 * load32(field + kSequenceIndex));
    const GuestVa set = load32(load32(field + kSliceSets) + 4 * load32(field + kTextureSetIndex));
    const uint32_t frames = load32(seq + kFrameCount);
    fld_f32(field + kPhase);
    fdiv(loadf32(field + kPeriod));
    fstp_f32(f);
    int32_t start = 0;
    fld_f32(f);
    const bool above_low = (fcomp(K(kZero)) & (kAbove | kEqual)) != 0;
    fld_f32(f);
    const bool below_high = fcomp(K(kUnit)) == kBelow;
    if (above_low && below_high) {
        fld(static_cast<double>(static_cast<int32_t>(frames)));
        fmul(loadf32(f));
        call(gva::CrtFloatToInt, self);
        start = static_cast<int32_t>(cpu.eax);
    }
    fld(static_cast<double>(static_cast<int32_t>(frames)));
    fdiv(K(kStepDivisor));
    fstp_f32(step);
    for (uint32_t g = 0; g < kGroups; ++g) {
        fld(static_cast<double>(g));
        fmul(loadf32(step));
        call(gva::CrtFloatToInt, self);
        uint32_t frame = static_cast<uint32_t>(start) + cpu.eax;
        if (frame >= frames) frame -= frames;
        for (uint32_t j = 0; j < kSlots; ++j) {
            const uint32_t slice = load32(seq + kFrames + kFrameSize * frame + 4 * j);
            call_cdecl(*this, gva::EngMaterialSetTexture, self, {load32(load32(arg32(0) + kMaterials) + 4 * (kSlots * g + j)), load32(set + 4 * slice)});
        }
    }
    call_cdecl(*this, gva::GfxGetRenderState, self, {kDrawState, saved});
    call_cdecl(*this, gva::EngGfxSetRenderState, self, {kDrawState, kDrawStateValue});
    const GuestVa model = load32(arg32(0) + kModel);
    push32(model);
    call_indirect(load32(model + eng_world::kModelRender), self);
    pop_args(4);
    call_cdecl(*this, gva::EngGfxSetRenderState, self, {kDrawState, load32(saved)});
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngBillboardFieldSetPhase, 0x1785DF) {
    store32(stack_arg32(0) + kPhase, stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}

// (field, step) -> field: phase += step, then reduced by the period while it is above it. With
// a period of 0 or less (or NaN) only the step is added; a subtraction that no longer changes
// the phase (an infinite one, or one so large that the period is below half its spacing) gives
// way to the exact remainder, which is the loop's own result wherever the loop ends.
GUEST_FUNCTION(EngBillboardFieldAdvancePhase, 0x1785F0) {
    frame_enter();
    const GuestVa phase = arg32(0) + kPhase, period = arg32(0) + kPeriod;
    fld_f32(phase);
    fadd(argf32(1));
    fstp_f32(phase);
    fld_f32(period);
    const bool positive = fcomp(0.0) == kAbove;
    for (uint32_t steps_taken = 0; positive;) {
        fld_f32(phase);
        if (fcomp(loadf32(period)) != kAbove) break;
        const uint32_t before = load32(phase);
        fld_f32(phase);
        fsub(loadf32(period));
        fstp_f32(phase);
        if (load32(phase) == before || ++steps_taken > kPhaseStepCap) {
            const double r = std::fmod(static_cast<double>(loadf32(phase)), static_cast<double>(loadf32(period)));
            storef32(phase, r == 0.0 ? static_cast<double>(loadf32(period)) : static_cast<float>(r));
            break;
        }
    }
    leave_with(arg32(0));
}

GUEST_FUNCTION(EngBillboardFieldSetTextureSet, 0x17862E) {
    store32(stack_arg32(0) + kTextureSetIndex, stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngBillboardFieldGetTextureSet, 0xFE12E114) {
    cpu.eax = load32(stack_arg32(0) + kTextureSetIndex);
    ret();
}
