// The engine's vector module (id 0x401): two replaceable array transforms (points and
// directions by a matrix) and the engine's own lengths and normalisations, which scale by the
// processor's reciprocal square-root estimate.
#include <emmintrin.h>

#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/core/vector/single_lanes.h"

GUEST_EXTERN(EngTransformPointsDefault, 0x1AFBA1)
GUEST_EXTERN(EngTransformVectorsDefault, 0x1AFCA1)
GUEST_EXTERN(EngSetTransformFunctions, 0x1AFB60)
GUEST_EXTERN(EngVec3NormalizeFastBody, 0x1AFD87)
GUEST_EXTERN(EngVec3NormalizeBody, 0x1AFE3E)
GUEST_EXTERN(EngVec3LengthBody, 0x1AFF56)
GUEST_EXTERN(EngVec2LengthBody, 0x1AFFDF)
GUEST_EXTERN(EngVec2NormalizeBody, 0x1B005A)

using namespace guest::eng_float;

namespace guest {
namespace {
constexpr GuestVa kPartOffset = 0x3BD868, kOpenCount = 0x3BD86C;
constexpr GuestVa kPointsSlot = eng::kGlobals + 8, kVectorsSlot = eng::kGlobals + 12;
constexpr GuestVa kZero = 0x2311D8;
constexpr uint32_t kErrZeroLength = 0x19;

using single_lanes::apart;

// One record under single precision as vector arithmetic, lanes x, y and z, with the matrix
// rows the loop read once: the float operations of the scalar steps below in their order, so
// where every result passes (single_lanes.h) the three sums are theirs bit for bit and are
// stored; else nothing is written and the answer is false. Where the rows and the record are
// all_modest (single_lanes.h), every result passes, and the operations run without the tests.
template <bool kPoints>
bool transform_record_single(GuestVa out, GuestVa in, const __m128 (&rows)[4], bool rows_modest) {
    const float x = loadf32(in + 0), y = loadf32(in + 4), z = loadf32(in + 8);
    const __m128 xyz[1] = {_mm_setr_ps(x, y, z, 1.0f)};
    __m128 v;
    if (rows_modest && single_lanes::all_modest(xyz)) {
        v = single_lanes::affine_modest(x, y, z, rows, kPoints);
    } else {
        single_lanes::Lanes lanes;
        v = lanes.affine(x, y, z, rows, kPoints);
        if (!lanes.three_pass()) return false;
    }
    alignas(16) float cells[4];
    _mm_store_ps(cells, v);
    storef32(out + 0, cells[0]);
    storef32(out + 4, cells[1]);
    storef32(out + 8, cells[2]);
    return true;
}

// The shared loop of the two transforms (out, in, count, matrix): each record's three sums
// are kept in float locals, x first, then y, then z; points add row 3 at the end. Under single
// precision, where the records written lie apart from the matrix and from the frame (so the
// matrix and the arguments read back are what they were), each record first tries the vector
// form, and the steps run where it does not pass.
template <bool kPoints>
void transform_records() {
    frame_enter(20);
    store32(cpu.ebp - 4, arg32(0));
    // dec / jl: the overflow of the most negative count also counts as below zero.
    const int32_t first = static_cast<int32_t>(arg32(2));
    store32(arg_addr(2), arg32(2) - 1);
    const GuestVa frame_low = cpu.ebp - 20;
    const bool lanes = (cpu.x87_control & 0x300) == 0 && first > 0 &&
                       apart(arg32(0), 12 * uint64_t(first), arg32(3), 64) &&
                       apart(arg32(0), 12 * uint64_t(first), frame_low, cpu.ebp + 24 - frame_low);
    __m128 rows[4] = {};
    if (lanes) {
        const GuestVa m = arg32(3);
#pragma GCC unroll 4
        for (uint32_t r = 0; r < 4; ++r)
            rows[r] = _mm_setr_ps(loadf32(m + 16 * r), loadf32(m + 16 * r + 4), loadf32(m + 16 * r + 8), 1.0f);
    }
    const bool rows_modest = lanes && single_lanes::all_modest(rows);
    while (first > 0 && static_cast<int32_t>(arg32(2)) >= 0) {
        const GuestVa in = arg32(1), m = arg32(3);
        if (lanes && transform_record_single<kPoints>(arg32(0), in, rows, rows_modest)) {
            store32(arg_addr(1), in + 12);
            store32(arg_addr(0), arg32(0) + 12);
            store32(arg_addr(2), arg32(2) - 1);
            continue;
        }
        const float x = loadf32(in + 0);
        float ax = single(mul(x, loadf32(m + 0)));
        float ay = single(mul(loadf32(m + 4), x));
        float az = single(mul(loadf32(m + 8), x));
        const float y = loadf32(in + 4);
        ax = single(add(mul(y, loadf32(m + 16)), ax));
        ay = single(add(mul(y, loadf32(m + 20)), ay));
        az = single(add(mul(y, loadf32(m + 24)), az));
        const float z = loadf32(in + 8);
        const GuestVa out = arg32(0);
        if constexpr (kPoints) {
            ax = single(add(mul(z, loadf32(m + 32)), ax));
            ay = single(add(mul(z, loadf32(m + 36)), ay));
            az = single(add(mul(z, loadf32(m + 40)), az));
            storef32(out + 0, add(loadf32(m + 48), ax));
            storef32(out + 4, add(loadf32(m + 52), ay));
            storef32(out + 8, add(loadf32(m + 56), az));
        } else {
            storef32(out + 0, add(mul(z, loadf32(m + 32)), ax));
            storef32(out + 4, add(mul(z, loadf32(m + 36)), ay));
            storef32(out + 8, add(mul(z, loadf32(m + 40)), az));
        }
        store32(arg_addr(1), in + 12);
        store32(arg_addr(0), out + 12);
        store32(arg_addr(2), arg32(2) - 1);
    }
    cpu.eax = load32(cpu.ebp - 4);
    frame_leave();
    ret();
}

// Through the installed transform in the part's slot: (out, in, count, matrix) passed on.
void call_transform(Routine& rt, GuestVa slot, GuestVa return_va) {
    for (unsigned i = 0; i < 4; ++i) push32(stack_arg32(3));
    rt.call_indirect(load32(slot + load32(kPartOffset)), return_va);
    pop_args(16);
    ret();
}

// (x·x + y·y) [+ z·z] as the single the square root and estimate work on.
float square_length(GuestVa v, unsigned n) {
    double s = add(mul(loadf32(v + 0), loadf32(v + 0)), mul(loadf32(v + 4), loadf32(v + 4)));
    if (n == 3) s = add(s, mul(loadf32(v + 8), loadf32(v + 8)));
    return static_cast<float>(s);
}

// out := in scaled by r. A zero vector (r infinite) stays zero: its direction is unknown and
// callers rely on the zero direction rather than on the not-a-number of 0 × ∞.
void scale_out(GuestVa out, GuestVa in, unsigned n, float s, double r) {
    for (unsigned i = 0; i < n; ++i) storef32(out + 4 * i, s == 0.0f ? 0.0 : mul(r, loadf32(in + 4 * i)));
}

// The normalise routines that report a zero length: {1, 0x19} when the length compares equal
// to the zero constant (an unordered compare reports nothing).
void normalise_reporting(Routine& rt, unsigned n, GuestVa code_return, GuestVa set_return) {
    frame_enter(0x70);
    storef32(cpu.ebp - 4, 0.0);
    const GuestVa out = aligned_arg32(0), in = aligned_arg32(1);
    const float s = square_length(in, n);
    storef32(cpu.ebp - 4, sqrt_single(s));
    scale_out(out, in, n, s, rsqrt_estimate(s));
    rt.fld_f32(cpu.ebp - 4);
    if (rt.fcom(K(kZero)) == kEqual) {
        const GuestVa record = cpu.ebp - 108;
        store32(record, 1);
        push32(kErrZeroLength);
        rt.call(gva::EngErrorCode, code_return);
        pop_args(4);
        store32(record + 4, cpu.eax);
        push32(record);
        rt.call(gva::EngErrorSet, set_return);
        pop_args(4);
    }
    aligned_frame_leave();
}
}  // namespace
}  // namespace guest

