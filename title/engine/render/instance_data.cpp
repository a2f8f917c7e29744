// The instance data of the generic pipelines: a model's or a sector's vertices in one fixed
// 36-byte layout, and per mesh a plain triangle list of 16-bit indices local to the mesh's own
// range of vertices, so that the later nodes walk them without knowing strips, index ranges or
// the source's format.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/render/instancing_names.h"
#include "title/engine/render/instancing_records.h"
#include "title/math/x87_steps.h"

using namespace eng_instancing;

namespace guest {
namespace {
using mathsteps::lerp3_stored;

void leave_void() {
    frame_leave();
    ret();
}

// The packed colour word of four bytes r, g, b, a.
uint32_t pack_colour(GuestVa rgba) {
    return static_cast<uint32_t>(load8(rgba + 3)) << 24 | static_cast<uint32_t>(load8(rgba + 0)) << 16 |
           static_cast<uint32_t>(load8(rgba + 1)) << 8 | load8(rgba + 2);
}

// Texture coordinates (u, v pairs) and colours (the array's, else one default) of `count`
// vertices, as both fills do them.
void fill_coords_and_colours(GuestVa vertices, int32_t count, uint32_t stride, uint32_t flags, GuestVa coords,
                             GuestVa colours, GuestVa default_colour) {
    if (flags & kFormatTextured) {
        GuestVa v = vertices, uv = coords;
        for (int32_t i = 0; i < count; ++i, v += stride, uv += 8) {
            store32(v + kVertexU, load32(uv + 0));
            store32(v + kVertexV, load32(uv + 4));
        }
    }
    if (flags & kFormatPrelit) {
        GuestVa v = vertices, c = colours;
        for (int32_t i = 0; i < count; ++i, v += stride, c += 4) store32(v + kVertexColour, pack_colour(c));
    } else {
        const uint32_t colour = pack_colour(default_colour);
        GuestVa v = vertices;
        for (int32_t i = 0; i < count; ++i, v += stride) store32(v + kVertexColour, colour);
    }
}

void copy3(GuestVa to, GuestVa from) {
    for (uint32_t c = 0; c < 12; c += 4) store32(to + c, load32(from + c));
}

// One triangle of local indices; true when two of its corners are the same vertex.
bool write_triangle(GuestVa out, uint32_t a, uint32_t b, uint32_t c) {
    store16(out + 0, static_cast<uint16_t>(a));
    store16(out + 2, static_cast<uint16_t>(b));
    store16(out + 4, static_cast<uint16_t>(c));
    const uint16_t x = load16(out + 0), y = load16(out + 2), z = load16(out + 4);
    return x == y || y == z || x == z;
}
}  // namespace
}  // namespace guest

// (vertices, model, geometry, stride): texture coordinates and colours of every vertex, then
// positions and normals through the morph-target blend.
GUEST_FUNCTION(EngInstanceFillModelVertices, 0x19577D) {
    frame_enter();
    const GuestVa geometry = arg32(2);
    fill_coords_and_colours(arg32(0), load_s32(geometry + kGeoVertexCount), arg32(3), load32(geometry + kGeoFormat),
                            load32(geometry + kGeoTexCoords), load32(geometry + kGeoColours), kModelDefaultColour);
    push32(arg32(3));
    push32(arg32(2));
    push32(arg32(1));
    push32(arg32(0));
    call(gva::EngInstanceBlendMorphTargets, gva::EngInstanceFillModelVertices);
    pop_args(16);
    leave_void();
}

// (vertices, model, geometry, stride): positions and normals of every vertex from the model's
// two morph targets, or a copy of one when both are the same. Targets outside the geometry's
// count (negative ones too, which would address before the target array) give target 0.
// Without normals in the geometry every vertex gets the default normal.
GUEST_FUNCTION(EngInstanceBlendMorphTargets, 0x195383) {
    frame_enter(4);
    const GuestVa t = cpu.ebp - 4;
    const GuestVa morph = arg32(1) + kModelMorph, geometry = arg32(2);
    int32_t a = load_s16(morph + kMorphA), b = load_s16(morph + kMorphB);
    const int32_t count = load_s32(geometry + kGeoTargetCount), vertex_count = load_s32(geometry + kGeoVertexCount);
    if (!(a >= 0 && a < count && b >= 0 && b < count)) a = b = 0;
    const bool normals = (load32(geometry + kGeoFormat) & kFormatNormals) != 0;
    const uint32_t stride = arg32(3);
    const GuestVa ta = load32(geometry + kGeoTargets) + kTargetSize * static_cast<uint32_t>(a);
    GuestVa v = arg32(0), pa = load32(ta + kTargetPositions), na = load32(ta + kTargetNormals);
    if (a == b) {
        for (int32_t i = 0; i < vertex_count; ++i, v += stride, pa += 12, na += 12) {
            copy3(v + kVertexPosition, pa);
            copy3(v + kVertexNormal, normals ? na : kModelDefaultNormal);
        }
        return leave_void();
    }
    fld_f32(morph + kMorphRate);
    fmul(loadf32(morph + kMorphPosition));
    fstp_f32(t);
    const GuestVa tb = load32(geometry + kGeoTargets) + kTargetSize * static_cast<uint32_t>(b);
    GuestVa pb = load32(tb + kTargetPositions), nb = load32(tb + kTargetNormals);
    for (int32_t i = 0; i < vertex_count; ++i, v += stride, pa += 12, pb += 12, na += 12, nb += 12) {
        lerp3_stored(*this, v + kVertexPosition, pa, pb, t);
        if (normals)
            lerp3_stored(*this, v + kVertexNormal, na, nb, t);
        else
            copy3(v + kVertexNormal, kModelDefaultNormal);
    }
    leave_void();
}

