// The set-up marker: when it draws, the states around it, and the sprites it lays out.
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/flow/flow_names.h"
#include "title/flow/overlay_neighbours.h"
#include "title/screens/scene_names.h"

namespace {
// The four 28-byte vertices end exactly at the initialised word, 0x369558. SetUp clears 0x80 bytes
// from the centre on, so each test begins with a quad that is not yet set up.
constexpr GuestVa kCentreX = 0x3694E0, kVertices = 0x3694E8, kInitialised = 0x369558;
// Rows are 20 bytes, five words each: a count, then pointers to the factors, sizes, names and
// colours. This is row 2.
constexpr GuestVa kRow = 0x2B3BE0 + 2 * 20;
constexpr GuestVa kCamera = kScratch, kNode = kScratch + 0x100, kPointA = kScratch + 0x200,
                  kEntry = kScratch + 0x300, kFactors = kScratch + 0x400, kSizes = kScratch + 0x500,
                  kNames = kScratch + 0x600, kColours = kScratch + 0x700, kTextures = kScratch + 0x800;
constexpr uint32_t kSetup = 5;

// A copy of the quad at the moment of a draw. The title reuses one set of vertices for each
// sprite, so the values have to be taken inside the fake and not after the run.
struct Draw {
    std::array<float, 4> x, y;
    std::array<uint32_t, 4> colour;
    uint32_t texture;
    std::array<uint32_t, 5> args;
};
// Corners 0 and 2 lie diagonally opposite, so their mean is the middle of the sprite.
std::array<float, 2> d_centre(const Draw& d) { return {(d.x[0] + d.x[2]) / 2, (d.y[0] + d.y[2]) / 2}; }

class SetupMarkerTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        test_guest_clear(0x3694E0, 0x80);
        storef32(0x2311D8, 0.0f);   // K0
        storef32(0x2311C8, 1.0f);   // K1
        storef32(0x2311E4, 4.0f);   // K4
        storef32(0x231FD8, 0.5f);   // K5
        storef32(0x2311DC, 2.0f);   // centre divisor
        // K2 turns an angle into a share of a right angle: the fade is 1 - 2/pi * acos(c), which
        // is 1 when facing the point and 0 at 90 degrees to it.
        storef64(0x232528, 2 / std::numbers::pi);  // K2
        storef64(0x232520, 1.0);                   // K3
        // Kind 2: three sprites along the line, the first at the centre.
        store32(kRow + 0, 3);
        store32(kRow + 4, kFactors);
        store32(kRow + 8, kSizes);
        store32(kRow + 12, kNames);
        store32(kRow + 16, kColours);
        const float factors[3] = {0.0f, 0.5f, 1.0f}, sizes[3] = {8.0f, 4.0f, 2.0f};
        for (uint32_t i = 0; i < 3; ++i) {
            storef32(kFactors + 4 * i, factors[i]);
            storef32(kSizes + 4 * i, sizes[i]);
            store32(kNames + 4 * i, 0x500000 + i);
            store32(kColours + 4 * i, 0xC0302010 + i);  // bytes 0x10 + i, 0x20, 0x30, 0xC0
            store32(kTextures + 4 * i, 0x7000 + i);
        }
        store32(kCamera + 4, kNode);
        storef32(kNode + 48, 0.0f);
        storef32(kNode + 52, 0.0f);
        storef32(kNode + 56, 0.6f);  // facing: c = 0.6 towards the entry
        storef32(kEntry + 0, 0.0f);
        storef32(kEntry + 4, 0.0f);
        storef32(kEntry + 8, 1.0f);
        // A non-zero word here is one of the conditions for drawing; the gate test sets it to 0.
        store32(kEntry + 0x50, 1);

