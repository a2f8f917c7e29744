// A cloth's creation: the smallest free id and its place in the id-ordered list, the parameter
// block, and the grid of points with their springs' constants by template kind, its triangle
// mesh and the engine model, node, geometry and material that draw it, 250 units above its grid.
// A creation that cannot have all its blocks and engine objects (or whose grid has more points
// than the engine's 16-bit vertex indexes reach) gives back what it made and links nothing.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"
#include "title/match/cloth/cloth_names.h"

GUEST_EXTERN(Vec3Set, 0x06E2CF)            // (out, x, y, z)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)   // (node, vector, mode) -> node

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)  // (tag, size, tag2, source texts and line) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)   // (block)

namespace guest {
namespace {
using namespace cloth;
constexpr GuestVa kTooFewColumns = 0x271C88, kTooFewRows = 0x271CB0, kUnknownKind = 0x271848;
constexpr GuestVa kOrientationBytes = 0x0AA123, kOrientationCases = 0x0AA11B;
constexpr uint32_t kOrientations = 7;
constexpr uint32_t kAllocTag = 0, kAllocTag2 = 4;
constexpr uint32_t kGeometryFormat = 0x32, kMaxVertices = 0x10000;
// EngGeometry: its triangles and first frame; a frame's sphere, positions and normals; a
// material's surface coefficients.
constexpr uint32_t kGeoTriangles = 44, kGeoFrame = 104, kFrameSphere = 4, kFramePositions = 20, kFrameNormals = 24;
constexpr uint32_t kTriangleBytes = 8, kMatCoefficients = 12;
// Float words: the material's 0.3, 0.0, 0.7; a normal's 1.0; the springs' 6.0, 0.2, 1.0 and 2.0;
// the gravity's -0.05 and the hanging height 250.0.
constexpr uint32_t kCoefficient0 = 0x3E99999Au, kCoefficient2 = 0x3F333333u, kOne = 0x3F800000u;
constexpr uint32_t kStiffnessValue = 0x40C00000u, kDampingValue = 0x3E4CCCCDu, kTwo = 0x40000000u;
constexpr uint32_t kGravityY = 0xBD4CCCCDu, kHangHeight = 0x437A0000u;
constexpr uint64_t kTwoDouble = 0x4000000000000000ull;

GuestVa alloc(Routine& rt, uint32_t bytes, GuestVa self) {
    return call_cdecl(rt, gva::TitleAlloc, self, {kAllocTag, bytes, kAllocTag2, 0, 0, 0});
}
void release(Routine& rt, GuestVa block, GuestVa self) {
    if (block != 0) call_cdecl(rt, gva::TitleFree, self, {block});
}
void print(Routine& rt, GuestVa text, GuestVa self) { call_cdecl(rt, gva::CrtPrintf, self, {text}); }

// What a grid build has made so far.
struct Grid {
    GuestVa table = 0, model = 0, node = 0, geometry = 0, material = 0;
    uint32_t points = 0;
};
// Everything of a grid given back: the points made (with their arrays; a point the table no
// longer holds is passed over), the table and the engine objects. The model gives up its hold on
// the geometry and the geometry its hold on the material as they go, so the creation's own
// references are the last ones.
void give_back(Routine& rt, const Grid& g, GuestVa self) {
    for (uint32_t k = 0; k < g.points; ++k) {
        const GuestVa p = load32(g.table + 4 * k);
        if (p == 0) continue;
        for (const uint32_t array : {kDamping, kStiffness, kRestLength}) release(rt, load32(p + array), self);
        release(rt, p, self);
    }
    release(rt, g.table, self);
    if (g.model != 0) call_cdecl(rt, gva::EngModelDestroy, self, {g.model});
    if (g.node != 0) call_cdecl(rt, gva::EngNodeDestroy, self, {g.node});
    if (g.geometry != 0) call_cdecl(rt, gva::EngGeometryDestroy, self, {g.geometry});
    if (g.material != 0) call_cdecl(rt, gva::EngMaterialDestroy, self, {g.material});
}

// The three spring constants a point gives each template, kept from template to template (and
// from point to point) so that an unknown kind repeats the one before it; before any, kind 0's.
struct Springs {
    uint32_t stiffness = kStiffnessValue, damping = kDampingValue, rest = kOne;
};
void springs_of_kind(Routine& rt, uint32_t kind, Springs& s, GuestVa self) {
    if (kind > 2) return print(rt, kUnknownKind, self);
    s.stiffness = kStiffnessValue;
    s.damping = kDampingValue;
    if (kind == 0) {
        s.rest = kOne;
    } else if (kind == 1) {
        cpu.esp -= 8;
        store64(cpu.esp, kTwoDouble);
        rt.call(gva::CrtSqrt, self);
        pop_args(8);
        rt.fstp_f32(cpu.ebp - 4);
        s.rest = load32(cpu.ebp - 4);
    } else {
        s.rest = kTwo;
    }
}

// (a + column, b + row, c) standing, or (a + column, c, b + row) lying, into the point's
// position and build position and the vertex.
void place_point(Routine& rt, GuestVa point, GuestVa vertex, bool standing, uint32_t column, uint32_t row) {
    const GuestVa x = point + kPosition, y = x + 4, z = x + 8;
    rt.fld(static_cast<double>(static_cast<int32_t>(column)));
    rt.fadd(argf32(2));
    rt.fstp_f32(x);
    rt.fld(static_cast<double>(static_cast<int32_t>(row)));
    rt.fadd(argf32(3));
    rt.fstp_f32(standing ? y : z);
    store32(standing ? z : y, arg32(4));
    for (uint32_t c = 0; c < 12; c += 4) {
        store32(point + kBuildPosition + c, load32(x + c));
        store32(vertex + c, load32(x + c));
    }
}
}  // namespace

// The grid of a built cloth: its table of columns x rows points, the model and node of its
// parameter block, the model's geometry and the material of the geometry's triangles.
void cloth::give_back_cloth(Routine& rt, GuestVa node, GuestVa self) {
    const GuestVa params = load32(node + kNodeParams);
    Grid g;
    g.table = load32(node + kNodePoints);
    g.points = load32(params + kColumns) * load32(params + kRows);
    g.model = load32(params + kModel);
    g.node = load32(params + kEngNode);
    if (g.model != 0) g.geometry = load32(g.model + eng_world::kModelGeometry);
    if (g.geometry != 0)
        g.material = call_cdecl(rt, gva::EngGeometryGetTriangleMaterial, self,
                                {g.geometry, load32(g.geometry + kGeoTriangles)});
    give_back(rt, g, self);
    release(rt, params, self);
}
}  // namespace guest

