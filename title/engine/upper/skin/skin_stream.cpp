// The skin chunks: a geometry's skin in the standard form (per-vertex indices and weights) or the
// native form (the ready palette and second vertex stream), and the legacy form read from a
// model's chunk and moved onto its geometry.
//
// Chunks come from asset files, so every read holds its payload to the chunk length the engine
// gives, keeps bone counts within the byte-numbered bones, wants every bone that carries weight
// and every palette entry to name a bone the skin has, and wants a native payload to begin with
// its own header. A chunk that breaks any of this fails the read with 0; the geometry keeps the
// skin word it had and the record the read took goes back.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/driver/eng_driver.h"
#include "title/engine/upper/skin/skin_names.h"

namespace guest::skin {
namespace {
using namespace ::eng_skin;
namespace stream = ::eng_stream;

constexpr uint32_t kStandardPerVertex = kIndexSize + kWeightSize, kStandardPerBone = 4 + kMatrixSize;
constexpr uint32_t kLegacyPerBone = kLegacyBoneSkipped + kMatrixSize;

uint64_t standard_size(uint64_t vertices, uint64_t bones) { return 4 + kStandardPerVertex * vertices + kStandardPerBone * bones; }
uint64_t legacy_size(uint64_t vertices, uint64_t bones) {
    return 4 + kLegacySkipped + kStandardPerVertex * vertices + kLegacyPerBone * bones;
}
uint64_t native_size(uint64_t vertices, uint64_t stride, uint64_t bones) {
    return stream::kHeaderSize + 8 + kTablesBytes + vertices * stride + kMatrixSize * bones;
}
// Stream steps; a step of 0 bytes is no step (the stream refuses empty reads).
struct Io {
    Routine& rt;
    GuestVa stream;
    GuestVa self;
    bool write(GuestVa from, uint32_t n, GuestVa routine = gva::EngStreamWriteBytes) const {
        return n == 0 || call_cdecl(rt, routine, self, {stream, from, n}) != 0;
    }
    bool read(GuestVa to, uint32_t n, GuestVa routine = gva::EngStreamReadExact) const {
        return n == 0 || call_cdecl(rt, routine, self, {stream, to, n}) != 0;
    }
    bool skip(uint32_t n) const { return n == 0 || call_cdecl(rt, gva::EngStreamSkip, self, {stream, n}) != 0; }
    // A word through a local on the guest stack.
    bool write_word(uint32_t value) const {
        cpu.esp -= 4;
        store32(cpu.esp, value);
        const bool ok = write(cpu.esp, 4);
        cpu.esp += 4;
        return ok;
    }
    bool read_word(uint32_t& value) const {
        cpu.esp -= 4;
        const bool ok = read(cpu.esp, 4);
        value = load32(cpu.esp);
        cpu.esp += 4;
        return ok;
    }
};

// Every bone that carries weight is one the skin has.
bool weighted_bones_known(GuestVa skin, uint32_t vertices) {
    const uint32_t bones = load32(skin + kBoneCount);
    const GuestVa indices = load32(skin + kBoneIndices), weights = load32(skin + kWeights);
    for (uint32_t v = 0; v < vertices; ++v)
        for (uint32_t j = 0; j < kMaxWeights; ++j)
            if (loadf32(weights + kWeightSize * v + 4 * j) > K(kWeightThreshold) &&
                ((load32(indices + kIndexSize * v) >> (8 * j)) & 0xFF) >= bones)
                return false;
    return true;
}

// A native skin's tables: 1..4 weights at stride 3k, a palette of existing bones, bones naming
// existing slots.
bool native_tables_sound(GuestVa skin) {
    const uint32_t bones = load32(skin + kBoneCount), k = load32(skin + kWeightsPerVertex);
    const uint32_t count = load32(skin + kPaletteCount);
    if (k < 1 || k > kMaxWeights || load32(skin + kStreamStride) != 3 * k || count > bones) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (load32(skin + kPaletteToBone + 4 * i) >= bones) return false;
    for (uint32_t b = 0; b < kTableEntries; ++b)
        if (load32(skin + kBoneToPalette + 4 * b) >= (count == 0 ? 1 : count)) return false;
    return true;
}

// Gives back a skin a failed read took, with its stream buffer and data block.
GuestVa abandon(Routine& rt, GuestVa skin, GuestVa self) {
    call_cdecl(rt, gva::EngSkinReleaseStream, self, {skin});
    destroy_skin(rt, skin, self);
    return 0;
}

GuestVa write_standard(const Io& out, GuestVa skin, uint32_t vertices) {
    const uint32_t bones = load32(skin + kBoneCount);
    if (!out.write(skin + kBoneCount, 4)) return 0;
    if (!out.write(load32(skin + kBoneIndices), kIndexSize * vertices)) return 0;
    if (!out.write(load32(skin + kWeights), kWeightSize * vertices, gva::EngStreamWriteWords)) return 0;
    for (uint32_t b = 0; b < bones; ++b) {
        if (!out.write_word(kBoneMarker)) return 0;
        if (!out.write(load32(skin + kInverseBind) + kMatrixSize * b, kMatrixSize, gva::EngStreamWriteWords)) return 0;
    }
    return out.stream;
}

GuestVa write_native(Routine& rt, const Io& out, GuestVa skin, uint32_t vertices) {
    const uint32_t bones = load32(skin + kBoneCount), stride = load32(skin + kStreamStride);
    const uint64_t size = native_size(vertices, stride, bones);
    if (!call_cdecl(rt, gva::EngStreamWriteChunkHeader, out.self, {out.stream, stream::kChunkStruct, static_cast<uint32_t>(size - stream::kHeaderSize),
                      stream::kChunkVersion, stream::kChunkBuild}))
        return 0;
    if (!out.write_word(kNativeTag) || !out.write(skin + kBoneCount, 4) || !out.write(skin + kPaletteToBone, kTablesBytes))
        return 0;
    const uint32_t bytes = vertices * stride;
    if (bytes != 0) {
        const GuestVa buffer = load32(skin + kStreamBuffer);
        if (buffer == 0) return 0;
        cpu.esp -= 4;
        const GuestVa locked = cpu.esp;
        store32(locked, 0);
        const uint32_t failed = call_stdcall(rt, gva::GfxVertexBufferLock, out.self, {buffer, 0, bytes, locked, 0});
        const GuestVa data = load32(locked);
        cpu.esp += 4;
        if (failed != 0 || !out.write(data, bytes)) return 0;
    }
    return out.write(load32(skin + kInverseBind), kMatrixSize * bones) ? out.stream : 0;
}

// The per-vertex arrays of the standard and legacy forms: indices raw, weights as words.
bool read_vertex_arrays(const Io& in, GuestVa skin, uint32_t vertices) {
    return in.read(load32(skin + kBoneIndices), kIndexSize * vertices) &&
           in.read(load32(skin + kWeights), kWeightSize * vertices, gva::EngStreamReadWords);
}

// Each bone's `skipped` bytes, then its matrix as words.
bool read_matrices(const Io& in, GuestVa skin, uint32_t skipped) {
    for (uint32_t b = 0; b < load32(skin + kBoneCount); ++b)
        if (!in.skip(skipped) ||
            !in.read(load32(skin + kInverseBind) + kMatrixSize * b, kMatrixSize, gva::EngStreamReadWords))
            return false;
    return true;
}

GuestVa read_standard(Routine& rt, const Io& in, uint32_t length, GuestVa geometry) {
    const uint32_t vertices = load32(geometry + kGeomVertexCount);
    uint32_t bones = 0;
    if (!in.read_word(bones) || bones > kMaxBones || standard_size(vertices, bones) != length) return 0;
    const GuestVa skin = create_skin(rt, vertices, bones, in.self);
    if (skin == 0) return 0;
    if (!read_vertex_arrays(in, skin, vertices) || !read_matrices(in, skin, 4) || !weighted_bones_known(skin, vertices))
        return abandon(rt, skin, in.self);
    call_cdecl(rt, gva::EngGeometrySetSkin, in.self, {geometry, skin});
    return in.stream;
}

GuestVa read_native(Routine& rt, const Io& in, uint32_t length, GuestVa geometry) {
    const GuestVa self = in.self;
    cpu.esp -= 12;
    const GuestVa type = cpu.esp, inner = cpu.esp + 4, version = cpu.esp + 8;
    const bool header = call_cdecl(rt, gva::EngStreamReadChunkHeader, self, {in.stream, type, inner, version, 0}) != 0;
    const uint32_t type_value = load32(type), inner_value = load32(inner), version_value = load32(version);
    cpu.esp += 12;
    if (!header || type_value != stream::kChunkStruct) return 0;
    if (version_value < stream::kVersionMin || version_value > stream::kVersionMax) {
        cpu.esp -= 8;
        eng_steps::report_error(rt, cpu.esp, kModuleId, kErrBadVersion, 0, 0, self);
        cpu.esp += 8;
        return 0;
    }
    uint32_t tag = 0, bones = 0;
    if (inner_value != length - stream::kHeaderSize || !in.read_word(tag) || tag != kNativeTag) return 0;
    if (!in.read_word(bones) || bones > kMaxBones) return 0;

    const GuestVa list = load32(kFreeList);
    const GuestVa skin = list == 0 ? 0 : eng_steps::call_slot1(rt, eng::kTakeHook, list, self);
    if (skin == 0) return 0;
    for (uint32_t i = 0; i < kSkinSize; i += 4) store32(skin + i, 0);
    store32(skin + kBoneCount, bones);
    const bool tables = in.read(skin + kPaletteToBone, kTablesBytes);
    store32(skin + kStreamBuffer, 0);
    const uint32_t vertices = load32(geometry + kGeomVertexCount);
    if (!tables || !native_tables_sound(skin) ||
        native_size(vertices, load32(skin + kStreamStride), bones) != length)
        return abandon(rt, skin, self);

    const uint32_t bytes = vertices * load32(skin + kStreamStride);
    if (call_stdcall(rt, gva::GfxCreateVertexBuffer, self, {bytes, 0, 0, 0, skin + kStreamBuffer}) != 0) {
        store32(skin + kStreamBuffer, 0);
        return abandon(rt, skin, self);
    }
    cpu.esp -= 4;
    const GuestVa locked = cpu.esp;
    store32(locked, 0);
    const uint32_t lock_failed =
        call_stdcall(rt, gva::GfxVertexBufferLock, self, {load32(skin + kStreamBuffer), 0, bytes, locked, 0});
    const GuestVa data = load32(locked);
    cpu.esp += 4;
    if (lock_failed != 0 || !in.read(data, bytes)) return abandon(rt, skin, self);

    const GuestVa block = eng_steps::mem_alloc(rt, kMatrixSize * bones + 16, self);
    if (block == 0) return abandon(rt, skin, self);
    store32(skin + kDataBlock, block);
    store32(skin + kInverseBind, (block + 15) & ~15u);
    if (!in.read(load32(skin + kInverseBind), kMatrixSize * bones)) return abandon(rt, skin, self);

    // A geometry not yet instanced has no meshes to give shaders to.
    if (const GuestVa instance = load32(geometry + kGeomInstance); instance != 0)
        call_cdecl(rt, gva::EngSkinAssignShaders, self, {geometry, skin, instance + kInstanceHeaderAt});
    call_cdecl(rt, gva::EngGeometrySetSkin, self, {geometry, skin});
    return in.stream;
}

GuestVa read_legacy(Routine& rt, const Io& in, uint32_t length, GuestVa model) {
    const GuestVa geometry = load32(model + kModelGeometry);
    if (geometry == 0 || geometry_skin(geometry) != 0) return in.skip(length) ? in.stream : 0;
    const uint32_t vertices = load32(geometry + kGeomVertexCount);
    uint32_t bones = 0;
    if (!in.read_word(bones) || bones > kMaxBones || legacy_size(vertices, bones) != length) return 0;
    const GuestVa skin = create_skin(rt, vertices, bones, in.self);
    if (skin == 0) return 0;
    if (!in.skip(kLegacySkipped) || !read_vertex_arrays(in, skin, vertices) ||
        !read_matrices(in, skin, kLegacyBoneSkipped) || !weighted_bones_known(skin, vertices))
        return abandon(rt, skin, in.self);
    call_cdecl(rt, gva::EngGeometrySetSkin, in.self, {geometry, skin});
    return in.stream;
}

// The geometry's payload size, 0 without a skin.
uint32_t geometry_size(GuestVa geometry) {
    const GuestVa skin = geometry_skin(geometry);
    if (skin == 0) return 0;
    const uint32_t vertices = load32(geometry + kGeomVertexCount), bones = load32(skin + kBoneCount);
    const uint64_t size = (load32(geometry + kGeomFlags) & kGeomFlagNative)
                              ? native_size(vertices, load32(skin + kStreamStride), bones)
                              : standard_size(vertices, bones);
    return static_cast<uint32_t>(size);
}
}  // namespace
}  // namespace guest::skin

