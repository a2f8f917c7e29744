// The billboard field's strip geometry: every texture row line k / R that crosses a source quad
// becomes one upright strip, its bottom edge across the quad at that v and its top edge moved by
// the up vector, its texture columns and material chosen at random. Every value is stored as a
// 32-bit float before it is used further.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/modules/modules_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/upper/billboard/billboard_names.h"
#include "title/engine/upper/billboard/billboard_steps.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/world_steps.h"

using namespace eng_billboard;

namespace guest {
namespace {
using eng_billboard_steps::GuestLocals;

// EngBillboardParams and EngBillboardQuadCorners.
constexpr uint32_t kParSpan = 0x00, kParRows = 0x04, kParVariants = 0x08, kParUp = 0x0C, kParInvSpan = 0x18,
                   kParInvRows = 0x1C, kParInvVariants = 0x20, kParSize = 0x24;
// Four corners are held side by side: corner k has its uv at 8k, its position at 0x20 + 12k and
// its colour at 0x50 + 4k. The offsets follow from the sizes: 4 x 8 = 0x20, plus 4 x 12 gives
// 0x50, plus 4 x 4 gives 0x60.
constexpr uint32_t kCorTex = 0x00, kCorPos = 0x20, kCorColour = 0x50, kCorSize = 0x60;

// A C run-time routine of one double argument (the value in st(0), popped), its result in st(0).
void call_double(Routine& rt, GuestVa routine, GuestVa self) {
    // The argument moves from the floating-point stack to 8 bytes of guest stack, and the caller
    // gives those bytes back. Addresses from GuestLocals::at must be taken before this point,
    // since at() counts from the current esp.
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    rt.call(routine, self);
    cpu.esp += 8;
}
// st(0) truncated to an integer through the run-time's conversion (popped).
int32_t to_int(Routine& rt, GuestVa self) {
    rt.call(gva::CrtFloatToInt, self);
    return static_cast<int32_t>(cpu.eax);
}
int32_t floor_of(Routine& rt, GuestVa self) {
    // Rounding down comes first because the conversion alone truncates toward zero: -0.5 must give
    // -1 here, not 0.
    call_double(rt, gva::CrtFloor, self);
    return to_int(rt, self);
}
int32_t ceil_of(Routine& rt, GuestVa self) {
    call_double(rt, gva::CrtCeil, self);
    return to_int(rt, self);
}

// floor(high x R) - ceil(low x R), never below 0.
int32_t row_count(Routine& rt, float low, float high, GuestVa params, GuestVa self) {
    // With R = 4, a quad from v 0 to 1 gives 4 - 0 = 4 rows, the lines k = 0 to 3. The line at the
    // upper bound is not counted, so two quads that meet on a whole line do not both place a strip
    // there. Equal v values give 0 or less, hence the clamp below.
    rt.fld(high);
    rt.fmul(static_cast<double>(load32(params + kParRows)));
    const int32_t hi = floor_of(rt, self);
    rt.fld(low);
    rt.fmul(static_cast<double>(load32(params + kParRows)));
    const int32_t lo = ceil_of(rt, self);
    return hi - lo < 0 ? 0 : hi - lo;
}

// a + s x (b - a) of floats, stored at `out`.
void lerp(Routine& rt, GuestVa out, GuestVa a, GuestVa b, GuestVa s) {
    // s = 0 gives a and s = 1 gives b. The inputs are read before the store, and the result is
    // rounded to 32 bits there.
    rt.fld_f32(b);
    rt.fsub(loadf32(a));
    rt.fmul(loadf32(s));
    rt.fadd(loadf32(a));
    rt.fstp_f32(out);
}
// The three floats at a minus those at b.
void sub3(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(a + c);
        rt.fsub(loadf32(b + c));
        rt.fstp_f32(out + c);
    }
}

// The strips of one quad from triangle *cursor on.
void emit_rows(Routine& rt, GuestVa g, GuestVa cursor, GuestVa q, GuestVa p, GuestVa self) {
    GuestLocals locals(96);
    // All record addresses are fixed here, while esp is at its base; the calls further down move
    // esp for their arguments. The last float ends at 92, inside the 96 bytes reserved.
    const GuestVa e1 = locals.at(0), e2 = locals.at(12), cross = locals.at(24), d = locals.at(36),
                  inv = locals.at(40), s = locals.at(44), ds = locals.at(48), a = locals.at(52), bb = locals.at(64),
                  ul = locals.at(76), ur = locals.at(80), ua = locals.at(84), ub = locals.at(88);
    auto pos = [&](uint32_t k) { return q + kCorPos + 12 * k; };
    auto tu = [&](uint32_t k) { return q + kCorTex + 8 * k; };
    auto tv = [&](uint32_t k) { return q + kCorTex + 8 * k + 4; };
    const GuestVa up = p + kParUp;
    // Corners 0 and 1 lie on the high-v edge, 2 and 3 on the low-v edge. So e1 runs along a row,
    // and e2 runs from the high-v edge to the low-v edge.
    sub3(rt, e1, pos(1), pos(0));
    sub3(rt, e2, pos(2), pos(0));
    // cross = e2 x up, one component per turn: c = 0 takes e2.y * up.z - e2.z * up.y.
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t i = (c + 1) % 3, j = (c + 2) % 3;
        rt.fld_f32(e2 + 4 * i);
        rt.fmul(loadf32(up + 4 * j));
        rt.fld_f32(e2 + 4 * j);
        rt.fmul(loadf32(up + 4 * i));
        rt.fsubp(1);
        rt.fstp_f32(cross + 4 * c);
    }
    // d = e1 . (e2 x up), which equals up . (e1 x e2): its sign tells on which side of the source
    // quad the up vector points.
    rt.fld_f32(e1);
    rt.fmul(loadf32(cross));
    rt.fld_f32(e1 + 4);
    rt.fmul(loadf32(cross + 4));
    rt.faddp(1);
    rt.fld_f32(e1 + 8);
    rt.fmul(loadf32(cross + 8));
    rt.faddp(1);
    rt.fstp_f32(d);
    rt.fld_f32(d);
    // A negative d swaps two indices in both triangles of each strip. Either way the strip's
    // winding normal then points against e2, toward the high-v edge. For e1 = (1,0,0), e2 =
    // (0,0,1) and up = (0,1,0), d is -1, and the swapped order gives up x e1 = (0,0,-1).
    const bool flipped = rt.fcomp(K(kZero)) == kBelow;

