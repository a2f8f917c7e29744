// The interleaved vertex buffer of a skinned geometry drawn by the group pipelines, and the two
// conversions its fields use.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/group/group_skinned_names.h"
#include "title/engine/upper/skin/skin_names.h"

using namespace eng_group_skinned;

namespace guest {
namespace {

// st(0) truncated toward zero by the run-time's conversion (popped); the low word in eax.
inline uint32_t truncate(Routine& rt, GuestVa self) {
    rt.call(gva::CrtFloatToInt, self);
    return cpu.eax;
}

// The arrays a vertex buffer is built from; 0 in any of them means the geometry cannot be
// instanced.
inline bool has_arrays(GuestVa geometry, GuestVa skin) {
    if (skin == 0 || load32(skin + kSkinIndices) == 0 || load32(skin + kSkinWeights) == 0) return false;
    const GuestVa morph = load32(geometry + kGeomMorph);
    if (morph == 0 || load32(morph + kMorphPositions) == 0) return false;
    const uint32_t flags = load32(geometry + kGeomFlags);
    if ((flags & kFlagNormals) && load32(morph + kMorphNormals) == 0) return false;
    if ((flags & kFlagColours) && load32(geometry + kGeomColours) == 0) return false;
    if ((flags & (kFlagTex1 | kFlagTex2)) && load32(geometry + kGeomTex1) == 0) return false;
    if ((flags & kFlagTex2) && load32(geometry + kGeomTex2) == 0) return false;
    return true;
}

// One pass copying `words` 32-bit words per vertex from a packed source array to `offset`.
inline void copy_pass(GuestVa base, uint32_t offset, uint32_t stride, GuestVa src, uint32_t count, uint32_t words) {
    GuestVa dst = base + offset;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t w = 0; w < words; ++w) store32(dst + 4 * w, load32(src + 4 * w));
        src += 4 * words;
        dst += stride;
    }
}
}  // namespace
}  // namespace guest

// (normal) -> ((z & 0x3FF) << 22) | ((y & 0x7FF) << 11) | (x & 0x7FF), each component scaled
// by the title's constant and truncated toward zero by the run-time.
GUEST_FUNCTION(EngPackNormal, 0xFE124404) {
    frame_enter(8);
    const GuestVa x = cpu.ebp - 4, y = cpu.ebp - 8;
    fld_f32(arg32(0) + 0);
    fmul(K(kNormalScale11));
    store32(x, truncate(*this, gva::EngPackNormal));
    fld_f32(arg32(0) + 4);
    fmul(K(kNormalScale11));
    store32(y, truncate(*this, gva::EngPackNormal));
    fld_f32(arg32(0) + 8);
    fmul(K(kNormalScale10));
    cpu.eax = truncate(*this, gva::EngPackNormal);
    cpu.eax = ((cpu.eax & 0x3FF) << 22) | ((load32(y) & 0x7FF) << 11) | (load32(x) & 0x7FF);
    frame_leave();
    ret();
}

// (weight) -> trunc(weight x scale + bias), low byte.
GUEST_FUNCTION(EngQuantizeWeight, 0xFE124408) {
    fld_f32(cpu.esp + 4);
    fmul(K(kWeightScale));
    fadd(K(kWeightBias));
    cpu.eax = truncate(*this, gva::EngQuantizeWeight) & 0xFF;
    ret();
}

