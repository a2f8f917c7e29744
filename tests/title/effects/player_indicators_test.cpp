// The players' screen indicators under recording fakes of the camera, the game state, the players,
// the pads, the match slot, the projection, the view test and the quad pairs (the vector helpers
// are the landed ones unless a case scripts one): the hide outside the match state, the list of
// marked players, the hide branch, the indicator branch's substitute point, clamp, direction and
// visibility rules.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"
#include "title/effects/marker_names.h"
#include "title/engine/view/eng_view.h"
#include "title/math/math_names.h"

GUEST_EXTERN(Vec3Normalize, 0x06E5DD)
GUEST_EXTERN(Vec3AngleBetween, 0x06E87C)
GUEST_EXTERN(Vec3Cross, 0x06E2EE)
GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(Vec3AngleXY, 0x06E8FB)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(GetCameraPointA, 0x0982F6)
GUEST_EXTERN(GetCameraPointB, 0x098300)
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetPlayerPad, 0x0734B0)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetModelPartPos, 0x08F330)
GUEST_EXTERN(GetMatchSlot3, 0x097F87)
GUEST_EXTERN(TestGameFlags, 0x098030)
GUEST_EXTERN(GetSideLastPlayer, 0x0D75FE)
GUEST_EXTERN(GetControllerSlotWord2, 0x0B836C)
GUEST_EXTERN(ViewProjectPointPixelsCopy, 0x160FD1)
GUEST_EXTERN(HideQuadPair, 0x0C4341)
GUEST_EXTERN(ShowQuadPair, 0x0C439C)
GUEST_EXTERN(PlaceQuadPair, 0x0C4475)

using namespace effects_test;
using namespace guest::markers;
using fx_test::FxCall;

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr GuestVa kPlayers = 0x00540000, kPointA = 0x00560000, kPointB = 0x00560010, kCamera = 0x00570000;
constexpr GuestVa kAngleBound = 0x2311F0, kOffsetX = 0x23EFA0, kOffsetY = 0x232338, kClampLow = 0x23207C;
constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr float kStraightDown = std::bit_cast<float>(0xBFC90FDBu);

struct Quads {
    GuestVa va;
    uint32_t slot, which;
    bool operator==(const Quads&) const = default;
};

class PlayerIndicatorsTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        storef32(kOffsetX, 8.0f);
        storef32(kOffsetY, 4.0f);
        storef32(kClampLow, 16.0f);
        put_vec(kPointA, {5, 3, 7});
        put_vec(kPointB, {5, 3, 17});
        for (uint32_t i = 0; i < 3; ++i) store32(kIndicatorPlayers + 4 * i, 0);
        store32(kIndicatorPlayers + 12, 0x5EED5EEDu);
        for (uint32_t s = 0; s < 21; ++s) store8(kIndicatorCaseBytes + s, 0);
        record(gva::GetCameraBufferWidth, 0, [](const FxCall&) { cpu.eax = kWidth; });
        record(gva::GetCameraBufferHeight, 0, [](const FxCall&) { cpu.eax = kHeight; });
        record(gva::GetGameState, 0, [this](const FxCall&) { cpu.eax = state; });
        record(gva::GetMatchSituation, 0, [this](const FxCall&) { cpu.eax = situation; });
        record(gva::GetCameraPointA, 0, [](const FxCall&) { cpu.eax = kPointA; });
        record(gva::GetCameraPointB, 0, [](const FxCall&) { cpu.eax = kPointB; });
        record(gva::GetCurrentCamera, 0, [this](const FxCall&) { cpu.eax = camera; });
        record(gva::GetPlayer, 1, [](const FxCall& c) { cpu.eax = c.args[0] < 22 ? player(c.args[0]) : 0; });
        record(gva::GetPlayerPad, 1, [this](const FxCall& c) {
            auto it = pads.find(index_of(c.args[0]));
            cpu.eax = it == pads.end() ? kNone : it->second;
        });
        record(gva::GetControllerSlotWord2, 1, [this](const FxCall& c) { cpu.eax = static_cast<uint32_t>(word2[c.args[0]]); });
        record(gva::GetMatchSlot3, 0, [this](const FxCall&) { cpu.eax = slot3; });
        record(gva::TestGameFlags, 1, [this](const FxCall& c) { cpu.eax = (flags & c.args[0]) == c.args[0] ? 1 : 0; });
        record(gva::GetSideLastPlayer, 1, [](const FxCall& c) { cpu.eax = player(index_of(c.args[0]) < 11 ? 10 : 21); });
        record(gva::GetModelPartPos, 3, [this](const FxCall& c) { put_vec(c.args[2], positions[index_of(c.args[0])]); });
        // The projection: screen (x, y) = the point's (x, z).
        record(
            gva::ViewProjectPointPixelsCopy, 3,
            [](const FxCall& c) {
                const Vec3 p = c.vecs[0];
                put_vec(c.args[2], {p[0], p[2], 1});
            },
            {1});
        record(
            gva::EngViewTestSphere, 2,
            [this](const FxCall& c) {
                radii.push_back(guest_load<float>(c.args[1] + 12));
                cpu.eax = view;
            },
            {1});
        record(gva::HideQuadPair, 2);
        record(gva::ShowQuadPair, 2);
        record(gva::PlaceQuadPair, 4);
        for (GuestVa va : {gva::Vec3Normalize, gva::Vec3Cross, gva::Vec3Length, gva::CosFast, gva::Vec3AngleXY, gva::AbsF})
            record_through(va, 1);
        record_through(gva::Vec3AngleBetween, 2, {0, 1});
    }
    static GuestVa player(uint32_t i) { return kPlayers + 800 * i; }
    static uint32_t index_of(GuestVa p) { return (p - kPlayers) / 800; }
    void run() { call_guest_v(gva::FrameOverlayStep, {}); }
    std::vector<Quads> quads(size_t from = 0) const {
        std::vector<Quads> q;
        for (size_t i = from; i < calls().size(); ++i) {
            const FxCall& c = calls()[i];
            if (c.va == gva::HideQuadPair || c.va == gva::ShowQuadPair) q.push_back({c.va, c.args[0], c.args[1]});
        }
        return q;
    }
    std::vector<uint32_t> list() const {
        return {load32(kIndicatorPlayers), load32(kIndicatorPlayers + 4), load32(kIndicatorPlayers + 8)};
    }
    // One pad-controlled player, 4, by pad 1 with second side word 0, at `at`.
    void one_player(const Vec3& at) {
        pads = {{4, 1}};
        word2[1] = 0;
        positions[4] = at;
        store32(kIndicatorPlayers + 4, 4);
        store32(kIndicatorPlayers + 8, 4);
    }

    uint32_t state = 7, situation = 3, camera = kCamera, slot3 = kNone, flags = 0x10000018, view = 1;
    std::map<uint32_t, uint32_t> pads;  // player -> pad
    std::map<uint32_t, int32_t> word2;  // pad -> second side word
    std::map<uint32_t, Vec3> positions;
    std::vector<float> radii;
};

// Outside game state 7 both quads of slots 0 to 2 are hidden and nothing else happens.
TEST_F(PlayerIndicatorsTest, OutsideTheMatchStateSlots0To2AreHidden) {
    state = 4;
    run();
    EXPECT_EQ(quads(), (std::vector<Quads>{{gva::HideQuadPair, 0, 0}, {gva::HideQuadPair, 1, 0}, {gva::HideQuadPair, 2, 0}}));
    EXPECT_TRUE(calls_of(gva::GetPlayer).empty());
    EXPECT_TRUE(calls_of(gva::PlaceQuadPair).empty());
}