    // The first row line at or above the low v. It rounds the same way as the lower bound in
    // row_count, so the count starts from this line.
    rt.fld_f32(tv(2));
    rt.fmul(static_cast<double>(load32(p + kParRows)));
    const int32_t first = ceil_of(rt, self);
    const int32_t rows = row_count(rt, loadf32(tv(2)), loadf32(tv(0)), p, self);
    // When both v values are equal this reciprocal has no finite value, but rows is then 0 and the
    // loop never uses it.
    rt.fld(K(kUnit));
    rt.fld_f32(tv(0));
    rt.fsub(loadf32(tv(2)));
    rt.fdivp(1);
    rt.fstp_f32(inv);
    // s is the place of a row between the low-v edge (0) and the high-v edge (1): (first / R - v2)
    // / (v0 - v2). With R = 4 and v from 0 to 1, s starts at 0 and ds is 0.25, so the rows lie at
    // 0, 0.25, 0.5 and 0.75.
    rt.fld(static_cast<double>(first));
    rt.fmul(loadf32(p + kParInvRows));
    rt.fsub(loadf32(tv(2)));
    rt.fmul(loadf32(inv));
    rt.fstp_f32(s);
    rt.fld_f32(p + kParInvRows);
    rt.fmul(loadf32(inv));
    rt.fstp_f32(ds);

