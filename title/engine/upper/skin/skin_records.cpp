// Skin records and the public operations on skins, geometries and models.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/driver/eng_driver.h"
#include "title/engine/upper/skin/skin_names.h"

namespace guest::skin {
using namespace ::eng_skin;

GuestVa geometry_skin(GuestVa geometry) { return load32(geometry + load32(kGeometryOffset)); }

// A cleared record from the freelist with its data block, or 0 (nothing kept) when the freelist
// or the memory table refuses, or when the arrays would not fit the address space.
GuestVa create_skin(Routine& rt, uint32_t vertices, uint32_t bones, GuestVa self) {
    const GuestVa list = load32(kFreeList);
    if (list == 0) return 0;
    const GuestVa skin = eng_steps::call_slot1(rt, eng::kTakeHook, list, self);
    if (skin == 0) return 0;
    for (uint32_t i = 0; i < kSkinSize; i += 4) store32(skin + i, 0);
    if (call_cdecl(rt, gva::EngSkinAllocData, self, {skin, bones, vertices}) == 0) {
        eng_steps::call_slot2(rt, eng::kReturnHook, list, skin, self);
        return 0;
    }
    return skin;
}

void destroy_skin(Routine& rt, GuestVa skin, GuestVa self) {
    call_cdecl(rt, gva::EngSkinFreeData, self, {skin});
    eng_steps::call_slot2(rt, eng::kReturnHook, load32(kFreeList), skin, self);
}
}  // namespace guest::skin

namespace guest {
namespace {
}  // namespace
}  // namespace guest

// (vertices, bones, weights, indices, matrices) -> skin or 0. Given arrays are copied in, the
// matrices bone by bone from the last one down.
GUEST_FUNCTION(EngSkinCreate, 0xFE116044) {
    using namespace eng_skin;
    const uint32_t vertices = stack_arg32(0), bones = stack_arg32(1);
    const GuestVa skin = skin::create_skin(*this, vertices, bones, gva::EngSkinCreate);
    if (skin != 0) {
        if (const GuestVa matrices = stack_arg32(4); matrices != 0)
            for (uint32_t b = bones; b-- > 0;)
                for (uint32_t i = 0; i < kMatrixSize; i += 4)
                    store32(load32(skin + kInverseBind) + kMatrixSize * b + i, load32(matrices + kMatrixSize * b + i));
        if (const GuestVa indices = stack_arg32(3); indices != 0)
            for (uint32_t i = 0; i < kIndexSize * vertices; i += 4)
                store32(load32(skin + kBoneIndices) + i, load32(indices + i));
        if (const GuestVa weights = stack_arg32(2); weights != 0)
            for (uint32_t i = 0; i < kWeightSize * vertices; i += 4)
                store32(load32(skin + kWeights) + i, load32(weights + i));
    }
    cpu.eax = skin;
    ret();
}

// (skin, bones, vertices) -> skin: one cleared block holding the matrices (16-byte aligned),
// then the indices, then the weights; 0 when the size overflows or the memory table refuses.
GUEST_FUNCTION(EngSkinAllocData, 0xFE116048) {
    using namespace eng_skin;
    const GuestVa skin = stack_arg32(0);
    const uint32_t bones = stack_arg32(1), vertices = stack_arg32(2);
    const uint64_t size = uint64_t{kIndexSize + kWeightSize} * vertices + uint64_t{kMatrixSize} * bones + 15;
    const GuestVa block =
        size > 0x7FFFFFFF ? 0 : eng_steps::mem_alloc(*this, static_cast<uint32_t>(size), gva::EngSkinAllocData);
    if (block == 0) {
        cpu.eax = 0;
        return ret();
    }
    store32(skin + kDataBlock, block);
    for (uint32_t i = 0; i < size; ++i) store8(block + i, 0);
    const GuestVa matrices = (block + 15) & ~15u;
    store32(skin + kInverseBind, matrices);
    store32(skin + kBoneIndices, matrices + kMatrixSize * bones);
    store32(skin + kWeights, matrices + kMatrixSize * bones + kIndexSize * vertices);
    store32(skin + kBoneCount, bones);
    cpu.eax = skin;
    ret();
}

GUEST_FUNCTION(EngSkinFreeData, 0xFE11604C) {
    using namespace eng_skin;
    const GuestVa skin = stack_arg32(0);
    if (load32(skin + kDataBlock) != 0) eng_steps::mem_free(*this, load32(skin + kDataBlock), gva::EngSkinFreeData);
    for (const uint32_t field : {kDataBlock, kInverseBind, kBoneIndices, kWeights, kBoneCount}) store32(skin + field, 0);
    cpu.eax = skin;
    ret();
}

GUEST_FUNCTION(EngSkinDestroy, 0xFE116050) {
    skin::destroy_skin(*this, stack_arg32(0), gva::EngSkinDestroy);
    cpu.eax = 0;
    ret();
}

GUEST_FUNCTION(EngGeometryGetSkin, 0xFE124380) {
    cpu.eax = skin::geometry_skin(stack_arg32(0));
    ret();
}