// The pad-controlled players in index order, at most three (the word after the list is kept);
// slot 4 hidden for each player without a pad; entry 2 replaced by the slot-3 player. The hide
// branch (by the case byte, and for situations outside 2..22) hides each entry's slot: the pad's
// second side word, 4 for entry 2 while slot 3 holds a player, nothing for -1 or a word outside 0..4.
TEST_F(PlayerIndicatorsTest, TheListAndTheHideBranch) {
    pads = {{3, 0}, {7, 1}, {12, 2}, {15, 3}};
    word2 = {{0, 1}, {1, -2}, {2, 0}, {3, 0}};
    store8(kIndicatorCaseBytes + 9 - 2, 1);
    situation = 9;
    run();
    EXPECT_EQ(list(), (std::vector<uint32_t>{3, 7, 12}));
    EXPECT_EQ(load32(kIndicatorPlayers + 12), 0x5EED5EEDu);
    std::vector<Quads> want(18, {gva::HideQuadPair, 4, 0});
    want.push_back({gva::HideQuadPair, 1, 0});  // player 3: pad 0, word 1
    want.push_back({gva::HideQuadPair, 0, 0});  // player 12: pad 2, word 0 (player 7's word -2 skipped)
    EXPECT_EQ(quads(), want);
    EXPECT_TRUE(calls_of(gva::TestGameFlags).empty());

    for (uint32_t s : {1u, 23u}) {
        situation = s;
        slot3 = 20;
        word2[0] = 7;  // outside the slots: skipped
        const size_t from = calls().size();
        run();
        EXPECT_EQ(list(), (std::vector<uint32_t>{3, 7, 20}));
        const std::vector<Quads> q = quads(from);
        EXPECT_EQ(q.back(), (Quads{gva::HideQuadPair, 4, 0})) << s;
        EXPECT_EQ(q.size(), 19u) << s;
        EXPECT_TRUE(calls_of(gva::PlaceQuadPair, from).empty());
    }
}

// The indicator branch needs all of 0x10000018, and a current camera: without either nothing is
// tested or placed.
TEST_F(PlayerIndicatorsTest, TheIndicatorBranchNeedsItsFlagsAndACamera) {
    one_player({50, 0, 100});
    for (uint32_t f : {0x10000010u, 0x00000018u}) {
        flags = f;
        run();
    }
    flags = 0x10000018;
    camera = 0;
    run();
    EXPECT_TRUE(calls_of(gva::PlaceQuadPair).empty());
    EXPECT_TRUE(calls_of(gva::EngViewTestSphere).empty());
    EXPECT_TRUE(calls_of(gva::ViewProjectPointPixelsCopy).empty());
}

// A point in front: placed at the projection less the offsets, with the fixed direction when the
// clamp moves nothing; a point beyond the edges held at 30 and at the size less 30 and the bound,
// its direction from the clamped to the projected point; the sphere of radius 5 at the point.
TEST_F(PlayerIndicatorsTest, PlacementClampAndDirection) {
    one_player({50, 0, 100});
    run();
    auto places = calls_of(gva::PlaceQuadPair);
    ASSERT_EQ(places.size(), 3u);  // all three entries list player 4
    EXPECT_EQ(places[0].argf(0), 42.0f);
    EXPECT_EQ(places[0].argf(1), 96.0f);
    EXPECT_EQ(places[0].argf(2), static_cast<float>(static_cast<double>(kStraightDown) + guest_load<float>(kAngleBound)));
    EXPECT_EQ(places[0].args[3], 0u);
    EXPECT_EQ(calls_of(gva::Vec3AngleXY).size(), 0u);
    EXPECT_EQ(radii.at(0), 5.0f);
    EXPECT_EQ(calls_of(gva::EngViewTestSphere).at(0).vecs[0], (Vec3{50, 0, 100}));

    positions[4] = {2, 0, 1000};
    script_f(gva::Vec3AngleXY, 1, {0.75});
    const size_t from = calls().size();
    run();
    places = calls_of(gva::PlaceQuadPair, from);
    const float bound_x = static_cast<float>(kWidth - 30.0 - 16.0), bound_y = static_cast<float>(kHeight - 30.0 - 16.0);
    EXPECT_EQ(places[0].argf(0), 30.0f);
    EXPECT_EQ(places[0].argf(1), bound_y);
    const FxCall angle = calls_of(gva::Vec3AngleXY, from).at(0);
    EXPECT_EQ(guest_load<float>(angle.args[0]), 30.0f - (2.0f - 8.0f));
    EXPECT_EQ(guest_load<float>(angle.args[0] + 4), bound_y - (1000.0f - 4.0f));
    EXPECT_EQ(places[0].argf(2), static_cast<float>(0.75 + guest_load<float>(kAngleBound)));
    EXPECT_EQ(guest_load<float>(kIndicatorAngle), places[2].argf(2));

    positions[4] = {900, 0, -5};
    const size_t far = calls().size();
    run();
    places = calls_of(gva::PlaceQuadPair, far);
    EXPECT_EQ(places[0].argf(0), bound_x);
    EXPECT_EQ(places[0].argf(1), 30.0f);
}