// (points or 0, vectors or 0) -> 1; a 0 installs the default.
GUEST_FUNCTION(EngSetTransformFunctions, 0x1AFB60) {
    frame_enter();
    if (arg32(0) == 0) store32(arg_addr(0), gva::EngTransformPointsDefault);
    store32(kPointsSlot + load32(kPartOffset), arg32(0));
    if (arg32(1) == 0) store32(arg_addr(1), gva::EngTransformVectorsDefault);
    store32(kVectorsSlot + load32(kPartOffset), arg32(1));
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (out, in, count, matrix) -> out
GUEST_FUNCTION(EngTransformPointsDefault, 0x1AFBA1) { transform_records<true>(); }
GUEST_FUNCTION(EngTransformVectorsDefault, 0x1AFCA1) { transform_records<false>(); }

// (out, in, count, matrix) -> what the installed transform returns
GUEST_FUNCTION(EngTransformPoints, 0x1B014B) { call_transform(*this, kPointsSlot, 0x1B016A); }
GUEST_FUNCTION(EngTransformVectors, 0x1B016F) { call_transform(*this, kVectorsSlot, 0x1B018E); }

// (out, in) -> st(0) = the reciprocal-length estimate
GUEST_FUNCTION(EngVec3NormalizeFast, 0x1AFD7D) {
    aligned_frame_enter();
    jump(gva::EngVec3NormalizeFastBody);
}
GUEST_FUNCTION(EngVec3NormalizeFastBody, 0x1AFD87) {
    frame_enter(0x50);
    const GuestVa out = aligned_arg32(0), in = aligned_arg32(1);
    const float s = square_length(in, 3);
    const float r = rsqrt_estimate(s);
    scale_out(out, in, 3, s, r);
    fld(r);
    aligned_frame_leave();
}

// (out, in) -> st(0) = the length
GUEST_FUNCTION(EngVec3Normalize, 0x1AFE34) {
    aligned_frame_enter();
    jump(gva::EngVec3NormalizeBody);
}
GUEST_FUNCTION(EngVec3NormalizeBody, 0x1AFE3E) { normalise_reporting(*this, 3, 0x1AFF2A, 0x1AFF39); }

// (v) -> st(0) = the length
GUEST_FUNCTION(EngVec3Length, 0x1AFF4C) {
    aligned_frame_enter();
    jump(gva::EngVec3LengthBody);
}
GUEST_FUNCTION(EngVec3LengthBody, 0x1AFF56) {
    frame_enter(0x40);
    fld(sqrt_single(square_length(aligned_arg32(0), 3)));
    aligned_frame_leave();
}

// (v) -> st(0) = the length
GUEST_FUNCTION(EngVec2Length, 0x1AFFD5) {
    aligned_frame_enter();
    jump(gva::EngVec2LengthBody);
}
GUEST_FUNCTION(EngVec2LengthBody, 0x1AFFDF) {
    frame_enter(0x40);
    fld(sqrt_single(square_length(aligned_arg32(0), 2)));
    aligned_frame_leave();
}

// (out, in) -> st(0) = the length
GUEST_FUNCTION(EngVec2Normalize, 0x1B0050) {
    aligned_frame_enter();
    jump(gva::EngVec2NormalizeBody);
}
GUEST_FUNCTION(EngVec2NormalizeBody, 0x1B005A) { normalise_reporting(*this, 2, 0x1B0129, 0x1B0138); }

// (globals, offset, size) -> globals
GUEST_FUNCTION(EngVectorModuleClose, 0x1B0193) {
    frame_enter();
    store32(kOpenCount, load32(kOpenCount) - 1);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (globals, offset, size) -> globals; the default transforms are installed at every open.
GUEST_FUNCTION(EngVectorModuleOpen, 0x1B01A8) {
    frame_enter();
    store32(kPartOffset, arg32(1));
    push32(0);
    push32(0);
    call(gva::EngSetTransformFunctions, 0x1B01BC);
    pop_args(8);
    store32(kOpenCount, load32(kOpenCount) + 1);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
