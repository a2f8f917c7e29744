// The view director of play: what each case of the situation switch does to every view and when
// it aims them, and the placement of the scene-node view by the period and the placement index.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;

enum class Action { kReset, kDirect, kPlace, kNothing };

Action action_of(GuestVa va) {
    switch (va) {
        case 0x0A2869:
        case 0x0A28B6:
            return Action::kReset;
        case 0x0A29DC:
            return Action::kPlace;
        case 0x0A29B8:
        case 0x0A29D6:
        case 0x0A29D8:
        case 0x0A29DA:
        case 0x0A2A13:
            return Action::kNothing;
        default:
            return Action::kDirect;
    }
}

class DirectorTest : public CameraDirectorTest {
protected:
    void SetUp() override {
        CameraDirectorTest::SetUp();
        make_view_states(false);
    }
    static void situation(uint32_t now, uint32_t before) {
        store32(kMatchSituation, now);
        store32(kPrevMatchSituation, before);
    }
    void run() {
        log.clear();
        resets.clear();
        call_guest_v(gva::RunCameraViewDirector, {});
    }
    // The calls of the director's neighbours, as (address, state) pairs in order.
    std::vector<std::pair<GuestVa, GuestVa>> calls() const {
        std::vector<std::pair<GuestVa, GuestVa>> v;
        for (const CallLog::Call& c : log.calls()) v.push_back({c.va, c.arg[0]});
        return v;
    }
    // What a frame of `action` calls for every view: the action's routine (view 2 excepted), then
    // the aim.
    static std::vector<std::pair<GuestVa, GuestVa>> expected(Action action) {
        std::vector<std::pair<GuestVa, GuestVa>> v;
        for (uint32_t i = 0; i < kViews; ++i) {
            const GuestVa s = state(i);
            if (load32(s + kStateId) != 2) {
                if (action == Action::kReset) v.push_back({gva::ResetCameraViewState, s});
                if (action == Action::kDirect) v.push_back({gva::DirectCameraView, s});
                if (action == Action::kPlace) v.push_back({gva::PlaceSceneNodeView, s});
            }
            v.push_back({gva::AimCameraView, s});
        }
        return v;
    }
    static std::vector<uint32_t> entry_words(uint32_t i) {
        std::vector<uint32_t> w(kViewDefWords);
        for (uint32_t k = 0; k < kViewDefWords; ++k) w[k] = load32(def(i) + 4 * k);
        return w;
    }
};

TEST_F(DirectorTest, EveryCaseActsOnTheViewsAndAimsThem) {
    // The case table as the title has it, and once permuted: the handlers are found by address.
    const std::vector<std::vector<uint32_t>> orders = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        {16, 9, 3, 12, 0, 7, 14, 5, 1, 11, 2, 15, 8, 4, 13, 6, 10},
    };
    for (const auto& order : orders) {
        write_situation_cases(order);
        for (GuestVa va : kSituationCaseVas) {
            route_situation(9, va);
            // On the frame the situation changes to it.
            situation(9, 8);
            run();
            EXPECT_EQ(calls(), expected(action_of(va))) << std::hex << va;
            // On a later frame of the same situation the reset cases only aim.
            situation(9, 9);
            run();
            const Action later = action_of(va) == Action::kReset ? Action::kNothing : action_of(va);
            EXPECT_EQ(calls(), expected(later)) << std::hex << va;
        }
    }
}

TEST_F(DirectorTest, ASituationOutsideTheTableIsDirected) {
    for (uint32_t w = 0; w <= 26; ++w) route_situation(w, 0x0A29B8);
    for (uint32_t w : {27u, 200u, 0xFFFFFFFFu, 0x80000000u}) {
        situation(w, 3);
        run();
        EXPECT_EQ(calls(), expected(Action::kDirect)) << w;
    }
    // Inside the table the bytes hold.
    situation(26, 3);
    run();
    EXPECT_EQ(calls(), expected(Action::kNothing));
}

TEST_F(DirectorTest, AResetPassesTheEntryOfTheSameIndex) {
    route_situation(4, 0x0A28B6);
    // State 5 carries view id 9: it is still reset from entry 5, not looked up by id. State 6 is
    // view 2, never reset.
    store32(state(5) + kStateId, 9);
    store32(state(6) + kStateId, 2);
    situation(4, 0);
    // Copying the entries onto the stack leaves the caller's ebx, esi and edi as they were.
    const CallerRegisters regs;
    run();
    regs.expect_kept(gva::RunCameraViewDirector);
    size_t directed = 0;
    for (uint32_t i = 0; i < kViews; ++i) directed += load32(state(i) + kStateId) != 2;
    ASSERT_EQ(resets.size(), directed);
    size_t r = 0;
    for (uint32_t i = 0; i < kViews; ++i) {
        if (load32(state(i) + kStateId) == 2) continue;
        EXPECT_EQ(resets[r++], entry_words(i)) << i;
    }
    // The stack is as it was: every view aimed with its own state.
    EXPECT_EQ(calls(), expected(Action::kReset));
}