    // Each strip takes two triangles and four vertices of its own, so the first free vertex is
    // twice the first free triangle: triangle 6 goes with vertex 12.
    uint32_t t = load32(cursor), b = 2 * t;
    const GuestVa positions = load32(load32(g + eng_world::kGeoMorphBlock) + eng_world::kMtPositions);
    const GuestVa tex = load32(g + eng_world::kGeoSets), colours = load32(g + eng_world::kGeoColours);
    for (int32_t row = 0; row < rows; ++row, t += 2, b += 4) {
        for (uint32_t c = 0; c < 12; c += 4) {
            lerp(rt, a + c, pos(2) + c, pos(0) + c, s);
            lerp(rt, bb + c, pos(3) + c, pos(1) + c, s);
        }
        // Vertices b and b + 1 are the bottom edge on the quad; b + 2 and b + 3 are the same two
        // points moved by the up vector.
        for (uint32_t c = 0; c < 12; c += 4) {
            store32(positions + 12 * b + c, load32(a + c));
            store32(positions + 12 * (b + 1) + c, load32(bb + c));
            rt.fld_f32(a + c);
            rt.fadd(loadf32(up + c));
            rt.fstp_f32(positions + 12 * (b + 2) + c);
            rt.fld_f32(bb + c);
            rt.fadd(loadf32(up + c));
            rt.fstp_f32(positions + 12 * (b + 3) + c);
        }
        lerp(rt, ul, tu(2), tu(0), s);
        lerp(rt, ur, tu(3), tu(1), s);
        // The width in u times the span scale, rounded to the nearest whole number, so a strip
        // shows only whole columns. A width of 0.9 with a scale of 3 gives floor(2.7 + 0.5) = 3.
        rt.fld_f32(ur);
        rt.fsub(loadf32(ul));
        rt.fmul(static_cast<double>(load32(p + kParSpan)));
        rt.fadd(K(kHalf));
        const int32_t repeats = floor_of(rt, self);
        rt.call(gva::EngRand31Next, self);
        // The strip starts at a random column and runs on for `repeats` columns. With 4 variants,
        // column 1 and 3 repeats, u goes from 0.25 to 0.25 + 0.75 = 1.0. One random number is
        // drawn per row, so a change in the order of rows changes the picture.
        const uint32_t column = cpu.eax % load32(p + kParVariants);
        rt.fld_f32(p + kParInvVariants);
        rt.fmul(static_cast<double>(column));
        rt.fstp_f32(ua);
        rt.fld_f32(p + kParInvVariants);
        rt.fmul(static_cast<double>(repeats));
        rt.fadd(loadf32(ua));
        rt.fstp_f32(ub);
        const GuestVa uv[4] = {ua, ub, ua, ub};
        for (uint32_t k = 0; k < 4; ++k) {
            store32(tex + 8 * (b + k), load32(uv[k]));
            // The bottom pair gets v = 1 and the top pair v = 0, so each strip shows the full
            // height of its texture.
            storef32(tex + 8 * (b + k) + 4, k < 2 ? 1.0f : 0.0f);
        }
        for (uint32_t side = 0; side < 2; ++side) {
            const GuestVa from = q + kCorColour + 4 * (side ? 3 : 2), to = q + kCorColour + 4 * (side ? 1 : 0);
            // Each colour byte goes from the low-v corner to the high-v corner by s, with the step
            // truncated: 200 to 100 at s = 0.25 gives 200 - 25 = 175. The top vertex takes the
            // same colour as the bottom one below it.
            for (uint32_t k = 0; k < 4; ++k) {
                rt.fld_f32(s);
                rt.fmul(
                    static_cast<double>(static_cast<int32_t>(load8(to + k)) - static_cast<int32_t>(load8(from + k))));
                int32_t v = static_cast<int32_t>(load8(from + k)) + to_int(rt, self);
                // The clamp keeps a result outside 0 to 255 from wrapping when it is cut to a
                // byte.
                v = v < 0 ? 0 : v > 255 ? 255 : v;
                store8(colours + 4 * (b + side) + k, static_cast<uint8_t>(v));
                store8(colours + 4 * (b + side + 2) + k, static_cast<uint8_t>(v));
            }
        }
        // The two triangles share the diagonal b + 1, b + 2 and must be swapped together, or the
        // halves of a strip would face opposite ways.
        const uint32_t first_tri[3] = {b, flipped ? b + 2 : b + 1, flipped ? b + 1 : b + 2};
        const uint32_t second_tri[3] = {b + 3, flipped ? b + 1 : b + 2, flipped ? b + 2 : b + 1};
        for (uint32_t c = 0; c < 3; ++c) {
            store16(load32(g + eng_world::kGeoTriangles) + eng_world::kTriSize * t + 2 * c, static_cast<uint16_t>(first_tri[c]));
            store16(load32(g + eng_world::kGeoTriangles) + eng_world::kTriSize * (t + 1) + 2 * c,
                    static_cast<uint16_t>(second_tri[c]));
        }
        rt.fld_f32(s);
        rt.fadd(loadf32(ds));
        rt.fstp_f32(s);
    }
    // The cursor is written once, after the loop, so the next quad goes on right behind this
    // quad's triangles. A quad with no rows leaves it as it was.
    store32(cursor, load32(cursor) + 2 * static_cast<uint32_t>(rows));
}

