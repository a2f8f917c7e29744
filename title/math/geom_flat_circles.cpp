// Circles of the flat (2D) shape kit: the incircle and the circumcircle of a triangle, and a
// quick circle on the farthest pair of four points. Each writes the centre into out (a Vec2 of
// its own: the routines read it back, or write it before they last read a corner) and leaves
// the radius on the x87 stack; the title reaches them only through function pointers in its
// data.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/geom_flat.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec2Add, 0x068A20)
GUEST_EXTERN(Vec2Scale, 0x068B74)

namespace guest {
namespace {

constexpr GuestVa kOne = 0x2311C8, kHalf = 0x23120C;
constexpr uint32_t kHalfImmediate = 0x3F000000;  // 0.5 pushed as an argument

using flat::single;

// out = a - b, x then y, each stored.
void vec2_sub(GuestVa out, GuestVa a, GuestVa b) {
    for (uint32_t k : {0u, 4u}) storef32(out + k, single(x87_sub(loadf32(a + k), loadf32(b + k))));
}

// out = perp(v) = (-v.y, v.x), stored.
void vec2_perp(GuestVa out, GuestVa v) {
    storef32(out + 0, -loadf32(v + 4));
    storef32(out + 4, loadf32(v + 0));
}

// u.x v.x + u.y v.y at the x87's precision, not stored.
double vec2_dot(GuestVa u, GuestVa v) {
    return x87_add(x87_mul(loadf32(u + 0), loadf32(v + 0)), x87_mul(loadf32(u + 4), loadf32(v + 4)));
}

// v.y v.y + v.x v.x as the float argument of SqrtFast.
uint32_t squared_length_arg(GuestVa v) {
    const double y = loadf32(v + 4), x = loadf32(v + 0);
    return f32_bits(single(x87_add(x87_mul(y, y), x87_mul(x, x))));
}

}  // namespace
}  // namespace guest

GUEST_FUNCTION(TriangleIncircle2D, 0x06C0C0) {
    constexpr GuestVa self = gva::TriangleIncircle2D;
    frame_enter(96);
    const GuestVa e1 = cpu.ebp - 8, e2 = cpu.ebp - 16, e3 = cpu.ebp - 24, u1 = cpu.ebp - 32, u2 = cpu.ebp - 40,
                  u3 = cpu.ebp - 48, k1 = cpu.ebp - 56, wb = cpu.ebp - 64, nb = cpu.ebp - 72, wa = cpu.ebp - 80;
    const GuestVa len[3] = {cpu.ebp - 84, cpu.ebp - 88, cpu.ebp - 92}, s = cpu.ebp - 96;
    const GuestVa edge[3] = {e1, e2, e3}, unit[3] = {u1, u2, u3};
    vec2_sub(e1, arg32(2), arg32(1));
    vec2_sub(e2, arg32(3), arg32(2));
    vec2_sub(e3, arg32(1), arg32(3));
    for (unsigned i = 0; i < 3; ++i) {
        call_cdecl(*this, gva::SqrtFast, self, {squared_length_arg(edge[i])});
        fstp_f32(len[i]);
    }
    for (unsigned i = 0; i < 3; ++i)
        call_cdecl(*this, gva::Vec2Scale, self, {unit[i], edge[i], f32_bits(single(x87_div(K(kOne), loadf32(len[i]))))});
    vec2_perp(k1, e1);
    // The bisectors at b and at a, and where they meet along the one at a.
    vec2_sub(wb, u2, u1);
    vec2_perp(nb, wb);
    vec2_sub(wa, u1, u3);
    storef32(s, single(x87_div(vec2_dot(e1, nb), vec2_dot(wa, nb))));
    call_cdecl(*this, gva::Vec2Scale, self, {arg32(0), wa, load32(s)});
    call_cdecl(*this, gva::Vec2Add, self, {arg32(0), arg32(1), arg32(0)});
    // The incentre's distance from the line a-b, signed by the winding (counter-clockwise
    // positive).
    fld(x87_div(x87_mul(loadf32(s), vec2_dot(wa, k1)), loadf32(len[0])));
    frame_leave();
    ret();
}

