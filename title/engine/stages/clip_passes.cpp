// The view-volume clip passes and the clip-edge routines. A pass cuts a polygon (or a line)
// held as vertex indices in a 16-entry ring against one plane: it writes the clipped run right
// after the input, appends every vertex it makes to the view and screen arrays, and lets the
// plane's edge routine fill the new vertex. The twelve edge routines (one per plane and per
// shape of the volume) find where the edge crosses their plane, interpolate position, texture
// coordinates and colour, put the plane coordinate exactly on the plane, code the new vertex
// and return the edge parameter t on the x87 stack.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngClipPolygonRecording, 0x1CB2A0)
GUEST_EXTERN(EngClipPolygonPlain, 0x1CB54B)

namespace guest {
namespace {
using namespace stage_steps;
using namespace eng_float;
using pipe_steps::leave_with;

// Edge records.
constexpr uint32_t kEdgeNew = 0, kEdgeOutside = 2, kEdgeInside = 4, kEdgeParam = 8;

inline uint32_t ring_at(GuestVa ring, uint32_t p) { return load16(ring + 2 * (p & 15)); }
inline void ring_put(GuestVa ring, uint32_t p, uint32_t index) { store16(ring + 2 * (p & 15), static_cast<uint16_t>(index)); }
inline GuestVa element(GuestVa array, uint32_t index) { return load32(array + kArrData) + index * stride(array); }
inline bool outside(GuestVa views, uint32_t index, uint32_t mask) { return (load8(element(views, index) + kVvCode) & mask) != 0; }

// A new vertex at the end of both arrays; its index.
inline uint32_t append_vertex(GuestVa views, GuestVa screens) {
    const uint32_t n = load32(views + kArrUsed) & 0xFFFF;
    store32(views + kArrUsed, load32(views + kArrUsed) + 1);
    store32(screens + kArrUsed, load32(screens + kArrUsed) + 1);
    return n;
}

// edge(new view, outside view, inside view, new screen, outside screen, inside screen); t is
// left on the x87 stack.
inline void call_edge(Routine& rt, GuestVa edge, GuestVa views, GuestVa screens, uint32_t n, uint32_t out, uint32_t in,
                      GuestVa self) {
    push32(element(screens, in));
    push32(element(screens, out));
    push32(element(screens, n));
    push32(element(views, in));
    push32(element(views, out));
    push32(element(views, n));
    rt.call_indirect(edge, self);
    pop_args(24);
}

// (A, B, C, ring, pStart, pEnd, mask, edge) -> vertex count of the clipped polygon.
template <bool Recording>
void clip_polygon(Routine& rt, GuestVa self) {
    frame_enter();
    const GuestVa views = arg32(0), screens = arg32(1), ring = arg32(3);
    const uint32_t mask = arg32(6);
    const uint32_t e = load32(arg32(5));
    uint32_t w = e, i = load32(arg32(4));
    uint32_t prev = ring_at(ring, e - 1), cur = ring_at(ring, i);
    do {
        const bool prev_out = outside(views, prev, mask), cur_out = outside(views, cur, mask);
        if (!prev_out) ring_put(ring, w++, prev);
        if (prev_out != cur_out) {
            const uint32_t n = append_vertex(views, screens);
            ring_put(ring, w++, n);
            const uint32_t out = prev_out ? prev : cur, in = prev_out ? cur : prev;
            call_edge(rt, arg32(7), views, screens, n, out, in, self);
            if constexpr (Recording) {
                const GuestVa edges = arg32(2), at = load32(edges + kArrCursor);
                rt.fstp_f32(at + kEdgeParam);
                store16(at + kEdgeNew, static_cast<uint16_t>(n));
                store16(at + kEdgeOutside, static_cast<uint16_t>(out));
                store16(at + kEdgeInside, static_cast<uint16_t>(in));
                store32(edges + kArrUsed, load32(edges + kArrUsed) + 1);
                store32(edges + kArrCursor, at + stride(edges));
            } else {
                rt.fpop();
            }
        }
        i = (i + 1) & 15;
        prev = cur;
        cur = ring_at(ring, i);
    } while (i != e);
    w &= 15;
    store32(arg32(4), e);
    store32(arg32(5), w);
    leave_with((w - e) & 15);
}

// The edge routines' plane and volume.
enum class Plane { Near, Far, YLow, YHigh, XLow, XHigh };

// Offsets of x, y, z in a view vertex.
constexpr uint32_t kX = 0, kY = 4, kZ = 8;

// ((I.f − O.f) × t) + O.f into out.f.
inline void interpolate(GuestVa out, GuestVa o, GuestVa i, uint32_t f, double t) {
    const double of = loadf32(o + f);
    storef32(out + f, add(mul(sub(loadf32(i + f), of), t), of));
}

// Bits of one axis from the new vertex's own coordinate: strict, and a NaN sets none.
inline uint32_t axis_bits(double v, double bound, uint32_t low, uint32_t high) {
    if (v < K(kZero)) return low;
    if (v > bound) return high;
    return 0;
}

// Each channel moves (cI − cO)·k/256 from the outside colour, k = t in 256ths.
inline uint32_t blend(uint32_t co, uint32_t ci, int32_t k) {
    uint32_t out = 0;
    for (uint32_t s = 0; s < 32; s += 8) {
        const int32_t o = static_cast<int32_t>((co >> s) & 0xFF), in = static_cast<int32_t>((ci >> s) & 0xFF);
        out |= static_cast<uint32_t>(o + ((in - o) * k >> 8)) << s;
    }
    return out;
}

template <bool Perspective, Plane P>
void clip_edge(Routine& rt, GuestVa self) {
    frame_enter();
    const GuestVa out = arg32(0), o = arg32(1), i = arg32(2);
    double t;
    switch (P) {
    case Plane::Near:
    case Plane::Far: {
        const double oz = loadf32(o + kZ);
        t = single(div(sub(loadf32(P == Plane::Near ? kVpNear : kVpFar), oz), sub(loadf32(i + kZ), oz)));
        break;
    }
    case Plane::YLow:
    case Plane::XLow: {
        const uint32_t f = P == Plane::YLow ? kY : kX;
        t = single(div(loadf32(o + f), sub(loadf32(o + f), loadf32(i + f))));
        break;
    }
    case Plane::YHigh:
    case Plane::XHigh: {
        const uint32_t f = P == Plane::YHigh ? kY : kX;
        if constexpr (Perspective) {
            const double d_o = single(sub(loadf32(o + f), loadf32(o + kZ)));
            const double d_i = single(sub(loadf32(i + f), loadf32(i + kZ)));
            t = single(div(d_o, sub(d_o, d_i)));
        } else {
            t = single(div(sub(K(kOne), loadf32(o + f)), sub(loadf32(i + f), loadf32(o + f))));
        }
        break;
    }
    }

    // The two other coordinates in offset order, the plane coordinate, then u and v.
    const uint32_t plane = P == Plane::Near || P == Plane::Far ? kZ : P == Plane::YLow || P == Plane::YHigh ? kY : kX;
    for (uint32_t f : {kX, kY, kZ})
        if (f != plane) interpolate(out, o, i, f, t);
    switch (P) {
    case Plane::Near: store32(out + kZ, load32(kVpNear)); break;
    case Plane::Far: store32(out + kZ, load32(kVpFar)); break;
    case Plane::YLow:
    case Plane::XLow: storef32(out + plane, 0.0); break;
    case Plane::YHigh:
    case Plane::XHigh:
        if (Perspective)
            store32(out + plane, load32(out + kZ));
        else
            storef32(out + plane, 1.0);
        break;
    }
    interpolate(out, o, i, kVvU, t);
    interpolate(out, o, i, kVvV, t);

    rt.fld(mul(K(kByteScale), t));
    rt.call(gva::CrtFloatToInt, self);
    const int32_t k = static_cast<int32_t>(cpu.eax & 0xFF);
    store32(arg32(3) + kSvColour, blend(load32(arg32(4) + kSvColour), load32(arg32(5) + kSvColour), k));

    const double bound = Perspective ? loadf32(out + kZ) : K(kOne);
    const uint32_t o_code = load8(o + kVvCode);
    uint32_t code = 0;
    switch (P) {
    case Plane::Near:
    case Plane::Far:
        code = P == Plane::Near ? kClipNear : kClipFar;
        code |= axis_bits(loadf32(out + kY), bound, kClipYLow, kClipYHigh);
        code |= axis_bits(loadf32(out + kX), bound, kClipXLow, kClipXHigh);
        break;
    case Plane::YLow:
    case Plane::YHigh:
        code = P == Plane::YLow ? (o_code & 0xF4) | kClipYLow : (o_code & 0xF8) | kClipYHigh;
        code |= axis_bits(loadf32(out + kX), bound, kClipXLow, kClipXHigh);
        break;
    case Plane::XLow: code = (o_code & 0xFD) | kClipXLow; break;
    case Plane::XHigh: code = (o_code & 0xFE) | kClipXHigh; break;
    }
    store8(out + kVvCode, static_cast<uint8_t>(code));
    rt.fld(t);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (A, B, C or 0, ring, pStart, pEnd, mask, edge) -> the recording pass when C is given, else
// the plain one, with the same arguments.
GUEST_FUNCTION(EngClipPolygon, 0x1CB783) {
    frame_enter();
    const GuestVa pass = arg32(2) != 0 ? gva::EngClipPolygonRecording : gva::EngClipPolygonPlain;
    for (unsigned a = 8; a-- > 0;) push32(arg32(a));
    call(pass, gva::EngClipPolygon);
    pop_args(32);
    guest::pipe_steps::leave_with(cpu.eax);
}

GUEST_FUNCTION(EngClipPolygonRecording, 0x1CB2A0) { guest::clip_polygon<true>(*this, gva::EngClipPolygonRecording); }
GUEST_FUNCTION(EngClipPolygonPlain, 0x1CB54B) { guest::clip_polygon<false>(*this, gva::EngClipPolygonPlain); }

// (A, B, ring, pStart, pEnd, mask, edge) -> 2, or 0 when nothing of the segment is left. The
// surviving segment is listed from its second end.
GUEST_FUNCTION(EngClipLine, 0x1CB7D5) {
    using namespace guest;
    frame_enter();
    const GuestVa views = arg32(0), screens = arg32(1), ring = arg32(2);
    const uint32_t mask = arg32(5);
    const uint32_t s = load32(arg32(3)), e = load32(arg32(4));
    uint32_t w = e;
    const uint32_t v0 = ring_at(ring, s), v1 = ring_at(ring, s + 1);
    const bool v0_out = outside(views, v0, mask), v1_out = outside(views, v1, mask);
    if (!v1_out) ring_put(ring, w++, v1);
    if (v0_out != v1_out) {
        const uint32_t n = append_vertex(views, screens);
        ring_put(ring, w++, n);
        call_edge(*this, arg32(6), views, screens, n, v1_out ? v1 : v0, v1_out ? v0 : v1, gva::EngClipLine);
        fpop();
    }
    if (!v0_out) ring_put(ring, w++, v0);
    w &= 15;
    store32(arg32(3), e);
    store32(arg32(4), w);
    pipe_steps::leave_with((w - e) & 15);
}

// (new view, outside view, inside view, new screen, outside screen, inside screen) -> t.
GUEST_FUNCTION(EngClipEdgePerspectiveNear, 0x1CB9DA) {
    guest::clip_edge<true, guest::Plane::Near>(*this, gva::EngClipEdgePerspectiveNear);
}
GUEST_FUNCTION(EngClipEdgePerspectiveFar, 0x1CBC2C) {
    guest::clip_edge<true, guest::Plane::Far>(*this, gva::EngClipEdgePerspectiveFar);
}
GUEST_FUNCTION(EngClipEdgePerspectiveYLow, 0x1CBE7E) {
    guest::clip_edge<true, guest::Plane::YLow>(*this, gva::EngClipEdgePerspectiveYLow);
}
GUEST_FUNCTION(EngClipEdgePerspectiveYHigh, 0x1CC085) {
    guest::clip_edge<true, guest::Plane::YHigh>(*this, gva::EngClipEdgePerspectiveYHigh);
}
// x = 0 is the same plane for both volumes, and the x routines test no bound: one routine.
GUEST_FUNCTION(EngClipEdgePerspectiveXLow, 0x1CC2A1, 0x1CCED5) {
    guest::clip_edge<true, guest::Plane::XLow>(*this, gva::EngClipEdgePerspectiveXLow);
}
GUEST_FUNCTION(EngClipEdgePerspectiveXHigh, 0x1CC453) {
    guest::clip_edge<true, guest::Plane::XHigh>(*this, gva::EngClipEdgePerspectiveXHigh);
}
GUEST_FUNCTION(EngClipEdgeParallelNear, 0x1CC61D) {
    guest::clip_edge<false, guest::Plane::Near>(*this, gva::EngClipEdgeParallelNear);
}
GUEST_FUNCTION(EngClipEdgeParallelFar, 0x1CC86F) {
    guest::clip_edge<false, guest::Plane::Far>(*this, gva::EngClipEdgeParallelFar);
}
GUEST_FUNCTION(EngClipEdgeParallelYLow, 0x1CCAC1) {
    guest::clip_edge<false, guest::Plane::YLow>(*this, gva::EngClipEdgeParallelYLow);
}
GUEST_FUNCTION(EngClipEdgeParallelYHigh, 0x1CCCC8) {
    guest::clip_edge<false, guest::Plane::YHigh>(*this, gva::EngClipEdgeParallelYHigh);
}
GUEST_FUNCTION(EngClipEdgeParallelXHigh, 0x1CD087) {
    guest::clip_edge<false, guest::Plane::XHigh>(*this, gva::EngClipEdgeParallelXHigh);
}
