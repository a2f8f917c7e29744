// Building and releasing the point field over recording fakes of the engine, the render
// passes, the overlay and the graphics library.
#include <cmath>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/flow/flow_names.h"
#include "title/screens/scene_names.h"

namespace {
constexpr GuestVa kBounds = kScratch, kTextureRec = kScratch + 0x40, kEffectSurface = kScratch + 0x80,
                  kPrevOverlay = kScratch + 0xC0, kVertices = 0x00500000;
// The cell table holds 64 records of 44 bytes, 0xB00 in all, so it ends exactly where kProgram
// begins.
constexpr GuestVa kCells = 0x338FC0, kProgram = 0x339AC0, kTexture = 0x339AC4;
// At 12 bytes a vertex these 7760 points fill 93120 bytes, the size the build asks for.
constexpr uint32_t kPoints = 97 * 80;

float f32(GuestVa va) { return static_cast<float>(loadf32(va)); }
// A row of eight 44-byte records takes 352 bytes, so i picks the row along x and j the record
// along the depth. Cell (2, 3) lies 704 + 132 = 836 bytes into the table.
GuestVa cell(uint32_t i, uint32_t j) { return kCells + 352 * i + 44 * j; }

struct Consts {
    // c2 makes a cell one eighth of the area and c5 halves a cell for its centre. c3 divides the
    // jitter, and c0 is how far inside the edge a stray point is put back. k and c4 take a colour
    // byte to a fraction and back, and c1 rounds it.
    float c0 = 1.0f, c2 = 0.125f, c3 = 1.0f, c5 = 2.0f, k = 1.0f / 255, c4 = 255.0f, c1 = 0.5f;
};

class PointFieldBuildTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        test_guest_clear(kCells, 64 * 44);
        // 0x20000 bytes reach beyond the 93120 of one buffer, so the word just after the last
        // vertex starts at 0 and would show an overrun.
        test_guest_clear(kVertices, 0x20000);
        store32(kProgram, 0);
        store32(kTexture, 0);
        store32(0x249224, 97);  // the step counts as the build leaves them
        store32(0x249220, 80);
        constants(Consts{});
        bounds(80, 10, 48, -80, -10, -48);
    }
    void constants(const Consts& c) {
        // The copy in k feeds the expected values, so the tests and the guest code compute from
        // the same constants.
        k = c;
        storef32(0x2311C8, c.c0);
        storef32(0x2313B8, c.c2);
        storef32(0x2313B4, c.c3);
        storef32(0x2311DC, c.c5);
        storef32(0x2313BC, c.k);
        storef32(0x2313B0, c.c4);
        storef32(0x23120C, c.c1);
    }
    void bounds(float x1, float y1, float z1, float x0, float y0, float z0) {
        // The upper corner comes first and the lower one second, so x spans words 0 and 3, y words
        // 1 and 4, z words 2 and 5.
        const float p[6] = {x1, y1, z1, x0, y0, z0};
        for (unsigned n = 0; n < 6; ++n) storef32(kBounds + 4 * n, p[n]);
    }
    float p(unsigned n) { return loadf32(kBounds + 4 * n); }
    Consts k;
};

