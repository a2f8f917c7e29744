// Strings as quads, through the batch and at once.
#include "tests/title/engine/text/text_fixture.h"

using namespace text_test;

namespace {
struct Vertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
Vertex vertex(GuestVa quads, unsigned n) {
    const GuestVa a = quads + 28 * n;
    auto f = [](GuestVa at) { return static_cast<float>(loadf32(at)); };
    return {f(a), f(a + 4), f(a + 8), f(a + 12), load32(a + 16), f(a + 20), f(a + 24)};
}
// u or v of texel t on a 128-texel surface with offset divisor 2, each step in single precision.
float coord(int t) {
    const float step = 1.0f / 128.0f, offset = step / 2.0f;
    float p = static_cast<float>(t) * step;
    return p + offset;
}
uint32_t build(const std::string& s, int32_t x, int32_t y, uint32_t first = 0, uint32_t flag = 1) {
    guest::HostRoutine rt;
    for (size_t i = 0; i <= s.size(); ++i) store8(kString + static_cast<GuestVa>(i), i < s.size() ? s[i] : 0);
    return guest::EngTextBuildQuads(rt, kString, static_cast<uint32_t>(s.size()), kFont, x, y, kQuads, kIndices, first,
                                    flag, 0);
}
// 'A' is glyph 33: column 5, row 2 of the atlas, top-left texel (45, 30).
constexpr int kAx = 45, kAy = 30;
}  // namespace

TEST_F(TextTest, QuadCornersCoordinatesAndIndices) {
    ASSERT_EQ(build("A", 10, 20, 8), 1u);
    const struct {
        float x, y;
        int tx, ty;
    } corners[4] = {{10, 20, kAx, kAy}, {10, 34, kAx, kAy + 14}, {18, 34, kAx + 8, kAy + 14}, {18, 20, kAx + 8, kAy}};
    for (unsigned i = 0; i < 4; ++i) {
        const Vertex v = vertex(kQuads, i);
        EXPECT_EQ(v.x, corners[i].x) << i;
        EXPECT_EQ(v.y, corners[i].y) << i;
        EXPECT_EQ(v.z, kNearZ);
        EXPECT_EQ(v.rhw, 1.0f / kNearPlane);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
        EXPECT_EQ(v.u, coord(corners[i].tx)) << i;
        EXPECT_EQ(v.v, coord(corners[i].ty)) << i;
    }
    const uint16_t want[6] = {8, 9, 10, 8, 10, 11};
    for (unsigned j = 0; j < 6; ++j) EXPECT_EQ(load16(kIndices + 2 * j), want[j]) << j;
}

TEST_F(TextTest, QuadsAreCutToTheFrameBuffer) {
    struct Case {
        int32_t x, y;
        float left, top, right, bottom;
        int tx0, ty0, tx1, ty1;
    };
    const Case cases[] = {
        {-3, 0, 0, 0, 5, 14, kAx + 3, kAy, kAx + 8, kAy + 14},          // keeps its right 5 columns
        {0, -4, 0, 0, 8, 10, kAx, kAy + 4, kAx + 8, kAy + 14},          // keeps its lower 10 rows
        {632, 0, 632, 0, 639, 14, kAx, kAy, kAx + 7, kAy + 14},         // ending at the width loses a column
        {0, 466, 0, 466, 8, 479, kAx, kAy, kAx + 8, kAy + 13},          // and at the height a row
        {636, 470, 636, 470, 639, 479, kAx, kAy, kAx + 3, kAy + 9},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(build("A", c.x, c.y), 1u) << c.x << "," << c.y;
        const Vertex tl = vertex(kQuads, 0), br = vertex(kQuads, 2);
        EXPECT_EQ(tl.x, c.left) << c.x << "," << c.y;
        EXPECT_EQ(tl.y, c.top) << c.x << "," << c.y;
        EXPECT_EQ(br.x, c.right) << c.x << "," << c.y;
        EXPECT_EQ(br.y, c.bottom) << c.x << "," << c.y;
        EXPECT_EQ(tl.u, coord(c.tx0)) << c.x << "," << c.y;
        EXPECT_EQ(tl.v, coord(c.ty0)) << c.x << "," << c.y;
        EXPECT_EQ(br.u, coord(c.tx1)) << c.x << "," << c.y;
        EXPECT_EQ(br.v, coord(c.ty1)) << c.x << "," << c.y;
    }
}

TEST_F(TextTest, InvisibleAndSkippedCharactersKeepTheirPlace) {
    // Wholly left, right, above and below of the buffer: no quad.
    for (auto [x, y] : {std::pair{-8, 0}, {640, 0}, {0, -14}, {0, 480}}) EXPECT_EQ(build("A", x, y), 0u) << x << "," << y;
    // The first character is off the left edge; the second still starts 8 further on.
    ASSERT_EQ(build("AB", -8, 0), 1u);
    EXPECT_EQ(vertex(kQuads, 0).x, 0.0f);
    EXPECT_EQ(vertex(kQuads, 0).u, coord(kAx + 9));

    engtext::statics().skipChar = 'A';
    ASSERT_EQ(build("AB", 0, 0, 0, 1), 1u);
    EXPECT_EQ(vertex(kQuads, 0).x, 8.0f);
    // The flag 0 resets the skip character for good.
    EXPECT_EQ(build("AB", 0, 0, 0, 0), 2u);
    EXPECT_EQ(build("AB", 0, 0, 0, 1), 2u);
    EXPECT_EQ(engtext::statics().skipChar, 0);
}

