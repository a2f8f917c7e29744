// Title vertex programs drawn on the GPU by the OpenGL back end, through the executor: with
// ZUZAZE_GPUVS_VERIFY on, every draw's transform-feedback results are checked against the CPU
// interpreter by the batch's own verification, and pictures are compared with the software
// rasteriser's.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <cmath>
#include <functional>
#include <vector>

#include "host/gpu/gpu_vs_batch.h"
#include "tests/support/switches.h"
#include "tests/gpu/vsh_encode.h"
#include "tests/render/gl_fixture.h"
#include "tests/support/wait_until.h"

using namespace vsh_test;

namespace {
constexpr uint32_t kW = 32, kH = 32;
constexpr uint32_t kTriangles = 4, kPoints = 3 * kTriangles;
constexpr uint32_t kStride = 48;  // position, then 32 bytes for the attribute under test
constexpr uint32_t kAttr = 16;    // where the attribute under test starts in a vertex

// An instruction reading `a` (and `b`, `c`) and writing register output `addr` from its MAC
// (or, with `ilu`, its ILU) result.
Ins op(uint32_t mac, uint32_t ilu, uint32_t addr = 9) {
    Ins i;
    i.mac = mac;
    i.ilu = ilu;
    i.input = 1;
    i.a.src = 2;  // v1
    i.b.src = 1;  // r2 = v2, set by the program's first instruction
    i.b.temp = 2;
    i.c.src = ilu ? 2 : 3;  // v1 for the ILU, else a constant
    i.constant = 7;
    i.out_mask = 0xF;
    i.out_reg = 1;
    i.out_addr = addr;
    i.out_ilu = ilu && !mac ? 1 : 0;
    return i;
}

// mov r2 = v2
Ins load_r2() {
    Ins i;
    i.mac = 1;
    i.input = 2;
    i.a.src = 2;
    i.mac_mask = 0xF;
    i.dest = 2;
    return i;
}

class GpuProgramTest : public GlBackendTest {
protected:
    void SetUp() override {
        for (const char* v : {"ZUZAZE_GVS_FFP", "ZUZAZE_NO_VSH", "ZUZAZE_GVS_STATS", "ZUZAZE_STRIP_ALT_WINDING",
                              "ZUZAZE_D3D11_GPUVS_FARCLIP", "ZUZAZE_GPUVS_DUMP"}) {
            switch_unset(v);
        }
        switch_set("ZUZAZE_D3D11_GPUVS", "1");
        switch_set("ZUZAZE_D3D11_GPUVS_ASYNC", "0");
        switch_set("ZUZAZE_GPUVS_VERIFY", "1");
        GlBackendTest::SetUp();
        gvs_reset();
    }
    void TearDown() override {
        GlBackendTest::TearDown();
        for (const char* v : {"ZUZAZE_D3D11_GPUVS", "ZUZAZE_D3D11_GPUVS_ASYNC", "ZUZAZE_GPUVS_VERIFY", "ZUZAZE_D3D_PRESENT"}) {
            switch_unset(v);
        }
        gvs_reset();
    }

