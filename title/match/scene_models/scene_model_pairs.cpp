// Scene models made from a marker mesh of a loaded scene: among its first (at most) 40 triangles,
// every untaken triangle is paired with each other triangle that shares a vertex position with
// it, and each pair gives one scene model of the table row, placed at the pair's six vertices
// summed and divided by the title's constant, with y and z exchanged (the new z negated). Each
// call pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/world/geometry_names.h"
#include "title/match/scene_models/scene_models_names.h"

using namespace scene_models;

namespace guest {
namespace {
constexpr uint32_t kMaxTriangles = 40, kMaxPairs = 20, kTriangleBytes = 8;
// EngGeometry: the triangle count, the triangle array, the first frame; the frame's positions.
constexpr uint32_t kGeometryTriangles = 16, kGeometryTriangleArray = 44, kGeometryFrame = 104, kFramePositions = 20;
constexpr uint32_t kIdsPerRow = 20;
constexpr uint32_t kRate = 0x3DCCCCCD, kF0 = float_arg(0.0f), kF1 = float_arg(1.0f);

// The triangle's three vertex indices into the words at out (16-bit stores, used zero-extended).
void fetch(Routine& rt, GuestVa geometry, GuestVa triangles, uint32_t t, GuestVa out, GuestVa self) {
    call_cdecl(rt, gva::EngGeometryGetTriangleVertices, self,
               {geometry, triangles + kTriangleBytes * t, out + 0, out + 4, out + 8});
}
GuestVa vertex(GuestVa positions, GuestVa words, uint32_t n) { return positions + 12 * load16(words + 4 * n); }
bool same_position(GuestVa p, GuestVa q) {
    return loadf32(p + 0) == loadf32(q + 0) && loadf32(p + 4) == loadf32(q + 4) && loadf32(p + 8) == loadf32(q + 8);
}
}  // namespace
}  // namespace guest

// (model, table row): the models of this call all take the id 20 x row. A geometry without a
// vertex frame has no positions to pair and gives none.
GUEST_FUNCTION(PlaceSceneModelsAtTrianglePairs, 0x0A6A09) {
    constexpr GuestVa self = gva::PlaceSceneModelsAtTrianglePairs;
    frame_enter(0xE0);
    const GuestVa taken = cpu.ebp - 4 * kMaxTriangles, a = taken - 12, b = a - 12, place = b - 12, axis = place - 12,
                  j = axis - 4, k = j - 4, n = k - 4;
    const GuestVa geometry = load32(arg32(0) + kModelGeometry);
    const GuestVa frame = load32(geometry + kGeometryFrame);
    const GuestVa triangles = load32(geometry + kGeometryTriangleArray);
    if (frame == 0) return frame_leave(), ret();
    const GuestVa positions = load32(frame + kFramePositions);
    for (uint32_t t = 0; t < kMaxTriangles; ++t) store32(taken + 4 * t, 0);
    uint32_t limit = load32(geometry + kGeometryTriangles) >> 1;
    if (limit > kMaxPairs) limit = kMaxPairs;
    store32(n, 2 * limit);
    // The surrounding code repeats this scan `limit` times; every repeat after the first finds all
    // triangles taken and makes nothing, so the scan is made once.
    for (store32(j, 0); load32(j) < load32(n); store32(j, load32(j) + 1)) {
        if (load32(taken + 4 * load32(j)) != 0) continue;
        store32(taken + 4 * load32(j), 1);
        guest::fetch(*this, geometry, triangles, load32(j), a, self);
        for (store32(k, 0); load32(k) < load32(n); store32(k, load32(k) + 1)) {
            if (load32(k) == load32(j)) continue;
            guest::fetch(*this, geometry, triangles, load32(k), b, self);
            bool touch = false;
            for (uint32_t p = 0; p < 3 && !touch; ++p)
                for (uint32_t q = 0; q < 3 && !touch; ++q)
                    touch = guest::same_position(guest::vertex(positions, a, p), guest::vertex(positions, b, q));
            if (!touch) continue;
            // Sums in the order a0, a1, a2, b0, b1, b2 for x, then y, then z.
            for (uint32_t c = 0; c < 12; c += 4) {
                fld_f32(guest::vertex(positions, a, 0) + c);
                fadd(loadf32(guest::vertex(positions, a, 1) + c));
                fadd(loadf32(guest::vertex(positions, a, 2) + c));
                fadd(loadf32(guest::vertex(positions, b, 0) + c));
                fadd(loadf32(guest::vertex(positions, b, 1) + c));
                fadd(loadf32(guest::vertex(positions, b, 2) + c));
                fdiv(K(kPairDivisor));
                if (c == 4) fchs();
                fstp_f32(place + (c == 0 ? 0 : c == 4 ? 8 : 4));
            }
            store32(taken + 4 * load32(k), 1);
            store32(axis + 0, kF0), store32(axis + 4, kF1), store32(axis + 8, kF0);
            call_cdecl(*this, gva::CreateSceneModel, self,
                       {kIdsPerRow * arg32(1), arg32(1), kRate, axis, kF0, place, 1, 1});
        }
    }
    frame_leave();
    ret();
}
