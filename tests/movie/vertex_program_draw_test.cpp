// Vertex programs on the device: a stored program drawn on llvmpipe against a CPU evaluation of
// its instructions, the handles that are not programs, the shader cache shared by programs of
// one hash, the input layouts per stream format, the constant store.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "host/movie/d3d8_modules.h"
#include "host/movie/vertex_programs.h"
#include "tests/movie/movie_fixture.h"
#include "tests/movie/vertex_program_words.h"
#include "tests/support/log_capture.h"

namespace {

using namespace movie;
using vsh_words::Instruction;
using vsh_words::Operand;
using Vec = std::array<float, 4>;

Operand temp(uint32_t reg, std::array<uint32_t, 4> s = {0, 1, 2, 3}) { return {0, reg, false, {s[0], s[1], s[2], s[3]}}; }
Operand input() { return {1, 0, false, {0, 1, 2, 3}}; }
Operand constant() { return {2, 0, false, {0, 1, 2, 3}}; }

// A position passed through, a colour = (v3 * c[1] + c[2]) with its alpha scaled by 1 / c[3].x,
// written to oD0 by the ILU of the final instruction after the MAC of the same instruction.
std::vector<Instruction> colour_program() {
    std::vector<Instruction> p(4);
    p[0].mac = 1, p[0].input = 0, p[0].a = input();
    p[0].mac_temp = 12, p[0].mac_mask = 15, p[0].mac_out = 13;  // R12 is oPos; output 13 is none
    p[1].mac = 2, p[1].input = 3, p[1].constant = 1, p[1].a = input(), p[1].b = constant();
    p[1].mac_temp = 1, p[1].mac_mask = 15, p[1].mac_out = 13;
    p[2].mac = 3, p[2].constant = 2, p[2].a = temp(1), p[2].c = constant();
    p[2].mac_temp = 1, p[2].mac_mask = 15, p[2].mac_out = 13;
    p[2].ilu = 2, p[2].ilu_temp = 4, p[2].ilu_mask = 8, p[2].ilu_out = 2;  // R4.x = 1 / c[2].x
    p[3].mac = 2, p[3].constant = 3, p[3].a = temp(1), p[3].b = temp(4, {0, 0, 0, 0});
    p[3].mac_temp = 1, p[3].mac_mask = 1, p[3].mac_out = 6;  // R1.w (and oPts.w)
    p[3].ilu = 1, p[3].c = temp(1), p[3].ilu_temp = 0, p[3].ilu_mask = 15, p[3].ilu_out = 3;  // oD0, final
    return p;
}

// The program's colour on the CPU, from the instructions' meaning rather than the translator.
Vec cpu_colour(uint32_t rgba, const Vec (&c)[4]) {
    Vec v3, r1, r4{};
    for (int i = 0; i < 4; ++i) v3[i] = static_cast<float>(rgba >> (8 * i) & 255) / 255.0f;
    for (int i = 0; i < 4; ++i) r1[i] = v3[i] * c[1][i];
    for (int i = 0; i < 4; ++i) r1[i] = r1[i] + c[2][i];
    r4[0] = 1.0f / c[2][0];
    r1[3] = r1[3] * r4[0];
    for (float& x : r1) x = std::clamp(x, 0.0f, 1.0f);
    return r1;
}

std::vector<uint32_t> flatten(const std::vector<Instruction>& list) {
    std::vector<uint32_t> flat;
    for (const Instruction& in : list)
        for (uint32_t w : vsh_words::encode(in)) flat.push_back(w);
    return flat;
}
const uint32_t (*as_words(const std::vector<uint32_t>& flat))[4] {
    return reinterpret_cast<const uint32_t(*)[4]>(flat.data());
}

class VshDrawTest : public MovieDeviceTest {
protected:
    void set(uint32_t state, uint32_t value) { dev->table->SetRenderState(dev, state, value); }
    void store(uint32_t slot, const std::vector<Instruction>& list, uint32_t count = 0) {
        const std::vector<uint32_t> flat = flatten(list);
        ASSERT_TRUE(vsh_store_program(slot, as_words(flat), count ? count : list.size()));
    }
    // A quad over the target in clip space with one colour (v0 = position, v3 = colour).
    HRESULT draw(uint32_t rgba) {
        struct V {
            float x, y, z;
            uint32_t colour;
        } v[4] = {{-1, -1, 0.5f, rgba}, {1, -1, 0.5f, rgba}, {-1, 1, 0.5f, rgba}, {1, 1, 0.5f, rgba}};
        set(137, 0);
        set(7, 0);
        set(22, 1);
        // Stage 0 shows the vertex colour as it is: its second arguments (current) selected.
        dev->table->SetTextureStageState(dev, 0, 1, 3);
        dev->table->SetTextureStageState(dev, 0, 4, 3);
        return dev->table->DrawPrimitiveUP(dev, 5, 2, v, sizeof(V));
    }
    static float channel(uint32_t c, int shift) { return static_cast<float>(c >> shift & 255) / 255.0f; }
};

TEST_F(VshDrawTest, AStoredProgramDrawsWhatItsInstructionsGive) {
    store(5, colour_program());
    dev->table->SetVertexShader(dev, 0x10005);
    struct Case {
        uint32_t rgba;
        Vec c1, c2;
    } cases[] = {
        {0xFF4080C0u, {0.5f, 1.0f, 0.25f, 1.0f}, {0.1f, 0.0f, 0.2f, 0.0f}},
        {0x80FF2010u, {0.25f, 0.5f, 0.5f, 0.5f}, {2.0f, 0.1f, -0.1f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgba);
        const Vec constants[4] = {{}, c.c1, c.c2, {}};
        ASSERT_EQ(dev->table->SetVertexShaderConstant(dev, 1, &constants[1], 2), S_OK);
        clear(0xFF000000u);
        ASSERT_EQ(draw(c.rgba), S_OK);
        present();
        const Vec want = cpu_colour(c.rgba, constants);
        for (auto [x, y] : {std::pair{10u, 10u}, std::pair{320u, 240u}, std::pair{630u, 470u}}) {
            const uint32_t px = pixel(x, y);
            EXPECT_NEAR(channel(px, 16), want[0], 1.5f / 255.0f) << x << "," << y;
            EXPECT_NEAR(channel(px, 8), want[1], 1.5f / 255.0f);
            EXPECT_NEAR(channel(px, 0), want[2], 1.5f / 255.0f);
            EXPECT_NEAR(channel(px, 24), want[3], 1.5f / 255.0f);
        }
    }
}

TEST_F(VshDrawTest, ValuesThatAreNotProgramsKeepTheFixedFunctionStage) {
    store(0, colour_program());
    for (uint32_t v : {0x0000FFFFu, 0x00010000u + 128, 0x00010001u /* empty slot */, 0x00000142u})
        EXPECT_EQ(vsh_bind(v), 0) << std::hex << v;
    log_capture_begin();
    EXPECT_EQ(vsh_bind(0x10000), 1);
    log_capture_texts();
}

TEST_F(VshDrawTest, OneCompilePerProgramHash) {
    const std::vector<Instruction> p = colour_program();
    store(1, p);
    std::vector<Instruction> longer = p;
    longer.push_back(Instruction{});  // beyond the final bit: never decoded, but hashed
    store(2, longer);
    const uint32_t before = vsh_compiled_count();
    log_capture_begin();
    ASSERT_EQ(vsh_bind(0x10001), 1);
    const std::string log = log_capture_texts();
    EXPECT_THAT(log, testing::HasSubstr("D3D8 VSH: Compiled shader (hash 0x"));
    EXPECT_THAT(log, testing::HasSubstr(", 4 insns, inputs 0x0009)"));
    ASSERT_EQ(vsh_bind(0x10001), 1);
    EXPECT_EQ(vsh_compiled_count(), before + 1);
    const std::vector<uint32_t> flat = flatten(p);
    VshShaderEntry* first = vsh_entry_of(vsh_hash(as_words(flat), 4));
    ASSERT_NE(first, nullptr);

    // Another slot with the same words is the same program; a different count is another hash.
    store(3, p);
    ASSERT_EQ(vsh_bind(0x10003), 1);
    EXPECT_EQ(vsh_compiled_count(), before + 1);
    log_capture_begin();
    ASSERT_EQ(vsh_bind(0x10002), 1);
    log_capture_texts();
    EXPECT_EQ(vsh_compiled_count(), before + 2);

}

uint32_t fnv_continue(uint32_t h, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// Two different programs, each followed by a fifth instruction past its final bit (hashed, never
// decoded), searched for a pair of fifth instructions that makes their hashes equal.
struct Collision {
    std::vector<uint32_t> x, y;
};
Collision colliding_programs() {
    std::vector<Instruction> px = colour_program(), py = colour_program();
    py[1].constant = 0;  // Y scales by c[0] where X scales by c[1]
    Collision out{flatten(px), flatten(py)};
    const uint32_t hx = fnv_continue(0x811C9DC5u, out.x.data(), 64), hy = fnv_continue(0x811C9DC5u, out.y.data(), 64);
    auto junk = [](uint32_t i) { return std::array<uint32_t, 4>{i, i * 2654435761u, ~i, 0x5A5A0000u ^ i}; };
    constexpr uint32_t kTries = 1u << 18;
    std::unordered_map<uint32_t, uint32_t> seen;
    seen.reserve(kTries);
    for (uint32_t i = 0; i < kTries; ++i) seen.emplace(fnv_continue(hx, junk(i).data(), 16), i);
    for (uint32_t j = 0; j < kTries; ++j) {
        const auto it = seen.find(fnv_continue(hy, junk(j).data(), 16));
        if (it == seen.end()) continue;
        for (uint32_t w : junk(it->second)) out.x.push_back(w);
        for (uint32_t w : junk(j)) out.y.push_back(w);
        return out;
    }
    return {};
}

TEST_F(VshDrawTest, TwoProgramsOfOneHashShareTheFirstOnesShader) {
    const Collision c = colliding_programs();
    ASSERT_FALSE(c.x.empty()) << "no colliding pair found";
    ASSERT_EQ(vsh_hash(as_words(c.x), 5), vsh_hash(as_words(c.y), 5));
    ASSERT_TRUE(vsh_store_program(10, as_words(c.x), 5));
    ASSERT_TRUE(vsh_store_program(11, as_words(c.y), 5));
    const Vec constants[3] = {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}};
    dev->table->SetVertexShaderConstant(dev, 0, constants, 3);
    const uint32_t before = vsh_compiled_count();
    uint32_t red[2];
    for (uint32_t slot : {10u, 11u}) {
        dev->table->SetVertexShader(dev, 0x10000 + slot);
        clear(0xFF000000u);
        log_capture_begin();
        ASSERT_EQ(draw(0xFFFFFFFFu), S_OK);
        log_capture_texts();
        present();
        red[slot - 10] = pixel(320, 240) >> 16 & 255;
    }
    EXPECT_EQ(vsh_compiled_count(), before + 1);
    // Y would give 0.5 (c[0] = 0); X's shader gives 1.0 for both.
    EXPECT_EQ(red[0], 255u);
    EXPECT_EQ(red[1], 255u);
}

TEST_F(VshDrawTest, InputLayoutsPerStreamFormat) {
    store(0, colour_program());
    log_capture_begin();
    ASSERT_EQ(vsh_bind(0x10000), 1);
    log_capture_texts();
    const std::vector<uint32_t> flat = flatten(colour_program());
    VshShaderEntry* e = vsh_entry_of(vsh_hash(as_words(flat), 4));
    ASSERT_NE(e, nullptr);
    const uint32_t layouts = e->layout_count;
    gfx::InputLayout* first = vsh_input_layout(e, 0x00010000u * 20);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(vsh_input_layout(e, 0x00010000u * 20 + 0x142), first);  // the low half is not in the key
    for (uint32_t f = e->layout_count; f < kVshLayouts; ++f) vsh_input_layout(e, (100 + f) << 16);
    EXPECT_EQ(e->layout_count, kVshLayouts);
    // A 17th stream format: the first layout.
    EXPECT_EQ(vsh_input_layout(e, 0xABCD0000u), e->layouts[0]);
    EXPECT_EQ(e->layout_count, kVshLayouts);
    EXPECT_GE(layouts, 1u);
}

TEST_F(VshDrawTest, ConstantsOutsideTheStoreAreIgnored) {
    store(0, colour_program());
    dev->table->SetVertexShader(dev, 0x10000);
    const Vec c[3] = {{0.5f, 0.5f, 0.5f, 1.0f}, {0.1f, 0.25f, 0.0f, 1.0f}, {}};
    vsh_set_constants(1, c, 2);
    const Vec junk[4] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
    vsh_set_constants(190, junk, 4);             // registers 192 and 193 dropped
    vsh_set_constants(0xFFFFFFFFu, junk, 4);     // a negative first register: nothing
    vsh_set_constants(1, nullptr, 2);            // no data: nothing
    clear(0xFF000000u);
    log_capture_begin();
    ASSERT_EQ(draw(0xFFFFFFFFu), S_OK);
    log_capture_texts();
    present();
    EXPECT_NEAR(channel(pixel(320, 240), 16), 0.6f, 1.5f / 255.0f);
    EXPECT_NEAR(channel(pixel(320, 240), 8), 0.75f, 1.5f / 255.0f);
}

TEST_F(VshDrawTest, EveryOperationCompilesOnTheDriver) {
    const std::vector<uint32_t> flat = flatten(vsh_words::every_feature_program());
    ASSERT_TRUE(vsh_store_program(9, as_words(flat), flat.size() / 4));
    log_capture_begin();
    EXPECT_EQ(vsh_bind(0x10009), 1);
    const std::string log = log_capture_texts();
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("failed")));
}

TEST_F(VshDrawTest, AFailingProgramFallsBackAndIsTriedAgain) {
    Instruction bad;
    bad.mac = 1, bad.a = temp(14), bad.mac_temp = 1, bad.mac_mask = 15, bad.mac_out = 13;  // R14 does not exist
    bad.final = true;
    store(7, {bad});
    const uint32_t before = vsh_compiled_count();
    for (int i = 0; i < 2; ++i) {
        log_capture_begin();
        EXPECT_EQ(vsh_bind(0x10007), 0);
        const std::string log = log_capture_texts();
        EXPECT_THAT(log, testing::HasSubstr("D3D8 VSH: Compile failed: "));
        EXPECT_THAT(log, testing::HasSubstr("--- Generated shader ---\n#version 450"));
    }
    EXPECT_EQ(vsh_compiled_count(), before);
}

}  // namespace
