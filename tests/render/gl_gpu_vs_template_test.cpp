// The GPU vertex-program shader template on the machine's GL driver (llvmpipe here), read back
// through transform feedback: the fixed-function body against the CPU transform over a table
// of fixed-function states, and a title program reading the data block.
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/gpu/ffp_transform.h"
#include "host/gpu/gpu_vs_batch.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/transformed_vertex.h"
#include "host/gpu/vsh_codegen.h"
#include "host/platform/gfx_device.h"
#include "tests/gpu/ffp_light_cases.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/gpu/vsh_encode.h"
#include "host/render/d3d11_gpu_vs_source.h"

namespace {
constexpr uint32_t kVertices = 8, kStride = 64;  // position, normal, colour, texture coordinates
constexpr uint32_t kGuestVerts = 0x00200000;
constexpr uint32_t kDataOffset = 4096;            // vertex bytes in the word buffer
constexpr uint32_t kOutFloats = 17;               // position, diffuse, fog factor, textures 0 and 1
constexpr uint32_t kCompared = 13;                // texture 1 stays (0, 0, 0, 1) in these states

struct FfpCase {
    const char* name;
    uint32_t light_mask;  // 2 bits a light: 1 directional, 2 local, 3 spot; 0 unlit
    uint32_t material;    // colour material: bits 2-3 ambient, 4-5 diffuse from the vertex
    bool colour_array;
    float attenuation0;   // with the others 0, 0 makes the attenuation sum 0
    bool w_near_zero;
    uint32_t fog_mode;    // 0 off
    float fog0;
    bool normalise = false;
    uint32_t cone = 0;    // spot lights: 0 no cone, 1 a hard edge, 2 a soft one with falloff 2
};

// The template's block G.
struct GBlock {
    uint32_t gbase, pad0;
    float aa[2];
    uint32_t fog_mode;
    float fog[2];
    uint32_t pad1;
};
static_assert(sizeof(GBlock) == 32);

class GlGvsTemplateTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        uint32_t level = 0;
        if (gfx::create_device(-1, &device_, &context_, &level) < 0 || !device_)
            GTEST_SKIP() << "no OpenGL 4.5 device on this machine";
    }
    void TearDown() override {
        delete context_;  // the context before the device, which owns the EGL objects
        delete device_;
        GpuTest::TearDown();
    }
    static void m(uint32_t method, uint32_t p) { nv2a_exec_method(0, method, p); }
    static void mf(uint32_t method, float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        m(method, u);
    }
    static void array(uint32_t attr, uint32_t offset, uint32_t size) {
        m(0x1720 + 4 * attr, kGuestVerts + offset);
        m(0x1760 + 4 * attr, 2 | size << 4 | kStride << 8);  // floats
    }

    // Sets the state of `c` and the vertices in guest memory.
    static void state(const FfpCase& c) {
        for (uint32_t v = 0; v < kVertices; ++v) {
            const float s = static_cast<float>(v);
            const float f[16] = {s * 0.25f - 1.0f, 0.5f - s * 0.125f, 0.3f + s * 0.05f, v & 1 ? 2.0f : 1.0f,
                                 0.2f * s - 0.6f, 0.4f, v & 2 ? -0.7f : 0.7f, 0.1f + 0.1f * s, 0.6f, 0.3f,
                                 0.9f - 0.1f * s, 0.25f * s, -0.5f * s, 0, 0, 0};
            for (uint32_t k = 0; k < 16; ++k) storef32(kGuestVerts + v * kStride + 4 * k, f[k]);
        }
        array(0, 0, 4);
        array(9, 44, 2);
        if (c.colour_array) array(3, 28, 4);
        mf(0x1A00 + 4 * 3 * 4, 0.2f);  // an immediate diffuse the body must not take
        // Composite: a mild shear; w from the position's w, or tiny with both signs.
        const float composite[16] = {1, 0.1f, 0, 0, 0, 1, 0.2f, 0, 0, 0, 0.5f, 0.1f,
                                     c.w_near_zero ? 1e-7f : 0.0f, 0, 0, c.w_near_zero ? 0.0f : 1.0f};
        const float model_view[16] = {0.5f, 0, 0, 1, 0, 0.5f, 0, -2, 0, 0, 0.5f, 3, 0, 0, 0, 1};
        for (uint32_t i = 0; i < 16; ++i) {
            mf(0x0680 + 4 * i, composite[i]);
            mf(0x0480 + 4 * i, model_view[i]);
        }
        mf(0x0A20, 10.0f);
        mf(0x0A24, -4.0f);
        m(0x02A4, c.fog_mode != 0);
        if (c.fog_mode) m(0x029C, c.fog_mode);
        mf(0x09C0, c.fog0);
        mf(0x09C4, 0.3f);
        if (!c.light_mask) return;
        array(2, 16, 3);
        m(0x0314, 1);
        m(0x03BC, c.light_mask);
        m(0x0298, c.material);
        m(0x03A4, c.normalise);
        mf(0x03B4, 0.75f);
        for (uint32_t k = 0; k < 3; ++k) mf(0x03A8 + 4 * k, 0.03f * (k + 1));
        for (uint32_t k = 0; k < 3; ++k) mf(0x0A10 + 4 * k, 0.02f * (k + 1));
        for (uint32_t i = 0; i < 8; ++i) {
            const uint32_t b = 0x1000 + 0x80 * i;
            for (uint32_t k = 0; k < 3; ++k) {
                mf(b + 4 * k, 0.05f);
                mf(b + 0x0C + 4 * k, 0.1f + 0.05f * k);
                mf(b + 0x34 + 4 * k, k == 2 ? -0.8f : 0.36f);
                mf(b + 0x5C + 4 * k, k == 0 ? 2.0f : (k == 1 ? 1.0f : -1.0f));
            }
            // The cone opens towards the vertices, its edge between them: half of them are
            // outside the outer cosine, a few between it and the inner one (0.9995).
            const float axis[3] = {-0.2018928f, -0.5618016f, 0.8022582f};
            for (uint32_t k = 0; k < 3; ++k) mf(b + 0x4C + 4 * k, axis[k]);
            mf(b + 0x40, c.cone ? 0.998f : 0.0f);
            mf(b + 0x44, c.cone == 2 ? 1.0f / 0.0015f : INFINITY);
            mf(b + 0x48, c.cone == 2 ? 2.0f : 1.0f);
            mf(b + 0x68, c.attenuation0);
            mf(b + 0x6C, c.attenuation0 ? 0.1f : 0.0f);
            mf(b + 0x70, c.attenuation0 ? 0.01f : 0.0f);
        }
    }

    // The body for the current state, run over the vertices: 16 floats a vertex.
    static std::vector<float> run_gpu() {
        const uint32_t ta = texcoord_attr_find();
        const bool lit = nv2a_shadow(0x0314) && nv2a_state().arrays[2].size;
        const uint32_t mask = 1u | 1u << 3 | 1u << ta | (lit ? 4u : 0u);
        std::vector<uint32_t> words((kDataOffset + kVertices * kStride) / 4, 0);
        ffp_gpu_constants(words.data(), 3, ta);
        for (uint32_t a = 0; a < 16; ++a) {
            const VertexArray& arr = nv2a_state().arrays[a];
            uint32_t* d = &words[(kGvsAttr + 16 * a) / 4];
            const float missing[4] = {0, 0, 0, 1};  // the components an array leaves out
            std::memcpy(&words[(kGvsImm + 16 * a) / 4], missing, 16);
            if (!(mask & 1u << a) || !arr.size) {
                d[3] = 1;  // immediate
                std::memcpy(&words[(kGvsImm + 16 * a) / 4], &nv2a_state().immediate[a], 16);
                continue;
            }
            d[0] = kDataOffset + (arr.offset - kGuestVerts);
            d[1] = arr.stride;
            d[2] = arr.size << 8 | arr.type;
        }
        for (uint32_t v = 0; v < kVertices; ++v) words[kGvsIdx / 4 + v] = v;
        for (uint32_t k = 0; k < kVertices * kStride / 4; ++k) words[kDataOffset / 4 + k] = load32(kGuestVerts + 4 * k);

        GpuVertexBatch b{};
        b.fixed_function = 1;
        b.input_mask = mask;
        const Nv2aMethodState& s = nv2a_state();
        const GBlock g{0, 0, {s.aa_x, s.aa_y}, s.fog_enable ? s.fog_mode : 0, {s.fog_param0, s.fog_param1}, 0};
        return run(b, words, kVertices, g);
    }

    // Runs the batch's program in the template over `vertices` vertices of the data block
    // `words` (at ring offset 0): 13 floats a vertex.
    static std::vector<float> run(const GpuVertexBatch& b, const std::vector<uint32_t>& words, uint32_t vertices,
                                  const GBlock& g) {
        std::vector<char> body(1 << 16);
        EXPECT_EQ(nv2a_vsh_generate(b, body.data(), body.size(), VshDialect::Glsl), 1);
        std::vector<char> src(1 << 17);
        EXPECT_GT(gvs_build_source(body.data(), true, false, src.data(), src.size()), 0u);
        const char* text = src.data();
        const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
        glShaderSource(vs, 1, &text, nullptr);
        glCompileShader(vs);
        GLint ok = 0;
        glGetShaderiv(vs, GL_COMPILE_STATUS, &ok);
        char log[2048] = {};
        glGetShaderInfoLog(vs, sizeof log, nullptr, log);
        EXPECT_TRUE(ok) << log;
        const GLuint prog = glCreateProgram();
        glAttachShader(prog, vs);
        const char* varyings[] = {"gl_Position", "o_c", "o_fog", "o_t0", "o_t1"};
        glTransformFeedbackVaryings(prog, 5, varyings, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(prog);
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        EXPECT_TRUE(ok);

        // A surfaceless context has no default framebuffer, and a draw needs a complete one even
        // with rasterisation off.
        GLuint vao = 0, bufs[3] = {}, rb = 0, fbo = 0;
        glCreateRenderbuffers(1, &rb);
        glNamedRenderbufferStorage(rb, GL_RGBA8, 1, 1);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferRenderbuffer(fbo, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glCreateVertexArrays(1, &vao);
        glCreateBuffers(3, bufs);
        glNamedBufferStorage(bufs[2], sizeof g, &g, 0);
        glBindBufferBase(GL_UNIFORM_BUFFER, 2, bufs[2]);
        glNamedBufferStorage(bufs[0], words.size() * 4, words.data(), 0);
        glNamedBufferStorage(bufs[1], vertices * kOutFloats * 4, nullptr, 0);
        glUseProgram(prog);
        glBindVertexArray(vao);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, bufs[0]);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, bufs[1]);
        glEnable(GL_RASTERIZER_DISCARD);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, vertices);
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        std::vector<float> out(vertices * kOutFloats);
        glGetNamedBufferSubData(bufs[1], 0, out.size() * 4, out.data());
        glDeleteBuffers(3, bufs);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &rb);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(prog);
        glDeleteShader(vs);
        return out;
    }

    gfx::Device* device_ = nullptr;
    gfx::Context* context_ = nullptr;
};

