// The clipping stage of the triangle pipelines. Triangles wholly inside stay, triangles wholly
// beyond one plane leave the index list, and the others are cut against the planes their
// vertices' codes name, near and far first, then y, then x. The new vertices are appended
// behind the batch's own and mapped to the screen here; the clipped polygon goes back into the
// list as a fan whose first triangle takes the source triangle's place.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/stages/clip_projection.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngClipTrianglesPerspective, 0x1BD140)
GUEST_EXTERN(EngClipTrianglesParallel, 0x1BDF49)
GUEST_EXTERN(EngClipNodeBody, 0x1BED34)
GUEST_EXTERN(EngClipPolygon, 0x1CB783)

namespace guest {
namespace {
using namespace stage_steps;
using namespace eng_float;
using pipe_steps::leave_with;

constexpr GuestVa kClipRoutineTable = 0x334B88;  // parallel, perspective
constexpr GuestVa kNodeDefC = 0x334C68;
// Edge routines in the order near, far, y low, y high, x low, x high.
constexpr GuestVa kEdgesPerspective = 0x24090C, kEdgesParallel = 0x240924;
constexpr uint32_t kEdgeRecordBytes = 12;
// Room one triangle can need: indices of six appended triangles and more, vertices and edge
// records of two per pass.
constexpr uint32_t kIndexMargin = 24, kVertexMargin = 12;
// Vertex indices are 16 bits wide.
constexpr uint32_t kVertexLimit = 0x10000;

// The routine's frame: the working polygon's ring of 16 indices and its two positions.
constexpr uint32_t kLocRing = 32, kLocStart = 36, kLocEnd = 40, kLocals = 40;

struct Arrays {
    GuestVa views, screens, indices, batch_array, edges;
};

inline uint32_t used(GuestVa a) { return load32(a + kArrUsed); }
inline uint32_t capacity(GuestVa a) { return load32(a + kArrCapacity); }
inline GuestVa element(GuestVa a, uint32_t index) { return load32(a + kArrData) + index * stride(a); }
inline uint32_t code_of(GuestVa views, uint32_t index) { return load8(element(views, index) + kVvCode); }

// Grows the array to `count` elements; false when the arena had no room.
inline bool grow(Routine& rt, GuestVa array, uint32_t count, GuestVa self) {
    return call_cdecl(rt, gva::EngPipelineArrayResize, self, {array, count}) != 0 && load32(array + kArrData) != 0;
}

// OR of the codes of the working polygon.
inline uint32_t polygon_or(GuestVa views, GuestVa ring) {
    const uint32_t end = load32(cpu.ebp - kLocEnd);
    uint32_t p = load32(cpu.ebp - kLocStart);
    uint32_t code = code_of(views, load16(ring + 2 * p));
    p = (p + 1) & 15;
    while (p != end) {
        code |= code_of(views, load16(ring + 2 * p));
        p = (p + 1) & 15;
    }
    return code;
}

// Edges of the working polygon that cross the plane of `bit`: one new vertex each.
inline uint32_t crossings(GuestVa views, GuestVa ring, uint32_t bit) {
    const uint32_t start = load32(cpu.ebp - kLocStart), end = load32(cpu.ebp - kLocEnd);
    uint32_t count = 0, p = start;
    bool prev_out = (code_of(views, load16(ring + 2 * ((end - 1) & 15))) & bit) != 0;
    do {
        const bool out = (code_of(views, load16(ring + 2 * p)) & bit) != 0;
        count += out != prev_out;
        prev_out = out;
        p = (p + 1) & 15;
    } while (p != end);
    return count;
}

enum class Clipped { Emitted, Removed, Failed };

// Cuts triangle i (indices a, b, c at the index list's cursor) against the planes of `codes`
// and writes its fan. `emitted` is the number of triangles it leaves.
template <bool Perspective>
Clipped clip_triangle(Routine& rt, const Arrays& x, GuestVa render_state, uint32_t n, uint32_t i, uint32_t codes,
                      uint32_t base, uint32_t& emitted, GuestVa self) {
    const uint32_t r = n - i;
    if (capacity(x.indices) < used(x.indices) + kIndexMargin) {
        if (!grow(rt, x.indices, r + capacity(x.indices) + kIndexMargin, self)) return Clipped::Failed;
        store32(x.indices + kArrCursor, load32(x.indices + kArrData) + stride(x.indices) * 3 * i);
    }
    if (capacity(x.views) < used(x.views) + kVertexMargin &&
        !grow(rt, x.views, r + capacity(x.views) + kVertexMargin, self))
        return Clipped::Failed;
    if (capacity(x.screens) < used(x.screens) + kVertexMargin &&
        !grow(rt, x.screens, r + capacity(x.screens) + kVertexMargin, self))
        return Clipped::Failed;
    if (x.edges != 0 && capacity(x.edges) < used(x.edges) + kVertexMargin) {
        const bool grown = capacity(x.edges) != 0 ? grow(rt, x.edges, r + capacity(x.edges) + kVertexMargin, self)
                                                  : call_cdecl(rt, gva::EngPipelineArrayAllocate, self,
                                                               {x.edges, r + kVertexMargin, kEdgeRecordBytes}) != 0 &&
                                                        load32(x.edges + kArrData) != 0;
        if (!grown) return Clipped::Failed;
        store32(x.edges + kArrCursor, load32(x.edges + kArrData) + stride(x.edges) * used(x.edges));
    }

    const GuestVa save = load32(x.indices + kArrCursor);
    const uint32_t c = load16(save + 4);
    const GuestVa ring = cpu.ebp - kLocRing, start_word = cpu.ebp - kLocStart, end_word = cpu.ebp - kLocEnd;
    for (uint32_t k = 0; k < 3; ++k) store16(ring + 2 * k, load16(save + 2 * k));
    store32(start_word, 0);
    store32(end_word, 3);

    const GuestVa edges = Perspective ? kEdgesPerspective : kEdgesParallel;
    auto pass = [&](uint32_t bit, uint32_t entry) {
        // The room kept for the triangle holds two new vertices per pass: a polygon whose codes
        // disagree with its positions (a NaN or infinite coordinate) could cut more edges, and is
        // removed instead.
        if (crossings(x.views, ring, bit) > 2) return false;
        return static_cast<int32_t>(call_cdecl(
                   rt, gva::EngClipPolygon, self,
                   {x.views, x.screens, x.edges, ring, start_word, end_word, bit, load32(edges + 4 * entry)})) >= 3;
    };
    // Near and far, then y, then x; within a pair the bits are those before its first pass.
    constexpr uint32_t kGroups[3][2] = {{kClipNear, kClipFar}, {kClipYLow, kClipYHigh}, {kClipXLow, kClipXHigh}};
    for (uint32_t g = 0; g < 3; ++g) {
        const uint32_t pair = kGroups[g][0] | kGroups[g][1];
        if ((codes & pair) == 0) continue;
        if ((codes & kGroups[g][0]) != 0 && !pass(kGroups[g][0], 2 * g)) return Clipped::Removed;
        if ((codes & kGroups[g][1]) != 0 && !pass(kGroups[g][1], 2 * g + 1)) return Clipped::Removed;
        if (g < 2) codes = polygon_or(x.views, ring);
    }

    uint32_t start = load32(start_word), end = load32(end_word);
    project_clipped_ring<Perspective, 0x0C>(x.views, x.screens, ring, start, end);

    // The fan's shared vertex carries the source triangle's third colour unless the batch keeps
    // its vertices' own: turn the polygon to start at c or at a new vertex, which takes c's colour.
    uint32_t first = load16(ring + 2 * start);
    if ((load32(render_state + kRsShadeFlags) & 2) == 0) {
        while (first != c && first < (base & 0xFFFF)) {
            store16(ring + 2 * end, static_cast<uint16_t>(load16(ring + 2 * start)));
            end = (end + 1) & 15;
            start = (start + 1) & 15;
            first = load16(ring + 2 * start);
        }
        if (first != c) store32(element(x.screens, first) + kSvColour, load32(element(x.screens, c) + kSvColour));
    }

    const uint32_t istride = stride(x.indices);
    auto put = [&](GuestVa at, uint32_t p1, uint32_t p2) {
        store16(at, static_cast<uint16_t>(load16(ring + 2 * p1)));
        store16(at + 2, static_cast<uint16_t>(load16(ring + 2 * p2)));
        store16(at + 4, static_cast<uint16_t>(first));
    };
    uint32_t p1 = (start + 1) & 15, p2 = (start + 2) & 15;
    put(save, p1, p2);
    p1 = p2;
    p2 = (p2 + 1) & 15;
    emitted = 1;
    GuestVa cursor = load32(x.indices + kArrData) + stride(x.indices) * (used(x.indices) - 3);
    while (p2 != end) {
        cursor += 3 * istride;
        ++emitted;
        put(cursor, p1, p2);
        p1 = p2;
        p2 = (p2 + 1) & 15;
    }
    store32(x.indices + kArrCursor, save);
    return Clipped::Emitted;
}

template <bool Perspective>
void clip_triangles(Routine& rt, GuestVa self) {
    using namespace pipeline_steps;
    frame_enter(kLocals);
    const GuestVa stage = arg32(0), set = arg32(1);
    // Without a set, or an array in slots 0 to 3, there is nothing to clip or pass on.
    if (set == 0 || !slots_served(set, {0, 1, 2, 3})) return leave_with(1);
    Arrays x;
    x.views = open_for_write(rt, set, 0, stage, self);
    x.screens = open_for_write(rt, set, 1, stage, self);
    x.indices = open_for_write(rt, set, 2, stage, self);
    x.batch_array = open_for_write(rt, set, 3, stage, self);
    const GuestVa rs = render_state(open_array_for_read(set, 4));
    x.edges = open_for_write(rt, set, 5, stage, self);
    const GuestVa batch = load32(x.batch_array + kArrCursor);
    if (x.edges != 0) {
        store16(x.edges + kArrStride, kEdgeRecordBytes);
        store32(x.edges + kArrUsed, 0);
    }

    if (load32(batch + kBatchClipOr) != 0) {
        // The loop never runs past the index list.
        uint32_t n = load32(batch + kBatchTriangleCount);
        if (n > used(x.indices) / 3) n = used(x.indices) / 3;
        for (uint32_t i = 0; i < n; ++i) {
            const GuestVa cursor = load32(x.indices + kArrCursor);
            const uint32_t a = load16(cursor), b = load16(cursor + 2), c = load16(cursor + 4);
            const uint32_t base = used(x.views);
            const uint32_t ca = code_of(x.views, a), cb = code_of(x.views, b), cc = code_of(x.views, c);
            const uint32_t any = ca | cb | cc, all = ca & cb & cc;
            uint32_t emitted = 0;
            if (any == 0) {
                emitted = 1;
            } else if (all == 0 && base + kVertexMargin <= kVertexLimit) {
                // (A triangle whose new vertices could pass index 65535 is removed instead.)
                if (clip_triangle<Perspective>(rt, x, rs, n, i, any, base, emitted, self) == Clipped::Failed) {
                    call_cdecl(rt, gva::EngPipelineArraysFree, self, {set});
                    return leave_with(0);
                }
            }

            if (emitted > 0) {
                store32(x.indices + kArrUsed, used(x.indices) + (emitted - 1) * 3);
                store32(x.indices + kArrCursor, load32(x.indices + kArrCursor) + 3 * stride(x.indices));
                continue;
            }
            // Removed: the last source triangle fills the hole and the last appended triangle the
            // last source place; the vertices made for this triangle go again.
            const uint32_t made = used(x.views) - base;
            const GuestVa here = load32(x.indices + kArrCursor);
            const GuestVa last = load32(x.indices + kArrData) + stride(x.indices) * 3 * (n - 1);
            const GuestVa tail = load32(x.indices + kArrData) + stride(x.indices) * (used(x.indices) - 3);
            for (uint32_t k = 0; k < 6; k += 2) store16(here + k, load16(last + k));
            for (uint32_t k = 0; k < 6; k += 2) store16(last + k, load16(tail + k));
            store32(x.indices + kArrUsed, used(x.indices) - 3);
            --n;
            --i;
            store32(x.views + kArrUsed, base);
            store32(x.screens + kArrUsed, base);
            if (x.edges != 0) {
                store32(x.edges + kArrUsed, used(x.edges) - made);
                store32(x.edges + kArrCursor, load32(x.edges + kArrCursor) - made * stride(x.edges));
            }
        }
        store32(batch + kBatchTriangleCount, used(x.indices) / 3);
        store32(batch + kBatchVertexCount, used(x.views));
    }
    forward_to_output(rt, stage, load32(batch + kBatchTriangleCount) != 0 ? 0 : 1, self);
    leave_with(1);
}
}  // namespace
}  // namespace guest

