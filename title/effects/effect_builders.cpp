// The primitive builders of the drawing pass: a group's particles become EffectVertex records in
// its work buffer, quads (two triangles, optionally rotated), lines (from the position back along
// the velocity) or points, placed in the world through the current view or on the screen as
// fractions of the frame. Particles outside the view are left out and the records of the others
// packed from the start of the buffer; the writing never passes the reading.
#include <cstdint>
#include <tuple>
#include <utility>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effect_float_to_int.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/view/eng_view.h"

using namespace effects;

namespace {
constexpr GuestVa kRhwNumerator = 0x2311C8;  // c0: rhw = c0 / camera-space depth
constexpr GuestVa kLowBound = 0x2311D8;      // L: the frame's lower bound in x and y
constexpr GuestVa kCornerFactor = 0x2313E0;  // K: the corner terms of an unrotated quad
constexpr int32_t kRotationOffset = 225;
constexpr uint32_t kOneBits = 0x3F800000;
enum class Family { kQuads, kLines, kPoints };
constexpr uint32_t kVerticesOf[] = {6, 2, 1};
}  // namespace

namespace guest {
namespace {
// A placed point as the head of an EffectVertex (x, y, depth, rhw), in a 16-byte local.
// World: through the view matrix into q; outside [near, far] (a plane itself passes) it is
// dropped; else rhw = c0 / depth, x = W (x rhw) + the surface's x offset, y alike with the frame's
// 448, depth = rhw x scale + shift.
bool place_world(Routine& rt, GuestVa p, GuestVa q, GuestVa head, GuestVa self) {
    call_cdecl(rt, gva::EngTransformPoints, self, {q, p, 1, load32(kDrawViewMatrix)});
    const GuestVa view = load32(kDrawView), surface = load32(kDrawSurface);
    rt.fld_f32(q + 8);
    if (rt.fcomp(loadf32(view + eng_view::kNear)) & kBelow) return false;
    rt.fld_f32(q + 8);
    if (rt.fcomp(loadf32(view + eng_view::kFar)) & kAbove) return false;
    rt.fld(K(kRhwNumerator));
    rt.fdiv(loadf32(q + 8));
    rt.fstp_f32(head + 12);
    rt.fld_f32(q + 0);
    rt.fmul(loadf32(head + 12));
    rt.fmul(loadf32(kDrawFrameWidth));
    rt.fadd(static_cast<double>(load_s16(surface + kSurfaceOffsetX)));
    rt.fstp_f32(head + 0);
    rt.fld_f32(q + 4);
    rt.fmul(loadf32(head + 12));
    rt.fmul(loadf32(kDrawFrameHeight));
    rt.fadd(static_cast<double>(load_s16(surface + kSurfaceOffsetY)));
    rt.fstp_f32(head + 4);
    rt.fld_f32(head + 12);
    rt.fmul(loadf32(view + eng_view::kZScale));
    rt.fadd(loadf32(view + eng_view::kZShift));
    rt.fstp_f32(head + 8);
    return true;
}

// Screen: x = W x p.x + the x offset, y = 448 x p.y + the y offset (p.z is not used).
void place_screen(Routine& rt, GuestVa p, GuestVa head) {
    const GuestVa surface = load32(kDrawSurface);
    rt.fld_f32(kDrawFrameWidth);
    rt.fmul(loadf32(p + 0));
    rt.fadd(static_cast<double>(load_s16(surface + kSurfaceOffsetX)));
    rt.fstp_f32(head + 0);
    rt.fld_f32(kDrawFrameHeight);
    rt.fmul(loadf32(p + 4));
    rt.fadd(static_cast<double>(load_s16(surface + kSurfaceOffsetY)));
    rt.fstp_f32(head + 4);
}
// The screen point's depth and rhw: the view's depth shift and 1.
inline void screen_depth(GuestVa head) {
    store32(head + 8, load32(load32(kDrawView) + eng_view::kZShift));
    store32(head + 12, kOneBits);
}

// Whether the placed point lies in the frame: x in [L, W], y in [L, 448] (the bounds pass).
bool in_frame(Routine& rt, GuestVa head) {
    rt.fld_f32(head + 0);
    if (rt.fcomp(K(kLowBound)) & kBelow) return false;
    rt.fld_f32(head + 0);
    if (rt.fcomp(loadf32(kDrawFrameWidth)) & kAbove) return false;
    rt.fld_f32(head + 4);
    if (rt.fcomp(K(kLowBound)) & kBelow) return false;
    rt.fld_f32(head + 4);
    if (rt.fcomp(loadf32(kDrawFrameHeight)) & kAbove) return false;
    return true;
}

// The vertex colour: alpha << 24 | red << 16 | green << 8 | blue, each byte through a float and
// FloatToIntTrunc.
uint32_t colour_of(Routine& rt, GuestVa child, GuestVa self) {
    uint32_t colour = 0;
    for (const auto& [at, shift] : {std::pair{3u, 24u}, std::pair{0u, 16u}, std::pair{1u, 8u}, std::pair{2u, 0u}}) {
        rt.fld(static_cast<double>(load8(child + kChildColour + at)));
        cpu.esp -= 4;
        rt.fstp_f32(cpu.esp);
        rt.call_inline<guest::FloatToIntTrunc, 0, float_to_int_trunc_steps>(gva::FloatToIntTrunc, self);
        pop_args(4);
        colour |= cpu.eax << shift;
    }
    return colour;
}

// A record at `at` from a placed head (or the x, y of one and the depth and rhw of another).
inline void put_vertex(GuestVa at, GuestVa xy, GuestVa depth_rhw, uint32_t colour) {
    store32(at + 0, load32(xy + 0));
    store32(at + 4, load32(xy + 4));
    store32(at + 8, load32(depth_rhw + 8));
    store32(at + 12, load32(depth_rhw + 12));
    store32(at + kVertexColour, colour);
}

// The six-record quad of a particle whose head is placed and whose half extents hx, hy (f32
// locals) are known; false when it lies wholly off the frame.
bool build_quad(Routine& rt, GuestVa child, GuestVa head, GuestVa hx, GuestVa hy, GuestVa terms, GuestVa corners,
                GuestVa out, GuestVa self) {
    const auto beyond = [&](GuestVa centre, GuestVa half, bool plus, double bound, X87Outcome side) {
        rt.fld_f32(centre);
        if (plus)
            rt.fadd(loadf32(half));
        else
            rt.fsub(loadf32(half));
        return (rt.fcomp(bound) & side) != 0;
    };
    if (beyond(head + 0, hx, true, K(kLowBound), kBelow) ||
        beyond(head + 0, hx, false, loadf32(kDrawFrameWidth), kAbove) ||
        beyond(head + 4, hy, true, K(kLowBound), kBelow) ||
        beyond(head + 4, hy, false, loadf32(kDrawFrameHeight), kAbove))
        return false;
    // The corner terms A, B, C, D.
    const GuestVa a = terms, b = terms + 4, c = terms + 8, d = terms + 12, cosine = terms + 16;
    const int32_t angle = load_s16(child + kChildAngle);
    if (angle != 0) {
        call_cdecl(rt, gva::SinCosInt, self, {static_cast<uint32_t>(angle - kRotationOffset), cosine});
        rt.fstp_f32(terms + 20);
        for (const auto& [term, half, factor] : {std::tuple{a, hx, cosine}, std::tuple{b, hx, terms + 20},
                                               std::tuple{c, hy, cosine}, std::tuple{d, hy, terms + 20}}) {
            rt.fld_f32(half);
            rt.fmul(loadf32(factor));
            rt.fstp_f32(term);
        }
    } else {
        for (const auto& [term, half] : {std::pair{a, hx}, std::pair{b, hx}, std::pair{c, hy}, std::pair{d, hy}}) {
            rt.fld_f32(half);
            rt.fmul(K(kCornerFactor));
            rt.fstp_f32(term);
        }
    }
    // Corners 1 to 4: (cx - A, cy - D), (cx + B, cy - C), (cx - B, cy + C), (cx + A, cy + D).
    struct Corner {
        GuestVa dx;
        bool x_plus;
        GuestVa dy;
        bool y_plus;
    };
    const Corner kCorners[4] = {{a, false, d, false}, {b, true, c, false}, {b, false, c, true}, {a, true, d, true}};
    for (uint32_t k = 0; k < 4; ++k) {
        const Corner& cr = kCorners[k];
        rt.fld_f32(head + 0);
        if (cr.x_plus)
            rt.fadd(loadf32(cr.dx));
        else
            rt.fsub(loadf32(cr.dx));
        rt.fstp_f32(corners + 8 * k);
        rt.fld_f32(head + 4);
        if (cr.y_plus)
            rt.fadd(loadf32(cr.dy));
        else
            rt.fsub(loadf32(cr.dy));
        rt.fstp_f32(corners + 8 * k + 4);
    }
    const uint32_t colour = colour_of(rt, child, self);
    const GuestVa tex = load32(child + kChildFrame);
    const uint32_t u[4] = {kTexLeft, kTexRight, kTexLeft, kTexRight}, v[4] = {kTexTop, kTexTop, kTexBottom, kTexBottom};
    constexpr uint32_t kOrder[6] = {0, 1, 2, 2, 1, 3};  // triangles 1-2-3 and 3-2-4
    for (uint32_t r = 0; r < 6; ++r) {
        const uint32_t k = kOrder[r];
        const GuestVa at = out + kVertexBytes * r;
        put_vertex(at, corners + 8 * k, head, colour);
        store32(at + kVertexU, load32(tex + u[k]));
        store32(at + kVertexV, load32(tex + v[k]));
    }
    return true;
}

// One builder: the common frame over the group's particles, the family's records for each that
// passes. Locals: q (the transformed point), two heads, the half extents, the corner terms and
// corners, and the end B of a line.
void build(Routine& rt, Family family, bool screen, GuestVa self) {
    frame_enter(0x90);
    const GuestVa q = cpu.ebp - 0x0C, head = cpu.ebp - 0x1C, head_b = cpu.ebp - 0x2C, hx = cpu.ebp - 0x30,
                  hy = cpu.ebp - 0x34, terms = cpu.ebp - 0x4C, corners = cpu.ebp - 0x6C, end_b = cpu.ebp - 0x78,
                  s = cpu.ebp - 0x7C;
    const uint32_t run = kVertexBytes * kVerticesOf[static_cast<int>(family)];
    const GuestVa buffer = arg32(1);
    GuestVa read = buffer, write = buffer;
    for (GuestVa child = load32(arg32(0) + kGroupFirst); child != 0; child = load32(child + kChildNext)) {
        const GuestVa p = read;
        read += run;
        bool passes = false;
        switch (family) {
        case Family::kPoints:
            if (screen) {
                place_screen(rt, p, head);
                screen_depth(head);
                passes = in_frame(rt, head);
            } else {
                passes = place_world(rt, p, q, head, self) && in_frame(rt, head);
            }
            if (passes) put_vertex(write, head, head, colour_of(rt, child, self));
            break;
        case Family::kLines: {
            // End B: the position less the velocity (x and y only on the screen).
            const auto end = [&](uint32_t components) {
                for (uint32_t c = 0; c < 4 * components; c += 4) {
                    rt.fld_f32(p + c);
                    rt.fsub(loadf32(child + kChildVel + c));
                    rt.fstp_f32(end_b + c);
                }
            };
            if (screen) {
                place_screen(rt, p, head);
                screen_depth(head);
                if (in_frame(rt, head)) {
                    end(2);
                    place_screen(rt, end_b, head_b);
                    screen_depth(head_b);
                    passes = in_frame(rt, head_b);
                }
            } else if (place_world(rt, p, q, head, self) && in_frame(rt, head)) {
                end(3);
                passes = place_world(rt, end_b, q, head_b, self) && in_frame(rt, head_b);
            }
            if (passes) {
                const uint32_t colour = colour_of(rt, child, self);
                put_vertex(write, head, head_b, colour);  // both take the depth and rhw of end B
                put_vertex(write + kVertexBytes, head_b, head_b, colour);
            }
            break;
        }
        case Family::kQuads:
            if (screen) {
                place_screen(rt, p, head);
                store32(head + 8, 0);
                store32(head + 12, kOneBits);
                rt.fld_f32(child + kChildSize);
                rt.fmul(loadf32(kDrawScreenWidthFactor));
                rt.fstp_f32(hx);
                rt.fld_f32(child + kChildSize);
                rt.fmul(loadf32(kDrawScreenHeightFactor));
                rt.fstp_f32(hy);
            } else {
                if (!place_world(rt, p, q, head, self)) break;
                rt.fld_f32(child + kChildSize);
                rt.fmul(loadf32(head + 12));
                rt.fstp_f32(s);
                rt.fld_f32(s);
                rt.fmul(loadf32(kDrawWorldWidthFactor));
                rt.fstp_f32(hx);
                rt.fld_f32(s);
                rt.fmul(loadf32(kDrawWorldHeightFactor));
                rt.fstp_f32(hy);
            }
            passes = build_quad(rt, child, head, hx, hy, terms, corners, write, self);
            break;
        }
        if (passes) write += run;
    }
    cpu.eax = (write - buffer) / kVertexBytes;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(DrawEffectQuads, 0x075D0D) {
    guest::build(*this, Family::kQuads, false, gva::DrawEffectQuads);
}
GUEST_FUNCTION(DrawEffectLines, 0x07609B) {
    guest::build(*this, Family::kLines, false, gva::DrawEffectLines);
}
GUEST_FUNCTION(DrawEffectPoints, 0x0763DC) {
    guest::build(*this, Family::kPoints, false, gva::DrawEffectPoints);
}
GUEST_FUNCTION(DrawScreenEffectQuads, 0x0765F0) {
    guest::build(*this, Family::kQuads, true, gva::DrawScreenEffectQuads);
}
GUEST_FUNCTION(DrawScreenEffectLines, 0x0768FA) {
    guest::build(*this, Family::kLines, true, gva::DrawScreenEffectLines);
}
GUEST_FUNCTION(DrawScreenEffectPoints, 0x076B43) {
    guest::build(*this, Family::kPoints, true, gva::DrawScreenEffectPoints);
}
