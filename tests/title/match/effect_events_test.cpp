// The effect animation events: an effect started at a body part and/or a position, by id, set-up
// and player, and stopped again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/effects/effect_trigger_names.h"
#include "title/match/events/events_names.h"

using namespace match_test;
using namespace player_record;

namespace {
// The effect pool's copy of the matrix-word setter, and the part matrices of the match logic.
constexpr GuestVa kObjSetField36Copy = 0x07A1E7, kGetObjectPartMatrix = 0x0CB0A7;
// The fakes hand out addresses instead of real effects: each id gets its own 0x40-byte slot, so id
// 7 is 0x007011C0 and the first word of a recorded call shows which effect it was meant for.
constexpr GuestVa kEffects = 0x00701000;
GuestVa effect_of(uint32_t id) { return kEffects + 0x40 * id; }
GuestVa matrix_of(uint32_t part) { return 0x00702000 + 64 * part; }

// Replaces the calls events 191 and 192 make with recording fakes, so a test sets the three fields
// at the end, runs an event and reads back which effect was touched, with which words and in which
// order.
class EffectEventTest : public AnimEventTest {
protected:
    void SetUp() override {
        AnimEventTest::SetUp();
        // An id outside the known set answers 0, which the events must take as no effect.
        calls.fake(gva::IsValidEffectId, 1, [this](const GuestCall& c) { return known.count(c.word(0)) ? effect_of(c.word(0)) : 0; });
        calls.fake(gva::GetSetupId, 0, [this](const GuestCall&) { return setup; });
        // The answer travels through the pointer in the second word, not the return value. When
        // the player is not visible nothing is written, so the handler sees whatever it stored
        // there itself.
        auto on_screen = [this](const GuestCall& c) {
            if (visible) store32(c.word(1), 1);
            return 0u;
        };
        calls.fake(gva::IsPlayerOnScreen, 2, on_screen);
        calls.fake(gva::IsPlayerOnScreenForSet, 2, on_screen);
        calls.fake(gva::StartPlayerSpotEffect, 1);
        // Part 6 is in range but has no matrix, which separates a failed lookup from a part number
        // that is never looked up.
        calls.fake(kGetObjectPartMatrix, 2, [](const GuestCall& c) { return c.word(1) == 6 ? 0 : matrix_of(c.word(1)); });
        calls.fake(kObjSetField36Copy, 2);
        calls.fake(gva::SetEffectPos, 4);
        calls.fake(gva::SetEffectActive, 2);
        calls.fake(gva::StopEffect, 1);
    }
    // What reached the effect: its ids asked for, and the pool's calls.
    std::vector<GuestCall> effect_calls() const {
        std::vector<GuestCall> out;
        // Keeps the order of the calls, since the tests compare sequences. The id and on-screen
        // lookups are dropped because they don't act on an effect.
        for (const GuestCall& c : calls.calls())
            if (c.va == kObjSetField36Copy || c.va == gva::SetEffectPos || c.va == gva::SetEffectActive ||
                c.va == gva::StopEffect)
                out.push_back(c);
        return out;
    }
    // Ids 9 and 49 are left out on purpose: 9 is the unknown effect, and 49 is only playable
    // through its replacement 52.
    std::set<uint32_t> known{3, 5, 7, 39, 52, 87};
    uint32_t setup = 1;
    bool visible = false;
};
}  // namespace

// An effect starts if it was attached to a part's matrix, given a position, or both; with neither
// it stays off. Part 6 at y 2.0 is still placed although its matrix is 0, while part 26 with a
// zero position starts nothing.
TEST_F(EffectEventTest, Event191AttachesPlacesAndStartsByPartAndPosition) {
    // NaN is not equal to zero, so a NaN coordinate counts as a given position.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint32_t id;
        int32_t part;
        float x, y, z;
        bool attached, placed;
    };
    const Case cases[] = {
        {7, -1, 0, 0, 0, false, false}, {7, -1, 1.5f, 0, 0, false, true}, {7, -1, 0, 0, -2.0f, false, true},
        {7, 5, 0, 0, 0, true, false},   {7, 5, 0, 3.0f, 0, true, true},    {7, 6, 0, 2.0f, 0, false, true},
        {7, 26, 0, 0, 0, false, false}, {7, -1, 0, nan, 0, false, true},   {9, 5, 1.0f, 1.0f, 1.0f, false, false},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(run_event(gva::OnAnimEvent191, {c.id, static_cast<uint32_t>(c.part), fw(c.x), fw(c.y), fw(c.z)}), 0u);
        const GuestVa e = effect_of(c.id);
        std::vector<std::vector<uint32_t>> expected;
        // The order matters: attach first, then place, then activate, each only if its condition
        // held.
        if (c.attached) expected.push_back({e, matrix_of(static_cast<uint32_t>(c.part))});
        if (c.placed) expected.push_back({e, fw(c.x), fw(c.y), fw(c.z)});
        if (c.attached || c.placed) expected.push_back({e, 1});
        std::vector<std::vector<uint32_t>> seen;
        // Whole argument words are compared as bits, so the NaN case can match itself, which a
        // float comparison would not allow.
        for (const GuestCall& k : effect_calls()) seen.push_back(k.words);
        EXPECT_EQ(seen, expected) << "id " << c.id << " part " << c.part << " at " << c.x << ", " << c.y << ", " << c.z;
        // The matrix is asked for only with a valid effect and a part in 0..25, so id 9 with part
        // 5 must not reach the lookup.
        EXPECT_EQ(calls.count(kGetObjectPartMatrix), c.id == 7 && c.part >= 0 && c.part <= 25 ? 1u : 0u);
    }
}

