// The ground area of a set-up: up to 20 triangles of a model's geometry, turned from the model's
// upright frame into the ground plane and flattened to height 0, that object code tests points
// against (x and z only). Each call inside a routine pushes the routine's own entry as its
// return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/flow/flow_names.h"
#include "title/flow/overlay_neighbours.h"

namespace guest {
namespace {
constexpr GuestVa kTriangleCount = 0x369118, kTriangles = 0x36911C, kTriangleArray = 0x369120;
constexpr uint32_t kMaxTriangles = 20, kTriangleSize = 48;
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;

// The rotation works on the geometry's own positions. A second build from the same geometry
// must not turn them again (the area would lie in the wrong plane), so the geometry last
// rotated is remembered with its first rotated position: the same geometry whose first
// position still reads as it was left is taken as it stands.
struct Rotated {
    GuestVa geometry = 0;
    uint32_t first[3] = {};
};
Rotated last_rotated;

bool already_rotated(GuestVa geometry, GuestVa positions) {
    if (last_rotated.geometry != geometry) return false;
    for (uint32_t i = 0; i < 3; ++i)
        if (load32(positions + 4 * i) != last_rotated.first[i]) return false;
    return true;
}
}  // namespace
}  // namespace guest

// (model): the area from the first 20 triangles of the model's geometry.
GUEST_FUNCTION(BuildGroundArea, 0x0F143B) {
    constexpr GuestVa self = gva::BuildGroundArea;
    frame_enter(96);
    const GuestVa matrix = cpu.ebp - 64, axis = cpu.ebp - 76, geometry_slot = cpu.ebp - 80,
                  count = cpu.ebp - 84, positions = cpu.ebp - 88, list = cpu.ebp - 92;
    store32(geometry_slot, load32(arg32(0) + 24));
    const GuestVa geometry = load32(geometry_slot);
    store32(count, load32(geometry + 16));
    if (load_s32(count) > static_cast<int32_t>(kMaxTriangles)) store32(count, kMaxTriangles);
    store32(positions, load32(load32(geometry + 104) + 20));
    store32(list, load32(geometry + 44));
    if (load32(positions) != 0 && load32(list) != 0) {
        if (!already_rotated(geometry, load32(positions))) {
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t c = 0; c < 4; ++c) storef32(matrix + 16 * r + 4 * c, r == c ? K(kOne) : K(kZero));
            store32(matrix + 12, 0);
            storef32(axis + 0, -1.0f);
            storef32(axis + 4, 0.0f);
            storef32(axis + 8, 0.0f);
            push32(0);
            pushf32(90.0f);
            push32(axis);
            push32(matrix);
            call(gva::EngMatrixRotate, self);
            pop_args(16);
            call_cdecl(*this, gva::EngTransformPoints, self,
                       {load32(positions), load32(positions), load32(geometry + 20), matrix});
            last_rotated.geometry = geometry;
            for (uint32_t i = 0; i < 3; ++i) last_rotated.first[i] = load32(load32(positions) + 4 * i);
        }
        for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(count); ++i) {
            const GuestVa triangle = load32(list) + 8 * i;
            for (uint32_t k = 0; k < 3; ++k) {
                const GuestVa v = load32(positions) + 12 * load16(triangle + 2 * k);
                const GuestVa out = kTriangleArray + kTriangleSize * i + 16 * k;
                store32(out + 0, load32(v + 0));
                storef32(out + 4, K(kZero));
                store32(out + 8, load32(v + 8));
            }
        }
        store32(kTriangles, kTriangleArray);
        store32(kTriangleCount, load32(count));
    }
    frame_leave();
    ret();
}

// ()
GUEST_FUNCTION(ClearGroundArea, 0x0F1681) {
    store32(kTriangleCount, 0);
    ret();
}

// (point) -> 1 when the point stands over a triangle of the area (x and z within 0.1), else 0.
GUEST_FUNCTION(IsPointInGroundArea, 0x0F13C5) {
    constexpr GuestVa self = gva::IsPointInGroundArea;
    frame_enter(16);
    const GuestVa q = cpu.ebp - 12, i = cpu.ebp - 16;
    store32(q + 0, load32(arg32(0) + 0));
    storef32(q + 4, K(kZero));
    store32(q + 8, load32(arg32(0) + 8));
    cpu.eax = 0;
    for (store32(i, 0); load_s32(i) < load_s32(kTriangleCount); store32(i, load32(i) + 1)) {
        push32(0x3DCCCCCD);  // 0.1f
        push32(load32(kTriangles) + kTriangleSize * load32(i));
        push32(q);
        call(gva::PointInTriangle, self);
        pop_args(12);
        if (cpu.eax != 0) break;
    }
    frame_leave();
    ret();
}
