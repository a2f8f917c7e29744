// The reset of a player record: every word the reset lists against a record filled with a
// pattern, the words it does not list kept, the side and last-player factor from the index, the
// set-up's three values or their defaults, the hand-over accessor's place among the stores, and
// the two per-frame amounts from two frame steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/flow/flow_names.h"

GUEST_EXTERN(SetupGetColour0C, 0x14FB50)

using namespace match_test;
using namespace player_record;

namespace {
constexpr float kTestStep = 0.25f, kRate = 270.0f;  // the rate factor is the fixture's
constexpr GuestVa kSetupBlock = 0x00470000;
constexpr uint32_t kSetupWords[3] = {0x11111111, 0x22222222, 0x33333333};

// The words the reset writes, by offset, for a record of the index with the set-up's values.
std::map<uint32_t, uint32_t> expected(uint32_t index, const uint32_t setup[3]) {
    std::map<uint32_t, uint32_t> w;
    w[0] = index;
    auto vec = [&](uint32_t at, float x) {
        w[at] = fw(x), w[at + 4] = 0, w[at + 8] = 0, w[at + 12] = fw(1.0f);
    };
    for (uint32_t v : {220u, 236u, 252u, 268u, 284u, 300u, 316u, 364u, 380u, 396u, 412u, 444u}) vec(v, 0.0f);
    for (uint32_t v : {332u, 348u}) vec(v, 1.0f);
    for (uint32_t o = 464; o <= 504; o += 4) w[o] = 0;
    w[508] = fw(index == 10 || index == 21 ? 0.15f : 0.1f);
    w[512] = fw(kTestStep * kRate);
    w[516] = fw(kTestStep * kRate);
    for (uint32_t o : {520u, 524u, 528u, 532u}) w[o] = fw(-999.0f);
    w[544] = fw(100.0f);
    for (uint32_t o = 552; o <= 564; o += 4) w[o] = 0;
    w[568] = 0xFFFFFFFF;
    for (uint32_t o = 572; o <= 616; o += 4) w[o] = 0;
    w[596] = 10;
    w[612] = 10;
    w[620] = 999;
    for (uint32_t o = 632; o <= 684; o += 4) w[o] = 0;
    w[688] = index > 10 ? 1 : 0;
    w[692] = 0xFFFFFFFF;
    for (uint32_t o = 696; o <= 732; o += 4) w[o] = 0;
    for (uint32_t o = 740; o <= 752; o += 4) w[o] = 0;
    for (uint32_t i = 0; i < 3; ++i) w[760 + 4 * i] = setup[i];
    return w;
}
}  // namespace

class PlayerResetTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        calls.fake_f(gva::GetFrameStep, 0, kTestStep);
        calls.fake(gva::GetSetupId, 0, 9);
        calls.fake(gva::SetupGetColour0C, 1, [this](const GuestCall&) { return setup_block; });
        for (uint32_t i = 0; i < 3; ++i) store32(kSetupBlock + 4 * i, kSetupWords[i]);
        calls.fake(gva::SetPlayerField696, 2, [this](const GuestCall& c) {
            at_696 = {load32(c.word(0) + kPad), load32(c.word(0) + kHandOver), load32(c.word(0) + kFrameCount700)};
            return 0u;
        });
    }
    GuestVa setup_block = kSetupBlock;
    std::vector<uint32_t> at_696;
};

TEST_F(PlayerResetTest, EveryListedWordIsResetAndTheRestKept) {
    const uint32_t defaults[3] = {fw(0.55f), fw(0.65f), fw(0.61f)};
    struct Case {
        uint32_t index;
        bool setup;
    };
    for (const Case& k : {Case{0, true}, Case{10, true}, Case{11, false}, Case{21, true}, Case{15, false}}) {
        SCOPED_TRACE(k.index);
        calls.clear();
        setup_block = k.setup ? kSetupBlock : 0;
        const GuestVa p = player(k.index);
        const uint32_t seed = 0x5EED0000 + (k.index << 12);
        fill_pattern(p, kPlayerBytes, seed);
        call_guest_v(gva::ResetPlayerForMatch, {k.index});
        const std::map<uint32_t, uint32_t> w = expected(k.index, k.setup ? kSetupWords : defaults);
        for (uint32_t o = 0; o < kPlayerBytes; o += 4) {
            const auto it = w.find(o);
            EXPECT_EQ(load32(p + o), it != w.end() ? it->second : seed + o) << "+" << o;
        }
        // The accessor runs after +692 and +696 are stored and before +700 is.
        EXPECT_EQ(at_696, (std::vector<uint32_t>{0xFFFFFFFF, 0, seed + 700}));
        EXPECT_EQ(calls.of(gva::SetPlayerField696)[0].words, (std::vector<uint32_t>{p, 0}));
        EXPECT_EQ(calls.of(gva::SetupGetColour0C)[0].word(0), 9u);
        EXPECT_EQ(calls.count(gva::GetFrameStep), 2u);
    }
}

TEST_F(PlayerResetTest, TheTimersTakeTheFrameStepTwice) {
    const GuestVa p = player(4);
    fill_pattern(p, kPlayerBytes);
    std::vector<float> steps = {0.5f, 0.125f};
    calls.fake_f(gva::GetFrameStep, 0, [&](const GuestCall&) {
        const float s = steps.front();
        steps.erase(steps.begin());
        return static_cast<double>(s);
    });
    call_guest_v(gva::ResetPlayerTimers, {p});
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(load32(p + kWord596), 10u);
    EXPECT_EQ(load32(p + kWord612), 10u);
    EXPECT_EQ(f(p + kRateA), 0.5f * kRate);
    EXPECT_EQ(f(p + kSpeed), 0.125f * kRate);
    EXPECT_EQ(load32(p + 600), 0x5EED0000u + 600);
}