// (model, header, 0) -> 1 with the header's vertex buffer built and every mesh given its
// shader; 0 when the buffer cannot be created, or when the geometry lacks its skin, its first
// morph target or an array its format flags announce (the render node then frees the entry).
GUEST_FUNCTION(EngGroupInstanceSkinned, 0xFE124308) {
    frame_enter(0x10);
    const GuestVa geometry_slot = cpu.ebp - 4, skin_slot = cpu.ebp - 8, base_slot = cpu.ebp - 12;
    const GuestVa self = gva::EngGroupInstanceSkinned;
    store32(geometry_slot, load32(arg32(0) + kModelGeometry));
    const uint32_t flags = load32(load32(geometry_slot) + kGeomFlags);
    store32(skin_slot, call_cdecl(*this, gva::EngGeometryGetSkin, self, {load32(geometry_slot)}));
    if (!guest::has_arrays(load32(geometry_slot), load32(skin_slot))) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }

    uint32_t stride = 12;
    stride += 2;
    stride += 2 * 2;
    if (flags & kFlagNormals) stride += 4;
    if (flags & kFlagColours) stride += 4;
    if (flags & kFlagTex2)
        stride += 16;
    else if (flags & kFlagTex1)
        stride += 8;
    if (stride < kMinStride) stride = kMinStride;
    const GuestVa header = arg32(1);
    store32(header + kHdrStride, stride);

    const uint32_t length = load32(header + kHdrVertexCount) * load32(header + kHdrStride);
    push32(header + kHdrBuffer);
    push32(0);
    push32(0);
    push32(0);
    push32(length);
    call(gva::GfxCreateVertexBuffer, self);
    if (cpu.eax != 0) {
        cpu.eax = 0;
        frame_leave();
        ret();
        return;
    }
    push32(0);
    push32(base_slot);
    push32(length);
    push32(0);
    push32(load32(arg32(1) + kHdrBuffer));
    call(gva::GfxVertexBufferLock, self);

    const GuestVa base = load32(base_slot), geometry = load32(geometry_slot), skin = load32(skin_slot);
    const GuestVa morph = load32(geometry + kGeomMorph);
    const uint32_t count = load32(arg32(1) + kHdrVertexCount);

    guest::copy_pass(base, 0, stride, load32(morph + kMorphPositions), count, 3);

    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa weights = load32(skin + kSkinWeights) + 16 * i;
        for (uint32_t j = 0; j < 2; ++j) {
            push32(load32(weights + 4 * j));
            call(gva::EngQuantizeWeight, self);
            pop_args(4);
            store8(base + i * stride + kVtxWeights + j, static_cast<uint8_t>(cpu.eax));
        }
    }

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t w = load32(load32(skin + kSkinIndices) + 4 * i);
        store16(base + i * stride + kVtxPalette, static_cast<uint16_t>((w & 0xFF) * 3));
        store16(base + i * stride + kVtxPalette + 2, static_cast<uint16_t>(((w >> 8) & 0xFF) * 3));
    }

    uint32_t offset = kVtxOptional;
    if (flags & kFlagNormals) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t word = call_cdecl(*this, gva::EngPackNormal, self, {load32(morph + kMorphNormals) + 12 * i});
            store32(base + i * stride + offset, word);
        }
        offset += 4;
    }
    if (flags & kFlagColours) {
        const GuestVa colours = load32(geometry + kGeomColours);
        for (uint32_t i = 0; i < count; ++i) {
            const GuestVa c = colours + 4 * i;
            store32(base + i * stride + offset, (uint32_t{load8(c + 3)} << 24) | (uint32_t{load8(c + 0)} << 16) |
                                                    (uint32_t{load8(c + 1)} << 8) | load8(c + 2));
        }
        offset += 4;
    }
    if (flags & (kFlagTex1 | kFlagTex2)) {
        guest::copy_pass(base, offset, stride, load32(geometry + kGeomTex1), count, 2);
        offset += 8;
    }
    if (flags & kFlagTex2) {
        guest::copy_pass(base, offset, stride, load32(geometry + kGeomTex2), count, 2);
        offset += 8;
    }
    // The library's unlock does nothing on this machine: the buffer is already in place.

    const GuestVa shader = load32((flags & kFlagTex2) ? kShaderB : kShaderA);
    for (GuestVa mesh = load32(arg32(1) + kHdrFirstMesh); mesh < load32(arg32(1) + kHdrMeshEnd); mesh += kMeshSize)
        store32(mesh + kMeshShader, shader);
    cpu.eax = 1;
    frame_leave();
    ret();
}