// (stage, run data (not read)) -> the result of the title's routine for the view's projection.
// The viewport and the two plane depths are refreshed first, at every run.
GUEST_FUNCTION(EngClipNodeBody, 0x1BED34) {
    using namespace guest;
    using namespace stage_steps;
    constexpr GuestVa self = gva::EngClipNodeBody;
    frame_enter();
    const GuestVa routine = load32(kClipRoutineTable + 4 * projection_entry());
    refresh_viewport(load32(kCurrentView),
                     {kDepthScale, kDepthOffset, kWidth, kHeight, kOriginX, kOriginY, kNearDistance, kFarDistance});
    call(gva::EngGetNearScreenZ, self);
    fstp_f32(kNearPlaneDepth);
    call(gva::EngGetFarScreenZ, self);
    fstp_f32(kFarPlaneDepth);
    const GuestVa set = pipeline_steps::take_array_set();
    push32(set);
    push32(arg32(0));
    call_indirect(routine, self);
    pop_args(8);
    pipe_steps::leave_with(cpu.eax);
}

// (stage, set) -> 1, or 0 when the arena had no room for what clipping made.
GUEST_FUNCTION(EngClipTrianglesPerspective, 0x1BD140) {
    guest::clip_triangles<true>(*this, gva::EngClipTrianglesPerspective);
}
GUEST_FUNCTION(EngClipTrianglesParallel, 0x1BDF49) {
    guest::clip_triangles<false>(*this, gva::EngClipTrianglesParallel);
}

// () -> definition C, the clipping node's static definition in the title's data.
GUEST_FUNCTION(EngGetPipelineNodeDefC, 0x1BEE55) {
    cpu.eax = guest::kNodeDefC;
    ret();
}
