#pragma once
// The runs of a triangle's row that can hold covered pixels: the shading loops walk only
// these, and still test every pixel they walk.
#include <algorithm>
#include <cstdint>

#include "host/gpu/pixel_types.h"

// l(x) = r - ((x + 0.5) - X) * d of one row edge. Every operation in it is monotone in x, so
// for finite values the pixels where l >= 0 (or l <= 0) form one run of the row; the coverage
// test is still made per pixel, the runs only skip pixels that cannot pass it.
inline float span_edge_at(const SpanEdge& e, int32_t x) { return e.r - ((float(x) + 0.5f) - e.X) * e.d; }

// Beyond this magnitude products of coordinates could overflow and break the monotone runs.
constexpr float kSpanSafe = 1e15f;
inline bool span_safe(const TriangleSetup& t) {
    for (int k = 0; k < 3; ++k)
        if (!(__builtin_fabsf(t.v[k]->f[0]) <= kSpanSafe) || !(__builtin_fabsf(t.v[k]->f[1]) <= kSpanSafe)) return false;
    return true;
}

// Smallest x in [lo, hi] for which pred holds (hi when none), pred being false then true
// along the row; the guess (any float, NaN included) only shortens the walk.
template <typename Pred>
inline int32_t span_first_true(Pred pred, float guess, int32_t lo, int32_t hi) {
    int32_t g = !(guess >= float(lo)) ? lo : (!(guess <= float(hi)) ? hi : int32_t(guess));
    while (g > lo && pred(g - 1)) --g;
    while (g < hi && !pred(g)) ++g;
    return g;
}

// The runs of a row of [x0, x1) that may hold covered pixels (at most two, as begin/end pairs)
// for the row edges e of a triangle whose coordinates are span_safe; inv_d[k] approximates
// 1 / e[k].d and only guides the walks.
inline int span_row_runs(const SpanEdge e[3], const float inv_d[3], int32_t x0, int32_t x1, int32_t spans[4]) {
    int32_t ge_lo = x0, ge_hi = x1, le_lo = x0, le_hi = x1;
    for (int k = 0; k < 3; ++k) {
        const SpanEdge& ed = e[k];
        auto at = [&](int32_t x) { return span_edge_at(ed, x); };
        if (ed.d > 0.0f || ed.d < 0.0f) {
            const float guess = ed.X + ed.r * inv_d[k] - 0.5f;
            if (ed.d > 0.0f) {  // l falls along the row
                ge_hi = std::min(ge_hi, span_first_true([&](int32_t x) { return at(x) < 0.0f; }, guess, x0, x1));
                le_lo = std::max(le_lo, span_first_true([&](int32_t x) { return at(x) <= 0.0f; }, guess, x0, x1));
            } else {
                ge_lo = std::max(ge_lo, span_first_true([&](int32_t x) { return at(x) >= 0.0f; }, guess, x0, x1));
                le_hi = std::min(le_hi, span_first_true([&](int32_t x) { return at(x) > 0.0f; }, guess, x0, x1));
            }
        } else {
            const float l = at(x0);  // constant along the row
            if (!(l >= 0.0f)) ge_hi = ge_lo;
            if (!(l <= 0.0f)) le_hi = le_lo;
        }
    }
    const bool ge = ge_lo < ge_hi, le = le_lo < le_hi;
    if (ge && le && ge_lo <= le_hi && le_lo <= ge_hi) {
        spans[0] = std::min(ge_lo, le_lo);
        spans[1] = std::max(ge_hi, le_hi);
        return 1;
    }
    int n = 0;
    if (ge) {
        spans[2 * n] = ge_lo;
        spans[2 * n + 1] = ge_hi;
        ++n;
    }
    if (le) {
        spans[2 * n] = le_lo;
        spans[2 * n + 1] = le_hi;
        ++n;
    }
    return n;
}

// Vertex coordinates up to this magnitude let the row runs be bounded without evaluating the
// edges (RowRuns below).
constexpr float kSpanBounded = 1048576.0f;  // 2^20