// (geometry, skin or 0) -> geometry. The old record's stream is released but the record stays
// its caller's; a new skin gets its bone palette.
GUEST_FUNCTION(EngGeometrySetSkin, 0xFE116054) {
    using namespace eng_skin;
    constexpr GuestVa self = gva::EngGeometrySetSkin;
    const GuestVa geometry = stack_arg32(0), skin = stack_arg32(1);
    const GuestVa word = geometry + load32(kGeometryOffset);
    if (skin != load32(word)) {
        if (load32(word) != 0) call_cdecl(*this, gva::EngGeometryReleaseSkinStream, self, {geometry});
        store32(word, skin);
        if (skin != 0) skin::build_palette(*this, geometry, self);
    }
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngGeometryReleaseSkinStream, 0xFE116058) {
    const GuestVa skin = skin::geometry_skin(stack_arg32(0));
    if (skin != 0) call_cdecl(*this, gva::EngSkinReleaseStream, gva::EngGeometryReleaseSkinStream, {skin});
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngSkinReleaseStream, 0xFE11605C) {
    using namespace eng_skin;
    const GuestVa skin = stack_arg32(0);
    if (load32(skin + kStreamBuffer) != 0)
        call_stdcall(*this, gva::GfxResourceRelease, gva::EngSkinReleaseStream, {load32(skin + kStreamBuffer)});
    store32(skin + kStreamBuffer, 0);
    store32(skin + kStreamStride, 0);
    cpu.eax = skin;
    ret();
}

// (skin) -> skin: no slot for any bone, no bone in any slot.
GUEST_FUNCTION(EngSkinClearPalette, 0xFE116060) {
    using namespace eng_skin;
    const GuestVa skin = stack_arg32(0);
    for (uint32_t i = 0; i < kTableEntries; ++i) {
        store32(skin + kPaletteToBone + 4 * i, 0xFFFFFFFF);
        store32(skin + kBoneToPalette + 4 * i, 0xFFFFFFFF);
    }
    store32(skin + kPaletteCount, 0);
    cpu.eax = skin;
    ret();
}

GUEST_FUNCTION(EngModelSetSkeleton, 0xFE116064) {
    store32(stack_arg32(0) + load32(eng_skin::kModelOffset), stack_arg32(1));
    cpu.eax = stack_arg32(0);
    ret();
}
GUEST_FUNCTION(EngModelGetSkeleton, 0xFE116068) {
    cpu.eax = load32(stack_arg32(0) + load32(eng_skin::kModelOffset));
    ret();
}

// (model, ignored) -> model.
GUEST_FUNCTION(EngModelUseSkinPipeline, 0xFE11606C) {
    cpu.eax = call_cdecl(*this, gva::EngModelUseSkinPipelineBody, gva::EngModelUseSkinPipeline, {stack_arg32(0), stack_arg32(1)});
    ret();
}
GUEST_FUNCTION(EngModelUseSkinPipelineBody, 0xFE116070) {
    store32(stack_arg32(0) + eng_skin::kModelPipeline, load32(eng_skin::kPipeline));
    cpu.eax = stack_arg32(0);
    ret();
}

// (model, argument) -> model: only a model whose geometry has a skin changes pipeline.
GUEST_FUNCTION(EngModelSkinRefresh, 0xFE116074) {
    const GuestVa model = stack_arg32(0);
    const GuestVa geometry = load32(model + eng_skin::kModelGeometry);
    if (geometry != 0 && skin::geometry_skin(geometry) != 0)
        call_cdecl(*this, gva::EngModelUseSkinPipeline, gva::EngModelSkinRefresh, {model, stack_arg32(1)});
    cpu.eax = stack_arg32(0);
    ret();
}

// (model) -> the pipeline's data word when the pipeline is this module's, else 0.
GUEST_FUNCTION(EngModelGetSkinPipelineData, 0xFE11607C) {
    using namespace eng_skin;
    const GuestVa pipeline = load32(stack_arg32(0) + kModelPipeline);
    cpu.eax = load32(pipeline + kPipelineOwner) == kModuleId ? load32(pipeline + kPipelineData) : 0;
    ret();
}

GUEST_FUNCTION(EngSkinGetBoneCount, 0xFE116084) {
    cpu.eax = load32(stack_arg32(0) + eng_skin::kBoneCount);
    ret();
}
GUEST_FUNCTION(EngSkinGetInverseBind, 0xFE116088) {
    cpu.eax = load32(stack_arg32(0) + eng_skin::kInverseBind);
    ret();
}
GUEST_FUNCTION(EngSkinGetBoneIndices, 0xFE11608C) {
    cpu.eax = load32(stack_arg32(0) + eng_skin::kBoneIndices);
    ret();
}
GUEST_FUNCTION(EngSkinGetWeights, 0xFE116090) {
    cpu.eax = load32(stack_arg32(0) + eng_skin::kWeights);
    ret();
}
