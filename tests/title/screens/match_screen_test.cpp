// The screen layer's frame entry as one log of its neighbours' calls, over the screen number,
// the game state, the overlay's load bit, the timed slots, the period, the situation and the
// options.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/text/text_names.h"

// Calls the guest routine DrawMatchScreen with its neighbours replaced by fakes that append a word
// to one shared log, then compares that log with the expected order of calls. The fixture's fields
// are what the fakes answer, and stores into guest memory supply the rest of the input. Each test
// sets both, makes one or more frames through run(), and reads either the whole log or the part
// that chosen() keeps. Guest memory carries over from one run to the next inside a test, so
// table-driven loops have to set again every word an earlier case changed.
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetFlowWordH, 0x0EA4FD)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)

using namespace screens;

namespace {
constexpr GuestVa kScreenNumber = 0x28B398, kSlotFlags = 0x34B50C, kEffectsDrawn = 0x34B5CC, kSideMeterDrawn = 0x34E120;
constexpr GuestVa kStatsShown = 0x34E10C, kScorer = 0x34E070, kPauseOwner = 0x34AF9C, kOptions = 0x389BD4;
constexpr GuestVa kTimers = 0x367558, kFloor = 0x2311D8, kClockStep = 0x23224C;
// The faked read of render state 20 hands back this value, so "set 20 77" at the end of a frame
// shows that the saved value is put back and not a constant.
constexpr uint32_t kSavedState20 = 77;

using Log = std::vector<std::string>;

class MatchScreen : public ScreenTest {
protected:
    CallTrace trace;
    Log log;
    // situation answers the first read in a frame and later_situation answers the reads after it,
    // which lets a test tell which of them a decision rests on.
    uint32_t game_state = 7, situation = 1, later_situation = 1, period = 1, flow_h = 0;
    unsigned situation_reads = 0;
    // run() does not clear this list, so it gathers one entry per quad pass over several frames.
    std::vector<uint32_t> quad0_at_pass;  // quad 0's shown word at each quad pass

