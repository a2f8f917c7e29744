// Sutherland-Hodgman clipping against the near planes.
#include "host/gpu/clip.h"
#include "host/gpu/gpu_config.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr float kNearW = 0.001f;
// Each of the two planes adds at most one vertex to a convex polygon, so a triangle ends with 5 at
// most.
constexpr int kMaxPolygon = 8;

struct Polygon {
    TransformedVertex v[kMaxPolygon];
    int n = 0;
};

// One clipping pass. plane 0: d = w - 0.001, the intersection gets w = 0.001 exactly;
// plane 1: d = z - k*w (homogeneous z), the intersection gets z = k*w exactly.
void clip_pass(const Polygon& in, Polygon& out, int plane, float k) {
    out.n = 0;
    float d[kMaxPolygon];
    for (int i = 0; i < in.n; ++i) {
        const float* p = in.v[i].f;
        d[i] = plane == 0 ? p[3] - kNearW : p[2] - k * p[3];
    }
    for (int i = 0; i < in.n; ++i) {
        const int j = (i + 1) % in.n;
        const bool in_i = d[i] >= 0.0f, in_j = d[j] >= 0.0f;
        if (in_i && out.n < kMaxPolygon) out.v[out.n++] = in.v[i];
        if (in_i != in_j && out.n < kMaxPolygon) {
            TransformedVertex& o = out.v[out.n++];
            // The signs differ, so the divisor is not 0: distances 3 and -1 give t = 0.75. The
            // clipped coordinate is then set outright, free of rounding.
            vertex_lerp(in.v[i], in.v[j], d[i] / (d[i] - d[j]), &o);
            if (plane == 0) o.f[3] = kNearW;
            else o.f[2] = k * o.f[3];
        }
    }
}
}  // namespace

bool clip_near_z_enabled() {
    return gpu_config().clip_near_z;
}

void vertex_lerp(const TransformedVertex& a, const TransformedVertex& b, float t, TransformedVertex* out) {
    for (int i = 0; i < 32; ++i) out->f[i] = a.f[i] + (b.f[i] - a.f[i]) * t;
}

// Takes vertices with x, y and z already divided by w. They are multiplied back by w, clipped in
// that homogeneous form, where edges interpolate linearly, and divided again before the sink gets
// them.
ClipResult clip_near_triangle(const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c,
                              float k, bool clip_z, ClipTriangleSink sink, void* context) {
    const TransformedVertex* src[3] = {&a, &b, &c};
    Polygon p;
    p.n = 3;
    bool all_inside = true;
    for (int i = 0; i < 3; ++i) {
        TransformedVertex& h = p.v[i];
        h = *src[i];
        const float w = h.f[3];
        h.f[0] *= w;
        h.f[1] *= w;
        h.f[2] *= w;
        const float d0 = w - kNearW;
        const float d1 = clip_z ? h.f[2] - k * w : 0.0f;
        if (!std::isfinite(d0) || !std::isfinite(d1)) return ClipResult::kDroppedNonFinite;
        if (d0 < 0.0f || d1 < 0.0f) all_inside = false;
    }
    // The sink gets the caller's own vertices here, untouched by the multiplication.
    if (all_inside) {
        sink(a, b, c, context);
        return ClipResult::kDrawn;
    }
    Polygon q;
    clip_pass(p, q, 0, k);
    const Polygon* result = &q;
    if (clip_z && q.n > 0) {
        // p can take the output, since its vertices have already been clipped into q.
        clip_pass(q, p, 1, k);
        result = &p;
    }
    if (result->n < 3) return ClipResult::kBehindEye;
    Polygon& r = const_cast<Polygon&>(*result);
    for (int i = 0; i < r.n; ++i) {
        float* f = r.v[i].f;
        f[0] /= f[3];
        f[1] /= f[3];
        f[2] /= f[3];
    }
    // A fan around vertex 0: 5 vertices give triangles 0-1-2, 0-2-3 and 0-3-4, so one call may
    // reach the sink up to three times.
    for (int i = 2; i < r.n; ++i) sink(r.v[0], r.v[i - 1], r.v[i], context);
    return ClipResult::kDrawn;
}