// The substitute point beside camera point A at or above the angle bound (or for a NaN angle):
// C = D x (0, 1, 0) scaled by 1000.5 x |V| x cos(angle C, V), on the ground plane.
TEST_F(PlayerIndicatorsTest, TheSubstitutePointAtOrAboveTheAngleBound) {
    one_player({50, 0, 100});
    const double bound = guest_load<float>(kAngleBound);
    const struct {
        double angle;
        bool substitute;
    } cases[] = {{std::nextafter(bound, 0.0), false}, {bound, true}, {std::numeric_limits<double>::quiet_NaN(), true}};
    for (const auto& c : cases) {
        script_f(gva::AbsF, 1, {c.angle});
        script_f(gva::Vec3Length, 1, {2.0});
        script_f(gva::CosFast, 1, {0.5});
        const size_t from = calls().size();
        run();
        const FxCall projected = calls_of(gva::ViewProjectPointPixelsCopy, from).at(0);
        // D = B - A normalised is (0, 0, 1): C = (-1, 0, 0), the offset (-1000.5, 0, 0).
        // (The landed normalisation leaves D a little short of unit length.)
        const Vec3 p = projected.vecs[0];
        if (c.substitute) {
            EXPECT_NEAR(p[0], 5 - 1000.5f, 0.01f);
            EXPECT_EQ(p[1], 0.0f);
            EXPECT_EQ(p[2], 7.0f);
        } else {
            EXPECT_EQ(p, (Vec3{50, 0, 100})) << c.angle;
        }
        EXPECT_EQ(calls_of(gva::Vec3Cross, from).size(), c.substitute ? 3u : 0u);
    }
}

// Visibility by the view test: inside hides, outside shows, crossing keeps; reversed in
// situations 15 and 22 (which mark the side's last player); the slot-3 entry inside keeps its
// second quad; the quads are placed whatever their visibility.
TEST_F(PlayerIndicatorsTest, VisibilityByTheViewTest) {
    pads = {{4, 1}};
    word2[1] = 1;
    positions[4] = {50, 0, 100};
    positions[10] = {60, 0, 110};
    positions[20] = {70, 0, 120};
    store32(kIndicatorPlayers + 4, 20);  // not pad-controlled: skipped
    const struct {
        uint32_t situation, view;
        bool slot3;
        std::vector<Quads> want;  // after the list's hides of slot 4
    } cases[] = {
        {3, 2, false, {{gva::HideQuadPair, 1, 0}}},
        {3, 0, false, {{gva::ShowQuadPair, 1, 0}}},
        {3, 1, false, {}},
        {15, 2, false, {{gva::ShowQuadPair, 1, 0}}},
        {22, 0, false, {{gva::HideQuadPair, 1, 0}}},
        {15, 1, false, {}},
        {3, 2, true, {{gva::HideQuadPair, 1, 0}, {gva::ShowQuadPair, 4, 1}, {gva::HideQuadPair, 4, 2}}},
        {3, 0, true, {{gva::ShowQuadPair, 1, 0}, {gva::ShowQuadPair, 4, 0}}},
        {22, 2, true, {{gva::ShowQuadPair, 1, 0}, {gva::ShowQuadPair, 4, 0}}},
    };
    for (const auto& c : cases) {
        situation = c.situation;
        view = c.view;
        slot3 = c.slot3 ? 20 : kNone;
        store32(kIndicatorPlayers + 8, 20);
        const size_t from = calls().size();
        run();
        std::vector<Quads> q = quads(from);
        q.erase(q.begin(), q.begin() + 21);  // 21 players without a pad
        EXPECT_EQ(q, c.want) << c.situation << " " << c.view << " " << c.slot3;
        const auto places = calls_of(gva::PlaceQuadPair, from);
        ASSERT_EQ(places.size(), c.slot3 ? 2u : 1u) << c.situation;
        EXPECT_EQ(places.back().args[3], c.slot3 ? 4u : 1u);
        // Situations 15 and 22 mark the last player of the player's side.
        const bool last = c.situation == 15 || c.situation == 22;
        const FxCall sphere = calls_of(gva::EngViewTestSphere, from).at(0);
        EXPECT_EQ(sphere.vecs[0], last ? (Vec3{60, 0, 110}) : (Vec3{50, 0, 100}));
    }
}
}  // namespace
