// The path-fill emitter's five members as one table: n children a call strung back along the
// movement since the previous call, moving by the movement times K1, with or without the group's
// matrix; exactly N calls after a start (the counter tested unsigned), the pool running dry
// mid-call, and no random draw.
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxPathFillEmitA, 0x11DAA5)
GUEST_EXTERN(FxPathFillEmitB, 0x11E4E2)
GUEST_EXTERN(FxPathFillEmitC, 0x11EEC7)
GUEST_EXTERN(FxPathFillEmitD, 0x11F878)
GUEST_EXTERN(FxPathFillEmitE, 0x12025D)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::mul_f32;

namespace {
struct Member {
    GuestVa va, velocity_factor, spacing;
    uint32_t steps, per_call;
};
constexpr Member kMembers[] = {{gva::FxPathFillEmitA, 0x23132C, 0x231354, 60, 5},
                               {gva::FxPathFillEmitB, 0x23132C, 0x231354, 60, 5},
                               {gva::FxPathFillEmitC, 0x231AB4, 0x231354, 60, 5},
                               {gva::FxPathFillEmitD, 0x23132C, 0x23ED04, 30, 3},
                               {gva::FxPathFillEmitE, 0x23132C, 0x231354, 60, 5}};
constexpr Vec3 kAt{100, 4, -60};

class FxPathFillEmitTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        kit_services();
        put_burst_matrix();
        put_floats({0x23132C, 0x231354, 0x231AB4, 0x23ED04});
    }
    // An active group at kAt whose recorded world position lies `moved` behind its world position.
    static GuestVa moved_group(GuestVa matrix, const Vec3& moved, uint32_t counter = 1) {
        const GuestVa g = emitter_group(kAt, matrix, counter);
        const Vec3 w = world(matrix);
        put_vec(g + kGroupCurrent, {w[0] - moved[0], w[1] - moved[1], w[2] - moved[2]});
        return g;
    }
    static Vec3 world(GuestVa matrix) { return matrix != 0 ? fx_test::burst_point(kAt) : kAt; }
};

// The i-th child of a call at W - i K2 D (each offset summed and taken off as the routine does),
// with velocity D K1 and the size word 0x40000000; the new world position recorded; the matrix
// takes the local position before the offsets come off; no draw of either generator.
TEST_F(FxPathFillEmitTest, EveryMemberStringsItsChildrenBackAlongTheMovement) {
    for (const Member& m : kMembers) {
        for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
            SCOPED_TRACE(::testing::Message() << std::hex << m.va << " matrix " << matrix);
            const GuestVa g = moved_group(matrix, {3, -1.5f, 6});
            const Vec3 w = world(matrix), recorded = get_vec(g + kGroupCurrent);
            const size_t from = calls().size();
            run(m.va, g);
            std::vector<GuestVa> expected{gva::GetEffectWorldPos, gva::GetEffectPos, gva::Vec4Zero};
            for (uint32_t i = 0; i < m.per_call; ++i) {
                expected.push_back(gva::TakePoolObjectOrSteal);
                expected.push_back(gva::Vec4Zero);
                if (matrix != 0) expected.push_back(gva::TransformEffectPos);
            }
            EXPECT_EQ(order_since(from), expected);
            EXPECT_TRUE(draws_since(from).empty());
            EXPECT_EQ(get_vec(g + kGroupCurrent), w);
            EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos | kFlagActive);
            const std::vector<GuestVa> kids = chain(g);
            ASSERT_EQ(kids.size(), m.per_call);
            Vec3 step{}, velocity{}, back{};
            for (int c = 0; c < 3; ++c) {
                const float d = w[c] - recorded[c];
                velocity[c] = mul_f32(d, f(m.velocity_factor));
                step[c] = mul_f32(d, f(m.spacing));
            }
            for (uint32_t i = 1; i <= m.per_call; ++i) {
                SCOPED_TRACE(i);
                const GuestVa o = kids[m.per_call - i];  // the first taken is the last of the chain
                Vec3 pos;
                for (int c = 0; c < 3; ++c) {
                    back[c] = add_f32(back[c], step[c]);
                    pos[c] = w[c] - back[c];
                }
                EXPECT_EQ(get_vec(o + kChildPos), pos);
                EXPECT_EQ(get_vec(o + kChildVel), velocity);
                EXPECT_EQ(f(o + kChildVel + 12), 0.0f);
                EXPECT_EQ(load32(o + kChildSize), 0x40000000u);
                EXPECT_EQ(load8(o + kChildKind), 0u);
            }
        }
    }
}

// With K2 = 0.2 the fifth child lies on the previous position; a group that did not move puts
// all five on its world position with zero velocity.
TEST_F(FxPathFillEmitTest, FiveFifthsReachThePreviousPositionAndAStillGroupStacksItsChildren) {
    guest_store<float>(0x231354, 0.2f);
    const GuestVa g = moved_group(0, {10, -5, 2.5f});
    const Vec3 recorded = get_vec(g + kGroupCurrent);
    run(gva::FxPathFillEmitA, g);
    EXPECT_EQ(get_vec(chain(g).front() + kChildPos), recorded);

    const GuestVa still = moved_group(0, {0, 0, 0});
    run(gva::FxPathFillEmitA, still);
    for (const GuestVa o : chain(still)) {
        EXPECT_EQ(get_vec(o + kChildPos), kAt);
        EXPECT_EQ(get_vec(o + kChildVel), (Vec3{0, 0, 0}));
    }
}

// Started with a cleared counter a group gets exactly N calls, the N-th still emitting; the
// children live on. The counter is unsigned: 0x80000000 ends the group after its first call.
TEST_F(FxPathFillEmitTest, AStartGivesExactlyNCallsAndTheCounterIsUnsigned) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(::testing::Message() << std::hex << m.va);
        clear_runs();
        const size_t from = calls().size();
        const GuestVa g = kit(m.va, {{callback("kind 0 start"), callback("kind 0 step")}}, kAt);
        frames(g, m.steps + 5);
        EXPECT_EQ(calls_of(gva::GetEffectWorldPos, from).size(), m.steps);
        EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
        uint32_t last_start = 0;
        for (const fx_test::FxRun& r : runs())
            if (r.name == "kind 0 start") last_start = r.step;
        EXPECT_EQ(last_start, m.steps);
        EXPECT_EQ(chain(g).size(), m.steps * m.per_call);
    }
    for (const uint32_t counter : {59u, 60u, 0x80000000u}) {
        SCOPED_TRACE(counter);
        const GuestVa g = moved_group(0, {1, 1, 1}, counter);
        run(gva::FxPathFillEmitA, g);
        EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, counter < 60 ? kFlagActive : 0u);
        EXPECT_EQ(chain(g).size(), 5u);
    }
}

// The pool running dry mid-call keeps the children made (those nearest the new position) and still
// records the world position.
TEST_F(FxPathFillEmitTest, ADryPoolKeepsThePlacedChildrenAndStillRecords) {
    guest_store<float>(0x231354, 0.2f);
    const GuestVa g = moved_group(0, {10, -5, 2.5f});
    keep_free(2);
    const size_t from = calls().size();
    run(gva::FxPathFillEmitA, g);
    EXPECT_EQ(calls_of(gva::TakePoolObjectOrSteal, from).size(), 3u);
    const std::vector<GuestVa> kids = chain(g);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(get_vec(kids[1] + kChildPos), (Vec3{98, 5, -60.5f}));
    EXPECT_EQ(get_vec(kids[0] + kChildPos), (Vec3{96, 6, -61}));
    EXPECT_EQ(get_vec(g + kGroupCurrent), kAt);
}
}  // namespace