// The tolerance the batch verification allows between the CPU and the GPU.
bool close(float cpu, float gpu) {
    if (std::isnan(cpu) || std::isnan(gpu)) return false;
    return std::fabs(cpu - gpu) <= std::max(1.0f, std::fabs(cpu)) * 0.001f + 0.002f;
}

TEST_F(GlGvsTemplateTest, MatchesTheCpuTransformOverFixedFunctionStates) {
    const FfpCase cases[] = {
        {"unlit with a colour array", 0, 0, true, 1.0f, false, 0, 0},
        {"unlit without a colour array is white", 0, 0, false, 1.0f, false, 0, 0},
        {"w near zero keeps its sign", 0, 0, true, 1.0f, true, 0, 0},
        {"directional", 1, 0, true, 1.0f, false, 0, 0},
        {"local, eye position from xyz with w 1", 2, 0, true, 1.0f, false, 0, 0},
        {"spot lit as local", 3 << 2, 0, true, 0.5f, false, 0, 0},
        {"local with attenuation sum 0 unattenuated", 2, 0, true, 0.0f, false, 0, 0},
        {"colour material from the vertex", 1 | 2 << 2, 0x14, true, 1.0f, false, 0, 0},
        {"colour material without a colour array", 1 | 2 << 2, 0x14, false, 1.0f, false, 0, 0},
        {"every light", 0xE7E7, 0x04, true, 0.8f, false, 0, 0},
        {"linear fog", 0, 0, true, 1.0f, false, 0x2601, 1.4f},
        {"exponential fog", 0, 0, true, 1.0f, false, 0x800, 1.2f},
        {"exponential squared fog", 1, 0, true, 1.0f, false, 0x801, 1.3f},
        {"absolute exponential fog", 0, 0, true, 1.0f, false, 0x802, 0.1f},
        {"absolute linear fog", 0, 0, true, 1.0f, false, 0x804, 0.6f},
        {"normals normalised, also when asked", 0x9, 0, true, 1.0f, false, 0, 0, true},
        {"spot with a hard-edged cone, lit as local", 0xFF, 0, true, 1.0f, false, 0, 0, true, 1},
        {"spot with a soft cone, lit as local", 0xFF, 0, true, 1.0f, false, 0, 0, true, 2},
        {"emission and ambient from the vertex", 1 | 2 << 2, 0x05, true, 1.0f, false, 0, 0},
    };
    const char* const kWhat[kCompared] = {"x", "y", "z", "w", "r", "g", "b", "a", "fog", "s", "t", "r", "q"};
    for (const FfpCase& c : cases) {
        SCOPED_TRACE(c.name);
        nv2a_state_reset();
        state(c);
        const std::vector<float> gpu = run_gpu();
        for (uint32_t v = 0; v < kVertices; ++v) {
            TransformedVertex t;
            ASSERT_EQ(ffp_transform_vertex(v, &t), 1);
            const float* f = t.f;
            const float cpu[kCompared] = {f[0], f[1], f[2],  f[3],  f[4],  f[5], f[6], f[7], fog_factor(f[tv::kFog]),
                                           f[16], f[17], f[18], f[19]};
            for (uint32_t k = 0; k < kCompared; ++k)
                EXPECT_PRED2(close, cpu[k], gpu[v * kOutFloats + k]) << "vertex " << v << " " << kWhat[k];
        }
    }
}