// The fill of one cell: its record, then 97 x 80 vertices (x, z, blue, green, red, 0xFF),
// jittered by two draws each, x first, pulled back inside by C0, coloured by the sample.
TEST_F(PointFieldBuildTest, FillWritesTheCellRecordAndItsJitteredColouredPoints) {
    const struct {
        const char* what;
        // The third case is only 0.5 deep in z but 20 in y, so the field is laid over x and y. The
        // last case uses bounds whose products do not come out even, so a rounding in the wrong
        // place can show.
        float p[6];
        uint32_t i, j;
        bool depth_y;
    } cases[] = {
        {"first cell", {80, 10, 48, -80, -10, -48}, 0, 0, false},
        {"last cell", {80, 10, 48, -80, -10, -48}, 7, 7, false},
        {"flat in z: y is the depth", {80, 10, 0.5f, -80, -10, 0}, 3, 5, true},
        {"bounds that round", {77.3f, 10, 41.7f, -63.1f, -10, -48.9f}, 6, 1, false},
    };
    for (const uint16_t pc : {kPcDouble, kPcSingle})
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << (pc == kPcSingle ? ", single precision" : ", double precision"));
        // Every operation rounds to single under single precision, to double (exact here) else.
        auto rounded = [single = pc == kPcSingle](double x) { return single ? double(static_cast<float>(x)) : x; };
        // The control word must be set before the guest call, since it decides how the guest's x87
        // steps round.
        cpu.x87_control = pc;
        bounds(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]);
        // The fill returns at once while the texture word is 0, so it has to be set here.
        store32(kTexture, kTextureRec);
        CallLog log;
        log.fake(gva::GetSceneBounds, kBounds);
        unsigned draws = 0;
        // Draws sweep 0..99 so both ends of the jitter appear at the field's edges.
        log.fake(gva::RandomBelow, [&](const CallLog::Call& call) {
            EXPECT_EQ(call.arg[0], 100u);
            const unsigned n = draws++;
            // Draws come in pairs, x and then depth. Each odd-numbered point gets 99 for both,
            // while an even-numbered one gets a spread value: draws 0 to 4 give 0, 37, 99, 99 and
            // 48. The drawn lambda below repeats this formula and must change with it.
            return (n / 2) % 2 ? 99u : (n % 7 == 0 ? 0u : (n * 37) % 100);
        });
        std::vector<std::array<float, 3>> points;
        log.fake(gva::WorldToBoundsUnit, [&](const CallLog::Call& call) {
            // The position is copied during the call, to be compared with the expected point
            // later. The fake leaves it as it was.
            points.push_back({f32(call.arg[0]), f32(call.arg[0] + 4), f32(call.arg[0] + 8)});
            return 0u;
        });
        unsigned samples = 0;
        log.fake(gva::OverlaySample, [&](const CallLog::Call& call) {
            const unsigned n = samples++;
            // Each of the low three bytes follows its own multiple of n, so swapped channels show
            // up. The top byte 0x55 must not reach the vertex, whose last byte is expected to be
            // 0xFF.
            store32(call.arg[1], (n & 0xFF) | ((n * 3 & 0xFF) << 8) | ((n * 7 & 0xFF) << 16) | 0x55000000);
            return 0u;
        });
        call_guest_v(gva::PointFieldFillCell, {kVertices, c.i, c.j});

        const double max_d = c.depth_y ? c.p[1] : c.p[2], min_d = c.depth_y ? c.p[4] : c.p[5];
        // For the first bounds w is 160 x 0.125 = 20 and d is 96 x 0.125 = 12, so cell (7, 7)
        // starts at x = 7 x 20 - 80 = 60 and z = 7 x 12 - 48 = 36. Each value is narrowed to float
        // before the next step uses it, and the exact comparisons below depend on that order.
        const float w = static_cast<float>(rounded(double(c.p[0]) - c.p[3]) * k.c2);
        const float x0 = static_cast<float>(rounded(double(c.i) * w) + c.p[3]);
        const float dx = static_cast<float>(double(w) / 97);
        const float d = static_cast<float>(rounded(max_d - min_d) * k.c2);
        const float z0 = static_cast<float>(rounded(double(c.j) * d) + min_d);
        const float dz = static_cast<float>(double(d) / 80);
        const GuestVa rec = cell(c.i, c.j);
        EXPECT_EQ(loadf32(rec + 0), x0);
        EXPECT_EQ(loadf32(rec + 8), z0);
        EXPECT_EQ(loadf32(rec + 12), w);
        EXPECT_EQ(loadf32(rec + 20), d);
        // The record holds origin, size and centre as three floats each. These words are their
        // middle components, which stay 0 even when y serves as the depth.
        EXPECT_EQ(load32(rec + 4) | load32(rec + 16) | load32(rec + 28), 0u);
        const float hw = static_cast<float>(double(w) / k.c5), hd = static_cast<float>(double(d) / k.c5);
        EXPECT_EQ(loadf32(rec + 24), static_cast<float>(double(x0) + hw));
        EXPECT_EQ(loadf32(rec + 32), static_cast<float>(double(z0) + hd));
        // The radius is half the cell's diagonal: a 20 by 12 cell gives the root of 100 + 36,
        // about 11.66.
        EXPECT_EQ(loadf32(rec + 36), std::sqrt(static_cast<float>(rounded(double(hw) * hw) + rounded(double(hd) * hd))));
        EXPECT_EQ(load32(rec + 40), 0u) << "the buffer word is the build's";

        ASSERT_EQ(draws, 2 * kPoints);
        ASSERT_EQ(points.size(), kPoints);
        auto coord = [&](float origin, float step, int n, int draw, double max, double min) {
            // The grid position and the jitter are rounded apart before they are added, as in the
            // guest code. In the first cell, point 0 draws 0, which counts as -50, so x is -80 -
            // 50 x 20 / 97, about -90.3. That is below the minimum, and the point moves to -79.
            float v = static_cast<float>(rounded(rounded(double(n) * step) + origin) + rounded(rounded(double(draw) * step) / k.c3));
            if (v > max) v = static_cast<float>(max - k.c0);
            if (v < min) v = static_cast<float>(double(k.c0) + min);
            return v;
        };
        unsigned pulled = 0;
        // Rows step along x and columns along the depth, so the depth changes fastest and n runs
        // straight through the buffer.
        for (uint32_t r = 0, n = 0; r < 97; ++r) {
            for (uint32_t col = 0; col < 80; ++col, ++n) {
                const unsigned dn = 2 * n;
                // A draw of 0 to 99 becomes an offset of -50 to 49 steps, so a point can land many
                // grid steps from its own place.
                auto drawn = [](unsigned m) { return int((m / 2) % 2 ? 99 : (m % 7 == 0 ? 0 : (m * 37) % 100)) - 50; };
                const float x = coord(x0, dx, r, drawn(dn), c.p[0], c.p[3]);
                const float z = coord(z0, dz, col, drawn(dn + 1), max_d, min_d);
                pulled += x == static_cast<float>(c.p[0] - k.c0) || x == static_cast<float>(k.c0 + c.p[3]);
                const GuestVa v = kVertices + 12 * n;
                ASSERT_EQ(points[n][0], x) << r << "," << col;
                ASSERT_EQ(points[n][1], 0.0f);
                ASSERT_EQ(points[n][2], z) << r << "," << col;
                ASSERT_EQ(loadf32(v), x);
                ASSERT_EQ(loadf32(v + 4), z);
                uint8_t b[3] = {uint8_t(n), uint8_t(n * 3), uint8_t(n * 7)};
                uint8_t colour[3];
                for (unsigned ch = 0; ch < 3; ++ch) {
                    const float s = static_cast<float>(double(b[ch]) * k.k);
                    // Adding c1 before the cut rounds to the nearest whole number. Byte 200
                    // becomes about 0.784, then about 200, then 200.5, and is cut to 200. Without
                    // it, a product just under 200 would end as 199.
                    colour[ch] = static_cast<uint8_t>(static_cast<int64_t>(std::trunc(rounded(rounded(double(s) * k.c4) + k.c1))));
                }
                ASSERT_EQ(load8(v + 8), colour[2]) << "blue from b2";
                ASSERT_EQ(load8(v + 9), colour[1]);
                ASSERT_EQ(load8(v + 10), colour[0]) << "red from b0";
                ASSERT_EQ(load8(v + 11), 0xFF);
            }
        }
        // The jitter reaches at most about half a cell, so among these cases only the cells at the
        // ends of x can have points pulled back.
        if (c.i == 0 || c.i == 7) {
            EXPECT_GT(pulled, 0u) << "some points reach past the edge";
        }
        EXPECT_EQ(load32(kVertices + 12 * kPoints), 0u) << "nothing written past the buffer";
    }
}

