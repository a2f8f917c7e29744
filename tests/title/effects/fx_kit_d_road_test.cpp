#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxSpawnOneChildOnce_117255, 0x117255)
GUEST_EXTERN(FxLaunchKickInit, 0x1172F0)
GUEST_EXTERN(FxDampedSpawnerUpdate, 0x1173E3)
GUEST_EXTERN(FxFlashDoubleBurstUpdate, 0x117520)
GUEST_EXTERN(FxSwayEmitterInitA, 0x117592)
GUEST_EXTERN(FxSwayEmitterUpdateA, 0x117698)
GUEST_EXTERN(FxSwaySparkInit_1177A6, 0x1177A6)
GUEST_EXTERN(FxSwaySparkUpdate_1178AC, 0x1178AC)
GUEST_EXTERN(FxSpinDampInit_1179BA, 0x1179BA)
GUEST_EXTERN(FxRampDampUpdate_117A8E, 0x117A8E)
GUEST_EXTERN(FxLiftedSparkInit_117B22, 0x117B22)
GUEST_EXTERN(FxLiftedSparkUpdate_117C15, 0x117C15)
GUEST_EXTERN(FxSwaySparkInit_117CC8, 0x117CC8)
GUEST_EXTERN(FxSwaySparkUpdate_117DCE, 0x117DCE)

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;

namespace {
constexpr GuestVa kLaunchVelocity = 0x234F6C;

class FxKitDRoadTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        kit_services();
        // Title data: a head launched upwards at 3 a frame under a pull of -0.05 and a damping of
        // 0.99, whose exhaust runs while its speed measure is at least 0.5; every chance fails,
        // so the only copies are the exhaust, the head's kind-1 copy and kind 1's bursts.
        put_vec(kLaunchVelocity, {0.25f, 3, 0});
        guest_store<float>(0x23EC8C, 0.0f);
        guest_store<float>(0x231284, -0.05f);
        guest_store<float>(0x23EDC8, 0.99f);
        guest_store<float>(0x23EDC4, 0.5f);
        guest_store<float>(0x2313EC, 325.9493f);
        put_floats({0x231280, 0x23EC90, 0x23EDCC, 0x232144, 0x23EE08, 0x23ECF4, 0x23EDD0, 0x23EDEC, 0x23EDF0, 0x23ECF8,
                    0x23EE0C, 0x23EDF4, 0x23EDF8, 0x23ED2C, 0x23ECA0, 0x23EE14, 0x23EE10, 0x23EDE0});
        for (const GuestVa t : {0x234F9Cu, 0x234FD8u, 0x2350D0u, 0x2351E8u, 0x235238u, 0x2352A0u})
            put_words(t, 61);
        script_chance({0});
        record_through(gva::FxLiftedSparkInit_117B22, 1);
        group = kit(gva::FxSpawnOneChildOnce_117255,
                    {{gva::FxLaunchKickInit, gva::FxDampedSpawnerUpdate},
                     {gva::FxSpawnClonesInit_1174EB, gva::FxFlashDoubleBurstUpdate},
                     {gva::FxSwayEmitterInitA, gva::FxSwayEmitterUpdateA},
                     {gva::FxSwaySparkInit_1177A6, gva::FxSwaySparkUpdate_1178AC},
                     {gva::FxSpinDampInit_1179BA, gva::FxRampDampUpdate_117A8E},
                     {gva::FxLiftedSparkInit_117B22, gva::FxLiftedSparkUpdate_117C15},
                     {gva::FxSwaySparkInit_117CC8, gva::FxSwaySparkUpdate_117DCE}},
                    {10, 0, -5});
    }
    // The group's children counted by kind.
    std::array<size_t, 7> census() const {
        std::array<size_t, 7> n{};
        for (const GuestVa c : chain(group)) ++n.at(load8(c + kChildKind));
        return n;
    }
    // The multiple takes `self` made itself from log index `from` on: {kind, count} each.
    std::vector<std::vector<uint32_t>> bursts(GuestVa self, size_t from) const {
        std::vector<std::vector<uint32_t>> out;
        for (const FxCall& c : calls_of(gva::TakePoolObjects, from))
            if (c.return_va == self) out.push_back({c.args[1], c.args[2]});
        return out;
    }
    GuestVa group = 0;
};

