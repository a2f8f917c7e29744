// The sector-render node: the world library's override pipeline for world sectors. It keeps a
// sector's vertices in an instance block of the render clients (a graphics-library vertex
// buffer in the resource cache), programs the device lights for the sector and draws the block
// with the graphics processor doing transform and lighting. Four words of the node's private
// record name its fill, update, lights and draw callbacks; applications may replace them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/core/rescache/res_arena.h"
#include "title/engine/render/render_names.h"

using namespace eng_render;

namespace guest {
namespace {
using pipe_steps::call_args;
using pipe_steps::call_indirect_args;
constexpr uint32_t kNodePrivate = 20;
constexpr uint32_t kPrivateFill = 0, kPrivateUpdate = 4, kPrivateLights = 8, kPrivateDraw = 12;
constexpr uint32_t kEntryBlock = 24, kBlockSerial = 4, kHeaderMeshCount = 4, kHeaderSerial = 6;
constexpr uint32_t kLinkLight = 8, kLightFlags = 2;
constexpr uint8_t kLightsSectors = 0x2;
constexpr uint32_t kWorldTransform = 6;
constexpr uint32_t kSectorLightMask = 2;

uint32_t world_format() { return load32(load32(kCurrentWorld) + kWorldFormat); }
}  // namespace
}  // namespace guest

// () -> the node's definition.
GUEST_FUNCTION(EngGetSectorRenderNodeDef, 0x197121) {
    cpu.eax = kSectorRenderNodeDef;
    ret();
}

// (node) -> 1: the default callbacks in the node's private record.
GUEST_FUNCTION(EngSectorRenderNodeInit, 0x1970E4) {
    const GuestVa priv = load32(stack_arg32(0) + kNodePrivate);
    store32(priv + kPrivateFill, gva::EngSectorRenderFillBlock);
    store32(priv + kPrivateUpdate, 0);
    store32(priv + kPrivateLights, gva::EngSectorRenderSetLights);
    store32(priv + kPrivateDraw, gva::EngInstancedMeshSetDraw);
    cpu.eax = 1;
    ret();
}

// (node, data) -> 1, or 0 when the sector's block cannot be built. The sector is the word at
// data. A sector without vertices or meshes is skipped.
GUEST_FUNCTION(EngSectorRenderNodeBody, 0x196F92) {
    constexpr GuestVa self = gva::EngSectorRenderNodeBody;
    const GuestVa sector = load32(stack_arg32(1)), priv = load32(stack_arg32(0) + kNodePrivate);
    const uint32_t flags = world_format();
    GuestVa entry = load32(sector + kSectorCacheHome);
    if ((flags & kFormatBlocksLoaded) == 0) {
        if (load16(sector + kSectorVertexCount) == 0) return cpu.eax = 1, ret();
        // The sector holds its mesh header's address; a sector without one has no meshes.
        const GuestVa header = load32(sector + kSectorMeshHeader);
        if (header == 0 || static_cast<int16_t>(load16(header + kHeaderMeshCount)) <= 0) return cpu.eax = 1, ret();
        if (entry != 0 && load16(entry + kEntryBlock + kBlockSerial) != load16(header + kHeaderSerial)) {
            call_args(*this, gva::EngResCacheFree, self, entry);
            entry = 0;
        }
        if (entry == 0) {
            const uint32_t count = call_args(*this, gva::EngWorldSectorGetVertexCount, self, sector);
            entry = call_args(*this, gva::EngInstancedMeshSetBuild, self, sector, sector, sector + kSectorCacheHome,
                              header, count, priv, 1);
            if (entry == 0) return cpu.eax = 0, ret();
        } else {
            call_args(*this, gva::EngResCacheTouch, self, entry);
        }
    }
    if (load32(priv + kPrivateLights) != 0) call_indirect_args(*this, load32(priv + kPrivateLights), self, sector);
    push32(kSectorWorldMatrix);
    push32(kWorldTransform);
    call(gva::GfxSetTransform, self);
    // With the blocks loaded with the world a sector may still have none: nothing to draw.
    if (load32(priv + kPrivateDraw) != 0 && entry != 0)
        call_indirect_args(*this, load32(priv + kPrivateDraw), self, entry + kEntryBlock, sector, 0xFF, flags);
    cpu.eax = 1;
    ret();
}

// (sector, block, flag) -> the fill's result: positions, the packed byte normals, pre-lit
// colours and texture-coordinate sets as the world's format has them.
GUEST_FUNCTION(EngSectorRenderFillBlock, 0x196EBA) {
    constexpr GuestVa self = gva::EngSectorRenderFillBlock;
    const GuestVa sector = stack_arg32(0), world = load32(kCurrentWorld);
    const uint32_t f = load32(world + kWorldFormat);
    const bool sets = (f & (kFormatTexCoords | kFormatTexCoords2)) != 0;
    const GuestVa set_list = sets ? sector + kSectorSets : 0;
    const uint32_t set_count = sets ? load32(world + kWorldSetCount) : 0;
    const GuestVa colours = (f & kFormatPrelit) ? load32(sector + kSectorColours) : 0;
    const GuestVa normals = (f & kFormatNormals) ? load32(sector + kSectorNormals) : 0;
    cpu.eax = call_args(*this, gva::EngInstancedMeshSetFill, self, stack_arg32(1), load32(sector + kSectorPositions), 0,
                        normals, colours, set_count, set_list, stack_arg32(2));
    ret();
}

// (sector): device lights for the sector (the world's directional and ambient lights, then the
// sector's own lights that light sectors), or lighting off for an unlit world.
GUEST_FUNCTION(EngSectorRenderSetLights, 0x196DE0) {
    constexpr GuestVa self = gva::EngSectorRenderSetLights;
    if ((world_format() & kFormatLit) == 0) {
        call_args(*this, gva::EngEnableLights, self, 0, 0);
        return ret();
    }
    frame_enter(4);
    const GuestVa index = cpu.ebp - 4;
    store32(index, 0);
    uint32_t any = call_args(*this, gva::EngSetGlobalLights, self, index, kSectorLightMask);
    store16(kLightPass, static_cast<uint16_t>(load16(kLightPass) + 1));
    const GuestVa head = arg32(0) + kSectorLights;
    for (GuestVa link = load32(head); link != head; link = load32(link)) {
        const GuestVa light = load32(link + kLinkLight);
        if (light != 0 && (load8(light + kLightFlags) & kLightsSectors) != 0)
            any |= call_args(*this, gva::EngSetLocalLight, self, light, index);
    }
    call_args(*this, gva::EngEnableLights, self, load32(index), any);
    frame_leave();
    ret();
}