// Id 5 becomes 39 in set-up 37 and 87 in set-up 38, and stays 5 in set-up 12. Id 49 becomes 52 and
// uses the other on-screen test.
TEST_F(EffectEventTest, Event191ChoosesIdsBySetupAndPlayerOnlyOnScreen) {
    struct Case {
        uint32_t id, setup, player;
        uint32_t effect;
        GuestVa test;
    };
    const Case cases[] = {
        {5, 37, 3, 39, gva::IsPlayerOnScreen}, {5, 38, 3, 87, gva::IsPlayerOnScreen}, {5, 12, 3, 5, gva::IsPlayerOnScreen},
        {49, 12, 3, 52, gva::IsPlayerOnScreenForSet},
    };
    for (const Case& c : cases) {
        for (bool on : {false, true}) {
            calls.clear();
            setup = c.setup;
            visible = on;
            // Part -1 with x 1.0 would start the effect by position alone, so only visibility
            // decides whether it starts.
            run_event(gva::OnAnimEvent191, {c.id, 0xFFFFFFFF, fw(1.0f), 0, 0});
            const auto ids = calls.of(gva::IsValidEffectId);
            // The requested id is looked up first and the chosen one second. For 49 the first
            // lookup answers 0, yet 52 must still be asked for.
            ASSERT_EQ(ids.size(), 2u);
            EXPECT_EQ(ids[0].word(0), c.id);
            EXPECT_EQ(ids[1].word(0), c.effect) << "id " << c.id << " set-up " << c.setup;
            ASSERT_EQ(calls.of(c.test).size(), 1u);
            EXPECT_EQ(calls.of(c.test)[0].word(0), owner());
            const auto started = calls.of(gva::SetEffectActive);
            // Off screen the ids are still looked up and the test still runs once, but nothing is
            // activated.
            ASSERT_EQ(started.size(), on ? 1u : 0u);
            if (on) {
                EXPECT_EQ(started[0].words, (std::vector<uint32_t>{effect_of(c.effect), 1}));
            }
        }
    }
}

// Id 3 goes to the spot effect call instead of the pool, even though it is a known id with a part
// and a position.
TEST_F(EffectEventTest, Event191HandsId3OverAndStartsNothingWithoutAnEffectOrRecord) {
    run_event(gva::OnAnimEvent191, {3, 5, fw(1.0f), 0, 0});
    ASSERT_EQ(calls.of(gva::StartPlayerSpotEffect).size(), 1u);
    EXPECT_EQ(calls.of(gva::StartPlayerSpotEffect)[0].word(0), 3u);
    EXPECT_TRUE(effect_calls().empty());
    calls.clear();
    // Without an owner record the event must return 0 before it even looks the id up.
    own(0);
    EXPECT_EQ(run_event(gva::OnAnimEvent191, {7, 5, fw(1.0f), 0, 0}), 0u);
    EXPECT_EQ(calls.count(gva::IsValidEffectId), 0u);
    EXPECT_TRUE(effect_calls().empty());
}

// A reset word of 1 adds StopEffect ahead of the deactivation; with 0 the effect is only
// deactivated. An unknown id makes neither call.
TEST_F(EffectEventTest, Event192StopsWithTheResetMarkOnlyWhenAsked) {
    struct Case {
        uint32_t id, reset;
        std::vector<GuestVa> order;
    };
    const Case cases[] = {
        {9, 1, {}},
        {7, 0, {gva::SetEffectActive}},
        {7, 1, {gva::StopEffect, gva::SetEffectActive}},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(run_event(gva::OnAnimEvent192, {c.id, c.reset}), 0u);
        std::vector<GuestVa> order;
        for (const GuestCall& k : effect_calls()) {
            order.push_back(k.va);
            // Id 7 can be fixed here because the case with id 9 records no effect calls.
            EXPECT_EQ(k.word(0), effect_of(7));
            if (k.va == gva::SetEffectActive) {
                EXPECT_EQ(k.word(1), 0u);
            }
        }
        EXPECT_EQ(order, c.order) << c.id << " " << c.reset;
    }
}
