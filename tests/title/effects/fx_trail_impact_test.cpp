// The trailing projectile: its init, and its update over a table of ages and heights (odd ages,
// above the ground, at it, below it, at the age limit), with the overlay mark faked; the empty
// pool.
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxTrailImpactInit, 0x1191EB)
GUEST_EXTERN(FxTrailImpactUpdate, 0x11928D)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;

namespace {
constexpr GuestVa kPushX = 0x232140, kPushY = 0x23135C, kRecord = 0x235BDC, kColour = 0x235BEC;
constexpr uint32_t kGroundBits = 0xC1400000;  // -12.0
using fx_test::kFallVel;

class FxTrailImpactTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        record(gva::FxStampOverlayMark, 1, {}, {0});
        put_floats({kPushX, kPushY});
        put_words(kColour, 1);
        group = new_group(kFlagOwnPos);
    }
    GuestVa projectile(int16_t age, float y) const {
        const GuestVa o = faller(group, 3, age, y);
        store32(o + kChildFrame, kRecord);
        return o;
    }
    static Vec3 pushed(Vec3 v) {
        v[0] = add_f32(v[0], f(kPushX));
        v[1] = add_f32(v[1], f(kPushY));
        return v;
    }
    GuestVa group = 0;
};

// Pushed once, its record and colour, then clones of kinds 5, 1 and 7 of the finished particle
// and one chance of kind 8.
TEST_F(FxTrailImpactTest, TheInitPushesThenClonesItsTrail) {
    for (const uint32_t chance : {1u, 0u}) {
        SCOPED_TRACE(chance);
        script_chance({chance});
        const GuestVa o = projectile(0, 30);
        store32(o + kChildFrame, 0);
        const size_t from = calls().size();
        run(gva::FxTrailImpactInit, o);
        EXPECT_EQ(get_vec(o + kChildVel), pushed(kFallVel));
        EXPECT_EQ(load32(o + kChildFrame), kRecord);
        EXPECT_EQ(load32(o + kChildColour), table_word(kColour, 0));
        std::vector<GuestVa> expected{gva::TakePoolObject, gva::TakePoolObject, gva::TakePoolObject,
                                      gva::ChancePercent};
        if (chance != 0) expected.push_back(gva::TakePoolObject);
        ASSERT_EQ(order_since(from), expected);
        std::vector<uint32_t> kinds;
        for (const FxCall& c : calls_of(gva::TakePoolObject, from)) kinds.push_back(c.args[1]);
        std::vector<uint32_t> want{5, 1, 7};
        if (chance != 0) want.push_back(8);
        EXPECT_EQ(kinds, want);
        const std::vector<uint32_t> copied(calls()[from].snapshot.begin(), calls()[from].snapshot.end() - 1);
        EXPECT_EQ(copied, record_words(o)) << "the clones copy the finished particle";
        EXPECT_EQ(calls()[from + 3].argf(0), 50.0f);
    }
}