        // The fakes read the fixture's members at call time, so a test can change a condition
        // after SetUp or between two draws.
        log.fake(gva::GetSetupId, [this](const CallLog::Call&) { return setup; });
        log.fake(gva::GetGameFlags, [this](const CallLog::Call&) { return flags; });
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return situation; });
        log.fake(gva::SetupGetWord50, [](const CallLog::Call&) { return load32(kEntry + 0x50); });
        log.fake(gva::SetupGetEntry, kEntry);
        log.fake(gva::EngGetRenderState, [](const CallLog::Call& c) {
            // Each saved value is 100 plus the state's number, so a restored value shows which
            // state it was read from, and a fixed value is easy to tell apart.
            store32(c.arg[1], 100 + c.arg[0]);
            return 0u;
        });
        log.fake(gva::EngSetRenderState, [this](const CallLog::Call& c) {
            states.push_back({c.arg[0], c.arg[1]});
            return 0u;
        });
        log.fake(gva::GetCurrentCamera, kCamera);
        log.fake(gva::ProjectPointToView, [this](const CallLog::Call& c) {
            // Keeps the point the title asked about and answers with the screen position the test
            // has chosen, so no real projection is involved.
            projected = {float(loadf32(c.arg[1])), float(loadf32(c.arg[1] + 4)), float(loadf32(c.arg[1] + 8))};
            storef32(c.arg[2], screen[0]);
            storef32(c.arg[2] + 4, screen[1]);
            return 0u;
        });
        log.fake(gva::EngGetFarScreenZ, [](const CallLog::Call&) {
            fld(0.75);
            return 0u;
        });
        log.fake(gva::GetCameraPointA, kPointA);
        // Stands in for both the 2 and the 3 component versions. The length is complete before
        // anything is written, and each component is read just before it is overwritten, so source
        // and destination may be the same vector. A zero vector gives zeros, not a division by
        // zero.
        auto normalise = [](unsigned n) {
            return [n](const CallLog::Call& c) {
                double sum = 0;
                for (unsigned k = 0; k < n; ++k) sum += double(loadf32(c.arg[1] + 4 * k)) * loadf32(c.arg[1] + 4 * k);
                const double len = std::sqrt(sum);
                for (unsigned k = 0; k < n; ++k)
                    storef32(c.arg[0] + 4 * k, len == 0 ? 0.0f : static_cast<float>(loadf32(c.arg[1] + 4 * k) / len));
                fld(static_cast<float>(len));
                return 0u;
            };
        };
        log.fake(gva::EngVec3Normalize, normalise(3));
        log.fake(gva::EngVec2Normalize, normalise(2));
        log.fake(gva::EngVec2Length, [](const CallLog::Call& c) {
            fld(static_cast<float>(std::hypot(loadf32(c.arg[0]), loadf32(c.arg[0] + 4))));
            return 0u;
        });
        log.fake(gva::GetCameraBufferWidth, [this](const CallLog::Call&) { return width; });
        log.fake(gva::GetCameraBufferHeight, 480);
        log.fake(gva::SlotObjectFindChild, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], 9u);
            // Names were numbered from 0x500000, so the difference is the sprite's index. It is
            // unsigned: a smaller name wraps to a huge index and is reported as missing, like one
            // at or above found.
            const uint32_t i = c.arg[1] - 0x500000;
            return i < found ? kTextures + 4 * i : 0u;
        });
        log.fake(gva::EngDraw2DIndexedPrimitive, [this](const CallLog::Call& c) {
            Draw d{};
            for (int k = 0; k < 4; ++k) {
                d.x[k] = loadf32(kVertices + 28 * k);
                d.y[k] = loadf32(kVertices + 28 * k + 4);
                d.colour[k] = load32(kVertices + 28 * k + 16);
                EXPECT_EQ(loadf32(kVertices + 28 * k + 8), 0.75f);
            }
            d.texture = states_since_draw_texture();
            // The log's call record is used for four arguments; the fifth is read at esp + 20,
            // past the return address and those four.
            d.args = {c.arg[0], c.arg[1], c.arg[2], c.arg[3], load32(cpu.esp + 20)};
            draws.push_back(d);
            return 0u;
        });
    }
    // Searches backwards for the latest value given to state 1, which is the texture in force when
    // the draw is made, or 0 if none was set.
    uint32_t states_since_draw_texture() const {
        for (auto it = states.rbegin(); it != states.rend(); ++it)
            if (it->first == 1) return it->second;
        return 0;
    }
    uint32_t setup = kSetup, flags = 0x10000000, situation = 0, width = 640, found = 3;
    std::array<float, 2> screen{350.0f, 280.0f};  // 50 pixels from the centre along (0.6, 0.8)
    std::array<float, 3> projected{};
    std::vector<std::pair<uint32_t, uint32_t>> states;
    std::vector<Draw> draws;
    CallLog log;
};