    static void program(std::vector<Ins> prog) {
        prog.back().final = 1;
        m(0x1E9C, 0);
        for (const Ins& i : prog) {
            const auto w = encode(i);
            for (uint32_t k = 0; k < 4; ++k) m(0x0B00 + 4 * k, w[k]);
        }
        m(0x1EA0, 0);
        m(0x1E94, 2);
    }
    static void constant(uint32_t i, std::array<float, 4> v) {
        m(0x1EA4, i);
        for (uint32_t k = 0; k < 4; ++k) m(0x0B80 + 4 * k, f32_bits(v[k]));
    }
    // No stages; the final combiner gives the diffuse colour.
    static void combiners_diffuse() {
        m(0x0288, 0x00000004);
        m(0x028C, 0x00001400);
        m(0x1E60, 0);
    }
    // Attribute `attr` as an array of `type` and `size` at `offset` within each vertex.
    static void array(uint32_t attr, uint32_t offset, uint32_t type, uint32_t size) {
        m(0x1720 + 4 * attr, kVertices + offset);
        m(0x1760 + 4 * attr, type | size << 4 | kStride << 8);
    }
    // Four small triangles over the surface: attribute 0 as float positions.
    static void triangles(float z = 0.5f) {
        for (uint32_t v = 0; v < kPoints; ++v) {
            const uint32_t t = v / 3, k = v % 3;
            const float x = 2.0f + 15.0f * (t & 1) + (k == 1 ? 12.0f : 0.0f);
            const float y = 2.0f + 15.0f * (t >> 1) + (k == 2 ? 12.0f : 0.0f);
            const float p[4] = {x, y, z, 1.0f};
            for (uint32_t c = 0; c < 4; ++c) storef32(kVertices + v * kStride + 4 * c, p[c]);
        }
        array(0, 0, 2, 4);
    }
    // Float inputs v1 and v2 per vertex, with the special values the units treat apart.
    static void special_inputs() {
        static const float kX[kPoints] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.75f, -3.25f, 1e-20f, -1e20f, 100.0f, 1e-6f, 7.5f};
        for (uint32_t v = 0; v < kPoints; ++v) {
            const float s = static_cast<float>(v);
            const float in1[4] = {kX[v], 0.25f * s - 1.0f, kX[(v + 5) % kPoints], v % 4 == 0 ? 0.0f : 3.5f - s};
            const float in2[4] = {kX[(v + 3) % kPoints], -0.5f * s, 2.0f, kX[(v + 7) % kPoints]};
            for (uint32_t c = 0; c < 4; ++c) {
                storef32(kVertices + v * kStride + kAttr + 4 * c, in1[c]);
                storef32(kVertices + 0x4000 + v * 16 + 4 * c, in2[c]);
            }
        }
        array(1, kAttr, 2, 4);
        m(0x1720 + 8, kVertices + 0x4000);
        m(0x1768, 2 | 4 << 4 | 16 << 8);
    }
    void draw_list() { draw(5, kPoints); }

    // The renderer (the back end, or the software rasteriser), the surface cleared to black and
    // the combiners.
    void begin(bool gpu) {
        if (gpu) gpu_on();
        else register_render_backend(nullptr, nullptr);
        surface(kW, kH);
        combiners_diffuse();
        m(0x1D90, 0xFF000000);
        m(0x1D94, 0xF0);
    }

    // Runs the scene on the GPU (combiners, surface and a clear first): every draw must have
    // been drawn and verified with no mismatch.
    void expect_verified(const std::function<void()>& scene, uint32_t draws = 1) {
        gvs_reset();
        begin(true);
        StderrCapture err;
        scene();
        const GvsStats& st = gvs_stats();
        EXPECT_EQ(st.ok, draws);
        EXPECT_EQ(st.verify_checked, draws) << err.text();
        EXPECT_EQ(st.mismatching, 0u) << err.text();
    }

    std::vector<uint32_t> picture(const std::function<void()>& scene, bool gpu) {
        test_guest_clear(kColour, kW * kH * 4);
        begin(gpu);
        scene();
        if (gpu) rt_readback_all();
        return words(kW * kH);
    }
    // The scene drawn by the software rasteriser and by GPU vertex programs on the back end:
    // pictures within two levels but for a few pixels on edges, every draw on the GPU.
    void expect_same_picture(const std::function<void()>& scene) {
        const std::vector<uint32_t> soft = picture(scene, false);
        gvs_reset();
        const std::vector<uint32_t> gl = picture(scene, true);
        EXPECT_GT(gvs_stats().ok, 0u);
        EXPECT_EQ(gvs_stats().mismatching, 0u);
        std::string where;
        EXPECT_LE(pixels_apart(soft, gl, kW, 2, &where), 8u) << where;
        EXPECT_NE(soft, std::vector<uint32_t>(soft.size(), 0xFF000000u));
    }
};

