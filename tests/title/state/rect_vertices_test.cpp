// The four screen vertices of a textured quad: corners, texture coordinates, the colour word,
// the near screen z and the camera's reciprocal z; missing inputs write nothing; negative sizes
// mirror.
#include <cstdint>
#include <vector>

#include "tests/title/state/state_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/state/effect_set_names.h"

GUEST_EXTERN(GetCurrentCamera, 0x0982EC)

namespace {
class RectVerticesTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        camera = take(256);
        // The reciprocal z is taken from this float at +128 of the camera, so 3.0 must come out as
        // 1/3 in all four vertices.
        put_floats(camera + 128, {3.0f});
        log.fake(gva::GetCurrentCamera, [this](const CallLog::Call&) { return camera; });
        vertices = take(112);
        // The fill pattern covers all four 28-byte vertices, so a word that was never written can
        // be told from a written 0.
        for (uint32_t w = 0; w < 112; w += 4) store32(vertices + w, 0xDDDDDDDDu);
        colour = take(16);
        for (uint32_t i = 0; i < 4; ++i) store8(colour + i, static_cast<uint8_t>(0x11 * (i + 1)));
        a = floats({0, 0});
        b = floats({1, 1});
    }
    // Gives x, y, u and v. The skipped bytes hold z at +8, the reciprocal z at +12 and the colour
    // at +16, which are checked separately.
    std::vector<float> vertex(uint32_t i) const {
        const GuestVa v = vertices + 28 * i;
        return {f(v), f(v + 4), f(v + 20), f(v + 24)};
    }
    GuestVa camera = 0, vertices = 0, colour = 0, a = 0, b = 0;
    // The answer is a float left on the x87 stack, so this fake loads it with fld, while the
    // camera fake returns an integer.
    ScopedFake near_z{gva::EngGetNearScreenZ, [] {
                          fld(0.125);
                          ret();
                      }};
};

TEST_F(RectVerticesTest, FillsTheFourCornersColourAndDepth) {
    const GuestVa rect = floats({10, 20, 100, 50});
    call_guest_v(gva::FillRectVertices2D, {vertices, rect, a, b, colour});
    EXPECT_EQ(vertex(0), (std::vector<float>{10, 20, 0, 0}));
    EXPECT_EQ(vertex(1), (std::vector<float>{10, 70, 0, 1}));
    EXPECT_EQ(vertex(2), (std::vector<float>{110, 70, 1, 1}));
    EXPECT_EQ(vertex(3), (std::vector<float>{110, 20, 1, 0}));
    const float rhw = static_cast<float>(1.0 / 3.0);
    for (uint32_t i = 0; i < 4; ++i) {
        const GuestVa v = vertices + 28 * i;
        EXPECT_EQ(f(v + 8), 0.125f);
        EXPECT_EQ(f(v + 12), rhw);
        // The colour bytes are 11, 22, 33, 44 in memory. The fourth goes to the top of the word
        // and the first three follow in order, so this is not a plain 32-bit load, which would
        // give 0x44332211.
        EXPECT_EQ(load32(v + 16), 0x44112233u);
    }

    // Negative sizes mirror the quad.
    const GuestVa mirrored = floats({10, 20, -100, -50});
    call_guest_v(gva::FillRectVertices2D, {vertices, mirrored, a, b, colour});
    // The size is added with its sign, 10 - 100 = -90 and 20 - 50 = -30, while the texture
    // coordinates stay with their vertex.
    EXPECT_EQ(vertex(2), (std::vector<float>{-90, -30, 1, 1}));
}

TEST_F(RectVerticesTest, AMissingInputWritesNothingAndAsksForNoCamera) {
    const GuestVa rect = floats({10, 20, 100, 50});
    const struct {
        GuestVa rect, a, b, colour;
    } cases[] = {{0, a, b, colour}, {rect, 0, b, colour}, {rect, a, 0, colour}, {rect, a, b, 0}};
    // Each case has exactly one null input, so every check is tested alone. The pattern from SetUp
    // must survive all four calls.
    for (const auto& c : cases) {
        call_guest_v(gva::FillRectVertices2D, {vertices, c.rect, c.a, c.b, c.colour});
        for (uint32_t w = 0; w < 112; w += 4) EXPECT_EQ(load32(vertices + w), 0xDDDDDDDDu);
    }
    EXPECT_EQ(log.count(gva::GetCurrentCamera), 0u);
}
}  // namespace
