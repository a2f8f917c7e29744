// The skinning module's attach, open and close, the extension words of models and geometries
// with their constructors, destructors and copies, and the release of the draw's shared state.
// Each callback finds its word with its own type's offset static and ignores the offset and size
// the engine passes.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/pipeline/pipeline_create_steps.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_chunk_steps.h"
#include "title/engine/driver/eng_driver.h"
#include "title/engine/upper/skin/skin_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"

namespace guest {
namespace {
using namespace eng_skin;

// The extension word of the object given as stack argument `n`.
GuestVa word_arg(unsigned n, GuestVa offset_static) { return stack_arg32(n) + load32(offset_static); }

void return_arg0() {
    cpu.eax = stack_arg32(0);
    ret();
}
}  // namespace
}  // namespace guest

// () -> 1. The registrations in the engine's order; their results are kept, not checked.
GUEST_FUNCTION(EngSkinAttach, 0xFE116000) {
    using namespace eng_skin;
    constexpr GuestVa self = gva::EngSkinAttach;
    store32(kPartOffset,
            call_cdecl(*this, gva::EngRegisterModule, self, {0, kModuleId, gva::EngSkinModuleOpen, gva::EngSkinModuleClose}));
    store32(kModelOffset, call_cdecl(*this, gva::EngModelRegisterExtension, self, {4, kModuleId, gva::EngSkinModelConstruct, gva::EngSkinModelDestruct,
                                       gva::EngSkinModelCopy}));
    call_cdecl(*this, gva::EngModelRegisterExtStream, self, {kModuleId, gva::EngSkinModelStreamRead, gva::EngSkinModelStreamWrite, gva::EngSkinModelStreamSize});
    call_cdecl(*this, gva::EngRegistrySetExtCallbackA, self, {kModelRegistry, kModuleId, gva::EngSkinModelReadDone});
    call_cdecl(*this, gva::EngRegistrySetExtCallbackB, self, {kModelRegistry, kModuleId, gva::EngSkinModelRequest});
    store32(kGeometryOffset, call_cdecl(*this, gva::EngGeometryRegisterExtension, self, {4, kModuleId, gva::EngSkinGeometryConstruct, gva::EngSkinGeometryDestruct,
                                          gva::EngSkinGeometryCopy}));
    call_cdecl(*this, gva::EngGeometryRegisterExtStream, self, {kModuleId, gva::EngSkinGeometryStreamRead, gva::EngSkinGeometryStreamWrite,
                 gva::EngSkinGeometryStreamSize});
    cpu.eax = 1;
    ret();
}

// (engine, offset, size) -> engine. The first open builds the pipeline, the skin freelist and
// the scratch block; a block or list that cannot be had leaves its static 0, so skins cannot be
// created rather than being written through address 0.
GUEST_FUNCTION(EngSkinModuleOpen, 0xFE116004) {
    using namespace eng_skin;
    constexpr GuestVa self = gva::EngSkinModuleOpen;
    if (load32(kOpenCount) == 0) {
        call_cdecl(*this, gva::EngSkinPipelineSetup, self, {});
        store32(kFreeList, call_cdecl(*this, gva::EngFreeListCreate, self, {kSkinSize, kSkinsPerBlock, 0}));
        const GuestVa block = eng_steps::mem_alloc(*this, kScratchBytes, self);
        store32(kScratchBlock, block);
        if (block != 0)
            for (uint32_t i = 0; i < kScratchBytes; ++i) store8(block + i, 0);
        store32(kScratch, block == 0 ? 0 : (block + 15) & ~15u);
    }
    store32(kOpenCount, load32(kOpenCount) + 1);
    return_arg0();
}

// (engine, offset, size) -> engine. The last close releases what the first open built.
GUEST_FUNCTION(EngSkinModuleClose, 0xFE116008) {
    using namespace eng_skin;
    constexpr GuestVa self = gva::EngSkinModuleClose;
    store32(kOpenCount, load32(kOpenCount) - 1);
    if (load32(kOpenCount) == 0) {
        call_cdecl(*this, gva::EngSkinPipelineRelease, self, {});
        if (load32(kFreeList) != 0) call_cdecl(*this, gva::EngFreeListDestroy, self, {load32(kFreeList)});
        store32(kFreeList, 0);
        if (load32(kScratchBlock) != 0) eng_steps::mem_free(*this, load32(kScratchBlock), self);
        store32(kScratchBlock, 0);
        store32(kScratch, 0);
    }
    return_arg0();
}

// Models: the skeleton word is a reference only; copies share it.
GUEST_FUNCTION(EngSkinModelConstruct, 0xFE11600C) {
    store32(word_arg(0, eng_skin::kModelOffset), 0);
    return_arg0();
}
GUEST_FUNCTION(EngSkinModelDestruct, 0xFE116010) {
    store32(word_arg(0, eng_skin::kModelOffset), 0);
    return_arg0();
}
GUEST_FUNCTION(EngSkinModelCopy, 0xFE116014) {
    store32(word_arg(0, eng_skin::kModelOffset), load32(word_arg(1, eng_skin::kModelOffset)));
    return_arg0();
}
// The model's extension never writes stream data.
GUEST_FUNCTION(EngSkinModelStreamWrite, 0xFE11601C) { return_arg0(); }
GUEST_FUNCTION(EngSkinModelStreamSize, 0xFE116020) {
    cpu.eax = 0;
    ret();
}
// (model, offset, size) -> 1: a model read with a skinned geometry is switched to the pipeline.
GUEST_FUNCTION(EngSkinModelReadDone, 0xFE116024) {
    call_cdecl(*this, gva::EngModelSkinRefresh, gva::EngSkinModelReadDone, {stack_arg32(0), 0});
    cpu.eax = 1;
    ret();
}
// (model, offset, size, argument) -> 1.
GUEST_FUNCTION(EngSkinModelRequest, 0xFE116028) {
    call_cdecl(*this, gva::EngModelSkinRefresh, gva::EngSkinModelRequest, {stack_arg32(0), stack_arg32(3)});
    cpu.eax = 1;
    ret();
}