// Effect D from its launch until the group is empty, the children counted by kind every frame:
// the kick init and the spawner leave three kind-5 copies in each frame the head is fast; at the
// head's age 100 its kind-1 copy, which clones 35 kind-2 copies at its start and releases 35
// kind-3 and 40 kind-6 copies at its age 2; every kind ends at its age limit.
TEST_F(FxKitDRoadTest, TheKitRunsFromItsLaunchUntilTheGroupIsEmpty) {
    frames(group, 1);
    const std::vector<FxCall> heads = calls_of(gva::TakePoolObjectOrSteal);
    ASSERT_EQ(heads.size(), 1u);
    const GuestVa head = chain(group).back();
    EXPECT_EQ(load8(head + kChildKind), 0u);
    EXPECT_EQ(load32(head + kChildFrame), 0x234F7Cu);
    EXPECT_EQ(bursts(gva::FxLaunchKickInit, 0), (std::vector<std::vector<uint32_t>>{{5, 3}}));
    EXPECT_EQ(census(), (std::array<size_t, 7>{1, 0, 0, 0, 0, 3, 0}));

    std::array<size_t, 7> peak{};
    unsigned frame = 1, fast_frames = 1, kind1_frame = 0, burst_frame = 0;
    size_t kind5_made = 3;
    while (!chain(group).empty() && frame < 400) {
        SCOPED_TRACE(testing::Message() << "frame " << frame + 1);
        const size_t from = calls().size();
        frames(group, 1);
        ++frame;
        const std::array<size_t, 7> now = census();
        for (size_t k = 0; k < 7; ++k) peak[k] = std::max(peak[k], now[k]);
        // The head's exhaust: three kind-5 copies in a fast frame, none else; no other copies of
        // kind 5.
        const auto exhaust = bursts(gva::FxDampedSpawnerUpdate, from);
        ASSERT_LE(exhaust.size(), 1u);
        if (!exhaust.empty()) {
            EXPECT_EQ(exhaust[0], (std::vector<uint32_t>{5, 3}));
            ++fast_frames;
            kind5_made += 3;
        }
        // The head's kind-1 copy at its age 100, in the call that marks it.
        for (const FxCall& t : calls_of(gva::TakePoolObject, from)) {
            if (t.return_va != gva::FxDampedSpawnerUpdate) continue;
            EXPECT_EQ(t.args[1], 1u);
            EXPECT_EQ(load_s16(head + kChildAge), 100);
            EXPECT_EQ(kind1_frame, 0u);
            kind1_frame = frame;
        }
        // Kind 1: 35 kind-2 clones at its start (the frame after it was made), the two bursts at
        // its age 2, all kind-3 ones first.
        const auto clones = bursts(gva::FxSpawnClonesInit_1174EB, from);
        if (!clones.empty()) {
            EXPECT_EQ(frame, kind1_frame + 1);
            EXPECT_EQ(clones, (std::vector<std::vector<uint32_t>>{{2, 35}}));
            EXPECT_EQ(now[2], 35u);
        }
        const auto flash = bursts(gva::FxFlashDoubleBurstUpdate, from);
        if (!flash.empty()) {
            EXPECT_EQ(frame, kind1_frame + 3);
            EXPECT_EQ(flash, (std::vector<std::vector<uint32_t>>{{3, 35}, {6, 40}}));
            EXPECT_EQ(now[3], 35u);
            EXPECT_EQ(now[6], 40u);
            burst_frame = frame;
        }
        // Nothing of kinds 3, 4 and 6 but the bursts (every chance fails).
        EXPECT_EQ(now[4], 0u);
        if (burst_frame == 0) {
            EXPECT_EQ(now[3] + now[6], 0u);
        }
    }
    EXPECT_TRUE(chain(group).empty());
    EXPECT_GT(kind1_frame, 100u);
    EXPECT_GT(burst_frame, kind1_frame);
    EXPECT_GT(fast_frames, 1u);
    EXPECT_EQ(peak[0], 1u);
    EXPECT_EQ(peak[1], 1u);
    EXPECT_EQ(peak[2], 35u);
    EXPECT_EQ(peak[3], 35u);
    EXPECT_EQ(peak[6], 40u);
    // Every kind-5 copy made ran its start.
    EXPECT_EQ(calls_of(gva::FxLiftedSparkInit_117B22).size(), kind5_made);
}
}  // namespace