// (id out, columns, rows, a, b, c, integration selector, time step, orientation) -> 0: columns
// and rows raised to 2 (each with its text), the smallest free id, the parameter block, the grid,
// the node linked where the id keeps the list in order and the id stored. A creation that fails
// stores id 0, which names no cloth.
GUEST_FUNCTION(ClothCreate, 0x0A9321) {
    using namespace guest;
    using namespace guest::cloth;
    constexpr GuestVa self = gva::ClothCreate;
    frame_enter();
    if (static_cast<int32_t>(arg32(1)) < 2) {
        store32(arg_addr(1), 2);
        print(*this, kTooFewColumns, self);
    }
    if (static_cast<int32_t>(arg32(2)) < 2) {
        store32(arg_addr(2), 2);
        print(*this, kTooFewRows, self);
    }
    // The id and the node it follows (0: the new node goes first).
    uint32_t id = 1;
    GuestVa before = 0;
    if (const GuestVa first = load32(kListHead); first != 0 && load32(load32(first + kNodeParams) + kId) == 1) {
        uint32_t n = 0;
        for (GuestVa node = first; node != 0; node = load32(node + kNodeNext)) ++n;
        for (GuestVa node = first;; node = load32(node + kNodeNext)) {
            const GuestVa next = load32(node + kNodeNext);
            if (next == 0) {
                id = n + 1;
                before = node;
                break;
            }
            const int32_t here = static_cast<int32_t>(load32(load32(node + kNodeParams) + kId));
            if (here + 2 <= static_cast<int32_t>(load32(load32(next + kNodeParams) + kId))) {
                id = static_cast<uint32_t>(here + 1);
                before = node;
                break;
            }
        }
    }
    const uint64_t points = uint64_t{arg32(1)} * arg32(2);
    GuestVa node = 0, params = 0, table = 0;
    if (points < kMaxVertices) {
        node = alloc(*this, kNodeBytes, self);
        params = alloc(*this, kParamsBytes, self);
    }
    if (node != 0 && params != 0) {
        store32(node + kNodeNext, 0);
        store32(params + kColumns, arg32(1));
        store32(params + kRows, arg32(2));
        store32(params + kTimeStep, arg32(7));
        store32(params + kId, id);
        store32(params + kOrientation, arg32(8));
        store32(params + kIntegration, arg32(6));
        store32(params + kTemplates, kTemplateTable);
        store32(params + kTemplateCount, load32(kTemplateCountWord));
        store32(params + kIterations, 1);
        store32(params + kMass, kOne);
        store32(params + kGravity, 0);
        store32(params + kGravity + 4, kGravityY);
        store32(params + kGravity + 8, 0);
        store32(params + kMode, 1);
        store32(params + kHidden, 0);
        table = call_cdecl(*this, gva::ClothBuildGrid, self,
                           {arg32(1), arg32(2), arg32(3), arg32(4), arg32(5), arg32(8), kTemplateTable,
                            load32(params + kTemplateCount), params + kModel, params + kEngNode});
    }
    if (table == 0) {
        release(*this, node, self);
        release(*this, params, self);
        store32(arg32(0), 0);
    } else {
        store32(node + kNodePoints, table);
        store32(node + kNodeParams, params);
        if (before == 0) {
            store32(node + kNodeNext, load32(kListHead));
            store32(kListHead, node);
        } else {
            store32(node + kNodeNext, load32(before + kNodeNext));
            store32(before + kNodeNext, node);
        }
        store32(arg32(0), id);
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (columns, rows, a, b, c, orientation, templates (not read), template count, model out, node
// out) -> the point table, or 0 (with everything given back) when a block or an engine object
// cannot be had. Point k - 1 lies at column (k - 1) mod columns, row (k - 1) / columns; its
// springs' constants come by the kinds of the table at 0x2715A8.
GUEST_FUNCTION(ClothBuildGrid, 0x0A9A35) {
    using namespace guest;
    using namespace guest::cloth;
    constexpr GuestVa self = gva::ClothBuildGrid;
    frame_enter(20);
    const GuestVa sphere = cpu.ebp - 20;
    const uint32_t columns = arg32(0), rows = arg32(1), n = columns * rows, templates = arg32(7);
    Grid g;
    g.table = alloc(*this, 4 * n, self);
    g.model = call_cdecl(*this, gva::EngModelCreate, self);
    g.node = call_cdecl(*this, gva::EngNodeCreate, self);
    g.geometry = call_cdecl(*this, gva::EngGeometryCreate, self, {n, 2 * (columns - 1) * (rows - 1), kGeometryFormat});
    g.material = call_cdecl(*this, gva::EngMaterialCreate, self);
    if (g.table == 0 || g.model == 0 || g.node == 0 || g.geometry == 0 || g.material == 0) {
        give_back(*this, g, self);
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(g.material + kMatCoefficients, kCoefficient0);
    store32(g.material + kMatCoefficients + 4, 0);
    store32(g.material + kMatCoefficients + 8, kCoefficient2);
    const GuestVa frame = load32(g.geometry + kGeoFrame), positions = load32(frame + kFramePositions),
                  normals = load32(frame + kFrameNormals), triangles = load32(g.geometry + kGeoTriangles);
    Springs springs;
    bool complete = true;
    for (uint32_t k = 1; k <= n && complete; ++k) {
        const uint32_t column = (k - 1) % columns, row = (k - 1) / columns;
        store32(normals + 12 * (k - 1), 0);
        store32(normals + 12 * (k - 1) + 4, kOne);
        store32(normals + 12 * (k - 1) + 8, 0);
        const GuestVa p = alloc(*this, kPointBytes, self);
        if (p == 0) {
            complete = false;
            break;
        }
        store32(g.table + 4 * (k - 1), p);
        for (const uint32_t v : {kDamping, kStiffness, kRestLength}) store32(p + v, 0);
        g.points = k;
        for (uint32_t c = 0; c < 12; c += 4) store32(p + kForce + c, 0), store32(p + kVelocity + c, 0);
        const uint32_t selector = arg32(5) - 1;
        bool standing = false;
        if (selector < kOrientations) {
            switch (const GuestVa entry = jump_table_entry(kOrientationCases, load8(kOrientationBytes + selector))) {
                case 0x0A9C38:
                    standing = true;
                    break;
                case 0x0A9CA6:
                    break;
                default:
                    frame_leave();
                    return jump_indirect(entry);
            }
        }
        place_point(*this, p, positions + 12 * (k - 1), standing, column, row);
        for (uint32_t c = 0; c < 12; c += 4) store32(p + kStep + c, 0), store32(p + kSpare + c, 0);
        store32(p + kMovable, 1);
        for (const uint32_t array : {kDamping, kStiffness, kRestLength}) store32(p + array, alloc(*this, 4 * templates, self));
        complete = templates == 0 || (load32(p + kDamping) != 0 && load32(p + kStiffness) != 0 && load32(p + kRestLength) != 0);
        if (!complete) break;
        for (uint32_t m = 1; m <= templates; ++m) {
            springs_of_kind(*this, load32(kTemplateTable + kTemplateBytes * (m - 1) + kTemplateKind), springs, self);
            store32(load32(p + kStiffness) + 4 * (m - 1), springs.stiffness);
            store32(load32(p + kDamping) + 4 * (m - 1), springs.damping);
            store32(load32(p + kRestLength) + 4 * (m - 1), springs.rest);
        }
    }
    if (!complete) {
        give_back(*this, g, self);
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    uint32_t t = 0;
    for (uint32_t r = 0; r + 1 < rows; ++r) {
        for (uint32_t c = 0; c + 1 < columns; ++c) {
            const uint32_t i = r * columns + c, j = (r + 1) * columns + c;
            const uint32_t corners[2][3] = {{i, i + 1, j}, {j + 1, j, i + 1}};
            for (const auto& corner : corners) {
                const GuestVa tri = triangles + kTriangleBytes * t++;
                for (uint32_t v = 0; v < 3; ++v) store16(tri + 2 * v, static_cast<uint16_t>(corner[v]));
                call_cdecl(*this, gva::EngGeometrySetTriangleMaterial, self, {g.geometry, tri, g.material});
            }
        }
    }
    call_cdecl(*this, gva::EngGeometryCalcBoundingSphere, self, {frame, sphere});
    for (uint32_t c = 0; c < 16; c += 4) store32(frame + kFrameSphere + c, load32(sphere + c));
    const GuestVa built = call_cdecl(*this, gva::EngGeometryUnlock, self, {g.geometry});
    if (built == 0) {
        give_back(*this, g, self);
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::EngModelSetGeometry, self, {g.model, built, 0});
    store32(arg32(8), g.model);
    call_cdecl(*this, gva::Vec3Set, self, {sphere, 0, kHangHeight, 0});
    call_cdecl(*this, gva::EngNodeTranslate, self, {g.node, sphere, 0});
    call_cdecl(*this, gva::EngModelSetNode, self, {g.model, g.node});
    store32(arg32(9), g.node);
    cpu.eax = g.table;
    frame_leave();
    ret();
}
