#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxBurstOnInit_1114F6, 0x1114F6)
GUEST_EXTERN(FxBurstOnInit_111E3E, 0x111E3E)
GUEST_EXTERN(FxStagedBurstUpdate, 0x111517)
GUEST_EXTERN(FxFlipbookSplitUpdate_111CD7, 0x111CD7)
GUEST_EXTERN(FxFlipbookSplitUpdate_112132, 0x112132)
GUEST_EXTERN(FxDelayedBurstUpdate, 0x111E5F)
GUEST_EXTERN(FxScatterConeInit, 0x111E99)
GUEST_EXTERN(FxBurstCoreInit, 0x112790)
GUEST_EXTERN(FxBurstCoreUpdate, 0x112803)

using namespace effects;
using namespace effects_test;
using fx_test::add_f32;
using fx_test::FxCall;
using fx_test::mul_f32;

namespace {
using fx_test::kKept;
constexpr Vec3 kMoving = fx_test::kKeptVel;

class FxBurstChildrenTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
    }
    static void set_age(GuestVa c, int16_t a) { store16(c + kChildAge, static_cast<uint16_t>(a)); }
    // The kinds and counts of the multiple takes logged from `from` on.
    std::vector<std::vector<uint32_t>> bursts_since(size_t from) const {
        std::vector<std::vector<uint32_t>> out;
        for (const FxCall& c : calls_of(gva::TakePoolObjects, from)) out.push_back({c.args[1], c.args[2]});
        return out;
    }
};

// The inits colour the child before their fifty copies of the member's kind, which carry the
// colour; a burst larger than the free list empties it and takes no other effect's child.
TEST_F(FxBurstChildrenTest, TheBurstInitsColourTheChildThenTakeFiftyCopies) {
    const struct {
        GuestVa va, colour;
        uint32_t kind;
    } members[] = {{gva::FxBurstOnInit_1114F6, 0x232FA4, 5}, {gva::FxBurstOnInit_111E3E, 0x2333C0, 2}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        put_words(m.colour, 1);
        const GuestVa c = kept_child(0);
        const GuestVa g = load32(kCurrentGroup);
        const size_t before = calls().size();
        run(m.va, c);
        const std::vector<FxCall> takes = calls_of(gva::TakePoolObjects, before);
        ASSERT_EQ(takes.size(), 1u);
        EXPECT_EQ(takes[0].args, (std::vector<uint32_t>{c, m.kind, 50}));
        EXPECT_EQ(takes[0].snapshot.at(kChildColour / 4), table_word(m.colour, 0));
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 51u);
        for (const GuestVa k : kids) {
            if (k == c) continue;
            EXPECT_EQ(load8(k + kChildKind), m.kind);
            EXPECT_EQ(load32(k + kChildColour), table_word(m.colour, 0));
        }
    }
    // Twenty free records: twenty copies, the free list empty, the other group's child kept.
    const GuestVa other = emitter_group({0, 0, 0}, 0);
    const GuestVa bystander = child(other, 1, 4);
    const GuestVa c = kept_child(0);
    const GuestVa g = load32(kCurrentGroup);
    keep_free(20);
    run(gva::FxBurstOnInit_1114F6, c);
    EXPECT_EQ(chain(g).size(), 21u);
    EXPECT_EQ(load32(kChildFreeHead), 0u);
    EXPECT_EQ(chain(other), (std::vector<GuestVa>{bystander}));
}

