// Quad pairing of the billboard field's source geometry: each triangle is paired with one that
// shares its diagonal in texture space, the four corners are ordered (c0, c1 the larger v, c2,
// c3 the smaller; c0 and c2 the smaller u of their pair), the quads are sorted by material and
// the triangles and mesh index lists rewritten pair by pair.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/upper/billboard/billboard_names.h"
#include "title/engine/upper/billboard/billboard_steps.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/world_steps.h"

using namespace eng_billboard;

namespace guest {
namespace {
using eng_steps::mem_alloc;
using eng_steps::mem_free;

struct Corners {
    uint32_t c[4];
    bool split;  // the v values fell two and two
};

GuestVa tri(GuestVa g, uint32_t i) { return load32(g + eng_world::kGeoTriangles) + eng_world::kTriSize * i; }
float tex_u(GuestVa g, uint32_t v) { return loadf32(load32(g + eng_world::kGeoSets) + 8 * v); }
float tex_v(GuestVa g, uint32_t v) { return loadf32(load32(g + eng_world::kGeoSets) + 8 * v + 4); }

// The corners (s0, s1, a, b) filed into the high and the low pair by how many of the others
// have a strictly greater v, each pair ordered by u.
Corners order_corners(GuestVa g, const uint32_t (&k)[4]) {
    uint32_t high[4], low[4];
    unsigned nh = 0, nl = 0;
    for (unsigned i = 0; i < 4; ++i) {
        unsigned greater = 0;
        for (unsigned j = 1; j < 4; ++j)
            if (tex_v(g, k[(i + j) % 4]) > tex_v(g, k[i])) ++greater;
        if (greater > 1)
            low[nl++] = k[i];
        else
            high[nh++] = k[i];
    }
    Corners out{};
    out.split = nh == 2 && nl == 2;
    if (!out.split) return out;
    const bool high_first = tex_u(g, high[0]) < tex_u(g, high[1]);
    const bool low_first = tex_u(g, low[0]) < tex_u(g, low[1]);
    out.c[0] = high_first ? high[0] : high[1];
    out.c[1] = high_first ? high[1] : high[0];
    out.c[2] = low_first ? low[0] : low[1];
    out.c[3] = low_first ? low[1] : low[0];
    return out;
}

// The quads of the geometry into `quads` (T / 2 records), sorted by material; false when one
// finds no partner or its corners do not split, or memory runs out.
bool find_quads(Routine& rt, GuestVa g, GuestVa quads, GuestVa self) {
    const uint32_t t = load32(g + eng_world::kGeoTriCount), nq = t / 2;
    const GuestVa flags = mem_alloc(rt, 4 * t, self);
    if (flags == 0 && t != 0) return false;
    for (uint32_t i = 0; i < t; ++i) store32(flags + 4 * i, 0);
    bool ok = true;
    for (uint32_t q = 0; q < nq && ok; ++q) {
        uint32_t first = 0;
        while (load32(flags + 4 * first) == 1) ++first;
        const GuestVa rec = quads + kQuadSize * q;
        store32(rec + kQuadFirst, first);
        store32(flags + 4 * first, 1);
        store32(rec + kQuadPartner, 0xFFFFFFFFu);
        for (uint32_t cand = first + 1; cand < t && load_s32(rec + kQuadPartner) == -1; ++cand) {
            uint32_t shared[3], ns = 0;
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t v = load16(tri(g, first) + 2 * i);
                for (uint32_t j = 0; j < 3; ++j)
                    if (load16(tri(g, cand) + 2 * j) == v) {
                        shared[ns++] = v;
                        break;
                    }
            }
            if (ns != 2) continue;
            const uint32_t s0 = shared[0], s1 = shared[1];
            if (tex_u(g, s0) == tex_u(g, s1) || tex_v(g, s0) == tex_v(g, s1)) continue;
            uint32_t a = 0xFFFFFFFFu, b = 0xFFFFFFFFu;
            for (uint32_t i = 0; i < 3; ++i) {
                const uint32_t va = load16(tri(g, first) + 2 * i), vb = load16(tri(g, cand) + 2 * i);
                if (va != s0 && va != s1) a = va;
                if (vb != s0 && vb != s1) b = vb;
            }
            if (a == 0xFFFFFFFFu || b == 0xFFFFFFFFu) continue;
            store32(rec + kQuadPartner, cand);
            store32(flags + 4 * cand, 1);
            const Corners c = order_corners(g, {s0, s1, a, b});
            if (!c.split) ok = false;
            store32(rec + kQuadA + 0, c.c[0]);
            store32(rec + kQuadA + 4, c.c[1]);
            store32(rec + kQuadA + 8, c.c[2]);
            store32(rec + kQuadB + 0, c.c[3]);
            store32(rec + kQuadB + 4, c.c[2]);
            store32(rec + kQuadB + 8, c.c[1]);
        }
        if (load_s32(rec + kQuadPartner) == -1) ok = false;
    }
    if (ok) {
        store32(kSortTriangles, load32(g + eng_world::kGeoTriangles));
        call_cdecl(rt, gva::CrtQsort, self, {quads, nq, kQuadSize, gva::EngQuadCompareMaterial});
    }
    mem_free(rt, flags, self);
    return ok;
}

// The mesh header holds exactly the triangles, two by two per mesh.
bool meshes_hold_pairs(GuestVa g) {
    const GuestVa header = load32(g + eng_world::kGeoMeshHeader);
    if (header == 0) return false;
    uint64_t total = 0;
    for (uint32_t m = 0; m < load16(header + 4); ++m) {
        const uint32_t n = load32(header + 16 + 12 * m + 4) / 3;
        if (n % 2 != 0) return false;
        total += n;
    }
    return total == load32(g + eng_world::kGeoTriCount);
}
}  // namespace