// Each triangle pair gets one of the 64 materials at random.
void assign_materials(Routine& rt, GuestVa field, GuestVa g, GuestVa self) {
    const uint32_t t = load32(g + eng_world::kGeoTriCount);
    // Triangles i and i + 1 form one strip, so both take the material of a single draw. These
    // draws come after all the column draws of emit_rows.
    for (uint32_t i = 0; i + 1 < t; i += 2) {
        rt.call(gva::EngRand31Next, self);
        const GuestVa m = load32(load32(field + kMaterials) + 4 * (cpu.eax % kMaterialCount));
        const GuestVa tris = load32(g + eng_world::kGeoTriangles);
        call_cdecl(rt, gva::EngGeometrySetTriangleMaterial, self, {g, tris + eng_world::kTriSize * i, m});
        call_cdecl(rt, gva::EngGeometrySetTriangleMaterial, self, {g, tris + eng_world::kTriSize * (i + 1), m});
    }
}

// U over an unsigned count, stored at `out`.
void unit_over(Routine& rt, GuestVa out, uint32_t count) {
    // Kept as a 32-bit reciprocal, so that later steps multiply by it: a count of 4 stores 0.25.
    rt.fld(K(kUnit));
    rt.fdiv(static_cast<double>(count));
    rt.fstp_f32(out);
}
}  // namespace