// A hundred copies of kind 1 at age 1, of kind 2 at 5 and of kind 3 at 10, the mark after the
// last on the same call; the other ages do nothing.
TEST_F(FxBurstChildrenTest, TheStagedBurstTakesItsThreeWavesAndEndsOnTheLast) {
    const GuestVa c = kept_child(1);
    for (int16_t a = 1; a <= 10; ++a) {
        set_age(c, a);
        const std::vector<uint32_t> fields = record_words(c);
        const size_t before = calls().size();
        run(gva::FxStagedBurstUpdate, c);
        std::vector<std::vector<uint32_t>> want;
        if (a == 1) want = {{1, 100}};
        if (a == 5) want = {{2, 100}};
        if (a == 10) want = {{3, 100}};
        ASSERT_EQ(bursts_since(before), want) << a;
        if (a < 10) {
            ASSERT_EQ(record_words(c), fields) << a;
            ASSERT_TRUE(calls_of(gva::SetPoolObjectFlag38, before).empty()) << a;
        }
    }
    EXPECT_EQ(order().back(), gva::SetPoolObjectFlag38);
    EXPECT_TRUE(marked(c));
}

// The flip-book at every age of its life: colour of the age, velocity times the factor, size less
// the step, record (a / 6) & 7 of the strip; at age 8 alone one even chance and, when it comes
// up, one copy of the member's kind carrying this call's state; the mark at 15 after all of it.
TEST_F(FxBurstChildrenTest, TheFlipbookSplitsOnceAtEightAndEndsAtFifteen) {
    const struct {
        GuestVa va, colours;
        uint32_t kind;
    } members[] = {{gva::FxFlipbookSplitUpdate_111CD7, 0x233370, 4}, {gva::FxFlipbookSplitUpdate_112132, 0x233430, 1}};
    constexpr GuestVa kDamping = 0x231FC0, kShrink = 0x23ED04;
    put_floats({kDamping, kShrink});
    for (const bool split : {true, false}) {
        for (const auto& m : members) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << (split ? " split" : " no split"));
            script_chance({split ? 1u : 0u});
            put_words(m.colours, 16);
            const GuestVa c = kept_child(1);
            store32(c + kChildSize, fw(1.5f));
            for (int16_t a = 1; a <= 15; ++a) {
                set_age(c, a);
                std::vector<uint32_t> want = record_words(c);
                want.at(kChildColour / 4) = table_word(m.colours, a);
                for (uint32_t w = 0; w < 12; w += 4)
                    want.at((kChildVel + w) / 4) = fw(mul_f32(guest_load<float>(c + kChildVel + w), title_float(kDamping)));
                want.at(kChildSize / 4) = fw(static_cast<float>(
                    static_cast<double>(guest_load<float>(c + kChildSize)) - title_float(kShrink)));
                want.at(kChildFrame / 4) = 0x231540 + 16 * ((a / 6) & 7);
                const size_t before = calls().size();
                run(m.va, c);
                if (a == 15) want.at(kChildMark / 4) = load32(c + (kChildMark & ~3u));
                ASSERT_EQ(record_words(c), want) << a;
                const std::vector<FxCall> chances = calls_of(gva::ChancePercent, before);
                const std::vector<FxCall> takes = calls_of(gva::TakePoolObject, before);
                if (a == 8) {
                    ASSERT_EQ(chances.size(), 1u);
                    EXPECT_EQ(chances[0].argf(0), 50.0f);
                    ASSERT_EQ(takes.size(), split ? 1u : 0u);
                    if (split) {
                        EXPECT_EQ(takes[0].args, (std::vector<uint32_t>{c, m.kind}));
                        EXPECT_EQ(std::vector<uint32_t>(takes[0].snapshot.begin(), takes[0].snapshot.begin() + 15), want);
                    }
                } else {
                    ASSERT_TRUE(chances.empty()) << a;
                    ASSERT_TRUE(takes.empty()) << a;
                }
                ASSERT_EQ(marked(c), a == 15) << a;
            }
            EXPECT_EQ(load32(c + kChildFrame), 0x231540u + 32);
            EXPECT_EQ(order().back(), gva::SetPoolObjectFlag38);
        }
    }
}

