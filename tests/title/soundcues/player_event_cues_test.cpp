/*
 * Drives the two player-action cue routines over seeded words of guest memory and checks the
 * commentary they request. Both start from the player in slot 6, whose side settles, as the
 * routine needs it, the run being counted, the team lists or the sense of a direction. A table row
 * stores the zone, run and countdown words, queues the random answers its path should use, clears
 * the call log, makes the call and compares requests and words. The rows share one fixture, so
 * whatever a row depends on has to be stored again before its call.
 */
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/soundcues/soundcues_names.h"

using namespace cuefix;

namespace {

// kOldKind is seeded before the event C rows. No row passes 9 as its kind, so finding it
// afterwards proves that nothing was stored.
constexpr uint32_t kNone = 0xFFFFFFFFu, kOldKind = 9;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Player 3 plays on side 0 for team 3, player 14 on side 1 for team 5. Angles in (0.5, 1.5)
// travel one way, in (-1.5, -0.5) the other.
constexpr int32_t kSide0 = 3, kSide1 = 14;
// The digits tell team and word apart: 0x500048 is team 5's word 0x48, and 0x300048, set below, is
// team 3's. A routine that took the other side's list would fail the comparison.
constexpr GuestVa kListA = 0x500048, kListB = 0x50004C;

class PlayerEventCuesTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        open_play_ready();
        // Entry n is side n's team, so slot 14 on side 1 leads to team 5 and its two lists.
        flow.team = {3, 5};
        set_team_cue_word(5, 0x48, kListA);
        set_team_cue_word(5, 0x4C, kListB);
        set_team_cue_word(3, 0x48, 0x300048);
        set_team_cue_word(3, 0x4C, 0x30004C);
    }
    // The defaults are those of the plain lines; a row spells out delay and priority where the
    // routine departs from them, as with 1.1 and 63 for team list A.
    static CueRequest pick(GuestVa list, float delay = 0.1f, uint32_t priority = 50) {
        return {gva::PickRandomCue, list, delay, priority};
    }
};

// Slot 6's side counted into the run; past either gate of countdown 0 and the zone, the line
// by the last event's kind, and the countdown re-armed to the base plus a draw of 0..7.
TEST_F(PlayerEventCuesTest, EventBCountsTheSideRunAndGivesALineByTheLastKind) {
    // An empty lines vector also means that no draw is queued and that countdown 0 must stay as
    // seeded, so there is no separate field for either.
    struct Case {
        const char* what;
        int32_t slot6;
        int32_t run_side;
        uint32_t run, zone;
        float countdown0;
        uint32_t last_kind;
        uint32_t run_after;
        int32_t side_after;
        std::vector<CueRequest> lines;
    };
    // The rows bracket the two gates: 3.9 passes with zone 0x10 | 0x2000 although it is over the
    // second gate's limit, 2.0 still passes with 0x4000, and 0x2000 alone is refused even at 0.0.
    // The run goes up by one while the side holds, 2 to 3, and restarts at 0, not 1, when the side
    // changes, as 3 to 0 does. Without a player in slot 6 neither run word moves.
    const Case cases[] = {
        {"slot 6 empty", -1, 1, 2, 0x10, 0.0f, 4, 2, 1, {}},
        {"no player", 30, 1, 2, 0x10, 0.0f, 4, 2, 1, {}},
        {"the same side, the central forward gate, kind 4", kSide1, 1, 2, 0x10 | 0x2000, 3.9f, 4, 3, 1, {pick(0x256064)}},
        {"a change of side, both gates closed", kSide1, 0, 3, 0x10, 4.0f, 4, 0, 1, {}},
        {"the second gate at its limit, kind 3 near goal", kSide0, 0, 0, 0x4000, 2.0f, 3, 1, 0, {pick(0x256020)}},
        {"kind 3 elsewhere", kSide0, -1, 4, 0, -1.0f, 3, 0, 0, {pick(0x255AF4)}},
        {"the back half closes the second gate", kSide0, 0, 0, 0x2000, 0.0f, 1, 1, 0, {}},
        {"kind 1", kSide0, 0, 0, 0, 0.0f, 1, 1, 0, {pick(0x2560A0)}},
        {"no kind", kSide0, 0, 0, 0, 0.0f, kNone, 1, 0, {pick(0x2560A0)}},
        {"a NaN countdown opens neither gate", kSide0, 0, 0, 0x10, kNaN, 4, 1, 0, {}},
    };
    for (const Case& c : cases) {
        open_play.slot6 = c.slot6;
        store32(kSideRunSideWord, static_cast<uint32_t>(c.run_side));
        store32(kSideRunWord, c.run);
        store32(kZoneWord, c.zone);
        storef32(countdown_at(0), c.countdown0);
        store32(kLastEventKindWord, c.last_kind);
        // 0xF3 has 3 in its low three bits, so the countdown ends at 4 + 3 = 7.0. It is queued
        // only for rows with a line, since an unused answer fails the check below.
        if (!c.lines.empty()) queue_rand({0xF3});
        calls.clear();
        call_guest_v(gva::CuePlayerActionB, {});
        EXPECT_EQ(requests(), c.lines) << c.what;
        EXPECT_EQ(load32(kSideRunWord), c.run_after) << c.what;
        EXPECT_EQ(load_s32(kSideRunSideWord), c.side_after) << c.what;
        EXPECT_TRUE(rand_answers.empty()) << c.what;
        // A refused row must keep the countdown bit for bit. The raw words are compared because
        // one row seeds a NaN, which as a float never equals itself.
        if (!c.lines.empty())
            EXPECT_EQ(loadf32(countdown_at(0)), 7.0f) << c.what;
        else
            EXPECT_EQ(load32(countdown_at(0)), std::bit_cast<uint32_t>(c.countdown0)) << c.what;
    }
}