    void SetUp() override {
        ScreenTest::SetUp();
        const auto named = [this](GuestVa va, const char* name) {
            trace.fake(va, 0, [this, name] { log.push_back(name); });
        };
        named(gva::DrawCurrentScreen, "front-end");
        named(gva::WatchMatchPads, "pause");
        named(gva::DrawBlinkingBanner, "banner");
        named(gva::DrawMatchStatsPanel, "stats");
        named(gva::DrawMatchCaptionPanel, "caption 11");
        named(gva::DrawSlot12PlayerCaption, "caption 12");
        named(gva::DrawSlot10PlayerCaption, "caption 10");
        named(gva::DrawSlot13PlayerCaption, "caption 13");
        named(gva::DrawScorerCaption, "scorer");
        named(gva::DrawAttemptTallyPanel, "tally");
        named(gva::DrawScoreboard, "scoreboard");
        named(gva::DrawSideMeterPanel, "side meter");
        named(gva::DrawPitchRadar, "radar");
        named(gva::UpdateTimedSlots, "slots");
        named(gva::DrawEffectList0, "effects 0");
        // The word is sampled while the pass is being called, because the frame changes it
        // afterwards and a look after run() would give a different value.
        trace.fake(gva::DrawScreenQuads, 0, [this] {
            log.push_back("quads");
            quad0_at_pass.push_back(load32(quad(0) + kQuadShown));
        });
        // Arguments are logged as unsigned words, so a first argument of -99 reads as 4294967197,
        // which is 2^32 - 99.
        trace.fake(gva::AddSideStat, 0, [this] {
            log.push_back("possession " + std::to_string(stack_arg32(0)) + " " + std::to_string(stack_arg32(1)) + " " +
                          std::to_string(stack_arg32(2)));
        });
        trace.fake(gva::EngSetRenderState, 0, [this] {
            log.push_back("set " + std::to_string(stack_arg32(0)) + " " + std::to_string(stack_arg32(1)));
        });
        // The second argument is the address that receives the value, so the fake has to store
        // through it as well as log the call.
        trace.fake(gva::EngGetRenderState, 0, [this] {
            log.push_back("get " + std::to_string(stack_arg32(0)));
            store32(stack_arg32(1), kSavedState20);
        });
        trace.fake(gva::GetGameState, 0, [this] { cpu.eax = game_state; });
        trace.fake(gva::GetMatchSituation, 0, [this] { cpu.eax = situation_reads++ == 0 ? situation : later_situation; });
        trace.fake(gva::GetMatchPeriod, 0, [this] { cpu.eax = period; });
        trace.fake(gva::GetFlowWordH, 0, [this] { cpu.eax = flow_h; });

        // These defaults lead to the match path: screen 40 with bit 2 of the slot flags set,
        // together with game state 7. The clock values 1.0 and 0.25 are exact in binary, so their
        // sum can be compared for equality.
        store32(kScreenNumber, 40);
        store32(kSlotFlags, 2);
        storef32(kFloor, 0.0f);
        storef32(kClockStep, 0.25f);
        storef32(kScreenClock, 1.0f);
    }
    void timer(uint32_t slot, float t) { storef32(kTimers + 4 * slot, t); }
    // Restarting the count of situation reads makes the first read of each frame answer with
    // situation again.
    Log run() {
        log.clear();
        situation_reads = 0;
        call_guest_v(gva::DrawMatchScreen, {});
        return log;
    }
    // The log without the render states and the frame's fixed calls: what the frame chose.
    Log chosen() const {
        Log out;
        // rfind with position 0 matches at the start of the string only, so it works as a prefix
        // test for the render state entries.
        for (const std::string& s : log)
            if (s.rfind("set ", 0) != 0 && s.rfind("get ", 0) != 0 && s != "quads" && s != "slots" && s != "effects 0")
                out.push_back(s);
        return out;
    }
};

TEST_F(MatchScreen, RenderStatesAroundEveryPath) {
    const Log flat = {"set 6 0", "set 8 0", "set 10 5", "set 11 6", "set 9 1", "set 2 3", "get 20", "set 20 1", "set 9 6",
                      "quads"};
    const Log depth = {"set 2 1", "set 9 6", "set 11 6", "set 10 5", "set 8 1", "set 6 1", "set 1 0", "set 20 77"};
    // Screen 12 takes the front-end path and screen 40 the match path; both must be wrapped in the
    // same states.
    for (uint32_t screen : {12u, 40u}) {
        SCOPED_TRACE(screen);
        store32(kScreenNumber, screen);
        const Log got = run();
        // The slices below step 10 entries from the front and 8, then 2 more, from the back, so a
        // shorter log must stop the test before they are formed.
        ASSERT_GE(got.size(), flat.size() + depth.size());
        EXPECT_EQ(Log(got.begin(), got.begin() + flat.size()), flat);
        EXPECT_EQ(Log(got.end() - depth.size(), got.end()), depth);
        EXPECT_EQ(Log(got.end() - depth.size() - 2, got.end() - depth.size()), (Log{"slots", "effects 0"}));
    }
}

TEST_F(MatchScreen, PathsByScreenStateAndOverlayLoad) {
    struct Case {
        uint32_t screen, state, slot_flags;
        Log chosen;
    };
    const Log in_match = {"pause", "possession 4294967197 2 1"};
    // States 5 and 12 lie just outside the accepted range and 6 and 11 are its two ends. Flags
    // 0xFD have every low bit except 2, so that bit alone decides. Screens 12 and 39 reach the
    // front end whatever the state and flags in their rows.
    const Case cases[] = {
        {12, 7, 2, {"front-end"}},  {39, 8, 0, {"front-end"}},      {40, 5, 2, {}}, {40, 12, 2, {}}, {40, 7, 0, {}},
        {40, 7, 0xFD, {}},          {40, 6, 2, in_match},           {40, 11, 2, in_match},
    };
    // A later situation of 3 makes the possession call happen, so its absence from the rows with
    // an empty log shows that those frames stop before it.
    later_situation = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen << " " << c.state << " " << c.slot_flags);
        store32(kScreenNumber, c.screen);
        game_state = c.state;
        store32(kSlotFlags, c.slot_flags);
        // Each frame adds 0.25 to the clock, so it goes back to 1.0 before every case; the two
        // marks below are set to 1 to prove that the frame clears them on every path.
        storef32(kScreenClock, 1.0f);
        store32(kEffectsDrawn, 1);
        store8(kSideMeterDrawn, 1);
        run();
        EXPECT_EQ(chosen(), c.chosen);
        EXPECT_EQ(loadf32(kScreenClock), 1.25f);
        EXPECT_EQ(load8(kSideMeterDrawn), 0u);
        EXPECT_EQ(std::count(log.begin(), log.end(), "effects 0"), 1);  // the flag of the frame before is cleared
    }
}