GUEST_FUNCTION(TriangleCircumcircle2D, 0x06C29F) {
    constexpr GuestVa self = gva::TriangleCircumcircle2D;
    frame_enter(44);
    const GuestVa e1 = cpu.ebp - 8, e2 = cpu.ebp - 16, e3 = cpu.ebp - 24, k1 = cpu.ebp - 32, h = cpu.ebp - 40,
                  t = cpu.ebp - 44;
    vec2_sub(e1, arg32(2), arg32(1));
    vec2_sub(e2, arg32(3), arg32(2));
    vec2_sub(e3, arg32(1), arg32(3));
    vec2_perp(k1, e1);
    storef32(t, single(x87_div(vec2_dot(e3, e2), vec2_dot(e3, k1))));
    // The centre a + (e1 + t perp(e1)) / 2, on the perpendicular bisector of a-b.
    call_cdecl(*this, gva::Vec2Scale, self, {h, k1, load32(t)});
    call_cdecl(*this, gva::Vec2Add, self, {h, e1, h});
    call_cdecl(*this, gva::Vec2Scale, self, {arg32(0), h, kHalfImmediate});
    call_cdecl(*this, gva::Vec2Add, self, {arg32(0), arg32(1), arg32(0)});
    // R = (|e1| / 2) sqrt(1 + t^2), the first root kept on the x87 stack across the second.
    call_cdecl(*this, gva::SqrtFast, self, {squared_length_arg(e1)});
    fmul(K(kHalf));
    const double tt = loadf32(t);
    call_cdecl(*this, gva::SqrtFast, self, {f32_bits(single(x87_add(K(kOne), x87_mul(tt, tt))))});
    fmulp(1);
    frame_leave();
    ret();
}

namespace guest {
namespace {
// The switch on the farthest pair reads a jump table of five cases (pairs 0 to 4); pair 5, the
// switch's default, takes no entry.
constexpr GuestVa kPairCases = 0x06C080;

// The pairs by index, as argument slots (a = 1 ... d = 4).
constexpr unsigned kPair[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FarthestPairCircle2D, 0x06BE55) {
    constexpr GuestVa self = gva::FarthestPairCircle2D;
    frame_enter(44);
    const GuestVa dist = cpu.ebp - 24, dx = cpu.ebp - 28, dy = cpu.ebp - 32, max = cpu.ebp - 36, best = cpu.ebp - 40;
    for (unsigned i = 0; i < 6; ++i) {
        const GuestVa p = arg32(kPair[i][0]), q = arg32(kPair[i][1]);
        storef32(dx, single(x87_sub(loadf32(q + 0), loadf32(p + 0))));
        storef32(dy, single(x87_sub(loadf32(q + 4), loadf32(p + 4))));
        const double y = loadf32(dy), x = loadf32(dx);
        storef32(dist + 4 * i, single(x87_add(x87_mul(y, y), x87_mul(x, x))));
    }
    // Strictly greater only, from the top down: among equal maxima the highest pair wins, and a
    // NaN never takes over.
    store32(best, 5);
    store32(max, load32(dist + 20));
    for (int i = 4; i >= 0; --i) {
        if (flat::above(loadf32(dist + 4 * i), loadf32(max))) {
            store32(max, load32(dist + 4 * i));
            store32(best, i);
        }
    }
    unsigned pair = 5;
    if (load32(best) <= 4) {
        switch (GuestVa entry = jump_table_entry(kPairCases, load32(best))) {
            case 0x06BFC7: pair = 0; break;
            case 0x06BFD5: pair = 1; break;
            case 0x06BFE3: pair = 2; break;
            case 0x06BFF1: pair = 3; break;
            case 0x06BFFF: pair = 4; break;
            default:
                // Not a case of this switch: followed as an indirect jump, which ends the
                // routine; the frame is left first so that its caller gets its stack back.
                frame_leave();
                return jump_indirect(entry);
        }
    }
    const GuestVa p = arg32(kPair[pair][0]), q = arg32(kPair[pair][1]), out = arg32(0);
    storef32(out + 0, single(x87_mul(K(kHalf), x87_add(loadf32(q + 0), loadf32(p + 0)))));
    storef32(out + 4, single(x87_mul(K(kHalf), x87_add(loadf32(q + 4), loadf32(p + 4)))));
    storef32(dx, single(x87_sub(loadf32(p + 0), loadf32(out + 0))));
    storef32(dy, single(x87_sub(loadf32(p + 4), loadf32(out + 4))));
    const double y = loadf32(dy), x = loadf32(dx);
    call_cdecl(*this, gva::SqrtFast, self, {f32_bits(single(x87_add(x87_mul(y, y), x87_mul(x, x))))});
    frame_leave();
    ret();
}