// The carrier: ten copies of kind 3 in the call at age 2 alone, the mark at 10, nothing else of
// it changed.
TEST_F(FxBurstChildrenTest, TheDelayedBurstReleasesTenCopiesAtAgeTwo) {
    const GuestVa c = kept_child(1);
    for (int16_t a = 1; a <= 10; ++a) {
        set_age(c, a);
        const std::vector<uint32_t> fields = record_words(c);
        const size_t before = calls().size();
        run(gva::FxDelayedBurstUpdate, c);
        std::vector<std::vector<uint32_t>> want;
        if (a == 2) want = {{3, 10}};
        ASSERT_EQ(bursts_since(before), want) << a;
        if (a < 10) {
            ASSERT_EQ(record_words(c), fields) << a;
        }
        ASSERT_EQ(marked(c), a == 10) << a;
    }
}

// The scatter cone: each component times (base + its own spread of 0.1), read before its draw;
// record, colour and size 7.5; the turn by base + a spread of 0.610865 (the vector as it stands
// then); the scale; the y steps of position and velocity last. A particle at rest leaves with
// the velocity y step alone.
TEST_F(FxBurstChildrenTest, TheScatterConeInitScalesTurnsAndLiftsInItsOrder) {
    constexpr GuestVa kBase = 0x2322D4, kTurn = 0x23ECA0, kScale = 0x23ED08, kLiftPos = 0x23ECF0, kLiftVel = 0x23EC8C;
    put_floats({kBase, kTurn, kScale, kLiftPos, kLiftVel});
    put_words(0x2333D4, 1);
    record(gva::RandomDirectionVector, 2, {}, {0});
    const std::vector<double> spreads{0.0625, -0.03125, 0.09375, 0.25};
    for (const Vec3 v : {kMoving, Vec3{0, 0, 0}}) {
        script_spread(spreads);
        const GuestVa c = kept_child(0);
        put_vec(c + kChildVel, v);
        put_vec(c + kChildPos, {1, 2, 3});
        const size_t before = calls().size();
        run(gva::FxScatterConeInit, c);
        const std::vector<FxCall> draws = calls_of(gva::RandomSpread, before);
        ASSERT_EQ(draws.size(), 4u);
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(draws[i].argf(0), 0.1f);
        EXPECT_EQ(draws[3].argf(0), 0.610865f);
        const std::vector<FxCall> turns = calls_of(gva::RandomDirectionVector, before);
        ASSERT_EQ(turns.size(), 1u);
        Vec3 turned;
        for (unsigned i = 0; i < 3; ++i)
            turned[i] = static_cast<float>((spreads[i] + title_float(kBase)) * static_cast<double>(v[i]));
        EXPECT_EQ(turns[0].args[0], c + kChildVel);
        EXPECT_EQ(turns[0].argf(1), static_cast<float>(spreads[3] + title_float(kTurn)));
        EXPECT_EQ(turns[0].vecs.at(0), turned);
        const Vec3 scaled = times(turned, kScale);
        EXPECT_EQ(get_vec(c + kChildVel), (Vec3{scaled[0], add_f32(scaled[1], title_float(kLiftVel)), scaled[2]}));
        EXPECT_EQ(get_vec(c + kChildPos), (Vec3{1, add_f32(2, title_float(kLiftPos)), 3}));
        EXPECT_EQ(load32(c + kChildFrame), 0x2333C4u);
        EXPECT_EQ(load32(c + kChildColour), table_word(0x2333D4, 0));
        EXPECT_EQ(load32(c + kChildSize), fw(7.5f));
    }
}
}  // namespace