TEST_F(TextTest, DrawAppendsToTheBatchAfterTheCharactersWaiting) {
    call_guest(gva::EngTextBatchOpen, {});
    const auto& b = engtext::statics();
    put_string(kString, "AB");
    EXPECT_EQ(call_guest(gva::EngTextDraw, {kFont, kString, 0, 0, 1}), kFont);
    put_string(kString, "CD");
    EXPECT_EQ(call_guest(gva::EngTextDraw, {kFont, kString, 100, 0, 1}), kFont);
    EXPECT_EQ(b.count, 4);
    EXPECT_EQ(b.surface, kFont);
    EXPECT_TRUE(log.empty());
    // Quad k of the second string uses vertex numbers 4(2 + k) on.
    EXPECT_EQ(vertex(b.vertices, 8).x, 100.0f);
    const uint16_t want[6] = {8, 9, 10, 8, 10, 11};
    for (unsigned j = 0; j < 6; ++j) EXPECT_EQ(load16(b.indices + 24 + 2 * j), want[j]) << j;

    // Another surface draws the waiting characters first.
    put_string(kString, "E");
    EXPECT_EQ(call_guest(gva::EngTextDraw, {kOtherFont, kString, 0, 0, 1}), kOtherFont);
    ASSERT_EQ(log.size(), 22u);
    EXPECT_EQ(log[10], "set:1=" + std::to_string(kFont));
    EXPECT_EQ(log[14], "draw:3," + std::to_string(b.vertices) + ",16," + std::to_string(b.indices) + ",24");
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(b.surface, kOtherFont);
}

TEST_F(TextTest, DrawSplitsALongStringAtTheBatchLimit) {
    call_guest(gva::EngTextBatchOpen, {});
    const auto& b = engtext::statics();
    set_frame(20000, 480);
    put_string(kString, std::string(1500, 'A'));
    EXPECT_EQ(call_guest(gva::EngTextDraw, {kFont, kString, 0, 0, 1}), kFont);
    ASSERT_EQ(log.size(), 22u);
    EXPECT_EQ(log[14], "draw:3," + std::to_string(b.vertices) + ",4096," + std::to_string(b.indices) + ",6144");
    EXPECT_EQ(b.count, 476);
    EXPECT_EQ(b.surface, kFont);
    EXPECT_EQ(vertex(b.vertices, 0).x, 8192.0f);
    EXPECT_EQ(load16(b.indices), 0);
}

TEST_F(TextTest, DrawOfNothingChangesNothing) {
    call_guest(gva::EngTextBatchOpen, {});
    auto& b = engtext::statics();
    put_string(kString, "");
    EXPECT_EQ(call_guest(gva::EngTextDraw, {kFont, kString, 0, 0, 1}), 0u);
    EXPECT_EQ(call_guest(gva::EngTextDrawNow, {kFont, kString, 0, 0}), kFont);
    EXPECT_EQ(allocations().size(), 2u);  // the batch's own

    // Nothing visible: the batch surface is cleared when nothing waits.
    put_string(kString, "AB");
    EXPECT_EQ(call_guest(gva::EngTextDraw, {kFont, kString, 0, 500, 1}), kFont);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.surface, 0u);
    EXPECT_TRUE(log.empty());

    // A closed batch, or no view update open: nothing drawn, 0 answered.
    store32(engine_test::kGlobals, 0);
    EXPECT_EQ(call_guest(gva::EngTextDraw, {kFont, kString, 0, 0, 1}), 0u);
    EXPECT_EQ(call_guest(gva::EngTextDrawNow, {kFont, kString, 0, 0}), 0u);
    store32(engine_test::kGlobals, kView);
    call_guest(gva::EngTextBatchClose, {});
    EXPECT_EQ(call_guest(gva::EngTextDraw, {kFont, kString, 0, 0, 1}), 0u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(TextTest, DrawNowDrawsAtOnceWithBlocksOfItsOwn) {
    put_string(kString, "ABC");
    engtext::statics().skipChar = 'B';
    EXPECT_EQ(call_guest(gva::EngTextDrawNow, {kOtherFont, kString, 0, 0}), kOtherFont);
    ASSERT_EQ(allocations(), (std::vector<uint32_t>{3 * 112, 3 * 12}));
    EXPECT_EQ(live_blocks(), 0u);
    ASSERT_EQ(log.size(), 22u);
    EXPECT_EQ(log[10], "set:1=" + std::to_string(kOtherFont));
    EXPECT_EQ(log[14].substr(0, 7), "draw:3,");
    EXPECT_NE(log[14].find(",12,"), std::string::npos);  // all three characters: the skip is reset
    EXPECT_EQ(engtext::statics().skipChar, 0);

    // Everything off-screen: no state set, both blocks freed.
    log.clear();
    EXPECT_EQ(call_guest(gva::EngTextDrawNow, {kOtherFont, kString, 0, static_cast<uint32_t>(-20)}), 0u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(live_blocks(), 0u);
}

TEST_F(TextTest, DrawNowOutOfMemoryLeavesNothingAllocated) {
    put_string(kString, "ABCDE");
    for (unsigned nth : {1u, 2u}) {
        errors.clear();
        error_details.clear();
        fail_allocation(nth);
        EXPECT_EQ(call_guest(gva::EngTextDrawNow, {kFont, kString, 0, 0}), 0u);
        EXPECT_EQ(errors, (std::vector<engine_test::EngError>{{384, 0x80000013}}));
        EXPECT_EQ(error_details, (std::vector<uint32_t>{5 * 124}));
        EXPECT_EQ(live_blocks(), 0u);
        EXPECT_TRUE(log.empty());
    }
}
