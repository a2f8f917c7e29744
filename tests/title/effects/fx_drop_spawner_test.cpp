// The drop spawner: its carry and the frames it emits on, run through the group tick; the
// threshold paid when the pool refuses; a NaN carry; the drop it places; the carry a restart
// keeps.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxDropSpawnerGroup, 0x119148)

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;
using fx_test::FxRun;

namespace {
constexpr GuestVa kRate = 0x2324AC, kThreshold = 0x2311C8;  // the threshold is the fixture's 1.0
constexpr uint32_t kKept = 0x5A5A5A5A;

class FxDropSpawnerTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        record_through(gva::Vec4Zero, 1);
        guest_store<float>(kRate, 0.25f);
        ASSERT_EQ(f(kThreshold), 1.0f);
    }
    // A group of the spawner whose drops (kind 0) log their init, with its carry at `carry`.
    GuestVa spawner(float carry) {
        const GuestVa g = kit(gva::FxDropSpawnerGroup, {{callback("drop init"), callback("drop update")}});
        guest_store<float>(g + kGroupCarry, carry);
        return g;
    }
    // The frames (the group's step counter) on which a drop ran its init.
    std::vector<uint32_t> drop_frames() const {
        std::vector<uint32_t> out;
        for (const fx_test::FxRun& r : runs())
            if (r.name == "drop init") out.push_back(r.step);
        return out;
    }
};

// 0.25 a frame against a threshold of 1.0: from 0 a drop every fourth frame; from 2.5 the surplus
// makes drops on the first three frames, then every fourth. A drop the group routine places runs
// its init in the same frame.
TEST_F(FxDropSpawnerTest, TheCarryEmitsOneDropOnEachFrameItReachesTheThreshold) {
    const struct {
        float carry;
        unsigned frames;
        std::vector<uint32_t> drops;
    } cases[] = {{0.0f, 12, {4, 8, 12}}, {2.5f, 10, {1, 2, 3, 6, 10}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.carry);
        clear_runs();
        const GuestVa g = spawner(c.carry);
        float carry = c.carry;
        for (unsigned i = 1; i <= c.frames; ++i) {
            frames(g, 1);
            carry += 0.25f;
            if (carry >= 1.0f) carry -= 1.0f;
            EXPECT_EQ(f(g + kGroupCarry), carry) << "frame " << i;
        }
        EXPECT_EQ(drop_frames(), c.drops);
        EXPECT_EQ(chain(g).size(), c.drops.size());
    }
}

// With the pool empty the threshold is paid all the same and nothing is drawn; a NaN carry never
// reaches the threshold and asks the pool nothing.
TEST_F(FxDropSpawnerTest, AnEmptyPoolStillPaysTheThresholdAndANaNCarryNeverEmits) {
    const GuestVa g = new_group(kFlagOwnPos);
    store32(kCurrentGroup, g);
    keep_free(0);
    guest_store<float>(g + kGroupCarry, 1.5f);
    run(gva::FxDropSpawnerGroup, g);
    EXPECT_EQ(f(g + kGroupCarry), 0.75f);
    EXPECT_EQ(order(), std::vector<GuestVa>{gva::TakePoolObjectOrSteal});

    const size_t from = calls().size();
    guest_store<float>(g + kGroupCarry, std::numeric_limits<float>::quiet_NaN());
    guest_store<float>(kRate, 5.0f);
    for (int i = 0; i < 5; ++i) run(gva::FxDropSpawnerGroup, g);
    EXPECT_TRUE(std::isnan(f(g + kGroupCarry)));
    EXPECT_TRUE(order_since(from).empty());
}

// The carry is compared as the sum stands on the x87 stack: under double precision a sum just
// below the threshold stays below it although its store rounds up to the threshold, which the
// next frame then pays; under single precision the sum itself rounds up and pays at once.
TEST_F(FxDropSpawnerTest, TheSumIsComparedBeforeItsStoreRounds) {
    const float carry = std::nextafter(1.0f, 0.0f), rate = std::ldexp(3.0f, -26);  // 1 - 2^-24, 3 x 2^-26
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        SCOPED_TRACE(pc);
        cpu.x87_control = pc;
        const GuestVa g = new_group(kFlagOwnPos);
        store32(kCurrentGroup, g);
        guest_store<float>(kRate, rate);
        guest_store<float>(g + kGroupCarry, carry);
        const size_t from = calls().size();
        run(gva::FxDropSpawnerGroup, g);
        if (pc == kPcDouble) {
            EXPECT_TRUE(order_since(from).empty());
            EXPECT_EQ(f(g + kGroupCarry), 1.0f);
            run(gva::FxDropSpawnerGroup, g);
        }
        EXPECT_EQ(calls_of(gva::TakePoolObjectOrSteal, from).size(), 1u);
        EXPECT_EQ(chain(g).size(), 1u);
    }
}

// The drop: x from the first spread, height 1000, z from the second, the velocity slot's four
// words cleared, kind 0, size 0.75; the other fields keep what the pool's record held.
TEST_F(FxDropSpawnerTest, TheDropLiesStillAtHeight1000OverARandomPoint) {
    const GuestVa g = new_group(kFlagOwnPos);
    store32(kCurrentGroup, g);
    const GuestVa head = load32(kChildFreeHead);
    for (uint32_t w = 0; w < kChildNext; w += 4) store32(head + w, kKept);
    store8(head + kChildKind, 7);
    script_spread({-123.5, 456.25});
    guest_store<float>(g + kGroupCarry, 0.75f);
    run(gva::FxDropSpawnerGroup, g);
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::TakePoolObjectOrSteal, gva::RandomSpread, gva::RandomSpread,
                                             gva::Vec4Zero}));
    for (const FxCall& c : calls_of(gva::RandomSpread)) EXPECT_EQ(c.argf(0), 1000.0f);
    EXPECT_EQ(calls_of(gva::Vec4Zero)[0].args[0], head + kChildVel);
    ASSERT_EQ(chain(g), std::vector<GuestVa>{head});
    EXPECT_EQ(get_vec(head + kChildPos), (Vec3{-123.5f, 1000, 456.25f}));
    for (uint32_t w = 0; w < 16; w += 4) EXPECT_EQ(load32(head + kChildVel + w), 0u) << w;
    EXPECT_EQ(load8(head + kChildKind), 0u);
    EXPECT_EQ(f(head + kChildSize), 0.75f);
    EXPECT_EQ(load32(head + kChildColour), kKept);
    EXPECT_EQ(load32(head + kChildFrame), kKept);
    EXPECT_EQ(load32(head + 12), kKept);
    EXPECT_EQ(f(g + kGroupCarry), 0.0f);
}

// Starting the group again keeps the carry its last run left (the loaders clear it only when
// they make the group), so the next drop comes after one frame rather than four.
TEST_F(FxDropSpawnerTest, ARestartedGroupGoesOnFromItsCarry) {
    const GuestVa g = spawner(0.0f);
    frames(g, 3);
    EXPECT_EQ(f(g + kGroupCarry), 0.75f);
    call_guest_v(gva::SetEffectActive, {g, 0});
    call_guest_v(gva::SetEffectActive, {g, 1});
    EXPECT_EQ(f(g + kGroupCarry), 0.75f);
    frames(g, 1);
    EXPECT_EQ(drop_frames(), std::vector<uint32_t>{1});
}
}  // namespace
