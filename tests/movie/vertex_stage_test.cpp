// The fixed-function vertex stage against a CPU evaluation of its formulas: each test vertex
// is drawn as a point onto its own pixel of a float target, and a probe pixel shader writes
// one of the stage's outputs there. Outputs agree within 2e-3 (float arithmetic on both sides,
// the GPU's exp, pow and normalize against the host's). Also the input layouts of the vertex
// formats and the constant buffers by byte offset.
#include <cmath>
#include <cstring>

#include "host/movie/ffp.h"
#include "host/movie/ffp_internal.h"
#include "host/movie/d3d8_states.h"
#include "tests/movie/movie_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using namespace movie;

// Exactly four packed floats, because check takes the address of x and walks the components as an
// array of four.
struct Vec4 {
    float x, y, z, w;
};
Vec4 operator+(Vec4 a, Vec4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vec4 operator*(Vec4 a, Vec4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
Vec4 operator*(float s, Vec4 a) { return {s * a.x, s * a.y, s * a.z, s * a.w}; }
Vec4 v4(const float* f) { return {f[0], f[1], f[2], f[3]}; }
float dot3(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The input must have nonzero length, since nothing guards the division. w comes back as 0, so the
// result can go through a matrix without picking up its translation.
Vec4 normalize3(Vec4 a) {
    const float l = std::sqrt(dot3(a, a));
    return {a.x / l, a.y / l, a.z / l, 0};
}
Vec4 mul(Vec4 p, const D3D8Matrix& m) {  // row vector times matrix
    float r[4];
    for (int j = 0; j < 4; ++j) r[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + p.w * m.m[3][j];
    return {r[0], r[1], r[2], r[3]};
}
// With w at 0, row 3 of the matrix contributes nothing: a direction is rotated and scaled but
// never moved.
Vec4 mul3(Vec4 n, const D3D8Matrix& m) { return mul({n.x, n.y, n.z, 0}, m); }
float sat(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// Alpha sits in the top byte and ends up in w: 0x80402010 gives x = 64/255, y = 32/255, z = 16/255
// and w = 128/255.
Vec4 colour(uint32_t c) { return {(c >> 16 & 255) / 255.0f, (c >> 8 & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f}; }
D3D8Matrix identity() {
    D3D8Matrix m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
    return m;
}
// Render states are 32-bit integers, so the float ones travel as bit patterns; evaluate copies
// them back with memcpy.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A vertex of FVF 0x1D2 | two sets: position, normal, diffuse, specular, two sets of (u, v).
struct Vertex {
    // Every member is four bytes wide, so there is no padding and sizeof(Vertex), 48, is the
    // stride: normal at 12, diffuse at 24, specular at 28, the coordinate sets at 32 and 40. The
    // order must stay that of the vertex format.
    float x, y, z, nx, ny, nz;
    uint32_t diffuse, specular;
    float u0, v0, u1, v1;
};
// The value is 0x2D2: position 0x002, normal 0x010, diffuse 0x040, specular 0x080, and 0x200 for
// two coordinate sets.
constexpr uint32_t kFvf = 0x0002 | 0x0010 | 0x0040 | 0x0080 | 0x0200;

struct Expected {
    Vec4 diffuse, specular, tex0, tex1, viewpos;
    float fog;
};

// The stage's formulas on the CPU, from the device state as the draw sees it.
Expected evaluate(const Vertex& in) {
    // Read live from the device, so this must run while the states of the draw are still set.
    // check changes only the projection itself, which is not read here.
    const uint32_t* rs = d3d8_render_states();
    const D3D8Matrix& world = *d3d8_transform(256);
    D3D8Matrix wv, inv_world, inv_wv, inv_view;
    matrix_multiply4(&wv, &world, d3d8_transform(2));
    matrix_inverse4(&inv_world, &world);
    matrix_inverse4(&inv_wv, &wv);
    matrix_inverse4(&inv_view, d3d8_transform(2));
    const Vec4 pos{in.x, in.y, in.z, 1}, normal{in.nx, in.ny, in.nz, 0};
    Expected e{};
    e.viewpos = mul(pos, wv);
    const Vec4 world_normal = normalize3(mul3(normal, inv_world)), cam_normal = normalize3(mul3(normal, inv_wv));
    // Row 3 of the inverse view matrix is the camera position in world space: a view that
    // translates by (0, 0, 4) puts the eye at (0, 0, -4).
    const Vec4 world_pos = mul(pos, world), eye{inv_view.m[3][0], inv_view.m[3][1], inv_view.m[3][2], 1};
    Vec4* tex[2] = {&e.tex0, &e.tex1};
    for (uint32_t s = 0; s < 2; ++s) {
        // State 11 holds two things: the upper half selects generated coordinates, the lower half
        // the vertex's own set. The lower half matters only when no generation mode is chosen, and
        // any value but 1 reads set 0 here.
        const uint32_t t = d3d8_stage_states(s)[11], mode = t & 0xF0000, source = t & 0xFFFF;
        Vec4 c{};
        if (mode == 0x10000) c = {cam_normal.x, cam_normal.y, cam_normal.z, 1};
        else if (mode == 0x20000) c = {e.viewpos.x, e.viewpos.y, e.viewpos.z, 1};
        else if (mode == 0x30000) {
            // i runs from the vertex towards the eye, which is the origin of view space, and the
            // result is i - 2(n·i)n.
            const Vec4 i = normalize3({-e.viewpos.x, -e.viewpos.y, -e.viewpos.z, 0}), n = cam_normal;
            const float d = 2 * dot3(n, i);
            c = {i.x - d * n.x, i.y - d * n.y, i.z - d * n.z, 1};
        } else if (mode == 0x40000) {
            const Vec4 n = cam_normal;
            // Sphere map: a normal facing (0, 0, 1) gives m = 2 * sqrt(4) = 4 and lands on the
            // centre (0.5, 0.5); (1, 0, 0) gives m = 2.83 and u = 0.85.
            const float m = 2 * std::sqrt(n.x * n.x + n.y * n.y + (n.z + 1) * (n.z + 1));
            c = {n.x / m + 0.5f, n.y / m + 0.5f, 0, 1};
        } else {
            // w is 1 so that row 3 of the texture matrix acts as a translation.
            c = source == 1 ? Vec4{in.u1, in.v1, 0, 1} : Vec4{in.u0, in.v0, 0, 1};
        }
        *tex[s] = mul(c, *d3d8_transform(16 + s));
    }
    e.diffuse = colour(in.diffuse);
    e.specular = colour(in.specular);
    // The vertex colours set above stand only while lighting is off; otherwise both are replaced
    // at the end of this block.
    if (rs[137]) {
        const D3D8Material& m = *d3d8_material();
        const Vec4 view_dir = normalize3({eye.x - world_pos.x, eye.y - world_pos.y, eye.z - world_pos.z, 0});
        // Emissive and global ambient light are added once, outside the loop, so they remain even
        // with no light enabled.
        Vec4 dsum = v4(m.emissive) + v4(m.ambient) * colour(rs[139]), ssum{};
        for (uint32_t i = 0; i < 8; ++i) {
            const D3D8Light* l = d3d8_light(i);
            if (!d3d8_light_enabled(i)) continue;
            Vec4 L;
            float atten = 1, spot = 1;
            if (l->type == 3) {
                // The light's direction is the way the light travels; L has to point back towards
                // the light, hence the signs. Attenuation and spot stay 1 for this type.
                L = normalize3({-l->direction[0], -l->direction[1], -l->direction[2], 0});
            } else {
                const Vec4 to{l->position[0] - world_pos.x, l->position[1] - world_pos.y, l->position[2] - world_pos.z, 0};
                const float d = std::sqrt(dot3(to, to));
                // A range of 0 means no limit, and a vertex exactly at the range is still lit.
                // Skipping drops the light's ambient part too.
                if (d > l->range && l->range > 0) continue;
                // The lower bound covers a vertex sitting on the light: L becomes the zero vector
                // instead of a division by zero.
                L = (1 / std::max(d, 0.0001f)) * to;
                atten = 1 / (l->attenuation0 + l->attenuation1 * d + l->attenuation2 * d * d);
                if (l->type == 2) {
                    const Vec4 dir = normalize3({l->direction[0], l->direction[1], l->direction[2], 0});
                    // L points to the light and dir away from it, so the minus sign makes rho the
                    // cosine of the angle off the spot's axis. theta and phi are full cone angles,
                    // hence the halves.
                    const float rho = -dot3(L, dir), ct = std::cos(l->theta * 0.5f), cp = std::cos(l->phi * 0.5f);
                    // 1 inside the inner cone, 0 outside the outer one. With theta 0.6 and phi 1.4
                    // the cosines are 0.955 and 0.765, so rho = 0.86 gives f = 0.5, and a falloff
                    // of 2 makes spot 0.25.
                    const float f = sat((rho - cp) / std::max(ct - cp, 0.0001f));
                    // The test on f matters when the falloff is 0: pow(0, 0) is 1 and would light
                    // everything outside the cone.
                    spot = f > 0 ? std::pow(f, l->falloff) : 0;
                }
            }
            // Clamped rather than skipped: a light behind the surface still adds its ambient part
            // in the next statement.
            const float ndotl = std::max(dot3(world_normal, L), 0.0f);
            dsum = dsum + (atten * spot) * (v4(l->ambient) * v4(m.ambient) + ndotl * (v4(l->diffuse) * v4(m.diffuse)));
            // No highlight on surfaces turned away from the light, and none for a material power
            // of 0, where pow would return 1 everywhere.
            if (ndotl > 0 && m.power > 0) {
                const Vec4 h = normalize3(L + view_dir);
                ssum = ssum + (atten * spot * std::pow(std::max(dot3(world_normal, h), 0.0f), m.power)) *
                                  (v4(l->specular) * v4(m.specular));
            }
        }
        // Clamping waits until all lights are summed, since clamping per light would change the
        // result. Alpha is the material's diffuse alpha, untouched by the lights and by the vertex
        // colour.
        e.diffuse = {sat(dsum.x), sat(dsum.y), sat(dsum.z), m.diffuse[3]};
        e.specular = {sat(ssum.x), sat(ssum.y), sat(ssum.z), sat(ssum.w)};
    }
    e.fog = 1;
    // Vertex fog applies only with fog enabled and no table fog mode; otherwise the factor stays
    // 1, meaning no fog.
    const uint32_t fog_mode = rs[28] && !rs[35] ? rs[140] : 0;
    if (fog_mode) {
        float start, end, density;
        std::memcpy(&start, &rs[36], 4);
        std::memcpy(&end, &rs[37], 4);
        std::memcpy(&density, &rs[38], 4);
        const Vec4 to{eye.x - world_pos.x, eye.y - world_pos.y, eye.z - world_pos.z, 0};
        // The fog distance is the true distance from the eye in world space, not the view depth.
        const float d = std::sqrt(dot3(to, to));
        // At d = 4 with density 0.15, start 1 and end 9, mode 1 gives exp(-0.6) = 0.549, mode 2
        // exp(-0.36) = 0.698 and mode 3 (9 - 4) / 8 = 0.625.
        if (fog_mode == 1) e.fog = sat(std::exp(-density * d));
        else if (fog_mode == 2) e.fog = sat(std::exp(-(density * d) * (density * d)));
        else if (fog_mode == 3) e.fog = sat((end - d) / std::max(end - start, 1e-6f));
    }
    return e;
}

// Holds the float target and the five probe shaders. A test sets device state and calls check,
// which renders the vertices once per probe and compares each pixel with evaluate on the same
// state.
class VertexStageTest : public MovieDeviceTest {
protected:
    static constexpr uint32_t kSize = 8;

    void SetUp() override {
        MovieDeviceTest::SetUp();
        create(kSize, kSize);
        // The format has to store four floats per pixel, because check reads the locked rows that
        // way.
        ASSERT_EQ(dev->table->CreateRenderTarget(dev, kSize, kSize, 69, 0, 0, &target), S_OK);
        // The order is shared with the want array in check. Fog is a single float and travels in
        // the fourth component of the tex0 probe; tex1 is padded with 0.
        const char* probes[] = {"v_diffuse", "v_specular", "vec4(v_tex0, v_fog)", "vec4(v_tex1, 0.0)", "v_viewpos"};
        for (int i = 0; i < 5; ++i) {
            // The input locations and types must match the outputs of the vertex stage; locations
            // 4 and 5 are not read by the probes.
            std::string text = "#version 450\n"
                               "layout(location = 0) in vec4 v_diffuse;\nlayout(location = 1) in vec4 v_specular;\n"
                               "layout(location = 2) in vec3 v_tex0;\nlayout(location = 3) in vec3 v_tex1;\n"
                               "layout(location = 6) in float v_fog;\nlayout(location = 7) in vec4 v_viewpos;\n"
                               "layout(location = 0) out vec4 o;\nvoid main() { o = ";
            text += probes[i];
            text += "; }\n";
            char log[512] = {};
            ASSERT_EQ(d3d8_d3d11_device()->CreatePixelShader(text.c_str(), &probe[i], log, sizeof log), gfx::S_OK) << log;
        }
        // Depth testing off, then culling off: the target is bound without a depth surface and
        // check clears colour only.
        dev->table->SetRenderState(dev, 7, 0);
        dev->table->SetRenderState(dev, 22, 1);
    }
    void TearDown() override {
        // Teardown also runs when an assertion in SetUp failed, so probes and target may still be
        // null. They go before the base class tears down the device.
        for (auto*& p : probe) gfx::safe_release(p);
        if (target) target->table->base.Release(target);
        MovieDeviceTest::TearDown();
    }

    // A projection that undoes world and view and puts object (x, y) on pixel (x, y): the
    // points land on their pixels whatever the world and view matrices are.
    void place_on_pixels() {
        // World times view must be invertible, and this has to run after a test has set both. Any
        // projection the test set is overwritten.
        D3D8Matrix wv, inv, screen{}, proj;
        matrix_multiply4(&wv, d3d8_transform(256), d3d8_transform(2));
        matrix_inverse4(&inv, &wv);
        // Maps a pixel index to the clip position of its centre: x = 3 gives 0.75 - 1 + 0.125 =
        // -0.125, the same as 3.5 / 4 - 1. y is flipped because rows count downwards. Object z is
        // dropped and every point gets depth 0.5.
        screen.m[0][0] = 2.0f / kSize;
        screen.m[1][1] = -2.0f / kSize;
        screen.m[3][0] = -1 + 1.0f / kSize;
        screen.m[3][1] = 1 - 1.0f / kSize;
        screen.m[3][2] = 0.5f;
        screen.m[3][3] = 1;
        matrix_multiply4(&proj, &inv, &screen);
        dev->table->SetTransform(dev, 3, &proj);
    }

    // Draws each vertex as a point on pixel (x, y) = its object x and y, through every probe,
    // and compares with the CPU evaluation.
    void check(const std::vector<Vertex>& vertices, float tolerance = 2e-3f) {
        place_on_pixels();
        ASSERT_EQ(dev->table->SetRenderTarget(dev, target, nullptr), S_OK);
        gfx::BufferDesc bd;
        bd.bytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
        bd.bind = gfx::BIND_VERTEX_BUFFER;
        gfx::Buffer* vb = nullptr;
        ASSERT_EQ(d3d8_d3d11_device()->CreateBuffer(bd, vertices.data(), &vb), gfx::S_OK);
        gfx::Context* ctx = d3d8_context();
        std::vector<std::vector<Vec4>> out(5);
        for (int i = 0; i < 5; ++i) {
            // The target is cleared for each probe, so a point that misses its pixel reads back as
            // 0 and not as the previous probe's value.
            dev->table->Clear(dev, 0, nullptr, 1, 0, 1, 0);
            ffp_bind_vertex(kFvf);
            // The probe replaces the pixel shader, and the draw below goes straight to the context
            // instead of through a device draw call.
            ctx->PSSetShader(probe[i]);
            states_bind();
            ctx->IASetVertexBuffer(vb, sizeof(Vertex), 0);
            ctx->IASetPrimitiveTopology(1);
            ctx->Draw(static_cast<uint32_t>(vertices.size()), 0);
            D3D8LockedRect r{};
            ASSERT_EQ(target->table->LockRect(target, &r, nullptr, 0x10), S_OK);
            for (const Vertex& v : vertices) {
                // Row by pitch in bytes, then 16 bytes per pixel: vertex (2, 4) is read at 4 *
                // pitch + 32. x and y must therefore be whole numbers below kSize, and no two
                // vertices may share a pixel.
                const float* f = reinterpret_cast<const float*>(static_cast<uint8_t*>(r.bits) +
                                                                static_cast<uint32_t>(v.y) * r.pitch) +
                                 4 * static_cast<uint32_t>(v.x);
                out[i].push_back({f[0], f[1], f[2], f[3]});
            }
            target->table->UnlockRect(target);
        }
        gfx::release(vb);
        ASSERT_EQ(dev->table->SetRenderTarget(dev, nullptr, nullptr), S_OK);
        for (size_t n = 0; n < vertices.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "vertex " << n);
            const Expected e = evaluate(vertices[n]);
            const Vec4 want[5] = {e.diffuse, e.specular, {e.tex0.x, e.tex0.y, e.tex0.z, e.fog}, {e.tex1.x, e.tex1.y, e.tex1.z, 0},
                                  e.viewpos};
            const char* names[5] = {"diffuse", "specular", "tex0 and fog", "tex1", "viewpos"};
            for (int i = 0; i < 5; ++i) {
                const float* g = &out[i][n].x;
                const float* w = &want[i].x;
                // The tolerance is absolute up to a magnitude of 1 and relative above: with 2e-3,
                // an expected 5 may be off by 0.01.
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(g[c], w[c], tolerance * std::max(1.0f, std::fabs(w[c]))) << names[i] << " component " << c;
            }
        }
    }

    // Sixteen vertices on the even pixels, with depth, colours and coordinates varying so that
    // swapped or constant inputs show up as differences.
    std::vector<Vertex> grid(float z = 1) {
        std::vector<Vertex> v;
        const float normals[4][3] = {{0, 0, 1}, {0.3f, 0.8f, 0.5f}, {-1, 0.2f, 0.1f}, {0.1f, -0.5f, -0.9f}};
        for (uint32_t y = 0; y < kSize; y += 2)
            for (uint32_t x = 0; x < kSize; x += 2) {
                // x and y are even, so the half sum steps by one and neighbours get different
                // normals: (6, 4) gives 5 % 4 = 1.
                const float* n = normals[(x + y) / 2 % 4];
                v.push_back({float(x), float(y), z + 0.25f * x - 0.5f * y, n[0], n[1], n[2], 0x80402010u + x * 0x10203u,
                             0x11223344u + y * 0x01020304u, 0.1f * x, 0.2f * y, 1 - 0.1f * y, 0.3f});
            }
        return v;
    }

    D3D8Surface* target = nullptr;
    gfx::Shader* probe[5] = {};
};

// Vertex (2, 4) of the grid has z = -0.5 and must reach view position (3, 4, 2.5); its first set
// (0.2, 0.8) becomes (0.1, 1.05).
TEST_F(VertexStageTest, UnlitVerticesWithTextureMatricesAndCoordinateSets) {
    D3D8Matrix world = identity(), view = identity(), tex = identity();
    world.m[0][0] = 2;
    world.m[3][2] = 3;
    view.m[3][0] = -1;
    tex.m[0][0] = 0.5f;
    tex.m[3][1] = 0.25f;  // u' = u / 2, v' = v + 1/4
    dev->table->SetTransform(dev, 256, &world);
    dev->table->SetTransform(dev, 2, &view);
    dev->table->SetTransform(dev, 16, &tex);
    dev->table->SetTextureStageState(dev, 1, 11, 1);  // stage 1 reads set 1
    check(grid());
}

TEST_F(VertexStageTest, EachLightTypeWithAttenuationSpotAndSpecular) {
    D3D8Matrix world = identity(), view = identity();
    world.m[0][0] = std::cos(0.5f);
    world.m[0][1] = std::sin(0.5f);
    world.m[1][0] = -std::sin(0.5f);
    world.m[1][1] = std::cos(0.5f);
    // The uneven scale changes the length of transformed normals, so the result depends on
    // normalizing after the matrix.
    world.m[2][2] = 1.5f;
    view.m[3][2] = 4;
    dev->table->SetTransform(dev, 256, &world);
    dev->table->SetTransform(dev, 2, &view);
    dev->table->SetRenderState(dev, 137, 1);
    dev->table->SetRenderState(dev, 139, 0xFF202020u);
    D3D8Material m{{0.8f, 0.6f, 0.4f, 0.7f}, {0.2f, 0.3f, 0.4f, 1}, {0.9f, 0.9f, 0.9f, 1}, {0.05f, 0, 0.02f, 0}, 12};
    dev->table->SetMaterial(dev, &m);
    D3D8Light directional{3, {0.5f, 0.5f, 0.4f, 1}, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 1}, {}, {0.2f, -0.4f, 1}, 0, 0, 0, 0, 0, 0, 0};
    // Range 4: the far vertices are out of its reach.
    D3D8Light point{1, {0.6f, 0.2f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.05f, 0, 0, 1}, {3, 3, -2}, {}, 4, 0, 0.5f, 0.2f, 0.01f, 0, 0};
    D3D8Light spot{2, {0.1f, 0.7f, 0.2f, 1}, {0.3f, 0.6f, 0.3f, 1}, {0, 0.05f, 0, 1}, {2, 4, -3}, {0, -0.3f, 1}, 0, 2.0f, 1, 0, 0,
                   0.6f, 1.4f};
    // Far brighter than the others, so counting it by mistake would show in the colours.
    D3D8Light unlit{1, {5, 5, 5, 1}, {}, {}, {0, 0, 0}, {}, 1, 0, 1, 0, 0, 0, 0};
    dev->table->SetLight(dev, 0, &directional);
    dev->table->SetLight(dev, 1, &unlit);  // disabled: leaves no gap
    dev->table->SetLight(dev, 2, &point);
    dev->table->SetLight(dev, 5, &spot);
    for (uint32_t i : {0u, 2u, 5u}) dev->table->LightEnable(dev, i, 1);
    uint32_t out_of_range = 0;
    for (const Vertex& v : grid()) {
        // The same distance test as the point light's, at position (3, 3, -2) with range 4. The
        // two expectations below make sure the grid has vertices on both sides of it.
        const Vec4 p = mul({v.x, v.y, v.z, 1}, world);
        out_of_range += std::hypot(p.x - 3, p.y - 3, p.z + 2) > 4;
    }
    EXPECT_GT(out_of_range, 0u);
    EXPECT_LT(out_of_range, grid().size());
    check(grid(), 3e-3f);
    // Lights 0, 2 and 5 enabled pack into entries 0, 1 and 2.
    std::vector<uint8_t> cb(992);
    // The light count is at byte 84 and the entries start at 96, 112 bytes each, which makes 96 +
    // 8 * 112 = 992. The type is a float at byte 12 of an entry, so entry 1 has it at 220.
    ffp_fill_lighting(cb.data());
    uint32_t n;
    float type;
    std::memcpy(&n, &cb[84], 4);
    EXPECT_EQ(n, 3u);
    std::memcpy(&type, &cb[96 + 112 + 12], 4);
    EXPECT_EQ(type, 1.0f);
    std::memcpy(&type, &cb[96 + 224 + 12], 4);
    EXPECT_EQ(type, 2.0f);

    // A point light of range 0 is never skipped, however far.
    D3D8Light far{1, {1, 1, 1, 1}, {}, {}, {100, 100, 100}, {}, 0, 0, 1, 0, 0, 0, 0};
    // Takes over slot 2, which is still enabled. Its attenuation is a constant 1, so it lights at
    // full strength from over 150 units away and a wrong skip would be visible.
    dev->table->SetLight(dev, 2, &far);
    check(grid(), 3e-3f);
}

TEST_F(VertexStageTest, TextureCoordinateGeneration) {
    D3D8Matrix world = identity(), view = identity();
    world.m[3][2] = 2;
    view.m[0][0] = 0.8f;
    // A rotation about y (0.8 and 0.6 are cosine and sine), so camera-space normals and positions
    // differ from the world-space ones.
    view.m[0][2] = 0.6f;
    view.m[2][0] = -0.6f;
    view.m[2][2] = 0.8f;
    dev->table->SetTransform(dev, 256, &world);
    dev->table->SetTransform(dev, 2, &view);
    // Camera normal and camera position, then reflection and sphere map.
    for (auto modes : {std::pair{0x00010000u, 0x00020001u}, std::pair{0x00030000u, 0x00040000u}}) {
        dev->table->SetTextureStageState(dev, 0, 11, modes.first);
        dev->table->SetTextureStageState(dev, 1, 11, modes.second);
        check(grid());
    }
}

TEST_F(VertexStageTest, VertexFogModes) {
    D3D8Matrix view = identity();
    view.m[3][2] = 2;
    dev->table->SetTransform(dev, 2, &view);
    dev->table->SetRenderState(dev, 28, 1);
    // Start, end and density are all set up front: modes 1 and 2 read only the density, mode 3
    // only start and end.
    dev->table->SetRenderState(dev, 36, bits(1.0f));
    dev->table->SetRenderState(dev, 37, bits(9.0f));
    dev->table->SetRenderState(dev, 38, bits(0.15f));
    for (uint32_t mode : {1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        dev->table->SetRenderState(dev, 140, mode);
        check(grid());
    }
    // Table fog set: no vertex fog.
    dev->table->SetRenderState(dev, 35, 3);
    check(grid());
}

TEST_F(VertexStageTest, SingularWorldMatrixGivesItsTranspose) {
    D3D8Matrix world{};
    world.m[0][0] = 1;
    world.m[0][1] = 2;
    world.m[1][0] = 2;
    world.m[1][1] = 4;  // rank 2 at most: determinant 0
    world.m[3][3] = 1;
    dev->table->SetTransform(dev, 256, &world);
    std::vector<uint8_t> cb(640);
    // Reads the buffer directly, as check cannot serve here: place_on_pixels needs world times
    // view to have an inverse.
    ffp_fill_transform(cb.data(), 0x012);
    float inv[16];
    std::memcpy(inv, &cb[128], 64);
    // Written column by column: the transpose of the transpose, the matrix itself, row by row.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_EQ(inv[c * 4 + r], world.m[c][r]);
}

TEST_F(VertexStageTest, TransformBufferByByteOffset) {
    D3D8Matrix world = identity(), view = identity(), proj = identity(), tex = identity();
    world.m[3][0] = 5;
    view.m[3][1] = -2;  // the eye at (0, 2, 0)
    proj.m[2][3] = 1;
    tex.m[1][0] = 7;
    dev->table->SetTransform(dev, 256, &world);
    dev->table->SetTransform(dev, 2, &view);
    dev->table->SetTransform(dev, 3, &proj);
    dev->table->SetTransform(dev, 19, &tex);
    dev->table->SetTextureStageState(dev, 3, 11, 0x00030001u);
    dev->table->SetRenderState(dev, 137, 1);
    dev->table->SetRenderState(dev, 28, 1);
    dev->table->SetRenderState(dev, 36, bits(2.0f));
    dev->table->SetRenderState(dev, 140, 3);
    std::vector<uint8_t> cb(640);
    ffp_fill_transform(cb.data(), 0x1D2);
    // Matrices are stored column by column, so row r, column c of one at byte b is at b + 4 * (4c
    // + r). The world translation m[3][0] is thus at byte 12 of its matrix.
    auto f = [&](uint32_t offset) {
        float v;
        std::memcpy(&v, &cb[offset], 4);
        return v;
    };
    auto u = [&](uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, &cb[offset], 4);
        return v;
    };
    EXPECT_EQ(f(0 + 4 * (0 * 4 + 3)), 5.0f);    // WorldViewProj column 0, row 3: x translation
    EXPECT_EQ(f(0 + 4 * (3 * 4 + 2)), 1.0f);    // column 3, row 2: proj's w from z
    EXPECT_EQ(f(64 + 4 * 3), 5.0f);             // World column 0, row 3
    EXPECT_EQ(f(128 + 4 * 3), -5.0f);           // its inverse
    EXPECT_EQ(f(192), float(kSize));
    EXPECT_EQ(f(196), float(kSize));
    EXPECT_EQ(u(200), 0x02u | 0x04u | 0x08u | 0x10u);
    EXPECT_EQ(f(208 + 4), 2.0f);                // EyePos y
    EXPECT_EQ(f(208 + 12), 1.0f);
    EXPECT_EQ(f(224), 2.0f);                    // fog start
    EXPECT_EQ(f(236), 3.0f);                    // vertex fog mode
    EXPECT_EQ(f(240 + 4 * 7), -2.0f);           // WorldView column 1, row 3
    EXPECT_EQ(f(368 + 3 * 64 + 4 * 1), 7.0f);   // TexMat[3] column 0, row 1
    // The raw state 11 of each stage follows the four texture matrices, 368 + 4 * 64 = 624, four
    // bytes per stage. Stage 0 was left alone and reads 0.
    EXPECT_EQ(u(624 + 12), 0x00030001u);
    EXPECT_EQ(u(624), 0u);
    // Pre-transformed: identities and flag 1.
    ffp_fill_transform(cb.data(), 0x104);
    // This format has no normal, diffuse or specular, and bits 0x02, 0x04 and 0x08 are gone while
    // 0x10 stays. The buffer is reused, so the 0 below shows that the earlier translation of 5 was
    // overwritten.
    EXPECT_EQ(u(200), 0x01u | 0x10u);
    EXPECT_EQ(f(64 + 4 * 3), 0.0f);
    EXPECT_EQ(f(0), 1.0f);
}

TEST_F(VertexStageTest, PretransformedPositionsWithAndWithoutRhw) {
    // Pixel centres at integer coordinates: a point at (x, y) lands on pixel (x, y); a
    // reciprocal w divides all four coordinates, which leaves the pixel where it was.
    struct Tl {
        float x, y, z, rhw;
        uint32_t colour;
    };
    // The three cases of the reciprocal w: 1, 0, which must still land on its pixel, and 0.25.
    const Tl points[3] = {{1, 2, 0.5f, 1, 0xFFFF0000u}, {6, 3, 0.5f, 0, 0xFF00FF00u}, {3, 7, 0.5f, 0.25f, 0xFF0000FFu}};
    dev->table->SetTexture(dev, 0, nullptr);
    dev->table->SetVertexShader(dev, 0x044);
    clear(0);
    ASSERT_EQ(dev->table->DrawPrimitiveUP(dev, 1, 3, points, sizeof(Tl)), S_OK);
    present();
    uint32_t lit = 0;
    // The frame was cleared to 0, so counting the nonzero pixels also catches points drawn in a
    // wrong place or more than one pixel wide.
    for (uint32_t p : frame) lit += p != 0;
    EXPECT_EQ(lit, 3u);
    EXPECT_EQ(pixel(1, 2), 0xFFFF0000u);
    EXPECT_EQ(pixel(6, 3), 0xFF00FF00u);
    EXPECT_EQ(pixel(3, 7), 0xFF0000FFu);
}

TEST(MovieInputLayouts, ElementsOfVertexFormats) {
    // Eight elements in fixed order: position, normal, diffuse, specular, then four coordinate
    // sets. One that the vertex format lacks still has an entry, with its default format and
    // offset 0. In the last case the position takes 12 + 16 = 28 bytes, so diffuse starts at 28.
    struct Expect {
        uint32_t format, offset;
    };
    struct Case {
        uint32_t fvf;
        Expect e[8];
    };
    const Case cases[] = {
        {0x104, {{2, 0}, {6, 0}, {28, 0}, {28, 0}, {16, 16}, {16, 0}, {16, 0}, {16, 0}}},
        {0x152, {{6, 0}, {6, 12}, {28, 24}, {28, 0}, {16, 28}, {16, 0}, {16, 0}, {16, 0}}},
        // Size codes 1 and 3 (one float, three floats) on sets 0 and 1.
        {0x002 | 0x200 | 1 << 16 | 3 << 18, {{6, 0}, {6, 0}, {28, 0}, {28, 0}, {41, 12}, {6, 16}, {16, 0}, {16, 0}}},
        // Eight sets: four elements; blend weights counted in the position.
        {0x00C | 0x0C0 | 0x800, {{6, 0}, {6, 0}, {28, 28}, {28, 32}, {16, 36}, {16, 44}, {16, 52}, {16, 60}}},
    };
    for (const Case& c : cases) {
        FfpElement e[8];
        ffp_layout_elements(c.fvf, e);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(e[i].format, c.e[i].format) << std::hex << c.fvf << " element " << i;
            EXPECT_EQ(e[i].offset, c.e[i].offset) << std::hex << c.fvf << " element " << i;
        }
    }
}

// Counts calls to the maker, which is how the test tells a cached failure from a second attempt.
int g_layouts_made = 0;
gfx::HRESULT failing_layout(const gfx::InputElement*, uint32_t, gfx::InputLayout** out) {
    ++g_layouts_made;
    *out = nullptr;
    return gfx::E_INVALIDARG;
}

TEST_F(MovieDeviceTest, LayoutCacheKeepsThirtyTwoFormatsAndFailuresAsNone) {
    ffp_set_layout_maker(failing_layout);
    log_capture_begin();
    EXPECT_EQ(ffp_input_layout(0x7777), nullptr);
    // The failure is remembered: the second lookup neither calls the maker nor logs again, so one
    // log line and one call are expected.
    EXPECT_EQ(ffp_input_layout(0x7777), nullptr);
    EXPECT_EQ(log_capture_texts(),
              "D3D8: CreateInputLayout failed for FVF 0x7777: 0x80070057\n");
    EXPECT_EQ(g_layouts_made, 1);
    // Null brings back the regular maker; the lookups below need real layouts.
    ffp_set_layout_maker(nullptr);
    const uint32_t before = ffp_layout_cache_count();
    // Runs until the cache is full, whatever earlier lookups left in it. The check on before
    // proves that at least one entry was added here.
    for (uint32_t i = 0; ffp_layout_cache_count() < 32; ++i) ffp_input_layout(0x10000000u + i);
    EXPECT_EQ(ffp_layout_cache_count(), 32u);
    EXPECT_GT(32u, before);
    gfx::InputLayout* a = ffp_input_layout(0x20000000u);
    ASSERT_NE(a, nullptr);
    // The id is copied first, so the comparison does not depend on a staying valid through the
    // second lookup.
    const uint64_t first = a->id;
    EXPECT_NE(ffp_input_layout(0x20000000u)->id, first);  // built again, never cached
    EXPECT_EQ(ffp_layout_cache_count(), 32u);
}

}  // namespace
