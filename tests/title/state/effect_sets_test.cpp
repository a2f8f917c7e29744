// The effect set of a match scene with the routines' case tables written by the test as the title
// image lays them out (one permuted), the effect starters and halts recorded by effect id and verb
// and the run-time's rand scripted: the choice by setup, the start and stop with the scene, the
// random triggers every period frames, the listed sets.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/state/state_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/state/effect_set_names.h"

GUEST_EXTERN(GetSetupId, 0x0EA5DA)

using namespace guest::effect_sets;

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr GuestVa kChooseBytes = 0x1624BC, kChooseCases = 0x1624AC, kStartCases = 0x162576, kStopCases = 0x162611,
                  kCycleCases = 0x162946;
const std::vector<uint32_t> kChoose = {0x16247E, 0x162487, 0x162490, 0x162499};
const std::vector<uint32_t> kStart = {0x162508, 0x16250F, 0x162516, 0x16251D, 0x162524, 0x16252B, 0x162532, 0x16253C};
const std::vector<uint32_t> kStop = {0x1625BB, 0x1625C2, 0x1625C9, 0x1625D0, 0x1625D7, 0x1625DE, 0x1625E5, 0x162603};
const std::vector<uint32_t> kCycle = {0x1626DB, 0x16270B, 0x16273B, 0x16275C, 0x16277D, 0x162942, 0x162942};

class EffectSetsTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        put_words(kChooseCases, kChoose);
        put_words(kStartCases, kStart);
        put_words(kStopCases, kStop);
        put_words(kCycleCases, kCycle);
        for (uint32_t i = 0; i < 29; ++i) store8(kChooseBytes + i, static_cast<uint8_t>(i % 4));
        log.fake(gva::GetSetupId, [this](const CallLog::Call&) { return setup; });
        log.fake(gva::CrtRand, [this](const CallLog::Call&) { return rand; });
        for (const auto& [va, name] : effects()) log.fake(va);
    }
    static void put_words(GuestVa table, const std::vector<uint32_t>& w) {
        for (uint32_t i = 0; i < w.size(); ++i) store32(table + 4 * i, w[i]);
    }
    static std::vector<std::pair<GuestVa, std::string>> effects() {
        return {{gva::StartEffect13WithSpots, "start 13"}, {gva::HaltEffect13WithSpots, "halt 13"},
                {gva::StartEffect14, "start 14"},          {gva::HaltEffect14, "halt 14"},
                {gva::StartEffect15, "start 15"},          {gva::HaltEffect15, "halt 15"},
                {gva::StartEffect30, "start 30"},          {gva::HaltEffect30, "halt 30"},
                {gva::StartEffect31, "start 31"},          {gva::HaltEffect31, "halt 31"},
                {gva::StartEffect34WithSpots, "start 34"}, {gva::HaltEffect34WithSpots, "halt 34"}};
    }
    // The effects started and halted since the log was cleared, in order.
    std::vector<std::string> verbs() const {
        std::vector<std::string> v;
        for (GuestVa va : log.order())
            for (const auto& [e, name] : effects())
                if (e == va) v.push_back(name);
        return v;
    }
    void run(GuestVa routine, std::initializer_list<uint32_t> args = {}) {
        log.clear();
        call_guest_v(routine, args);
    }
    uint32_t setup = 1, rand = 0;
};

// Setups 9 to 37 by the byte table and the case addresses (sets 1, 7, 0 or the default); the case
// follows the address, not its place in the table; every other setup takes the default.
TEST_F(EffectSetsTest, ChooseSetupEffectSetByTheTitlesTables) {
    const uint32_t by_case[] = {1, 7, 0, 5};
    for (uint32_t id = 9; id <= 37; ++id) {
        setup = id;
        store32(kSet, 99);
        run(gva::ChooseSetupEffectSet, {5});
        EXPECT_EQ(load32(kSet), by_case[(id - 9) % 4]) << id;
    }
    put_words(kChooseCases, {kChoose[3], kChoose[2], kChoose[1], kChoose[0]});
    setup = 9;
    run(gva::ChooseSetupEffectSet, {5});
    EXPECT_EQ(load32(kSet), 5u);
    setup = 12;
    run(gva::ChooseSetupEffectSet, {5});
    EXPECT_EQ(load32(kSet), 1u);
    for (uint32_t id : {0u, 1u, 8u, 38u, 44u, kNone}) {
        setup = id;
        run(gva::ChooseSetupEffectSet, {2});
        EXPECT_EQ(load32(kSet), 2u) << id;
    }
}