// Odd ages change nothing, even below the ground. An even age pushes and clones kinds 5 and 1;
// below the ground (strictly: -12.0 is not below) 25 kind-2 clones at the ground height, a
// stamp, 25 kind-4 clones, a stamp; then kind 7 and one chance of kind 8; the end below the
// ground or from age 90, after that frame's trail.
TEST_F(FxTrailImpactTest, TheUpdateActsOnEvenAgesAndImpactsBelowTheGround) {
    const struct {
        int16_t age;
        float y;
        bool acts, impact, ends;
    } cases[] = {
        {1, -20, false, false, false}, {89, -20, false, false, false}, {91, 5, false, false, false},
        {2, 5, true, false, false},    {2, -12.0f, true, false, false}, {2, -12.5f, true, true, true},
        {88, 5, true, false, false},   {90, 5, true, false, true},      {92, -12.0f, true, false, true},
        {40, -1e30f, true, true, true},
    };
    for (const auto& c : cases) {
        for (const uint32_t chance : {1u, 0u}) {
            SCOPED_TRACE(testing::Message() << "age " << c.age << " y " << c.y << " chance " << chance);
            script_chance({chance});
            group = new_group(kFlagOwnPos);
            const GuestVa o = projectile(c.age, c.y);
            const std::vector<uint32_t> before = record_words(o);
            const size_t from = calls().size();
            run(gva::FxTrailImpactUpdate, o);
            if (!c.acts) {
                EXPECT_TRUE(order_since(from).empty());
                EXPECT_EQ(record_words(o), before);
                continue;
            }
            EXPECT_EQ(get_vec(o + kChildVel), pushed(kFallVel));
            EXPECT_EQ(get_vec(o + kChildPos), (Vec3{4, c.y, 6}));
            std::vector<GuestVa> expected{gva::TakePoolObject, gva::TakePoolObject};
            std::vector<uint32_t> chain_kinds;  // newest first
            if (c.impact) {
                for (int splash = 0; splash < 2; ++splash) {
                    expected.push_back(gva::TakePoolObjectsEx);
                    expected.insert(expected.end(), 25, gva::TakePoolObjectEx);
                    expected.push_back(gva::FxStampOverlayMark);
                }
            }
            expected.push_back(gva::TakePoolObject);
            expected.push_back(gva::ChancePercent);
            if (chance != 0) expected.push_back(gva::TakePoolObject);
            if (c.ends) expected.push_back(gva::SetPoolObjectFlag38);
            ASSERT_EQ(order_since(from), expected);
            if (chance != 0) chain_kinds.push_back(8);
            chain_kinds.push_back(7);
            if (c.impact) {
                chain_kinds.insert(chain_kinds.end(), 25, 4);
                chain_kinds.insert(chain_kinds.end(), 25, 2);
            }
            chain_kinds.insert(chain_kinds.end(), {1, 5, 3});
            std::vector<uint32_t> kinds;
            for (const GuestVa k : chain(group)) kinds.push_back(load8(k + kChildKind));
            EXPECT_EQ(kinds, chain_kinds);
            if (c.impact) {
                std::vector<uint32_t> splash_kinds;
                for (const FxCall& s : calls_of(gva::TakePoolObjectsEx, from)) {
                    splash_kinds.push_back(s.args[1]);
                    EXPECT_EQ(s.args[0], o);
                    EXPECT_EQ(s.args[2], kGroundBits);
                    EXPECT_EQ(s.args[3], 25u);
                }
                EXPECT_EQ(splash_kinds, (std::vector<uint32_t>{2, 4}));
                for (const FxCall& s : calls_of(gva::FxStampOverlayMark, from)) EXPECT_EQ(s.args[0], o);
                const GuestVa splash = chain(group)[chance != 0 ? 2 : 1];
                EXPECT_EQ(get_vec(splash + kChildPos), (Vec3{4, -12.0f, 6}));
                EXPECT_EQ(get_vec(splash + kChildVel), pushed(kFallVel));
                EXPECT_EQ(load32(splash + kChildColour), fx_test::kFallColour);
                EXPECT_EQ(get_vec(chain(group)[0] + kChildPos)[1], c.y) << "the trail keeps the height";
            }
            EXPECT_EQ(load8(o + kChildMark) & 1, c.ends ? 1u : 0u);
        }
    }
    for (const GuestVa draw : {gva::NextRandom, gva::RandomSpread, gva::RandomDirectionVector})
        EXPECT_TRUE(calls_of(draw).empty());
}

// With the pool empty the splashes and the trail are lost, the marks are stamped all the same.
TEST_F(FxTrailImpactTest, AnEmptyPoolStillStampsTwice) {
    const GuestVa o = projectile(4, -13);
    keep_free(0);
    run(gva::FxTrailImpactUpdate, o);
    EXPECT_EQ(calls_of(gva::FxStampOverlayMark).size(), 2u);
    EXPECT_EQ(chain(group), std::vector<GuestVa>{o});
    EXPECT_EQ(load8(o + kChildMark) & 1, 1u);
}
}  // namespace
