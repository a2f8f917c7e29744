// The transform-and-project stage of the triangle pipelines: every vertex of the batch is
// taken into view space by the batch's matrix, coded against the current view's volume and,
// when inside it, mapped to the frame buffer; the batch gets the OR and AND of the codes, and
// the run goes on through exit 1 when every vertex lies beyond one same plane.
#include <emmintrin.h>

#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/core/vector/single_lanes.h"
#include "title/engine/stages/stage_records.h"

GUEST_EXTERN(EngTransformParallel, 0x1BB15C)
GUEST_EXTERN(EngTransformPerspective, 0x1BBAB8)

namespace guest {
namespace {
using namespace stage_steps;
using namespace eng_float;
using pipe_steps::leave_with;

constexpr GuestVa kNodeDefA = 0x334A48;

// ((x·m[0][c] + y·m[1][c]) + z·m[2][c]) + m[3][c]
inline double row_product(GuestVa m, uint32_t c, double x, double y, double z) {
    return add(add(add(mul(x, loadf32(m + 4 * c)), mul(y, loadf32(m + 16 + 4 * c))), mul(z, loadf32(m + 32 + 4 * c))),
               loadf32(m + 48 + 4 * c));
}

// Strict comparisons: a coordinate on a bound, or not a number, sets no bit.
inline uint32_t clip_code(double x, double y, double z, double high) {
    uint32_t code = 0;
    if (z < loadf32(kVpNear))
        code |= kClipNear;
    else if (z > loadf32(kVpFar))
        code |= kClipFar;
    if (y < K(kZero))
        code |= kClipYLow;
    else if (y > high)
        code |= kClipYHigh;
    if (x < K(kZero))
        code |= kClipXLow;
    else if (x > high)
        code |= kClipXHigh;
    return code;
}

template <bool Perspective>
void transform(Routine& rt, GuestVa self) {
    using namespace pipeline_steps;
    frame_enter();
    const GuestVa stage = arg32(0);
    // The viewport of this run, for the stages after this one.
    refresh_viewport(arg32(1), {kOriginX, kOriginY, kWidth, kHeight, kFarDistance, kNearDistance, kDepthScale, kDepthOffset});
    const GuestVa set = take_array_set();
    // Without a set, or an array in any of the four slots, there is nothing to work on.
    if (set == 0 || !slots_served(set, {0, 1, 2, 3})) return leave_with(1);
    const GuestVa source = open_array_for_read(set, 0);
    GuestVa view_array = open_for_write(rt, set, 1, stage, self);
    GuestVa screen_array = open_for_write(rt, set, 2, stage, self);
    const GuestVa batch_array = open_for_write(rt, set, 3, stage, self);
    const GuestVa batch = load32(batch_array + kArrCursor);
    const uint32_t count = load32(batch + kBatchVertexCount);
    if (count == 0) return leave_with(1);

    view_array = call_cdecl(rt, gva::EngPipelineArrayAllocate, self, {view_array, count, kViewVertexBytes});
    screen_array = call_cdecl(rt, gva::EngPipelineArrayAllocate, self, {screen_array, count, kScreenVertexBytes});
    // An arena out of room leaves the records without storage: the run stops here.
    if (load32(view_array + kArrData) == 0 || load32(screen_array + kArrData) == 0) {
        call_cdecl(rt, gva::EngPipelineArraysFree, self, {set});
        return leave_with(0);
    }

    const uint32_t flags = load32(batch + kBatchFlags);
    const bool source_colours = (flags & kBatchHasColourToo) != 0 || (flags & kBatchHasColour) != 0;
    const bool uv = (flags & kBatchHasUV) != 0;
    uint32_t colour = static_cast<uint32_t>(load8(batch + kBatchColour + 3)) << 24 |
                      static_cast<uint32_t>(load8(batch + kBatchColour)) << 16 |
                      static_cast<uint32_t>(load8(batch + kBatchColour + 1)) << 8 | load8(batch + kBatchColour + 2);
    uint32_t clip_or = 0, clip_and = 0xFFFFFFFF;
    const uint32_t src_stride = stride(source);
    GuestVa src = load32(source + kArrCursor), vv = load32(view_array + kArrCursor),
            sv = load32(screen_array + kArrCursor);
    const GuestVa m = batch + kBatchMatrix;
    // Under single precision, where the records written lie apart from the matrix (which then
    // stays as it is), the three products of a vertex are first tried as vector arithmetic
    // (single_lanes.h): where every product and sum keeps the float result they are the steps'.
    const bool lanes = (cpu.x87_control & 0x300) == 0 &&
                       single_lanes::apart(vv, uint64_t{count} * kViewVertexBytes, m, 64) &&
                       single_lanes::apart(sv, uint64_t{count} * kScreenVertexBytes, m, 64);
    // Where the rows and a vertex are all_modest, every result passes and the tests are left out.
    __m128 rows[4] = {};
    if (lanes) {
#pragma GCC unroll 4
        for (uint32_t r = 0; r < 4; ++r)
            rows[r] = _mm_setr_ps(loadf32(m + 16 * r), loadf32(m + 16 * r + 4), loadf32(m + 16 * r + 8), 1.0f);
    }
    const bool rows_modest = lanes && single_lanes::all_modest(rows);

    for (uint32_t k = 0; k < count; ++k) {
        const float x = loadf32(src), y = loadf32(src + 4), z = loadf32(src + 8);
        __m128 v = _mm_setzero_ps();
        bool passed = false;
        if (lanes) {
            const __m128 xyz[1] = {_mm_setr_ps(x, y, z, 1.0f)};
            if (rows_modest && single_lanes::all_modest(xyz)) {
                v = single_lanes::affine_modest(x, y, z, rows, true);
                passed = true;
            } else {
                single_lanes::Lanes products;
                v = products.affine(x, y, z, rows, true);
                passed = products.three_pass();
            }
        }
        if (passed) {
            alignas(16) float cells[4];
            _mm_store_ps(cells, v);
            storef32(vv + 0, cells[0]);
            storef32(vv + 4, cells[1]);
            storef32(vv + 8, cells[2]);
        } else {
            storef32(vv + 0, row_product(m, 0, x, y, z));
            storef32(vv + 4, row_product(m, 1, x, y, z));
            storef32(vv + 8, row_product(m, 2, x, y, z));
        }
        const double X = loadf32(vv + 0), Y = loadf32(vv + 4), Z = loadf32(vv + 8);

        if (source_colours) {
            colour = load32(src + kSrcColour);
            storef32(vv + kVvRed + 0, (colour >> 16) & 0xFF);
            storef32(vv + kVvRed + 4, (colour >> 8) & 0xFF);
            storef32(vv + kVvRed + 8, colour & 0xFF);
            storef32(vv + kVvRed + 12, colour >> 24);
        } else {
            storef32(vv + kVvRed + 0, 0.0);
            storef32(vv + kVvRed + 4, 0.0);
            storef32(vv + kVvRed + 8, 0.0);
            storef32(vv + kVvRed + 12, 255.0);
        }
        store32(sv + kSvColour, colour);

        store8(vv + kVvCode, static_cast<uint8_t>(clip_code(X, Y, Z, Perspective ? Z : static_cast<double>(K(kOne)))));
        const uint32_t code = load8(vv + kVvCode);
        clip_or |= code;
        clip_and &= code;

        if (code != 0) {
            if (uv) {
                store32(vv + kVvU, load32(src + kSrcU));
                store32(vv + kVvV, load32(src + kSrcV));
            }
            storef32(sv + kSvRhw, 0.0);
            storef32(sv + kSvDepth, 0.0);
        } else {
            if constexpr (Perspective) {
                const double w = single(div(K(kOne), Z));
                storef32(sv + kSvRhw, w);
                storef32(sv + kSvX, add(mul(mul(X, w), loadf32(kVpWidth)), loadf32(kVpOriginX)));
                storef32(sv + kSvY, add(mul(mul(Y, w), loadf32(kVpHeight)), loadf32(kVpOriginY)));
                storef32(sv + kSvDepth, add(mul(w, loadf32(kVpDepthScale)), loadf32(kVpDepthOffset)));
            } else {
                storef32(sv + kSvRhw, 1.0);
                storef32(sv + kSvX, add(mul(X, loadf32(kVpWidth)), loadf32(kVpOriginX)));
                storef32(sv + kSvY, add(mul(Y, loadf32(kVpHeight)), loadf32(kVpOriginY)));
                storef32(sv + kSvDepth, add(mul(Z, loadf32(kVpDepthScale)), loadf32(kVpDepthOffset)));
            }
            if (uv) {
                const uint32_t u = load32(src + kSrcU), v = load32(src + kSrcV);
                store32(vv + kVvU, u);
                store32(vv + kVvV, v);
                store32(sv + kSvU, u);
                store32(sv + kSvV, v);
            }
        }
        src += src_stride;
        vv += kViewVertexBytes;
        sv += kScreenVertexBytes;
    }
    store32(source + kArrCursor, src);
    store32(view_array + kArrCursor, vv);
    store32(screen_array + kArrCursor, sv);

    store32(screen_array + kArrUsed, count);
    store32(view_array + kArrUsed, count);
    store32(batch + kBatchClipOr, clip_or);
    store32(batch + kBatchClipAnd, clip_and);
    forward_to_output(rt, stage, clip_and != 0 ? 1 : 0, self);
    leave_with(1);
}
}  // namespace
}  // namespace guest

// (stage, run data (not read)) -> the result of the routine for the current view's projection.
GUEST_FUNCTION(EngTransformNodeBody, 0x1BB110) {
    frame_enter();
    const GuestVa view = load32(eng::stage::kCurrentView);
    const GuestVa routine = guest::stage_steps::projection_entry() ? gva::EngTransformPerspective
                                                                   : gva::EngTransformParallel;
    guest::pipe_steps::leave_with(guest::call_cdecl(*this, routine, gva::EngTransformNodeBody, {arg32(0), view}));
}

// (stage, view) -> 1 (0 when the arena had no room for the vertices).
GUEST_FUNCTION(EngTransformParallel, 0x1BB15C) { guest::transform<false>(*this, gva::EngTransformParallel); }
GUEST_FUNCTION(EngTransformPerspective, 0x1BBAB8) { guest::transform<true>(*this, gva::EngTransformPerspective); }

// () -> definition A, the transform node's static definition in the title's data.
GUEST_FUNCTION(EngGetPipelineNodeDefA, 0x1BC42C) {
    cpu.eax = guest::kNodeDefA;
    ret();
}