// Each set's effect started (set 7: period 100, set 8 and others nothing); setup 9 adds effect 31
// and setup 37 effect 30, both with period -1; the count cleared.
TEST_F(EffectSetsTest, StartSetupEffectsStartsTheSetsEffect) {
    const struct {
        uint32_t set, setup;
        std::vector<std::string> want;
        uint32_t period;
    } cases[] = {
        {1, 1, {"start 30"}, 4096},  {2, 1, {"start 14"}, 4096}, {3, 1, {"start 15"}, 4096},
        {4, 1, {"start 13"}, 4096},  {5, 1, {"start 34"}, 4096}, {6, 1, {"start 31"}, 4096},
        {7, 1, {}, 100},             {8, 1, {}, 4096},           {0, 1, {}, 4096},
        {9, 1, {}, 4096},            {2, 9, {"start 14", "start 31"}, kNone},
        {0, 37, {"start 30"}, kNone},
    };
    for (const auto& c : cases) {
        store32(kSet, c.set);
        store32(kCount, 55);
        store32(kPeriod, 4096);
        setup = c.setup;
        run(gva::StartSetupEffects);
        EXPECT_EQ(verbs(), c.want) << c.set << " " << c.setup;
        EXPECT_EQ(load32(kPeriod), c.period) << c.set;
        EXPECT_EQ(load32(kCount), 0u);
        EXPECT_EQ(load32(kSet), c.set);
    }
}

// Each set's effect halted, set 7 all six in the order 30, 14, 15, 13, 34, 31; then set 0, the
// count and the period kept.
TEST_F(EffectSetsTest, StopSetupEffectsHaltsTheSetsEffect) {
    const std::vector<std::vector<std::string>> want = {
        {},         {"halt 30"}, {"halt 14"}, {"halt 15"}, {"halt 13"}, {"halt 34"}, {"halt 31"},
        {"halt 30", "halt 14", "halt 15", "halt 13", "halt 34", "halt 31"}, {}, {}};
    for (uint32_t set = 0; set < want.size(); ++set) {
        store32(kSet, set);
        store32(kCount, 7);
        store32(kPeriod, 100);
        run(gva::StopSetupEffects);
        EXPECT_EQ(verbs(), want[set]) << set;
        EXPECT_EQ(load32(kSet), 0u);
        EXPECT_EQ(load32(kCount), 7u);
        EXPECT_EQ(load32(kPeriod), 100u);
    }
}