// (object, offset, size) -> payload bytes.
GUEST_FUNCTION(EngSkinGeometryStreamSize, 0xFE116040) {
    cpu.eax = skin::geometry_size(stack_arg32(0));
    ret();
}

// (stream, length, geometry, offset, size) -> stream or 0; nothing written without a skin.
GUEST_FUNCTION(EngSkinGeometryStreamWrite, 0xFE11603C) {
    using namespace eng_skin;
    const skin::Io out{*this, stack_arg32(0), gva::EngSkinGeometryStreamWrite};
    const GuestVa geometry = stack_arg32(2);
    const GuestVa s = skin::geometry_skin(geometry);
    const uint32_t vertices = load32(geometry + kGeomVertexCount);
    cpu.eax = s == 0                                              ? out.stream
              : (load32(geometry + kGeomFlags) & kGeomFlagNative) ? skin::write_native(*this, out, s, vertices)
                                                                  : skin::write_standard(out, s, vertices);
    ret();
}

// (stream, length, geometry, offset, size) -> stream or 0.
GUEST_FUNCTION(EngSkinGeometryStreamRead, 0xFE116038) {
    using namespace eng_skin;
    const skin::Io in{*this, stack_arg32(0), gva::EngSkinGeometryStreamRead};
    const uint32_t length = stack_arg32(1);
    const GuestVa geometry = stack_arg32(2);
    cpu.eax = (load32(geometry + kGeomFlags) & kGeomFlagNative) ? skin::read_native(*this, in, length, geometry)
                                                                : skin::read_standard(*this, in, length, geometry);
    ret();
}

// (stream, length, model, offset, size) -> stream or 0.
GUEST_FUNCTION(EngSkinModelStreamRead, 0xFE116018) {
    const skin::Io in{*this, stack_arg32(0), gva::EngSkinModelStreamRead};
    cpu.eax = skin::read_legacy(*this, in, stack_arg32(1), stack_arg32(2));
    ret();
}