// Here the mark is set during the frame by the screen's own drawer, so list 0 is skipped while the
// timed slots still run. A mark set before the frame has no such effect, as the paths test shows.
TEST_F(MatchScreen, EffectListZeroIsLeftToAScreenThatDrewIt) {
    store32(kScreenNumber, 12);
    trace.fake(gva::DrawCurrentScreen, 0, [] { store32(kEffectsDrawn, 1); });
    run();
    EXPECT_EQ(std::count(log.begin(), log.end(), "effects 0"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "slots"), 1);
}

TEST_F(MatchScreen, PanelChoice) {
    struct Case {
        const char* name;
        uint32_t state, situation, period, stats, scorer, options;
        std::vector<uint32_t> running;  // timed slots above the floor
        Log panels;
    };
    // The rows follow the order of precedence: stats, slots 11, 12, 10 and 13, the scorer, then
    // tally or scoreboard. Option bit 0x100 adds the side meter and bit 4 the radar, but just
    // behind a scoreboard: the tally row has both bits set and gets neither. The situation stays
    // at 1 on later reads, so no possession entry mixes with the panels.
    const Case cases[] = {
        {"board", 7, 1, 1, 0, 0, 0, {}, {"scoreboard"}},
        {"board, meter, radar", 7, 1, 1, 0, 0, 0x104, {}, {"scoreboard", "side meter", "radar"}},
        {"radar only", 7, 1, 1, 0, 0, 4, {}, {"scoreboard", "radar"}},
        {"stats take the frame", 7, 1, 1, 1, 1, 0x104, {11, 12}, {"stats"}},
        {"slot 11 first", 7, 1, 1, 0, 1, 0x104, {10, 11, 12, 13}, {"caption 11"}},
        {"then 12", 7, 1, 1, 0, 1, 0, {10, 12, 13}, {"caption 12"}},
        {"then 10", 7, 1, 1, 0, 1, 0, {10, 13}, {"caption 10"}},
        {"then 13", 7, 1, 1, 0, 1, 0, {13}, {"caption 13"}},
        {"then the scorer", 7, 1, 1, 0, 1, 0, {}, {"scorer"}},
        {"tally 20", 7, 20, 4, 0, 0, 0x104, {}, {"tally"}},
        {"tally 22 in state 9", 9, 22, 4, 0, 0, 0, {}, {"tally"}},
        {"period 4 outside the attempts", 7, 23, 4, 0, 0, 0x104, {}, {}},
        {"no tally outside period 4", 7, 21, 3, 0, 0, 0, {}, {"scoreboard"}},
        {"situation 26", 7, 26, 1, 0, 0, 0x104, {}, {}},
        {"situation 19", 7, 19, 1, 0, 0, 0, {}, {}},
        {"situation 9", 7, 9, 1, 0, 0, 0, {}, {}},
        {"state 6", 6, 1, 1, 0, 0, 0x104, {}, {}},
        {"state 8", 8, 1, 1, 0, 0, 0x104, {}, {}},
        {"state 11", 11, 1, 1, 0, 0, 0x104, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game_state = c.state;
        situation = c.situation;
        period = c.period;
        store32(kStatsShown, c.stats);
        store32(kScorer, c.scorer);
        store32(kOptions, c.options);
        // Slots keep their value from the case before, so all four return to the floor first. A
        // timer has to be strictly above the floor to count as running.
        for (uint32_t slot = 10; slot <= 13; ++slot) timer(slot, 0.0f);  // at the floor: not running
        for (uint32_t slot : c.running) timer(slot, 0.5f);
        run();
        Log panels = chosen();
        ASSERT_EQ(panels.front(), "pause");
        panels.erase(panels.begin());
        EXPECT_EQ(panels, c.panels);
    }
}

// Every ordered comparison with NaN is false, so a "greater than the floor" test leaves slot 11
// idle and the scoreboard is drawn. Turning the test round into "not at or below the floor" would
// choose caption 11 instead.
TEST_F(MatchScreen, BannerGoesOnAndANaNTimerDoesNotRun) {
    flow_h = 1;
    timer(11, std::nanf(""));
    run();
    EXPECT_EQ(chosen(), (Log{"pause", "banner", "scoreboard"}));
}

// The fake swaps the radar bit for the side meter bit while the scoreboard is being drawn. A frame
// that had read the options earlier would draw the radar here.
TEST_F(MatchScreen, OptionsAreReadAfterTheScoreboard) {
    trace.fake(gva::DrawScoreboard, 0, [this] {
        log.push_back("scoreboard");
        store32(kOptions, 0x100);
    });
    store32(kOptions, 4);
    run();
    EXPECT_EQ(chosen(), (Log{"pause", "scoreboard", "side meter"}));
}

// Pass 1 sees the leftover 1, and the radar of that frame sets the word again for pass 2. The
// radar of frame 2 does the same for pass 3, although the option is off by then. Frame 3 draws no
// radar, so pass 4 sees 0.
TEST_F(MatchScreen, QuadZeroIsDrawnTheFrameAfterTheRadar) {
    store32(quad(0) + kQuadShown, 1);  // left over: cleared after the first pass
    store32(kOptions, 4);
    run();
    run();
    store32(kOptions, 0);
    run();
    run();
    EXPECT_EQ(quad0_at_pass, (std::vector<uint32_t>{1, 1, 1, 0}));
    EXPECT_EQ(load32(quad(0) + kQuadShown), 0u);
}

TEST_F(MatchScreen, PossessionCountsOpenPlayFramesWithoutAPauseMenu) {
    struct Case {
        uint32_t later, stats, pause_owner;
        bool counted;
    };
    // Situation 3 counts and 4 does not. The stats panel makes no difference, while a nonzero
    // pause owner stops the count.
    const Case cases[] = {{3, 0, 0, true}, {3, 1, 0, true}, {3, 0, 1, false}, {3, 1, 1, false}, {4, 0, 0, false}};
    situation = 1;  // the first read is not the one that counts
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.later << " " << c.stats << " " << c.pause_owner);
        later_situation = c.later;
        store32(kStatsShown, c.stats);
        store32(kPauseOwner, c.pause_owner);
        run();
        EXPECT_EQ(std::count(log.begin(), log.end(), "possession 4294967197 2 1"), c.counted ? 1 : 0);
    }
    // The reverse order: 3 on the first read and 1 afterwards must not count, so the decision
    // rests on a later read.
    situation = 3;
    later_situation = 1;
    store32(kPauseOwner, 0);
    run();
    EXPECT_EQ(std::count(log.begin(), log.end(), "possession 4294967197 2 1"), 0);
}
}  // namespace