namespace eng_billboard_steps {
bool pair_quads(Routine& rt, GuestVa g, GuestVa self) {
    const uint32_t t = load32(g + eng_world::kGeoTriCount);
    if (t % 2 != 0 || load32(g + eng_world::kGeoSets) == 0 || !meshes_hold_pairs(g)) return false;
    const GuestVa quads = mem_alloc(rt, kQuadSize * t, self);
    if (quads == 0 && t != 0) return false;
    const GuestVa out = mem_alloc(rt, eng_world::kTriSize * t, self);
    if ((out == 0 && t != 0) || !find_quads(rt, g, quads, self)) {
        mem_free(rt, out, self);
        mem_free(rt, quads, self);
        return false;
    }
    const GuestVa header = load32(g + eng_world::kGeoMeshHeader);
    const uint32_t meshes = load16(header + 4);
    GuestVa indices = header + 16 + 12 * meshes;
    uint32_t q = 0;
    for (uint32_t m = 0; m < meshes; ++m) {
        const GuestVa mesh = header + 16 + 12 * m;
        const uint32_t n = load32(mesh + 4) / 3;
        const GuestVa list = g + eng_world::kGeoMaterials;
        store32(mesh + 8, m < load32(list + eng_world::kListCount) ? load32(load32(list) + 4 * m) : 0);
        for (uint32_t k = 0; k < n / 2; ++k, ++q) {
            const GuestVa rec = quads + kQuadSize * q;
            for (uint32_t half = 0; half < 2; ++half) {
                const GuestVa from = tri(g, load32(rec + (half ? kQuadPartner : kQuadFirst)));
                const GuestVa to = out + eng_world::kTriSize * (2 * q + half);
                for (uint32_t c = 0; c < 3; ++c) {
                    const uint16_t v = static_cast<uint16_t>(load32(rec + (half ? kQuadB : kQuadA) + 4 * c));
                    store16(to + 2 * c, v);
                    store16(indices + 12 * k + 6 * half + 2 * c, v);
                }
                store16(to + eng_world::kTriMaterial, load16(from + eng_world::kTriMaterial));
            }
        }
        indices += 6 * n;
    }
    for (uint32_t b = 0; b < eng_world::kTriSize * t; b += 4) store32(tri(g, 0) + b, load32(out + b));
    mem_free(rt, out, self);
    mem_free(rt, quads, self);
    store16(g + eng_world::kGeoLock, 0x0FFF);
    return true;
}
}  // namespace eng_billboard_steps
}  // namespace guest

// (quad a, quad b) -> the material index of a's first triangle minus b's, through the triangle
// array the pairing left in its static.
GUEST_FUNCTION(EngQuadCompareMaterial, 0xFE12E10C) {
    const GuestVa triangles = load32(kSortTriangles);
    const int32_t a = load_s16(triangles + eng_world::kTriSize * load32(stack_arg32(0) + kQuadFirst) +
                               eng_world::kTriMaterial);
    const int32_t b = load_s16(triangles + eng_world::kTriSize * load32(stack_arg32(1) + kQuadFirst) +
                               eng_world::kTriMaterial);
    cpu.eax = static_cast<uint32_t>(a - b);
    ret();
}