// Only when the count reaches the period (by equality: -1 waits for the wrap); then the count is
// cleared, r = rand % 100 drawn and the switching cases run: below 30, above 70, 30 to 70 nothing.
TEST_F(EffectSetsTest, EffectTriggerCycleSwitchesByTheDraw) {
    store32(kSet, 2);
    store32(kPeriod, 3);
    store32(kCount, 0);
    for (int i = 0; i < 2; ++i) run(gva::EffectTriggerCycle);
    EXPECT_EQ(load32(kCount), 2u);
    EXPECT_EQ(log.count(gva::CrtRand), 0u);
    rand = 150;  // r = 50
    run(gva::EffectTriggerCycle);
    EXPECT_EQ(load32(kCount), 0u);
    EXPECT_EQ(log.count(gva::CrtRand), 1u);
    EXPECT_TRUE(verbs().empty());

    store32(kPeriod, kNone);
    store32(kCount, 0xFFFFFFFDu);
    run(gva::EffectTriggerCycle);
    EXPECT_EQ(log.count(gva::CrtRand), 0u);
    run(gva::EffectTriggerCycle);
    EXPECT_EQ(log.count(gva::CrtRand), 1u);
    store32(kPeriod, 5);
    store32(kCount, 9);  // at or below the count: waits for the wrap
    run(gva::EffectTriggerCycle);
    EXPECT_EQ(load32(kCount), 10u);

    const struct {
        uint32_t set, rand;
        std::vector<std::string> want;
        uint32_t set_after;
    } cases[] = {
        {2, 29, {"halt 14"}, 2},           {2, 30, {}, 2},  {2, 170, {}, 2},
        {2, 71, {"halt 14", "start 15"}, 3}, {3, 129, {"halt 13"}, 3}, {3, 70, {}, 3},
        {3, 99, {"halt 13", "start 34"}, 6}, {4, 0, {"start 14", "halt 15"}, 2}, {4, 30, {}, 4},
        {4, 99, {}, 4},                    {5, 29, {"halt 34", "start 13"}, 4}, {5, 71, {}, 5},
        {7, 5, {}, 7},                     {8, 5, {}, 8},  {0, 5, {}, 0},  {1, 5, {}, 1},  {9, 5, {}, 9},
    };
    for (const auto& c : cases) {
        store32(kSet, c.set);
        store32(kPeriod, 1);
        store32(kCount, 0);
        rand = c.rand;
        run(gva::EffectTriggerCycle);
        EXPECT_EQ(verbs(), c.want) << c.set << " " << c.rand;
        EXPECT_EQ(load32(kSet), c.set_after) << c.set << " " << c.rand;
        EXPECT_EQ(load32(kCount), 0u);
        EXPECT_EQ(log.count(gva::CrtRand), 1u);
    }
}

// Set 6's random pick: one of the six by the draw's tens, then the other five halted in the order
// 14, 15, 13, 34, 30, 31; the set stays.
TEST_F(EffectSetsTest, TheRandomPickStartsOneAndHaltsTheOthers) {
    const uint32_t by_tens[] = {14, 15, 13, 34, 31, 30, 14, 15, 13, 34};
    const uint32_t order[] = {14, 15, 13, 34, 30, 31};
    for (uint32_t r = 0; r < 100; r += 3) {
        store32(kSet, 6);
        store32(kPeriod, 1);
        store32(kCount, 0);
        rand = 300 + r;
        run(gva::EffectTriggerCycle);
        std::vector<std::string> want = {"start " + std::to_string(by_tens[r / 10])};
        for (uint32_t e : order)
            if (e != by_tens[r / 10]) want.push_back("halt " + std::to_string(e));
        EXPECT_EQ(verbs(), want) << r;
        EXPECT_EQ(load32(kSet), 6u);
    }
}

// The listed sets end at -1, tested first (an empty list answers 0 even for set -1); the reset
// gives set 0, count 0, period 4096; the period's setter answers its value; the period survives a
// scene's start and stop.
TEST_F(EffectSetsTest, ListedSetsResetAndPeriod) {
    put_words(kListedSets, {3, 5, kNone});
    for (const auto& [set, want] : std::vector<std::pair<uint32_t, uint32_t>>{{3, 1}, {5, 1}, {4, 0}, {kNone, 0}}) {
        store32(kSet, set);
        EXPECT_EQ(call_guest(gva::IsSetupEffectSetListed, {}), want) << set;
    }
    put_words(kListedSets, {kNone});
    store32(kSet, kNone);
    EXPECT_EQ(call_guest(gva::IsSetupEffectSetListed, {}), 0u);

    store32(kSet, 4);
    store32(kCount, 9);
    run(gva::ResetTriggerState);
    EXPECT_EQ(load32(kSet), 0u);
    EXPECT_EQ(load32(kCount), 0u);
    EXPECT_EQ(load32(kPeriod), 4096u);
    EXPECT_EQ(call_guest(gva::GetSetupEffectSet, {}), 0u);

    store32(kSet, 7);
    run(gva::StartSetupEffects);
    run(gva::StopSetupEffects);
    store32(kSet, 2);
    run(gva::StartSetupEffects);
    EXPECT_EQ(load32(kPeriod), 100u);
    EXPECT_EQ(call_guest(gva::SetEffectTriggerPeriod, {250}), 250u);
    EXPECT_EQ(load32(kPeriod), 250u);
}
}  // namespace
