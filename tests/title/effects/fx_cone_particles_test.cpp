#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxSpinConeInit, 0x112B45)
GUEST_EXTERN(FxSpinConeUpdate, 0x112C25)
GUEST_EXTERN(FxWideConeInit, 0x112CBC)
GUEST_EXTERN(FxWideConeUpdate, 0x112D20)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;

namespace {
using fx_test::kKept;
constexpr Vec3 kMoving = fx_test::kKeptVel;
constexpr GuestVa kSpinColours = 0x233740, kWideColours = 0x2337A8;

class FxConeParticlesTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        put_floats({0x23ED40, 0x23ED3C, 0x23ED38, 0x23ED34, 0x23ED48, 0x23ED44, 0x23ED4C});
        put_words(kSpinColours, 26);
        put_words(kWideColours, 41);
        record(gva::RandomDirectionVector, 2, {}, {0});
    }
    // The draws of the title's generator logged from `from` on: RandomSpread, the turn and
    // NextRandom, in order.
    std::vector<GuestVa> title_draws(size_t from) const {
        std::vector<GuestVa> out;
        for (const GuestVa va : order_since(from))
            if (va == gva::RandomSpread || va == gva::RandomDirectionVector || va == gva::NextRandom) out.push_back(va);
        return out;
    }
};

// The spinning init: record and colour, the turn by F[0x23ED40] + a spread of 24 degrees, then
// one NextRandom for the start angle, the two scales, the lift and the spin 10; the size is
// the one the record held.
TEST_F(FxConeParticlesTest, TheSpinningInitTurnsThenDrawsItsAngle) {
    script_spread({-0.125});
    script_next_random({0x7ABC});
    const GuestVa c = kept_child(0);
    const size_t before = calls().size();
    run(gva::FxSpinConeInit, c);
    EXPECT_EQ(title_draws(before), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector, gva::NextRandom}));
    EXPECT_EQ(calls_of(gva::RandomSpread, before).at(0).argf(0), 0.418879f);
    const FxCall turn = calls_of(gva::RandomDirectionVector, before).at(0);
    EXPECT_EQ(turn.args[0], c + kChildVel);
    EXPECT_EQ(turn.argf(1), static_cast<float>(-0.125 + title_float(0x23ED40)));
    EXPECT_EQ(turn.vecs.at(0), kMoving);
    Vec3 v = times(times(kMoving, 0x23ED3C), 0x23ED38);
    v[1] = add_f32(v[1], title_float(0x23ED34));
    EXPECT_EQ(get_vec(c + kChildVel), v);
    EXPECT_EQ(load16(c + kChildAngle), 0x7ABCu);
    EXPECT_EQ(load16(c + kChildAngleStep), 10u);
    EXPECT_EQ(load32(c + kChildFrame), 0x231640u);
    EXPECT_EQ(load32(c + kChildColour), table_word(kSpinColours, 0));
    EXPECT_EQ(load32(c + kChildSize), kKept);
}

// The wide init: record, size 0.9, colour, the lift by F[0x23ED48] before the turn (which sees
// it) by a spread of 80 degrees about 0, the lift by F[0x23ED44] after.
TEST_F(FxConeParticlesTest, TheWideInitLiftsBeforeAndAfterItsTurn) {
    script_spread({0.5});
    const GuestVa c = kept_child(0);
    const size_t before = calls().size();
    run(gva::FxWideConeInit, c);
    EXPECT_EQ(title_draws(before), (std::vector<GuestVa>{gva::RandomSpread, gva::RandomDirectionVector}));
    EXPECT_EQ(calls_of(gva::RandomSpread, before).at(0).argf(0), 1.39626f);
    const FxCall turn = calls_of(gva::RandomDirectionVector, before).at(0);
    EXPECT_EQ(turn.argf(1), 0.5f);
    Vec3 lifted = kMoving;
    lifted[1] = add_f32(lifted[1], title_float(0x23ED48));
    EXPECT_EQ(turn.vecs.at(0), lifted);
    lifted[1] = add_f32(lifted[1], title_float(0x23ED44));
    EXPECT_EQ(get_vec(c + kChildVel), lifted);
    EXPECT_EQ(load32(c + kChildSize), fw(0.9f));
    EXPECT_EQ(load32(c + kChildFrame), 0x231640u);
    EXPECT_EQ(load32(c + kChildColour), table_word(kWideColours, 0));
    EXPECT_EQ(load16(c + kChildAngle), static_cast<uint16_t>(kKept));
}

// Both updates over their lives as a table: record age & 31 (the wide kind wraps at 32), colour
// of the age, the spinning kind's factor or the wide kind's shrink, the lift; the marks at 25
// and 40 after every step; no draws.
TEST_F(FxConeParticlesTest, TheUpdatesPlayTheStripToTheirLimits) {
    const struct {
        GuestVa va, colours, lift;
        bool spinning;
        int16_t limit;
    } members[] = {{gva::FxSpinConeUpdate, kSpinColours, 0x23ED34, true, 25},
                   {gva::FxWideConeUpdate, kWideColours, 0x23ED44, false, 40}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        const GuestVa c = kept_child(1);
        store32(c + kChildSize, fw(1.5f));
        const size_t life = calls().size();
        for (int16_t a = 1; a <= m.limit; ++a) {
            store16(c + kChildAge, static_cast<uint16_t>(a));
            std::vector<uint32_t> want = record_words(c);
            Vec3 v = get_vec(c + kChildVel);
            if (m.spinning) v = times(v, 0x23ED38);
            v[1] = add_f32(v[1], title_float(m.lift));
            for (unsigned i = 0; i < 3; ++i) want.at(kChildVel / 4 + i) = fw(v[i]);
            if (!m.spinning)
                want.at(kChildSize / 4) = fw(static_cast<float>(
                    static_cast<double>(guest_load<float>(c + kChildSize)) - title_float(0x23ED4C)));
            want.at(kChildColour / 4) = table_word(m.colours, a);
            want.at(kChildFrame / 4) = 0x231640 + 16 * (a & 31);
            run(m.va, c);
            if (a == m.limit) want.at(kChildMark / 4) = load32(c + (kChildMark & ~3u));
            ASSERT_EQ(record_words(c), want) << a;
            ASSERT_EQ(marked(c), a == m.limit) << a;
        }
        if (!m.spinning) {
            EXPECT_EQ(load32(c + kChildFrame), 0x231640u + 16 * 8);
        }
        EXPECT_TRUE(title_draws(life).empty());
        EXPECT_EQ(order().back(), gva::SetPoolObjectFlag38);
    }
}
}  // namespace