// Geometries: the skin belongs to its geometry and dies with it; a copy starts without one.
GUEST_FUNCTION(EngSkinGeometryConstruct, 0xFE11602C) {
    store32(word_arg(0, eng_skin::kGeometryOffset), 0);
    return_arg0();
}
GUEST_FUNCTION(EngSkinGeometryDestruct, 0xFE116030) {
    constexpr GuestVa self = gva::EngSkinGeometryDestruct;
    const GuestVa skin = load32(word_arg(0, eng_skin::kGeometryOffset));
    if (skin != 0) {
        call_cdecl(*this, gva::EngGeometryReleaseSkinStream, self, {stack_arg32(0)});
        call_cdecl(*this, gva::EngSkinDestroy, self, {skin});
        store32(word_arg(0, eng_skin::kGeometryOffset), 0);
    }
    return_arg0();
}
GUEST_FUNCTION(EngSkinGeometryCopy, 0xFE116034) { return_arg0(); }

// () -> 1: every cached vertex shader deleted, the cache marked released.
GUEST_FUNCTION(EngSkinShaderCacheRelease, 0xFE116098) {
    using namespace eng_skin;
    for (uint32_t key = 0; key < kTableEntries; ++key) {
        const GuestVa entry = kShaderCache + 4 * key;
        if (load32(entry) != 0) call_stdcall(*this, gva::GfxDeleteVertexShader, gva::EngSkinShaderCacheRelease, {load32(entry)});
        store32(entry, 0);
    }
    store32(kShaderCacheValid, 0);
    cpu.eax = 1;
    ret();
}
// () -> 1: an empty cache, valid.
GUEST_FUNCTION(EngSkinShaderCacheClear, 0xFE116094) {
    using namespace eng_skin;
    for (uint32_t key = 0; key < kTableEntries; ++key) store32(kShaderCache + 4 * key, 0);
    store32(kShaderCacheValid, 1);
    cpu.eax = 1;
    ret();
}
// () -> 1: the draw's last shader and program forgotten.
GUEST_FUNCTION(EngSkinResetStateCache, 0xFE11609C) {
    store32(eng_skin::kLastShader, 0xFFFFFFFF);
    store32(eng_skin::kLastProgram, 0xFFFFFFFF);
    cpu.eax = 1;
    ret();
}
// () -> 1. The program buffer's capacity goes with the buffer, so that a later open grows a new
// one instead of writing into the freed one.
GUEST_FUNCTION(EngSkinPipelineRelease, 0xFE1160A0) {
    using namespace eng_skin;
    constexpr GuestVa self = gva::EngSkinPipelineRelease;
    if (load32(kPipeline) != 0) call_cdecl(*this, gva::EngPipelineDestroy, self, {load32(kPipeline)});
    store32(kPipeline, 0);
    call_cdecl(*this, gva::EngSkinShaderCacheRelease, self, {});
    call_cdecl(*this, gva::EngSkinResetStateCache, self, {});
    if (load32(kProgramBuffer) != 0) {
        eng_steps::mem_free(*this, load32(kProgramBuffer), self);
        store32(kProgramBuffer, 0);
    }
    store32(kProgramCapacity, 0);
    cpu.eax = 1;
    ret();
}
// (resource) -> the references the library leaves.
GUEST_FUNCTION(EngSkinReleaseResource, 0xFE1160A4) {
    cpu.eax = call_stdcall(*this, gva::GfxResourceRelease, gva::EngSkinReleaseResource, {stack_arg32(0)});
    ret();
}

GUEST_FUNCTION(EngSkinGetPipeline, 0xFE116078) {
    cpu.eax = load32(eng_skin::kPipeline);
    ret();
}
GUEST_FUNCTION(EngSkinGetScratch, 0xFE116080) {
    cpu.eax = load32(eng_skin::kScratch);
    ret();
}
GUEST_FUNCTION(EngSkinProgramCount, 0xFE1160A8) {
    cpu.eax = eng_skin::kProgramTotal;
    ret();
}
GUEST_FUNCTION(EngSkinProgramTable, 0xFE1160AC) {
    cpu.eax = eng_skin::kProgramTable;
    ret();
}
GUEST_FUNCTION(EngSkinProgramOf, 0xFE1160B0) {
    cpu.eax = load32(stack_arg32(0) + eng_skin::kDescProgram);
    ret();
}
GUEST_FUNCTION(EngSkinMaterialRegister, 0xFE1160B4) {
    cpu.eax = 95;
    ret();
}
GUEST_FUNCTION(EngSkinMeshDone, 0xFE1160B8) { ret(); }