TEST_F(PointFieldBuildTest, FillWithoutTheFieldTextureDoesNothing) {
    CallLog log;
    log.fake(gva::GetSceneBounds, kBounds);
    log.fake(gva::RandomBelow);
    call_guest_v(gva::PointFieldFillCell, {kVertices, 1, 1});
    // The empty log shows that the texture is checked before the bounds are read or a number is
    // drawn.
    EXPECT_TRUE(log.calls().empty());
    EXPECT_EQ(load32(cell(1, 1)), 0u);
    EXPECT_EQ(load32(kVertices), 0u);
}

class PointFieldBuildFlow : public PointFieldBuildTest {
protected:
    // The default fail_at is a count that the creations never reach, so they all succeed unless a
    // test names the one to fail, counted from 0.
    void fakes(CallLog& log, unsigned fail_at = ~0u) {
        log.fake(gva::EngTextureRead, kTextureRec);
        log.fake(gva::GetSceneBounds, kBounds);
        log.fake(gva::RenderScreenEffectView);
        log.fake(gva::ScreenEffectGetWord18, kEffectSurface);
        log.fake(gva::SetOverlaySurface, kPrevOverlay);
        log.fake(gva::DrawRandomSpots);
        log.fake(gva::UnlockOverlaySurface);
        log.fake(gva::PointFieldFillCell);
        log.fake(gva::GfxCreateVertexBuffer, [this, fail_at](const CallLog::Call& c) {
            if (created++ == fail_at) return 0x8007000Eu;
            // The fifth argument, at esp + 20, is where the new buffer's word goes. A failing
            // creation returns before this, so it leaves the cell's word alone and adds nothing to
            // outs.
            outs.push_back(load32(cpu.esp + 20));
            store32(outs.back(), 0x00600000 + created);
            return 0u;
        }, 20);
        log.fake(gva::GfxVertexBufferLock, [](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[1] | c.arg[2] | load32(cpu.esp + 20), 0u) << "offset 0, the whole buffer, flags 0";
            // The low byte of the buffer word picks the address, so 0x00600001 locks to kVertices
            // + 0x10000. Each cell of a full build thus gets its own address, which ties a fill to
            // its buffer. The fill is faked, so nothing is written there.
            store32(c.arg[3], kVertices + 0x10000 * (c.arg[0] & 0xFF));
            return 0u;
        }, 20);
        log.fake(gva::GfxCreateVertexShader, [](const CallLog::Call& c) {
            store32(c.arg[2], 0x77);
            return 0u;
        }, 16);
    }
    unsigned created = 0;
    std::vector<GuestVa> outs;
};