// (records, mesh header, index output, vertices, stride): one EngInstanceMesh per mesh entry
// and its triangle list, the lists one after the other in mesh order. Indices become local to
// the mesh's range of vertices (lowest index 0); strips become lists, and an indexed strip's
// degenerate triangles are dropped. A record's index count is what was written: a list keeps
// only whole triangles, and a strip of fewer than three indices has none.
GUEST_FUNCTION(EngInstanceBuildMeshes, 0x1958D8, 0x196891) {
    frame_enter();
    const GuestVa header = arg32(1);
    const uint32_t flags = load32(header + kHeadFlags), stride = arg32(4);
    const bool strips = (flags & kHeadStrips) != 0, unindexed = (flags & kHeadUnindexed) != 0;
    const uint32_t n = load16(header + kHeadMeshCount);
    GuestVa out = arg32(2);
    uint32_t base = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const GuestVa e = header + kHeadEntries + kHeadEntrySize * k, r = arg32(0) + kMeshSize * k;
        store32(r + kMeshIndices, out);
        store32(r + kMeshStride, stride);
        store32(r + kMeshMaterial, load32(e + kEntryMaterial));
        store32(r + kMeshEntry, e);
        const GuestVa list = load32(e + kEntryList);
        const uint32_t c = load32(e + kEntryCount);
        const uint32_t strip_indices = c >= 3 ? (c - 2) * 3 : 0;
        if (!unindexed) {
            uint32_t lo = 0xFFFF, hi = 0;
            for (uint32_t i = 0; i < c; ++i) {
                const uint32_t x = load16(list + 2 * i);
                if (x < lo) lo = x;
                if (x > hi) hi = x;
            }
            store32(r + kMeshFirstVertex, arg32(3) + lo * stride);
            store32(r + kMeshVertexCount, hi - lo + 1);
            if (!strips) {
                store32(r + kMeshIndexCount, c / 3 * 3);
                for (uint32_t q = 0; c - q >= 3; q += 3, out += 6)
                    write_triangle(out, load16(list + 2 * q) - lo, load16(list + 2 * (q + 1)) - lo,
                                   load16(list + 2 * (q + 2)) - lo);
            } else {
                store32(r + kMeshIndexCount, strip_indices);
                uint32_t p = 0;
                for (uint32_t q = 0; c > q + 2; ++q, p ^= 1) {
                    if (write_triangle(out, load16(list + 2 * (q + p)) - lo, load16(list + 2 * (q + (p ^ 1))) - lo,
                                       load16(list + 2 * (q + 2)) - lo))
                        store32(r + kMeshIndexCount, load32(r + kMeshIndexCount) - 3);
                    else
                        out += 6;
                }
            }
        } else {
            store32(r + kMeshFirstVertex, arg32(3) + base * stride);
            store32(r + kMeshVertexCount, c);
            if (!strips) {
                store32(r + kMeshIndexCount, c / 3 * 3);
                for (uint32_t i = 0; i < c / 3 * 3; ++i, out += 2) store16(out, static_cast<uint16_t>(i));
            } else {
                store32(r + kMeshIndexCount, strip_indices);
                for (uint32_t i = 0; i + 2 < c; ++i, out += 6)
                    write_triangle(out, i + (i & 1), i + 1 - (i & 1), i + 2);
            }
            base += c;
        }
    }
    leave_void();
}

// (vertices, world, sector, stride): every field of every vertex of a sector, in the current
// world's format (the world argument is not read). Byte normals are scaled to floats; without
// normals the normal fields keep what they held.
GUEST_FUNCTION(EngInstanceFillSectorVertices, 0x196644) {
    frame_enter();
    const GuestVa sector = arg32(2);
    const uint32_t stride = arg32(3), flags = load32(load32(kCurrentWorld) + kWorldFormat);
    const int32_t count = load16(sector + kSectorVertexCount);
    fill_coords_and_colours(arg32(0), count, stride, flags, load32(sector + kSectorTexCoords),
                            load32(sector + kSectorColours), kSectorDefaultColour);
    if (flags & kFormatNormals) {
        GuestVa v = arg32(0), nrm = load32(sector + kSectorNormals);
        for (int32_t i = 0; i < count; ++i, v += stride, nrm += 4) {
            for (uint32_t c = 0; c < 3; ++c) {
                fld(static_cast<double>(load_s8(nrm + c)));  // movsx, fild
                fmul(K(kSectorNormalScale));
                fstp_f32(v + kVertexNormal + 4 * c);
            }
        }
    }
    GuestVa v = arg32(0), pos = load32(sector + kSectorPositions);
    for (int32_t i = 0; i < count; ++i, v += stride, pos += 12) copy3(v + kVertexPosition, pos);
    leave_void();
}
