/*
 * Lays out a small lighting scene in guest scratch memory and stands in for engine calls around
 * the light routines. SetUp clears that memory before writing constants, slot table, records and
 * fakes, so vertices, lights, nodes and matrices have to be placed after it. apply then runs one
 * routine on the scene, and lit_colour reads the result back. The fakes and the helpers rely on
 * the same record and matrix offsets, so a layout change must reach both.
 */
#include "tests/title/engine/render/lighting_fixture.h"

#include <cmath>
#include <cstring>

#include "tests/support/guest_window.h"
#include "title/effects/effects_names.h"  // FloatToIntTrunc
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/render/render_names.h"

GUEST_EXTERN(EngMatrixCreate, 0x1A60A9)
GUEST_EXTERN(EngMatrixDestroy, 0x1A6085)
GUEST_EXTERN(EngMatrixInvert, 0x1A519B)

using namespace light_test;

float light_test::f32_round(double v) { return static_cast<float>(v); }
uint32_t light_test::bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
Colour light_test::lit_colour(unsigned i) {
    return {static_cast<float>(loadf32(lit(i) + 16)), static_cast<float>(loadf32(lit(i) + 20)),
            static_cast<float>(loadf32(lit(i) + 24)), static_cast<float>(loadf32(lit(i) + 28))};
}

namespace {
V3 load_v3(GuestVa at) { return {loadf32(at), loadf32(at + 4), loadf32(at + 8)}; }
void store_v3(GuestVa at, V3 v) {
    storef32(at, static_cast<float>(v.x));
    storef32(at + 4, static_cast<float>(v.y));
    storef32(at + 8, static_cast<float>(v.z));
}
// p times the matrix's rows 0-2 (plus row 3 for a point).
V3 transform(V3 p, GuestVa m, bool point) {
    // Points are row vectors, so each output component sums one column: x takes r0.x, r1.x and
    // r2.x. The fourth word of each row is not read.
    const V3 r0 = load_v3(m), r1 = load_v3(m + 16), r2 = load_v3(m + 32), r3 = load_v3(m + 48);
    V3 o{p.x * r0.x + p.y * r1.x + p.z * r2.x, p.x * r0.y + p.y * r1.y + p.z * r2.y,
         p.x * r0.z + p.y * r1.z + p.z * r2.z};
    if (point) o = {o.x + r3.x, o.y + r3.y, o.z + r3.z};
    return o;
}
}  // namespace

void LightTest::SetUp() {
    EngineTest::SetUp();
    test_guest_clear(kScratch, 0x8000);
    storef32(eng_lighting::kLightingScale, kScale);
    storef32(eng_lighting::kOne, 1.0f);
    storef32(eng_lighting::kZero, 0.0f);
    storef32(eng_lighting::kDirectionFactor, kDirection);
    storef32(eng_lighting::kByteToFactor, kByteFactor);
    // Slots 0..3 name records 0..3; slot 4 none.
    for (uint32_t s = 0; s < 8; ++s) store32(kSlotTable + 4 * s, s < 4 ? s : 0xFFFFFFFF);
    store32(kSet + 8, kSlotTable);
    store16(kSet + 2, 5);
    // Fills one 28-byte record: +4 holds the base of the data and +8 the cursor that the open fake
    // rewinds to it. Record 4 is filled too although slot 4 names none, so set_steps only has to
    // add a count and the table entry.
    auto array = [](uint32_t slot, GuestVa data, uint32_t stride, uint32_t used) {
        store16(record(slot), 1);
        store16(record(slot) + 2, static_cast<uint16_t>(stride));
        store32(record(slot) + 4, data);
        store32(record(slot) + 8, data);
        store32(record(slot) + 12, used);
        store32(record(slot) + 16, used);
    };
    array(0, kObject, 208, 1);
    array(1, kVertices, kVertexStride, 0);
    array(2, kLit, 40, 0);
    array(3, kLightList, 4, 0);
    array(4, kSteps, 1, 0);
    set_coeffs(0.5f, 0.25f, 0.75f);

    fakes_.emplace_back(gva::EngPipelineArrayOpenForWrite, [this] {
        const uint32_t slot = stack_arg32(1);
        // The slot goes through the table, so an absent one reads as -1 and the answer stays 0,
        // yet its open is still counted. Slot 2 holds index 2, which gives the record at set + 20
        // + 56.
        const int32_t index = static_cast<int32_t>(load32(load32(stack_arg32(0) + 8) + 4 * slot));
        if (slot < opens.size()) ++opens[slot];
        answer_eax(0);
        if (index >= 0) {
            const GuestVa r = stack_arg32(0) + 20 + 28 * static_cast<uint32_t>(index);
            store32(r + 8, load32(r + 4));
            answer_eax(r);
        }
        ret();
    });
    fakes_.emplace_back(gva::EngNodeGetWorldMatrix, [this] {
        ++matrix_reads;
        answer_eax(stack_arg32(0) + 80);
        ret();
    });
    for (bool point : {true, false}) {
        fakes_.emplace_back(point ? gva::EngTransformPoints : gva::EngTransformVectors, [point] {
            const GuestVa out = stack_arg32(0), in = stack_arg32(1), m = stack_arg32(3);
            // The input is loaded whole before the store, so out may equal in.
            store_v3(out, transform(load_v3(in), m, point));
            answer_eax(out);
            ret();
        });
    }
    fakes_.emplace_back(gva::EngVec3NormalizeFast, [] {
        const V3 v = load_v3(stack_arg32(1));
        const double f = 1.0 / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        store_v3(stack_arg32(0), {v.x * f, v.y * f, v.z * f});
        fld(f);
        ret();
    });
    fakes_.emplace_back(gva::EngMatrixCreate, [this] {
        ++creates;
        // Successful creates share one buffer, so two matrices held at once would overwrite each
        // other.
        answer_eax(create_fails ? 0 : kInverse);
        ret();
    });
    fakes_.emplace_back(gva::EngMatrixDestroy, [this] {
        ++destroys;
        answer_eax(1);
        ret();
    });
    fakes_.emplace_back(gva::EngMatrixInvert, [] {
        const GuestVa out = stack_arg32(0), in = stack_arg32(1);
        double a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) a[r][c] = loadf32(in + 16 * r + 4 * c);
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        double inv[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                // The cyclic indices carry the cofactor signs and swap rows with columns. For r =
                // 0, c = 1 the result is a[2][1] * a[0][2] - a[2][2] * a[0][1], already negated.
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                inv[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
            }
        const V3 t = load_v3(in + 48);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) storef32(out + 16 * r + 4 * c, static_cast<float>(inv[r][c]));
        // Position row: -t times the inverse rotation part.
        for (int c = 0; c < 3; ++c)
            storef32(out + 48 + 4 * c, static_cast<float>(-(t.x * inv[0][c] + t.y * inv[1][c] + t.z * inv[2][c])));
        // set_object_matrix keeps its identity flag in this word of a matrix; clearing it leaves
        // the inverse unflagged whatever the buffer held before.
        store32(out + 12, 0);
        answer_eax(out);
        ret();
    });
    fakes_.emplace_back(gva::FloatToIntTrunc, [] {
        const float f = static_cast<float>(stack_argf32(0));
        // The range test guards the cast, which is undefined in C++ for NaN, infinity or an
        // out-of-range value. Exactly -2147483648 fails the test but gets the same bits,
        // 0x80000000.
        answer_eax(std::isfinite(f) && std::fabs(f) < 2147483648.0f ? static_cast<uint32_t>(static_cast<int32_t>(f))
                                                                   : 0x80000000u);
        ret();
    });
}