TEST_F(SetupMarkerTest, GatesChangeNoState) {
    struct Case {
        const char* name;
        // Each case breaks one condition and leaves the other three met, so a failure points at a
        // single gate.
        uint32_t flags, situation, setup, word50;
    } cases[] = {{"no flag", 0x0FFFFFFF, 0, kSetup, 1},
                 {"situation 3", 0x10000000, 3, kSetup, 1},
                 {"no set-up", 0x10000000, 0, 0, 1},
                 {"no set-up word", 0x10000000, 0, kSetup, 0}};
    for (const Case& c : cases) {
        flags = c.flags;
        situation = c.situation;
        setup = c.setup;
        store32(kEntry + 0x50, c.word50);
        call_guest_v(gva::DrawSetupMarker, {});
        // The recorded states are never cleared between cases, so a change made by an earlier case
        // would show up here too. No state is read either, which means the gates come before the
        // saving.
        EXPECT_TRUE(states.empty()) << c.name;
        EXPECT_EQ(log.count(gva::EngGetRenderState), 0u) << c.name;
    }
}

TEST_F(SetupMarkerTest, LookingAwayDrawsNothingInsideTheStateBracket) {
    // A negative facing component puts the point behind the view, more than 90 degrees from its
    // direction.
    storef32(kNode + 56, -0.5f);
    call_guest_v(gva::DrawSetupMarker, {});
    // The first eight pairs open the bracket and the last eight close it, even with nothing drawn.
    // States 20 and 12 get their saved values back (120 and 112), while the others are given fixed
    // ones.
    const std::vector<std::pair<uint32_t, uint32_t>> expect = {
        {6, 0}, {8, 0}, {12, 1}, {10, 5}, {11, 2}, {9, 1}, {2, 3}, {20, 1},
        {20, 120}, {6, 1}, {8, 1}, {12, 112}, {10, 5}, {11, 6}, {9, 6}, {2, 1}};
    EXPECT_EQ(states, expect);
    EXPECT_TRUE(draws.empty());
    // The quad is not set up on this path; that waits until there is something to draw.
    EXPECT_EQ(load32(kInitialised), 0u);
    // The set-up point with its second and third words swapped.
    storef32(kEntry + 4, 2.0f);
    call_guest_v(gva::DrawSetupMarker, {});
    // The entry now holds (0, 2, 1) and the projected point is (0, 1, 2). The projection was asked
    // for although the view looks away.
    EXPECT_EQ(projected, (std::array<float, 3>{0.0f, 1.0f, 2.0f}));
}