TEST_F(PointFieldBuildFlow, BuildFillsEveryMissingCellBetweenTheTopViewAndTheUnlock) {
    store32(cell(0, 0) + 40, 0);
    // Had the table not been cleared, this word would count as a buffer and only 63 cells would be
    // created.
    store32(cell(5, 5) + 40, 0xBAD);  // cleared: cell (0, 0) has no buffer
    CallLog log;
    fakes(log);
    EXPECT_EQ(call_guest(gva::PointFieldBuild, {}), 1u);
    EXPECT_EQ(load32(kTexture), kTextureRec);
    EXPECT_EQ(log.calls_of(gva::EngTextureRead)[0].arg[0], 0x249228u);
    EXPECT_EQ(log.calls_of(gva::EngTextureRead)[0].arg[1], 0u);
    EXPECT_EQ(load32(0x249224), 97u);
    EXPECT_EQ(load32(0x249220), 80u);
    EXPECT_EQ(loadf32(0x249204), 4.0f);
    const auto view = log.calls_of(gva::RenderScreenEffectView);
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].arg[0], 0u);
    EXPECT_EQ(view[0].arg[1], load32(kBounds + 0));
    EXPECT_EQ(view[0].arg[2], load32(kBounds + 8)) << "P2 for an area deep in z";
    EXPECT_EQ(log.calls_of(gva::ScreenEffectGetWord18)[0].arg[0], 0u);
    const auto overlay = log.calls_of(gva::SetOverlaySurface);
    ASSERT_EQ(overlay.size(), 2u);
    EXPECT_EQ(overlay[0].arg[0], kEffectSurface);
    EXPECT_EQ(overlay[1].arg[0], kPrevOverlay);

    const auto order = log.order();
    const auto first_fill = std::find(order.begin(), order.end(), gva::PointFieldFillCell);
    EXPECT_LT(std::find(order.begin(), order.end(), gva::DrawRandomSpots), first_fill);
    // Past end - 4 means that the unlock is among the last three calls, well after the first fill.
    EXPECT_GT(std::find(order.begin(), order.end(), gva::UnlockOverlaySurface), order.end() - 4);

    const auto creates = log.calls_of(gva::GfxCreateVertexBuffer);
    const auto fills = log.calls_of(gva::PointFieldFillCell);
    ASSERT_EQ(creates.size(), 64u);
    ASSERT_EQ(fills.size(), 64u);
    for (uint32_t n = 0; n < 64; ++n) {
        // The build walks i on the outside and j on the inside, so creation n belongs to cell (n /
        // 8, n % 8).
        const uint32_t i = n / 8, j = n % 8;
        EXPECT_EQ(creates[n].arg[0], 93120u);
        EXPECT_EQ(creates[n].arg[1] | creates[n].arg[2] | creates[n].arg[3], 0u);
        // The build hands over the address of the record's own word, so the library call itself
        // stores the buffer in the cell.
        EXPECT_EQ(outs[n], cell(i, j) + 40);
        EXPECT_EQ(load32(cell(i, j) + 40), 0x00600000 + n + 1);
        EXPECT_EQ(fills[n].arg[0], kVertices + 0x10000 * ((n + 1) & 0xFF));
        EXPECT_EQ(fills[n].arg[1], i);
        EXPECT_EQ(fills[n].arg[2], j);
    }
    const auto shader = log.calls_of(gva::GfxCreateVertexShader);
    ASSERT_EQ(shader.size(), 1u);
    EXPECT_EQ(shader[0].arg[0], 0x249210u);
    EXPECT_EQ(shader[0].arg[1], 0x249150u);
    EXPECT_EQ(shader[0].arg[2], kProgram);
    EXPECT_EQ(shader[0].arg[3], 0u);
    EXPECT_EQ(load32(kProgram), 0x77u);

    // A second build fills only the cells that are missing and keeps the program.
    store32(cell(2, 3) + 40, 0);
    store32(cell(7, 7) + 40, 0);
    log.clear();
    EXPECT_EQ(call_guest(gva::PointFieldBuild, {}), 1u);
    const auto refills = log.calls_of(gva::PointFieldFillCell);
    ASSERT_EQ(refills.size(), 2u);
    EXPECT_EQ(refills[0].arg[1] * 8 + refills[0].arg[2], 2u * 8 + 3);
    EXPECT_EQ(refills[1].arg[1] * 8 + refills[1].arg[2], 63u);
    // The program word is no longer 0, so the shader is not created again.
    EXPECT_EQ(log.count(gva::GfxCreateVertexShader), 0u);
}