namespace eng_billboard_steps {
GuestVa build_geometry(Routine& rt, GuestVa field, GuestVa self) {
    // The sizes add up to 36 + 96 + 64 + 16 = 212 bytes. The corners start at 48 rather than 36,
    // so the last 16 bytes cover that gap of 12 and the 4 of the cursor.
    GuestLocals locals(kParSize + kCorSize + 64 + 16);
    const GuestVa p = locals.at(0), q = locals.at(48), inverse = locals.at(48 + kCorSize), cursor = inverse + 64;
    const GuestVa model = load32(field + kSourceModel), src = load32(model + eng_world::kModelGeometry);
    for (uint32_t c = 0; c < 12; c += 4) {
        rt.fld_f32(field + kHeight);
        rt.fmul(loadf32(field + kUpDir + c));
        rt.fstp_f32(p + kParUp + c);
    }
    // A model under a node has its vertices in the node's space. The up vector goes through the
    // inverse world matrix, so that the strips stand along the field's up direction once the
    // node's matrix is applied.
    if (load32(model + eng_world::kModelNode) != 0) {
        const GuestVa m = call_cdecl(rt, gva::EngNodeGetWorldMatrix, self, {load32(model + eng_world::kModelNode)});
        call_cdecl(rt, gva::EngMatrixInvert, self, {inverse, m});
        call_cdecl(rt, gva::EngTransformVectors, self, {p + kParUp, p + kParUp, 1, inverse});
    }
    store32(p + kParSpan, load32(field + kSpanScale));
    store32(p + kParRows, load32(field + kRowsPerUnit));
    store32(p + kParVariants, load32(field + kVariantCount));
    unit_over(rt, p + kParInvSpan, load32(field + kSpanScale));
    unit_over(rt, p + kParInvRows, load32(field + kRowsPerUnit));
    unit_over(rt, p + kParInvVariants, load32(field + kVariantCount));

    const uint32_t t = load32(src + eng_world::kGeoTriCount);
    const GuestVa tris = load32(src + eng_world::kGeoTriangles), tex = load32(src + eng_world::kGeoSets);
    auto vertex = [&](uint32_t tri, uint32_t k) -> uint32_t { return load16(tris + eng_world::kTriSize * tri + 2 * k); };
    uint32_t total = 0;
    // A first pass only counts, as the geometry is created at its final size. It must use the same
    // v values and the same row_count as emit_rows, or the strips would not fill the geometry
    // exactly. The source has to be in quad order already, triangles i and i + 1 sharing a quad.
    for (uint32_t i = 0; i < t; i += 2)
        total += 2 * static_cast<uint32_t>(
                         row_count(rt, loadf32(tex + 8 * vertex(i, 2) + 4), loadf32(tex + 8 * vertex(i, 0) + 4), p, self));
    // Two triangles and four vertices per row: 10 rows make total = 20 and 40 vertices.
    const GuestVa g = call_cdecl(rt, gva::EngGeometryCreate, self, {2 * total, total, kStripFormat});
    if (g == 0) return 0;
    store32(cursor, 0);
    const GuestVa positions = load32(load32(src + eng_world::kGeoMorphBlock) + eng_world::kMtPositions);
    const GuestVa colours = load32(src + eng_world::kGeoColours);
    for (uint32_t i = 0; i < t; i += 2) {
        // The fourth corner is the first vertex of the second triangle, so that triangle must
        // start at the corner it does not share with the first.
        const uint32_t corner[4] = {vertex(i, 0), vertex(i, 1), vertex(i, 2), vertex(i + 1, 0)};
        for (uint32_t k = 0; k < 4; ++k) {
            store32(q + kCorTex + 8 * k, load32(tex + 8 * corner[k]));
            store32(q + kCorTex + 8 * k + 4, load32(tex + 8 * corner[k] + 4));
            for (uint32_t c = 0; c < 12; c += 4) store32(q + kCorPos + 12 * k + c, load32(positions + 12 * corner[k] + c));
            // A source without vertex colours gives all four corners the default colour, so
            // emit_rows needs no case of its own for it.
            store32(q + kCorColour + 4 * k, colours != 0 ? load32(colours + 4 * corner[k]) : load32(kDefaultColour));
        }
        emit_rows(rt, g, cursor, q, p, self);
    }
    assign_materials(rt, field, g, self);
    const GuestVa target = load32(g + eng_world::kGeoMorphBlock);
    // The sphere is taken from the finished positions, so this has to follow the last emit_rows.
    call_cdecl(rt, gva::EngGeometryCalcBoundingSphere, self, {target, target + eng_world::kMtSphere});
    // A refused unlock destroys the new geometry, so the caller gets either a finished one or 0.
    // The source geometry is only read throughout.
    if (call_cdecl(rt, gva::EngGeometryUnlock, self, {g}) == 0) {
        call_cdecl(rt, gva::EngGeometryDestroy, self, {g});
        return 0;
    }
    return g;
}
}  // namespace eng_billboard_steps
}  // namespace guest