TEST_F(SetupMarkerTest, LaysTheRowFromTheCentreWithOnlyTheFirstSpriteFaded) {
    for (uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        // The second precision repeats the whole draw, so the records of the first must go or the
        // counts and the state list would double.
        states.clear();
        draws.clear();
        call_guest_v(gva::DrawSetupMarker, {});
        ASSERT_EQ(draws.size(), 3u);
        // With c = 0.6, acos is 0.9273 and the fade 0.4097, so the first sprite's alpha is 192 *
        // 0.4097 = 78.66, cut to 78.
        const float fade = static_cast<float>(1.0 - 2 / std::numbers::pi * std::acos(double(0.6f)));
        const uint32_t alpha0 = static_cast<uint32_t>(192 * double(fade));
        // The factors 0, 0.5 and 1 are multiplied by the 50 pixels between centre and point.
        // Sprite 1 thus lies at 320 + 0.6 * 25 = 335 and 240 + 0.8 * 25 = 260, and its size of 4
        // spans 333 to 337 across.
        const float along[3] = {0.0f, 25.0f, 50.0f}, half[3] = {4.0f, 2.0f, 1.0f};
        for (uint32_t i = 0; i < 3; ++i) {
            const Draw& d = draws[i];
            const float px = 320.0f + 0.6f * along[i], py = 240.0f + 0.8f * along[i];
            EXPECT_NEAR(d.x[0], px - half[i], 1e-4) << i;
            EXPECT_NEAR(d.y[0], py - half[i], 1e-4) << i;
            EXPECT_NEAR(d.x[2], px + half[i], 1e-4) << i;
            EXPECT_NEAR(d.y[2], py + half[i], 1e-4) << i;
            EXPECT_EQ(d.x[1], d.x[2]);
            EXPECT_EQ(d.y[1], d.y[0]);
            EXPECT_EQ(d.x[3], d.x[0]);
            EXPECT_EQ(d.y[3], d.y[2]);
            const uint32_t alpha = i == 0 ? alpha0 : 0xC0;
            // The table's bytes are red, green, blue, alpha from the lowest up, and the vertex
            // word has red and blue exchanged: 0xC0302010 becomes 0x102030 below the alpha.
            EXPECT_EQ(d.colour[0], alpha << 24 | (0x10 + i) << 16 | 0x2030) << i;
            EXPECT_EQ(d.colour[3], d.colour[0]);
            EXPECT_EQ(d.texture, load32(kTextures + 4 * i));
            EXPECT_EQ(d.args, (std::array<uint32_t, 5>{3, kVertices, 4, 0x2B3A18, 6}));
        }
        // Sprite 0 is drawn without and the others with state 6.
        std::vector<uint32_t> state6;
        for (auto [s, v] : states)
            if (s == 6) state6.push_back(v);
        // The first 0 comes from the opening bracket and the last 1 from the closing one; the
        // three between belong to the sprites.
        EXPECT_EQ(state6, (std::vector<uint32_t>{0, 0, 1, 1, 1}));
    }
}

TEST_F(SetupMarkerTest, QuadIsInitialisedOnceWithTheFirstFrameBufferSize) {
    call_guest_v(gva::DrawSetupMarker, {});
    // A changed width must have no effect: the centre was stored at the first draw as 640 / 2 =
    // 320, and the width is not asked for again.
    width = 1280;
    call_guest_v(gva::DrawSetupMarker, {});
    EXPECT_EQ(log.count(gva::GetCameraBufferWidth), 1u);
    EXPECT_EQ(load32(kInitialised), 1u);
    EXPECT_EQ(loadf32(kCentreX), 320.0f);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        // Compared as raw bits, so the check is exact and needs no decimal form of the value.
        EXPECT_EQ(load32(kVertices + 28 * k + 12), 0x3B5A740Eu);
        EXPECT_EQ(loadf32(kVertices + 28 * k + 20), uv[k][0]);
        EXPECT_EQ(loadf32(kVertices + 28 * k + 24), uv[k][1]);
    }
}

TEST_F(SetupMarkerTest, PointNearTheCentrePutsEverySpriteThere) {
    // The point is 3 pixels from the centre, less than the limit of 4, so the row has no length
    // and the factors no longer matter.
    screen = {323.0f, 240.0f};  // within K4 = 4
    call_guest_v(gva::DrawSetupMarker, {});
    ASSERT_EQ(draws.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(d_centre(draws[i]), (std::array<float, 2>{320.0f, 240.0f})) << i;
    }
}

TEST_F(SetupMarkerTest, MissingSpriteEndsTheRow) {
    // The third name is now not found, so two sprites are drawn. With found at 0 the very first
    // lookup fails and nothing is drawn.
    found = 2;
    call_guest_v(gva::DrawSetupMarker, {});
    EXPECT_EQ(draws.size(), 2u);
    found = 0;
    draws.clear();
    call_guest_v(gva::DrawSetupMarker, {});
    EXPECT_TRUE(draws.empty());
}
}  // namespace
