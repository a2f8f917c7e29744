// The pitch radar and the overlay markers as the quads the engine is handed.
#include <cstdint>
#include <set>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/screens/screens_d_names.h"

GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetBallState, 0x097C2B)
GUEST_EXTERN(PlayerField556PositiveByIndex, 0x0DBD5D)
GUEST_EXTERN(GetExtraPlayer, 0x12ECAF)

namespace {
// A quad takes 112 bytes, four vertices of 28, with the vertex colour at +16. The addresses below
// are places in guest memory where the test puts the records that the faked getters hand out.
constexpr GuestVa kQuads = 0x34D5F0, kTextureA = 0x34E0FC, kTextureB = 0x34B514, kMarkers = 0x34D4F0, kMarkerQuad = 0x34B540;
constexpr GuestVa kPlayers = 0x500000, kExtra = 0x510000, kBall = 0x520000, kObjectA = 0x530000, kObjectB = 0x530010;
constexpr float kS = 0.5f, kX0 = 300.0f, kY0 = 40.0f, kMarkerSize = 6.0f;
constexpr uint32_t kRasterA = 0xA1, kRasterB = 0xB2;
// Records lie 0x400 bytes apart, beyond the highest field written here at +692, so no player's
// fields run into the next one's.
GuestVa player(uint32_t j) { return kPlayers + 0x400 * j; }
GuestVa quad(uint32_t j) { return kQuads + 112 * j; }

// Fills guest memory with a known map, players, ball, markers and textures, and fakes the getters,
// so each test can work out on its own where a quad must land.
class PitchRadar : public ScreenTest {
protected:
    ScreenEngine engine;
    CallTrace trace;
    // One index from each half of the 22 players. Hiding affects drawing and not placing, so their
    // quads are still compared.
    std::set<uint32_t> hidden{3, 15};
    void SetUp() override {
        ScreenTest::SetUp();
        // A half scale and whole-number origins keep the sums exact in float, which is why the
        // tests can compare with plain equality.
        storef32(0x232344, kS);
        storef32(0x232340, kX0);
        storef32(0x23233C, kY0);
        storef32(0x231AD0, kMarkerSize);
        for (uint32_t j = 0; j < 22; ++j) {
            // Gives each player a point of its own: player 5 stands at (50, -20), which the map
            // turns into (325, 30).
            storef32(player(j) + 236, 10.0f * j);
            storef32(player(j) + 244, -4.0f * j);
            // Players 2 and 20, again one from each half, hold 1 and the rest hold 0xFFFFFFFF;
            // dot_colour expects a different colour for these two.
            store32(player(j) + 692, j == 2 || j == 20 ? 1 : 0xFFFFFFFF);
        }
        storef32(kExtra + 236, 2.0f);
        storef32(kExtra + 244, 6.0f);
        storef32(kBall, 16.0f);
        // The map uses the words at +0 and +8. This middle one holds 99 so that reading it by
        // mistake would move the ball's quad away from (308, 52).
        storef32(kBall + 4, 99.0f);
        storef32(kBall + 8, 24.0f);
        // The radar is expected to leave the colours of the extra player's and the ball's quads
        // alone, so recognisable values go in beforehand and must come out again.
        for (uint32_t k = 0; k < 4; ++k) {
            store32(quad(22) + 28 * k + 16, 0x11223344);
            store32(quad(23) + 28 * k + 16, 0x55667788);
        }
        for (uint32_t i = 0; i < 10; ++i) {
            // Marker 4 has both coordinates zero. It must still be drawn, at the map origin.
            storef32(kMarkers + 24 * i, i == 4 ? 0.0f : 2.0f * i + 1);
            storef32(kMarkers + 24 * i + 8, i == 4 ? 0.0f : 3.0f * i);
        }
        // Two steps lead to a raster: the texture word points to an object, and the object's first
        // word is the raster passed to the render state.
        store32(kObjectA, kRasterA);
        store32(kObjectB, kRasterB);
        store32(kTextureA, kObjectA);
        store32(kTextureB, kObjectB);
        trace.fake(gva::GetPlayer, 0, [] { cpu.eax = player(stack_arg32(0)); });
        trace.fake(gva::GetExtraPlayer, kExtra);
        trace.fake(gva::GetBallState, kBall);
        trace.fake(gva::PlayerField556PositiveByIndex, 0, [this] { cpu.eax = hidden.count(stack_arg32(0)) ? 1 : 0; });
    }
    // The square of side `size` at the map point of (x, z).
    static Quad square(float x, float z, float size, uint32_t colour, const Quad& like) {
        // Corners run top left, top right, bottom left, bottom right. With size 8 the point (2, 6)
        // gives x 301 and 309, y 43 and 51. Other vertex fields are copied from `like`, so they
        // play no part in a comparison.
        const float sx = kS * x + kX0, sy = kS * z + kY0;
        Quad q = like;
        const float xs[4] = {sx, sx + size, sx, sx + size}, ys[4] = {sy, sy, sy + size, sy + size};
        for (uint32_t k = 0; k < 4; ++k) {
            q[k].x = xs[k];
            q[k].y = ys[k];
            q[k].colour = colour;
        }
        return q;
    }
    static uint32_t colour(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000 | r << 16 | g << 8 | b; }
    static uint32_t dot_colour(uint32_t j) {
        const bool pad = j == 2 || j == 20;
        if (j < 11) return pad ? colour(0, 186, 0) : colour(52, 107, 174);
        return pad ? colour(214, 179, 0) : colour(147, 38, 38);
    }
};

TEST_F(PitchRadar, DotsArePlacedColouredAndDrawnByTexture) {
    call_guest_v(gva::DrawPitchRadar, {});
    std::vector<Quad> expect_quads;
    for (uint32_t j = 0; j < 24; ++j) {
        const Quad got = read_quad(quad(j));
        Quad want;
        if (j < 22) want = square(10.0f * j, -4.0f * j, 8.0f, dot_colour(j), got);
        else if (j == 22) want = square(2.0f, 6.0f, 8.0f, 0x11223344, got);
        else want = square(16.0f, 24.0f, 8.0f, 0x55667788, got);
        for (uint32_t k = 0; k < 4; ++k) {
            // Quad and corner in one number: 153 is corner 3 of quad 15.
            SCOPED_TRACE(j * 10 + k);
            EXPECT_EQ(got[k].x, want[k].x);
            EXPECT_EQ(got[k].y, want[k].y);
            EXPECT_EQ(got[k].colour, want[k].colour);
        }
    }
    // Texture A, then every dot but 3 and 15 up to the extra player; texture B and the ball; the
    // markers under texture A.
    std::vector<uint32_t> drawn;
    std::vector<std::pair<uint32_t, uint32_t>> states;
    for (const auto& e : engine.events()) {
        if (e.va == gva::EngSetRenderState) states.emplace_back(e.arg[0], e.arg[1]);
        if (e.va != gva::Draw2DIndexed) continue;
        EXPECT_EQ(std::vector<uint32_t>({e.arg[0], e.arg[2], e.arg[4]}), (std::vector<uint32_t>{4, 4, 4}));
        EXPECT_EQ(e.indices, (std::array<uint16_t, 4>{0, 1, 2, 3}));
        // Turns the vertex address back into a quad index from 0 to 23. The shared marker quad
        // becomes 100, outside that range.
        drawn.push_back(e.arg[1] == kMarkerQuad ? 100 : (e.arg[1] - kQuads) / 112);
    }
    std::vector<uint32_t> want;
    // Index 22 is the extra player, drawn in the same run as the dots. With 21 quads here, the
    // ball and ten markers, 32 draws are expected.
    for (uint32_t j = 0; j <= 22; ++j)
        if (!hidden.count(j)) want.push_back(j);
    want.push_back(23);
    want.insert(want.end(), 10, 100);
    EXPECT_EQ(drawn, want);
    EXPECT_EQ(states, (std::vector<std::pair<uint32_t, uint32_t>>{{1, kRasterA}, {1, kRasterB}, {1, kRasterA}}));
}

TEST_F(PitchRadar, WithoutTextureAOnlyTheBall) {
    store32(kTextureA, 0);
    call_guest_v(gva::DrawPitchRadar, {});
    ASSERT_EQ(engine.submits().size(), 1u);
    EXPECT_EQ(engine.submits()[0].arg[1], quad(23));
    EXPECT_EQ(engine.sets(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, kRasterB}}));
    // Dots are placed all the same.
    EXPECT_EQ(read_quad(quad(5))[0].x, kS * 50.0f + kX0);
    // With both texture words zero, not even a render state may be set.
    store32(kTextureB, 0);
    engine.clear();
    call_guest_v(gva::DrawPitchRadar, {});
    EXPECT_TRUE(engine.events().empty());
}

TEST_F(PitchRadar, MarkersAreYellowSquaresOnTheMap) {
    call_guest_v(gva::DrawOverlayMarkers, {});
    const auto submits = engine.submits();
    ASSERT_EQ(submits.size(), 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const float x = i == 4 ? 0.0f : 2.0f * i + 1, z = i == 4 ? 0.0f : 3.0f * i;
        // Marker 3 at (7, 9) lands on (303.5, 44.5). The quad is taken from the recorded submit
        // because the markers share one guest quad, which holds just the last one after the call.
        const Quad want = square(x, z, kMarkerSize, 0xFFFFFF00, submits[i].quad);
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(submits[i].quad[k].x, want[k].x);
            EXPECT_EQ(submits[i].quad[k].y, want[k].y);
            EXPECT_EQ(submits[i].quad[k].colour, 0xFFFFFF00u);
        }
    }
    EXPECT_EQ(submits[4].quad[0].x, kX0);
    EXPECT_EQ(submits[4].quad[0].y, kY0);
    store32(kTextureA, 0);
    engine.clear();
    call_guest_v(gva::DrawOverlayMarkers, {});
    EXPECT_TRUE(engine.events().empty());
}
}  // namespace