TEST_F(PointFieldBuildFlow, FlatAreaRendersTheTopViewOverY) {
    bounds(80, 10, 0.5f, -80, -10, 0);
    CallLog log;
    fakes(log);
    call_guest(gva::PointFieldBuild, {});
    // The second extent now comes from the upper y at offset 4 and not from the upper z at offset
    // 8.
    EXPECT_EQ(log.calls_of(gva::RenderScreenEffectView)[0].arg[2], load32(kBounds + 4));
}

// A buffer that cannot be created ends the build with 0, the overlay unlocked and restored.
TEST_F(PointFieldBuildFlow, FailedBufferStopsWithTheOverlayRestored) {
    CallLog log;
    // Creation 2 is the third one, for cell (0, 2), so exactly two cells are filled before the
    // build stops.
    fakes(log, 2);
    EXPECT_EQ(call_guest(gva::PointFieldBuild, {}), 0u);
    EXPECT_EQ(log.count(gva::PointFieldFillCell), 2u);
    EXPECT_EQ(load32(cell(0, 2) + 40), 0u);
    EXPECT_EQ(log.count(gva::UnlockOverlaySurface), 1u);
    const auto overlay = log.calls_of(gva::SetOverlaySurface);
    ASSERT_EQ(overlay.size(), 2u);
    EXPECT_EQ(overlay[1].arg[0], kPrevOverlay);
    // The overlay goes back as the last step, and the early end skips the shader.
    EXPECT_EQ(log.order().back(), gva::SetOverlaySurface);
    EXPECT_EQ(log.count(gva::GfxCreateVertexShader), 0u);
}

TEST_F(PointFieldBuildTest, ReleaseAnswersTheLastReleaseOrMinusOne) {
    CallLog log;
    unsigned left = 10;
    // The fake answers 10 and then 9, so a result of 9 can only come from the second release.
    log.fake(gva::GfxResourceRelease, [&](const CallLog::Call&) { return left--; }, 4);
    EXPECT_EQ(call_guest(gva::PointFieldRelease, {}), 0xFFFFFFFFu);
    EXPECT_TRUE(log.calls().empty());
    store32(cell(0, 1) + 40, 0x111);
    store32(cell(6, 2) + 40, 0x222);
    EXPECT_EQ(call_guest(gva::PointFieldRelease, {}), 9u);
    ASSERT_EQ(log.calls().size(), 2u);
    EXPECT_EQ(log.calls()[0].arg[0], 0x111u);
    EXPECT_EQ(log.calls()[1].arg[0], 0x222u);
    // Each released word is set back to 0, so a later build sees the cell as missing and a second
    // release passes it by.
    EXPECT_EQ(load32(cell(0, 1) + 40) | load32(cell(6, 2) + 40), 0u);
}
}  // namespace