namespace {
constexpr GuestVa kCoreColours = 0x2335E0, kCoreLift = 0x23EC8C, kCoreGrowth = 0x23ED1C;

// The core's init: the first colour, the angle the low 16 bits of one draw, size 12, the first
// record, the y step, then 100 copies of kind 2, 18 of kind 1 and 30 of kind 4 in that order,
// each carrying that state; a short pool loses the later kinds.
TEST_F(FxBurstChildrenTest, TheBurstCoreInitShapesTheCoreThenReleasesThreeKinds) {
    put_words(kCoreColours, 46);
    put_floats({kCoreLift});
    script_next_random({0x7FF3});
    const GuestVa c = kept_child(0);
    const GuestVa g = load32(kCurrentGroup);
    const size_t before = calls().size();
    run(gva::FxBurstCoreInit, c);
    EXPECT_EQ(calls_of(gva::NextRandom, before).size(), 1u);
    EXPECT_EQ(bursts_since(before), (std::vector<std::vector<uint32_t>>{{2, 100}, {1, 18}, {4, 30}}));
    EXPECT_EQ(load16(c + kChildAngle), 0x7FF3u);
    EXPECT_EQ(load32(c + kChildColour), table_word(kCoreColours, 0));
    EXPECT_EQ(load32(c + kChildSize), fw(12.0f));
    EXPECT_EQ(load32(c + kChildFrame), 0x231640u);
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{kMoving[0], add_f32(kMoving[1], title_float(kCoreLift)), kMoving[2]}));
    const std::vector<uint32_t> state = record_words(c);
    for (const FxCall& take : calls_of(gva::TakePoolObjects, before))
        EXPECT_EQ(std::vector<uint32_t>(take.snapshot.begin(), take.snapshot.begin() + 15), state);
    EXPECT_EQ(of_kind(g, 2).size(), 100u);
    EXPECT_EQ(of_kind(g, 1).size(), 18u);
    EXPECT_EQ(of_kind(g, 4).size(), 30u);

    // 110 free records: all of kind 2, ten of kind 1, none of kind 4.
    const GuestVa short_core = kept_child(0);
    const GuestVa short_group = load32(kCurrentGroup);
    keep_free(110);
    run(gva::FxBurstCoreInit, short_core);
    EXPECT_EQ(of_kind(short_group, 2).size(), 100u);
    EXPECT_EQ(of_kind(short_group, 1).size(), 10u);
    EXPECT_TRUE(of_kind(short_group, 4).empty());
}

// The core's update at every age: colour of the age, size and y velocity stepped, record age & 31
// (31 at 31, 0 at 32), waves of 30 and 20 kind-4 copies at ages 3 and 5 alone, the mark at 45
// after entry 45; velocity x and z never touched.
TEST_F(FxBurstChildrenTest, TheBurstCoreUpdateRunsItsFlipbookAndLaterWaves) {
    put_words(kCoreColours, 46);
    put_floats({kCoreLift, kCoreGrowth});
    const GuestVa c = kept_child(1);
    store32(c + kChildSize, fw(1.5f));
    for (int16_t a = 1; a <= 45; ++a) {
        set_age(c, a);
        std::vector<uint32_t> want = record_words(c);
        want.at(kChildColour / 4) = table_word(kCoreColours, a);
        want.at(kChildSize / 4) = fw(add_f32(guest_load<float>(c + kChildSize), title_float(kCoreGrowth)));
        want.at(kChildFrame / 4) = 0x231640 + 16 * (a & 31);
        want.at((kChildVel + 4) / 4) = fw(add_f32(guest_load<float>(c + kChildVel + 4), title_float(kCoreLift)));
        const size_t before = calls().size();
        run(gva::FxBurstCoreUpdate, c);
        if (a == 45) want.at(kChildMark / 4) = load32(c + (kChildMark & ~3u));
        ASSERT_EQ(record_words(c), want) << a;
        std::vector<std::vector<uint32_t>> waves;
        if (a == 3) waves = {{4, 30}};
        if (a == 5) waves = {{4, 20}};
        ASSERT_EQ(bursts_since(before), waves) << a;
        ASSERT_EQ(marked(c), a == 45) << a;
    }
    EXPECT_EQ(load32(c + kChildVel), fw(kMoving[0]));
    EXPECT_EQ(load32(c + kChildVel + 8), fw(kMoving[2]));
}
}  // namespace