// The kind kept, the zone word refreshed and the direction placed; the lines by kind, direction,
// zone bits, the side's run and the two countdowns; the tail keeps the kind and re-arms
// countdown 0, except where a rule returns first.
TEST_F(PlayerEventCuesTest, EventCTakesTheKindsLinesByDirectionZoneAndRun) {
    struct Case {
        const char* what;
        int32_t slot6;
        bool active;
        uint32_t kind, zone;
        float angle;
        uint32_t tail, run, latch;
        float countdown0, countdown1;
        std::initializer_list<uint32_t> chances;
        std::vector<CueRequest> lines;
        // kNothing returns before the kind is stored or the zone refreshed. kNoTail has stored the
        // kind but leaves the tail word and countdown 0 alone. kTail also copies the kind to the
        // tail word and re-arms countdown 0.
        enum { kNothing, kNoTail, kTail } end;
        uint32_t tail_after, run_after;
        float countdown1_after;
    };
    const CueRequest back_lists{gva::PickRandomCueFromLists, 0x2B9FE0, 1.1f, 63};
    // Direction depends on the side as well as the angle: -1.0 is direction 2 for side 0 but
    // direction 1 for side 1. Away from the back end, kinds 1 and 2 use up a chance draw even when
    // the angle gives no direction. Only the fifth-run row moves the run, 5 to 6, and only the
    // kind 6 row with countdown 1 running sets that countdown, to 5.0.
    const Case cases[] = {
        {"slot 6 empty", -1, true, 1, 0, 0.0f, 2, 0, 0, 0.0f, 0.0f, {}, {}, Case::kNothing, 2, 0, 0.0f},
        {"an inactive player", kSide0, false, 1, 0, 0.0f, 2, 0, 0, 0.0f, 0.0f, {}, {}, Case::kNothing, 2, 0, 0.0f},
        {"kind 5: two fixed lines", kSide0, true, 5, 0x20, -1.0f, 2, 5, 0, 0.0f, 0.0f, {},
         {pick(0x25253C, 0.05f), pick(0x255C64)}, Case::kNoTail, 2, 5, 0.0f},
        {"kind 7 at the back, direction 2", kSide0, true, 7, 0x20, -1.0f, 7, 5, 0, 1.0f, 0.0f, {},
         {pick(0x255E04, 0.1f, 63)}, Case::kTail, 7, 5, 0.0f},
        {"kind 7 at the back after a kind 5", kSide1, true, 7, 0x20, 0.0f, 5, 0, 0, 0.0f, 0.0f, {},
         {pick(0x255E04, 0.1f, 63)}, Case::kTail, 7, 0, 0.0f},
        {"kind 7 after a kind 7", kSide1, true, 7, 0x20, -1.0f, 7, 0, 0, 0.0f, 0.0f, {}, {pick(0x255E50)}, Case::kTail, 7, 0,
         0.0f},
        {"kind 7", kSide1, true, 7, 0, 1.0f, 6, 5, 0, 0.0f, 0.0f, {}, {pick(0x255DC0)}, Case::kTail, 7, 5, 0.0f},
        {"kind 2 at the back, direction 1, team list A", kSide1, true, 2, 0x20, -1.0f, 0, 5, 0, 1.0f, 1.0f, {1},
         {pick(kListA, 1.1f, 63)}, Case::kTail, 2, 5, 1.0f},
        {"kind 2 at the back, direction 1, the lists", kSide0, true, 2, 0x20, 1.0f, 0, 0, 0, 1.0f, 1.0f, {0}, {back_lists},
         Case::kTail, 2, 0, 1.0f},
        {"kind 1 at the back, direction 1: the tail alone", kSide0, true, 1, 0x20, 1.0f, 0, 5, 0, 1.0f, 1.0f, {}, {},
         Case::kTail, 1, 5, 1.0f},
        {"the side's fifth run: team list B", kSide1, true, 6, 0x20, 1.0f, 0, 5, 0, 1.0f, 1.0f, {}, {pick(kListB)},
         Case::kTail, 6, 6, 1.0f},
        {"kind 6 with countdown 1 running", kSide1, true, 6, 0, 0.0f, 0, 4, 0, 1.0f, 1.0f, {}, {pick(0x255B40, 0.7f)},
         Case::kNoTail, 6, 4, 5.0f},
        {"kind 6 with both run down: the tail alone", kSide1, true, 6, 0, 0.0f, 0, 4, 0, 0.0f, kNaN, {}, {}, Case::kTail, 6,
         4, kNaN},
        {"countdown 0 running", kSide1, true, 1, 0, 0.0f, 2, 4, 0, 1.0f, 0.0f, {}, {}, Case::kNoTail, 2, 4, 0.0f},
        {"kind 1, direction 1", kSide1, true, 1, 0, -1.0f, 2, 4, 0, 0.0f, 0.0f, {1}, {pick(0x255F60)}, Case::kTail, 1, 4,
         0.0f},
        {"kind 2, direction 2", kSide1, true, 2, 0, 1.0f, 2, 4, 0, 0.0f, 0.0f, {1}, {pick(0x255F1C)}, Case::kTail, 2, 4, 0.0f},
        {"kind 1, no direction", kSide0, true, 1, 0, 2.0f, 2, 4, 0, 0.0f, 0.0f, {1}, {pick(0x2559CC)}, Case::kTail, 1, 4,
         0.0f},
        {"kind 1 at a range's edge: no direction", kSide0, true, 1, 0, 0.5f, 2, 4, 0, 0.0f, 0.0f, {1}, {pick(0x2559CC)},
         Case::kTail, 1, 4, 0.0f},
        {"kind 2 without the chance", kSide0, true, 2, 0, 1.0f, 2, 4, 0, -2.0f, 0.0f, {0}, {pick(0x255A18)}, Case::kTail, 2, 4,
         0.0f},
        {"kind 3 forward, the latch", kSide0, true, 3, 0x1000, 1.0f, 2, 4, 1, 0.0f, 0.0f, {},
         {pick(0x2561C0), pick(0x25253C, 0.0f, 60)}, Case::kTail, 3, 4, 0.0f},
        {"kind 3 forward", kSide0, true, 3, 0x1000, 1.0f, 2, 4, 2, 0.0f, 0.0f, {}, {pick(0x255A98)}, Case::kTail, 3, 4, 0.0f},
        {"kind 3 elsewhere: the tail alone", kSide0, true, 3, 0x2000, 1.0f, 2, 4, 1, 0.0f, 0.0f, {}, {}, Case::kTail, 3, 4,
         0.0f},
    };
    for (const Case& c : cases) {
        open_play.slot6 = c.slot6;
        // Slot -1 means no player and must not become an index, as the cast would make it
        // 0xFFFFFFFF. Slots below 11 go on side 0, the others on side 1.
        if (c.slot6 >= 0) place_player(static_cast<uint32_t>(c.slot6), c.slot6 < 11 ? 0 : 1, 0.0f, 0.0f, c.active);
        open_play.angle = c.angle;
        open_play.vec9_x = 12.0f;
        open_play.vec9_z = -7.0f;
        // The -1 fill is in no expected vector, so 12, 0, -7 can only come from the call: x and z
        // out of vec9, and 0 between them.
        open_play.flight = {-1.0f, -1.0f, -1.0f};
        store32(kZoneWord, c.zone);
        store32(kLastEventKindWord, kOldKind);
        store32(kLastEventTailWord, c.tail);
        store32(kSideRunWord, c.run);
        store32(kRunClassWord, c.latch);
        storef32(countdown_at(0), c.countdown0);
        storef32(countdown_at(1), c.countdown1);
        queue_chances(c.chances);
        // 0x9 has 1 in its low three bits, so the tail leaves countdown 0 at 4 + 1 = 5.0.
        if (c.end == Case::kTail) queue_rand({0x9});
        calls.clear();
        call_guest_v(gva::CuePlayerActionC, {c.kind});
        EXPECT_EQ(requests(), c.lines) << c.what;
        EXPECT_TRUE(chance_answers.empty() && rand_answers.empty()) << c.what;
        // The kind is stored ahead of the line rules: the row stopped by countdown 0 leaves its
        // kind 1 here while its tail word keeps the old 2.
        EXPECT_EQ(load32(kLastEventKindWord), c.end == Case::kNothing ? kOldKind : c.kind) << c.what;
        EXPECT_EQ(count(gva::UpdateBallZoneFlags), c.end == Case::kNothing ? 0u : 1u) << c.what;
        if (c.end != Case::kNothing) {
            EXPECT_EQ(open_play.flight, (std::array<float, 3>{12.0f, 0.0f, -7.0f})) << c.what;
        }
        EXPECT_EQ(load32(kLastEventTailWord), c.tail_after) << c.what;
        EXPECT_EQ(load32(kSideRunWord), c.run_after) << c.what;
        // Compared as bits because one kind 6 row carries a NaN that must come through unchanged.
        EXPECT_EQ(load32(countdown_at(1)), std::bit_cast<uint32_t>(c.countdown1_after)) << c.what;
        if (c.end == Case::kTail)
            EXPECT_EQ(loadf32(countdown_at(0)), 5.0f) << c.what;
        else
            EXPECT_EQ(load32(countdown_at(0)), std::bit_cast<uint32_t>(c.countdown0)) << c.what;
    }
}

// Two kind-7 events in a row away from the back end: the plain line, then the repeat line.
TEST_F(PlayerEventCuesTest, TwoKind7EventsTakeThePlainThenTheRepeatLine) {
    // The table seeds the tail word by hand; here the first call has to write the 7 that the
    // second one reads.
    open_play.slot6 = kSide0;
    store32(kLastEventTailWord, 0);
    queue_rand({0, 0});
    call_guest_v(gva::CuePlayerActionC, {7});
    // The first call's tail re-armed countdown 0 to 4 plus the queued 0. It is run down again here
    // because a running countdown can end the routine before its line.
    storef32(countdown_at(0), 0.0f);
    call_guest_v(gva::CuePlayerActionC, {7});
    EXPECT_EQ(requests(), (std::vector<CueRequest>{pick(0x255DC0), pick(0x255E50)}));
    EXPECT_EQ(load32(kLastEventTailWord), 7u);
}

}  // namespace