// A shorter list lowers the counts but leaves the bytes of older entries in place. The lit array
// has room for 102 entries before it runs into kLights.
void LightTest::set_vertices(const std::vector<std::array<V3, 2>>& v, Colour c) {
    for (uint32_t i = 0; i < v.size(); ++i) {
        store_v3(vertex(i), v[i][0]);
        store_v3(vertex(i) + 12, v[i][1]);
        for (uint32_t k = 0; k < 4; ++k) storef32(lit(i) + 16 + 4 * k, (&c.r)[k]);
    }
    const uint32_t n = static_cast<uint32_t>(v.size());
    store32(record(1) + 12, n), store32(record(1) + 16, n);
    store32(record(2) + 12, n), store32(record(2) + 16, n);
}

void LightTest::set_steps(const std::vector<uint8_t>& steps) {
    for (uint32_t i = 0; i < steps.size(); ++i) store8(kSteps + i, steps[i]);
    store32(record(4) + 16, static_cast<uint32_t>(steps.size()));
    // Table entry 4 names record 4 from here on; no helper detaches it, so later applies in the
    // same test walk by steps too.
    store32(kSlotTable + 16, 4);
}

GuestVa LightTest::make_light(unsigned i, uint8_t kind, Colour c, bool grey, int n, float radius, float cone) {
    const GuestVa l = light(i);
    // Clearing the whole 0x80-byte light lets a test reuse an index without leftovers. The light
    // is not entered in the light list.
    test_guest_clear(l, 0x80);
    store8(l + 1, kind);
    store8(l + 3, grey ? 1 : 0);
    store32(l + 4, n >= 0 ? node(static_cast<unsigned>(n)) : 0);
    storef32(l + 20, radius);
    for (uint32_t k = 0; k < 4; ++k) storef32(l + 24 + 4 * k, (&c.r)[k]);
    storef32(l + 40, cone);
    return l;
}

void LightTest::place_node(unsigned n, const std::array<V3, 4>& rows) {
    for (uint32_t r = 0; r < 4; ++r) store_v3(node(n) + 80 + 16 * r, rows[r]);
}

void LightTest::set_object_matrix(const std::array<V3, 4>& rows, bool identity) {
    for (uint32_t r = 0; r < 4; ++r) store_v3(kObject + 16 + 16 * r, rows[r]);
    // The flag is taken from the caller and not checked against the rows.
    store32(kObject + 28, identity ? 0x20003 : 0);
}

void LightTest::set_coeffs(float ambient, float second, float diffuse) {
    storef32(kCoeffs, ambient);
    storef32(kCoeffs + 4, second);
    storef32(kCoeffs + 8, diffuse);
}

void LightTest::apply(GuestVa routine, GuestVa l, GuestVa inverse, float scale) {
    // The scale travels as its raw bits because the arguments are 32-bit words.
    call_guest_v(routine, {0x1234, kSet, l, inverse, bits_of(scale), kCoeffs});
}