// The row runs of a set-up triangle, row after row, with what stays the same along its rows
// worked out once.
//
// For a triangle whose coordinates are within kSpanBounded, the runs are bounded from where
// each edge crosses zero, x* = X + r / d - 0.5, without a walk. The coverage test computes
// l(x) = r - ((x + 0.5) - X) * d with r, X and d exactly the values used here, x + 0.5 exact
// and two rounded steps, so its result is off from the exact value by at most
// 2.01 * 2^-24 * |((x + 0.5) - X) * d| plus 2^-24 * |l|: its sign can differ from the exact
// sign only within 2.01 * 2^-24 * |x + 0.5 - X| (under 0.3 for |x - X| < 2^21) of x*. The
// estimate of x* (three rounded steps) is off by less than 2^-22 * (|X| + |r / d|), under a
// pixel wherever x* lies within 2^21 of the row, and beyond that it still lies beyond the
// bounds on the same side (slopes below 2^-60, whose reciprocals lose that scale, take the
// walks). Two pixels either side of the estimate therefore hold every pixel
// whose computed sign differs from the one the run assumes. Larger coordinates take the
// exact walks of span_row_runs.
struct RowRuns {
    bool safe, bounded;
    float inv_d[3];
    int32_t x0, x1;
    explicit RowRuns(const TriangleSetup& t) : safe(span_safe(t)), bounded(true), x0(t.x0), x1(t.x1) {
        SpanEdge e[3];
        span_row_edges(t, t.y0, e);  // the slopes d are the same on every row
        for (int k = 0; k < 3; ++k) inv_d[k] = 1.0f / e[k].d;
        for (int k = 0; k < 3; ++k) {
            if (!(__builtin_fabsf(t.v[k]->f[0]) <= kSpanBounded) || !(__builtin_fabsf(t.v[k]->f[1]) <= kSpanBounded))
                bounded = false;
            // A slope so small that 1 / d is out of scale would spoil the estimate.
            if (e[k].d != 0.0f && !(__builtin_fabsf(e[k].d) >= 0x1p-60f)) bounded = false;
        }
    }
    // The runs of the row with edges e; a triangle too large for them gets the whole bounds.
    __attribute__((always_inline)) int of(const SpanEdge e[3], int32_t spans[4]) const {
        if (bounded) return bounded_runs(e, spans);
        if (safe) return span_row_runs(e, inv_d, x0, x1, spans);
        spans[0] = x0;
        spans[1] = x1;
        return 1;
    }

private:
    __attribute__((always_inline)) int bounded_runs(const SpanEdge e[3], int32_t spans[4]) const {
        constexpr int32_t kMargin = 2;
        int32_t ge_lo = x0, ge_hi = x1, le_lo = x0, le_hi = x1;
        for (int k = 0; k < 3; ++k) {
            const SpanEdge& ed = e[k];
            if (ed.d > 0.0f || ed.d < 0.0f) {
                float cross = ed.X + ed.r * inv_d[k] - 0.5f;
                if (!(cross == cross)) continue;  // NaN: this edge narrows nothing
                // Beyond the row the estimate only needs its side; truncation is at most one
                // above the floor and one below the ceiling.
                cross = std::min(std::max(cross, float(x0 - 8)), float(x1 + 8));
                const int32_t c = int32_t(cross);
                const int32_t below = c - kMargin - 1, above = c + kMargin + 2;
                if (ed.d > 0.0f) {  // l falls along the row: l >= 0 left of the crossing
                    ge_hi = std::min(ge_hi, above);
                    le_lo = std::max(le_lo, below);
                } else {
                    ge_lo = std::max(ge_lo, below);
                    le_hi = std::min(le_hi, above);
                }
            } else {
                const float l = span_edge_at(ed, x0);  // constant along the row
                if (!(l >= 0.0f)) ge_hi = ge_lo;
                if (!(l <= 0.0f)) le_hi = le_lo;
            }
        }
        const bool ge = ge_lo < ge_hi, le = le_lo < le_hi;
        if (!ge && !le) return 0;
        spans[0] = ge ? (le ? std::min(ge_lo, le_lo) : ge_lo) : le_lo;
        spans[1] = ge ? (le ? std::max(ge_hi, le_hi) : ge_hi) : le_hi;
        return 1;
    }
};
