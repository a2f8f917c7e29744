#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxSpawnOneChildOnce_1156AF, 0x1156AF)
GUEST_EXTERN(FxLaunchTrailInit_11573F, 0x11573F)
GUEST_EXTERN(FxLaunchTrailUpdate_11582C, 0x11582C)
GUEST_EXTERN(FxSpinDampInit_115CD9, 0x115CD9)
GUEST_EXTERN(FxRampDampUpdate_115DAD, 0x115DAD)
GUEST_EXTERN(FxLiftedSparkInit_115E41, 0x115E41)
GUEST_EXTERN(FxSplitSparkInit, 0x11599F)
GUEST_EXTERN(FxSplitSparkUpdate, 0x115A84)
GUEST_EXTERN(FxSwaySparkNoCloneInit, 0x115B3F)
GUEST_EXTERN(FxSwaySparkNoCloneUpdate, 0x115BEA)

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;

namespace {
constexpr GuestVa kVelocity = 0x234518;

class FxKitRoadTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services(fx_test::kAllReal);
        // Title data: a head launched upwards at 3 a frame, pulled down and damped a little, that
        // trails while its speed measure is at least 0.5.
        put_vec(kVelocity, {0.25f, 3, 0});
        for (const GuestVa a : {0x234538u, 0x234748u, 0x234798u}) put_words(a, 51);
        guest_store<float>(0x2324AC, 0.0f);
        guest_store<float>(0x231284, -0.05f);
        guest_store<float>(0x23EDC8, 0.99f);
        guest_store<float>(0x23EDC4, 0.5f);
        put_floats({0x231280, 0x231238, 0x23128C, 0x231FC0, 0x23ED08, 0x23EDE0, 0x23ECBC, 0x23120C, 0x23ECF4, 0x23EDD0});
        guest_store<float>(0x2313EC, 325.9493f);
        record_through(gva::FxSpawnOneChildOnce_1156AF, 1);
        record_through(gva::FxLaunchTrailInit_11573F, 1);
        record_through(gva::FxLaunchTrailUpdate_11582C, 1);
        record_through(gva::FxLiftedSparkInit_115E41, 1);
        record_through(gva::FxSpawnClonesInit_115924, 1);
        group = kit(gva::FxSpawnOneChildOnce_1156AF, {{gva::FxLaunchTrailInit_11573F, gva::FxLaunchTrailUpdate_11582C},
                                                      {gva::FxSpawnClonesInit_115924, gva::FxColourTableResize_115959},
                                                      {gva::FxSplitSparkInit, gva::FxSplitSparkUpdate},
                                                      {gva::FxSwaySparkNoCloneInit, gva::FxSwaySparkNoCloneUpdate},
                                                      {gva::FxSpinDampInit_115CD9, gva::FxRampDampUpdate_115DAD},
                                                      {gva::FxLiftedSparkInit_115E41, gva::FxDriftSpawnUpdate_115F35}},
                    {10, 0, -5});
    }
    // The records of `kind` at age 0 in the group's chain: taken in the last frame, not run yet.
    std::set<GuestVa> fresh(uint32_t kind) const {
        std::set<GuestVa> out;
        for (const GuestVa c : chain(group))
            if (load8(c + kChildKind) == kind && load_s16(c + kChildAge) == 0) out.insert(c);
        return out;
    }
    std::set<GuestVa> records_of(GuestVa va, size_t from) const {
        std::set<GuestVa> out;
        for (size_t i = from; i < calls().size(); ++i)
            if (calls()[i].va == va) out.insert(calls()[i].args[0]);
        return out;
    }
    GuestVa group = 0;
};

bool holds(const std::vector<GuestVa>& list, GuestVa va) { return std::find(list.begin(), list.end(), va) != list.end(); }

// Frame 1: the launcher and the head's init (which leaves its first trail); from frame 2 on no
// group routine. Each frame's trail sparks run their init in the next frame, and at age 100 the
// head leaves two kind-1 clones and is released without being stepped again; the burst goes on
// through effect A's own kinds 1, 2 and 3. (A particle that becomes the first of the chain when
// the one before it is released waits a frame, as the group tick has it, so the head may reach
// 100 a few frames late.)
TEST_F(FxKitRoadTest, TheLauncherTheHeadAndItsTrailRunFrameByFrameUntilTheBurst) {
    frames(group, 1);
    EXPECT_EQ(calls_of(gva::FxSpawnOneChildOnce_1156AF).size(), 1u);
    ASSERT_EQ(calls_of(gva::FxLaunchTrailInit_11573F).size(), 1u);
    EXPECT_TRUE(calls_of(gva::FxLaunchTrailUpdate_11582C).empty());
    const GuestVa head = calls_of(gva::FxLaunchTrailInit_11573F)[0].args[0];
    EXPECT_EQ(get_vec(head + kChildPos)[0], 10.0f + f(head + kChildVel));  // launched at the group, then stepped
    std::set<GuestVa> trail = fresh(5);
    EXPECT_EQ(trail.size(), 3u);

    uint32_t frame = 1;
    unsigned trailing_frames = 0;
    while (load_s16(head + kChildAge) < 100 && frame < 150) {
        SCOPED_TRACE(frame);
        const size_t from = calls().size();
        frames(group, 1);
        ++frame;
        EXPECT_EQ(calls_of(gva::FxSpawnOneChildOnce_1156AF).size(), 1u);
        EXPECT_EQ(records_of(gva::FxLiftedSparkInit_115E41, from), trail);
        ASSERT_TRUE(holds(chain(group), head));
        trail = fresh(5);
        trailing_frames += !trail.empty();
    }
    ASSERT_EQ(load_s16(head + kChildAge), 100);
    EXPECT_GT(trailing_frames, 0u);
    EXPECT_LT(trailing_frames, frame - 1);  // the head slows below the threshold on its way

    // The update at age 100: the head leaves the chain at the frame's end, neither aged nor moved.
    const Vec3 pos = get_vec(head + kChildPos);
    const size_t updates = calls_of(gva::FxLaunchTrailUpdate_11582C).size();
    while (holds(chain(group), head) && frame < 150) {
        frames(group, 1);
        ++frame;
    }
    EXPECT_EQ(calls_of(gva::FxLaunchTrailUpdate_11582C).size(), updates + 1);
    EXPECT_EQ(load_s16(head + kChildAge), 100);
    EXPECT_EQ(get_vec(head + kChildPos), pos);
    EXPECT_TRUE(holds(free_list(), head));
    const std::set<GuestVa> burst = fresh(1);
    ASSERT_EQ(burst.size(), 2u);
    const size_t from = calls().size();
    frames(group, 1);
    EXPECT_EQ(records_of(gva::FxSpawnClonesInit_115924, from), burst);
    // Each kind-1 child clones itself 50 times as kind 2, whose starts in the next frame take five
    // kind-3 copies each.
    EXPECT_EQ(fresh(2).size(), 100u);
    frames(group, 1);
    EXPECT_EQ(fresh(3).size(), 500u);
}
}  // namespace