TEST_F(DirectorTest, OnlyTheTableCountOfViewsIsWalked) {
    route_situation(5, 0x0A2903);
    situation(5, 5);
    store32(kViewDefCount, 3);
    run();
    EXPECT_EQ(log.count(gva::AimCameraView), 3u);
    store32(kViewDefCount, 0xFFFFFFFF);  // negative: none
    run();
    EXPECT_TRUE(log.calls().empty());
}

// The scene-node view's placement.
class PlaceSceneNodeTest : public CameraDirectorTest {
protected:
    static constexpr GuestVa kState = 0x00448000;
    static constexpr Vec3w kMarked{0xA5A5A5A1, 0xA5A5A5A2, 0xA5A5A5A3};
    void SetUp() override {
        CameraDirectorTest::SetUp();
        test_guest_clear(kState, kViewStateSize);
        for (uint32_t field : {kStateEye, kStateLookAt, kStateUp}) {
            store32(kState + field + 0, kMarked.x);
            store32(kState + field + 4, kMarked.y);
            store32(kState + field + 8, kMarked.z);
        }
        store32(kFlowMatchPeriod, 2);
        built.emplace(gva::PlaceSceneNodeView);
    }
    static void place() { call_guest_v(gva::PlaceSceneNodeView, {kState}); }
    static bool untouched() {
        for (uint32_t field : {kStateEye, kStateLookAt, kStateUp})
            if (!(load_words(kState + field) == kMarked)) return false;
        return true;
    }
    // The placement itself, built over the fixture's fake.
    std::optional<BuiltRoutine> built;
};

TEST_F(PlaceSceneNodeTest, WithoutModeOneNodeOrIndexTheViewStaysAsItIs) {
    node_at({100, 5, 200});
    state_b_mode = 3;
    place();
    EXPECT_TRUE(untouched());
    state_b_mode = 1;
    scene_node = 0;
    place();
    EXPECT_TRUE(untouched());
    scene_node = kSceneNode;
    for (uint32_t k : {6u, 0xFFFFFFFFu}) {
        store32(kScenePlacement, k);
        place();
        EXPECT_TRUE(untouched()) << k;
    }
}

TEST_F(PlaceSceneNodeTest, PeriodFourPlacesTheEyeWhateverTheIndex) {
    store32(kFlowMatchPeriod, 4);
    node_at({100, 5, 200});
    for (uint32_t k : {0u, 5u, 6u, 0xFFFFFFFFu}) {
        store32(kScenePlacement, k);
        place();
        EXPECT_EQ(load_vec(kState + kStateEye), (Vec3f{1440, 100, -864})) << k;
        EXPECT_EQ(load_vec(kState + kStateLookAt), (Vec3f{100, 40, 200})) << k;
        EXPECT_EQ(load_vec(kState + kStateUp), (Vec3f{0, 1, 0})) << k;
    }
}

TEST_F(PlaceSceneNodeTest, TheSixPlacementsAroundTheNode) {
    // A threshold of its own shows it is read; x below it, exactly at it, and NaN.
    constexpr float kThreshold = 5.0f;
    storef32(kZero, kThreshold);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float z = -123.3f, f = kDistanceFactorValue;
    struct Row {
        GuestVa va;
        float x;
        Vec3w eye;
    };
    auto w = [](float a, float b, float c) { return words({a, b, c}); };
    const float below = 0.1f, at = kThreshold;
    const Row rows[] = {
        {0x0A2C1E, below, w(below + 400.0f, 200, z)},  {0x0A2C99, below, w(below - 400.0f, 200, z)},
        {0x0A2D14, below, w(-1800, 200, 1080)},        {0x0A2D14, at, w(1800, 200, 1080)},
        {0x0A2D14, nan, w(-1800, 200, 1080)},          {0x0A2DB0, below, w(-1350, 200, 0)},
        {0x0A2DB0, at, w(1350, 200, 0)},               {0x0A2DB0, nan, w(-1350, 200, 0)},
        {0x0A2E4C, below, w(-1350, 200, -540)},        {0x0A2E4C, at, w(1350, 200, -540)},
        {0x0A2E4C, nan, w(-1350, 200, -540)},          {0x0A2EE8, below, w(below * f, 10, z * f)},
    };
    // The table as the title has it, and once permuted.
    for (const std::vector<uint32_t>& order : {std::vector<uint32_t>{0, 1, 2, 3, 4, 5}, {5, 3, 0, 4, 2, 1}}) {
        write_placement_cases(order);
        for (const Row& r : rows) {
            uint32_t k = 0;
            while (kPlacementCaseVas[order[k]] != r.va) ++k;
            store32(kScenePlacement, k);
            node_at({r.x, 77, z});
            place();
            EXPECT_EQ(load_words(kState + kStateEye), r.eye) << std::hex << r.va << " " << r.x;
            // The look-at takes the node's x as it stands (a NaN too) and never its height.
            EXPECT_EQ(load_words(kState + kStateLookAt), (Vec3w{std::bit_cast<uint32_t>(r.x), bits(40), bits(z)}));
            EXPECT_EQ(load_vec(kState + kStateUp), (Vec3f{0, 1, 0}));
        }
    }
}
}  // namespace