// Four opcodes a program, their results in the four texture coordinates.
TEST_F(GpuProgramTest, EveryMacAndIluOpcodeOverSpecialValues) {
    struct Case {
        const char* names;
        uint32_t mac[4], ilu[4];
    };
    const Case cases[] = {
        {"mov mul add mad", {1, 2, 3, 4}, {}},
        {"dp3 dph dp4 dst", {5, 6, 7, 8}, {}},
        {"min max slt sge", {9, 10, 11, 12}, {}},
        {"arl, ilu mov rcp rcc", {13, 0, 0, 0}, {0, 1, 2, 3}},
        {"rsq exp log lit", {}, {4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        expect_verified([&] {
            constant(7, {0.5f, -0.0f, 1e20f, -2.0f});
            triangles();
            special_inputs();
            std::vector<Ins> prog{load_r2()};
            for (uint32_t k = 0; k < 4; ++k) prog.push_back(op(c.mac[k], c.ilu[k], 9 + k));
            prog.push_back(mov_to_position());
            program(prog);
            draw_list();
        });
    }
}

// One instruction running both units: the MAC result to a texture coordinate, the ILU result
// to R1 and from there to another.
TEST_F(GpuProgramTest, PairedMacAndIluWrites) {
    expect_verified([&] {
        constant(7, {0.25f, 4.0f, -1.5f, 8.0f});
        triangles();
        special_inputs();
        Ins both = op(4, 4);
        both.ilu_mask = 0xF;
        Ins copy;
        copy.mac = 1;
        copy.a.src = 1;
        copy.a.temp = 1;
        copy.out_mask = 0xF;
        copy.out_reg = 1;
        copy.out_addr = 10;
        program({load_r2(), both, copy, mov_to_position()});
        draw_list();
    });
}

TEST_F(GpuProgramTest, RelativeConstantsInsideAndOutsideTheFile) {
    expect_verified([&] {
        // Constant 59's z stays 0: a viewport offset in z keeps draws on the CPU.
        for (uint32_t i = 0; i < 192; ++i)
            constant(i, {static_cast<float>(i), -0.5f * i, i == 59 ? 0.0f : 3.0f, 1.0f / (i + 1)});
        triangles();
        // a0 from v1.x: values on both sides of the file and fractions the rounding moves.
        static const float kA0[kPoints] = {0, 1, 5, -10, -11, 181, 182, 2.9995f, -0.5f, 40.25f, -7.9f, 100};
        for (uint32_t v = 0; v < kPoints; ++v) storef32(kVertices + v * kStride + kAttr, kA0[v]);
        array(1, kAttr, 2, 1);
        Ins arl;
        arl.mac = 13;
        arl.input = 1;
        arl.a.src = 2;
        Ins rel;
        rel.mac = 1;
        rel.a.src = 3;
        rel.constant = 10;
        rel.rel = 1;
        rel.a.neg = 1;
        rel.a.sw = {3, 2, 1, 0};
        rel.out_mask = 0xF;
        rel.out_reg = 1;
        rel.out_addr = 9;
        program({arl, rel, mov_to_position()});
        draw_list();
    });
}

// Every attribute type and component count, at unaligned addresses, read through "mov oT0, v1".
TEST_F(GpuProgramTest, EveryAttributeTypeAndComponentCount) {
    struct Case {
        uint32_t type, size, at;  // `at`: the attribute's byte offset in the vertex
    };
    const Case cases[] = {
        {0, 1, 16}, {0, 2, 18}, {0, 3, 16}, {0, 4, 17}, {1, 1, 18}, {1, 2, 16}, {1, 3, 18}, {1, 4, 18},
        {2, 1, 16}, {2, 2, 16}, {2, 3, 18}, {2, 4, 17}, {4, 1, 19}, {4, 2, 16}, {4, 3, 17}, {4, 4, 18},
        {5, 1, 16}, {5, 2, 18}, {5, 3, 17}, {5, 4, 18}, {6, 1, 16}, {6, 1, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size << " at " << c.at);
        expect_verified([&] {
            triangles();
            uint32_t seed = 0x1234567u * (c.type + 1) + c.size;
            for (uint32_t v = 0; v < kPoints; ++v) {
                for (uint32_t b = 16; b < kStride; ++b) {
                    seed = seed * 1103515245u + 12345u;
                    guest_store<uint8_t>(kVertices + v * kStride + b, static_cast<uint8_t>(seed >> 16));
                }
                // Floats that stay finite: a small exponent in every 32-bit lane read.
                if (c.type == 2)
                    for (uint32_t k = 0; k < c.size; ++k)
                        storef32(kVertices + v * kStride + c.at + 4 * k, 0.37f * (v + 1) - 1.3f * k);
            }
            array(1, c.at, c.type, c.size);
            program({op(1, 0, 9), mov_to_position()});
            draw_list();
        });
    }
}

TEST_F(GpuProgramTest, EveryFogMode) {
    for (uint32_t mode : {0x800u, 0x801u, 0x802u, 0x803u, 0x804u, 0x2601u}) {
        SCOPED_TRACE(mode);
        expect_verified([&] {
            m(0x02A4, 1);
            m(0x029C, mode);
            m(0x09C0, f32_bits(1.25f));
            m(0x09C4, f32_bits(-0.4f));
            triangles();
            special_inputs();
            program({op(1, 0, 5), mov_to_position()});
            draw_list();
        });
    }
}

// A transform by four constants, colours from a colour array, and the primitives the executor
// turns into triangle lists.
TEST_F(GpuProgramTest, PicturesMatchTheSoftwareRasteriser) {
    struct Case {
        const char* name;
        uint32_t primitive;
        bool depth;
    };
    const Case cases[] = {{"triangles", 5, false}, {"strip", 6, false}, {"fan", 7, false}, {"quads", 8, false},
                          {"triangles with depth", 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_picture([&] {
            // x' = 0.9x + 0.1y + 1, y' = y - 0.05x + 2, z' = 0.5z + 0.2, w' = 1.
            constant(0, {0.9f, 0.1f, 0, 1});
            constant(1, {-0.05f, 1, 0, 2});
            constant(2, {0, 0, 0.5f, 0.2f});
            constant(3, {0, 0, 0, 1});
            if (c.depth) {
                m(0x1D8C, 0xFFFFFF00u);
                m(0x1D94, 0x03);
                m(0x030C, 1);
                m(0x0354, 0x201);
                m(0x035C, 1);
            }
            static const float kPos[8][2] = {{1, 1}, {29, 2}, {3, 27}, {27, 28}, {14, 0}, {30, 15}, {16, 30}, {0, 14}};
            static const uint32_t kColours[8] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                                 0x80FF8000u, 0xFF208040u, 0xFF808080u, 0xFF00FFFFu};
            for (uint32_t v = 0; v < 8; ++v) {
                const float p[4] = {kPos[v][0], kPos[v][1], 0.1f * v, 1};
                for (uint32_t k = 0; k < 4; ++k) storef32(kVertices + v * kStride + 4 * k, p[k]);
                store32(kVertices + v * kStride + kAttr, kColours[v]);
            }
            array(0, 0, 2, 4);
            array(3, kAttr, 0, 4);
            std::vector<Ins> prog;
            for (uint32_t row = 0; row < 4; ++row) {
                Ins dp4 = op(7, 0, 0);
                dp4.input = 0;
                dp4.constant = row;
                dp4.b.src = 3;
                dp4.out_mask = 8 >> row;
                prog.push_back(dp4);
            }
            Ins colour = op(1, 0, 3);
            colour.input = 3;
            prog.push_back(colour);
            program(prog);
            draw(c.primitive, c.primitive == 5 ? 6 : 8);
        });
    }
}

// Positions scaled by the surface's anti-aliasing factors, for title programs and for the
// fixed-function body alike.
TEST_F(GpuProgramTest, AntiAliasedSurfacesScalePositions) {
    switch_set("ZUZAZE_GVS_FFP", "1");
    for (bool fixed : {false, true}) {
        for (uint32_t aa : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << (fixed ? "fixed function" : "program") << " aa mode " << aa);
            expect_verified([&] {
                m(0x0208, kArgb | 1 << 8 | 5 << 16 | 5 << 24 | aa << 12);
                m(0x020C, 2 * kW * 4);  // rows twice as wide
                triangles();
                special_inputs();
                if (fixed) {
                    identity_transform();
                    array(3, kAttr, 0, 4);
                    m(0x1E94, 0);
                } else {
                    program({op(1, 0, 3), mov_to_position()});
                }
                draw_list();
            });
        }
    }
    switch_unset("ZUZAZE_GVS_FFP");
}

TEST_F(GpuProgramTest, ABackgroundCompileDrawsOnTheCpuUntilItsShaderIsReady) {
    // A verified draw compiles at once: this one is not verified.
    switch_set("ZUZAZE_D3D11_GPUVS_ASYNC", "1");
    switch_unset("ZUZAZE_GPUVS_VERIFY");
    StderrCapture err;
    begin(true);
    triangles();
    special_inputs();
    program({op(1, 0, 3), mov_to_position()});
    draw_list();
    EXPECT_EQ(gvs_stats().skips[kGvsSkipProbe], 1u);
    EXPECT_EQ(gvs_stats().ok, 0u);
    rt_readback_all();
    EXPECT_NE(word(4, 4, kW), 0u);  // drawn all the same, by the CPU transform
    wait_until(
        [&] {
            if (gvs_stats().ok != 0) return true;
            draw_list();
            return false;
        },
        kEventLimit, "a draw by the compiled vertex program");
    draw_list();
    EXPECT_EQ(gvs_stats().ok, 2u);
    EXPECT_EQ(count_of(err.text(), ": async compiled\n"), 1u);
}

}  // namespace