// The body's lighting on its own terms, over the cases the CPU form answers alike
// (ffp_light_cases.h).
TEST_F(GlGvsTemplateTest, LightingTakesTheNormalsDirectionSpotsAsLocalAndTheSceneAmbientAsItIs) {
    for (const FfpLightCase& c : kFfpLightCases) {
        SCOPED_TRACE(c.name);
        nv2a_state_reset();
        for (uint32_t v = 0; v < kVertices; ++v) {
            const float f[16] = {0, 0, 0, 1, 0, 0, c.nz, 0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 0, 0};
            for (uint32_t k = 0; k < 16; ++k) storef32(kGuestVerts + v * kStride + 4 * k, f[k]);
        }
        array(0, 0, 4);
        array(2, 16, 3);
        array(3, 28, 4);
        array(9, 44, 2);
        for (uint32_t i = 0; i < 16; ++i) {
            mf(0x0680 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
            mf(0x0480 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        }
        m(0x0314, 1);
        m(0x0298, c.material);
        m(0x03BC, c.mode);
        for (uint32_t k = 0; k < 3; ++k) {
            mf(0x0A10 + 4 * k, c.scene);
            mf(0x1000 + 4 * k, 0.1f);
            mf(0x1000 + 0x0C + 4 * k, 0.5f);
        }
        mf(0x1000 + 0x3C, 1.0f);  // infinite: along +z
        mf(0x1000 + 0x64, 2.0f);  // local and spot: at (0, 0, 2), constant attenuation 1
        mf(0x1000 + 0x68, 1.0f);
        const std::vector<float> gpu = run_gpu();
        for (uint32_t k = 0; k < 3; ++k) EXPECT_NEAR(gpu[4 + k], c.expect, 1e-5f) << "channel " << k;
    }
}

// A title program through the template: the reciprocal of +0 and of -0, a two-component float
// attribute completed from its immediate, and signed 16-bit values at an unaligned address.
TEST_F(GlGvsTemplateTest, AProgramReadsTheBlockAsTheTemplateDescribes) {
    using namespace vsh_test;
    std::vector<Ins> prog(4);
    for (uint32_t k = 0; k < 2; ++k) {  // oT0.x = rcp(c[0].x), oT0.y = rcp(c[1].x)
        prog[k].ilu = 2;
        prog[k].c.src = 3;
        prog[k].constant = k;
        prog[k].out_mask = 8 >> k;
        prog[k].out_reg = 1;
        prog[k].out_addr = 9;
        prog[k].out_ilu = 1;
    }
    prog[2].mac = 1;  // oT1 = v1
    prog[2].input = 1;
    prog[2].out_mask = 0xF;
    prog[2].out_reg = 1;
    prog[2].out_addr = 10;
    prog[3] = mov_to_position();
    GpuVertexBatch b{};
    for (size_t k = 0; k < prog.size(); ++k) {
        const auto w = encode(prog[k]);
        for (int j = 0; j < 4; ++j) b.program[k][j] = w[j];
    }
    b.count = static_cast<uint32_t>(prog.size());
    b.input_mask = 3;

    std::vector<uint32_t> words(kDataOffset / 4 + 16, 0);
    words[0] = 0x00000000u;  // c[0].x = +0
    words[4] = 0x80000000u;  // c[1].x = -0
    auto put = [&](uint32_t attr, uint32_t offset, uint32_t stride, uint32_t format, const float imm[4]) {
        uint32_t* d = &words[(kGvsAttr + 16 * attr) / 4];
        d[0] = offset;
        d[1] = stride;
        d[2] = format;
        std::memcpy(&words[(kGvsImm + 16 * attr) / 4], imm, 16);
    };
    const float imm0[4] = {0, 0, 0, 1}, imm1[4] = {9, 9, 7, 5};
    put(0, kDataOffset + 2, 8, 4 << 8 | 1, imm0);   // four normalised shorts at offset 2
    put(1, kDataOffset + 16, 8, 2 << 8 | 2, imm1);  // two floats
    const int16_t shorts[4] = {16384, -32767, 0, 32767};
    std::memcpy(reinterpret_cast<uint8_t*>(&words[kDataOffset / 4]) + 2, shorts, 8);
    const float xy[2] = {1.5f, -2.25f};
    std::memcpy(&words[kDataOffset / 4 + 4], xy, 8);
    words[kGvsIdx / 4] = 0;

    const std::vector<float> out = run(b, words, 1, GBlock{0, 0, {1, 1}, 0, {0, 0}, 0});
    EXPECT_FLOAT_EQ(out[0], 16384.0f / 32767.0f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(out[9], INFINITY);
    EXPECT_EQ(out[10], INFINITY);
    const float t1[4] = {1.5f, -2.25f, 7.0f, 5.0f};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[13 + k], t1[k]) << k;
}
}  // namespace
