/*
 * Checks how guest routines pick a player's move from a zone, a sector, a height or a random draw,
 * and how they write it into the plan words of his record. Most tests seed those words with a
 * pattern, set the inputs in guest memory and in fixture variables such as sector and
 * plane_distance, run one routine and read the record back, so a word left alone shows as clearly
 * as one written. The recorded calls show which helpers ran and with what arguments. The last test
 * covers a chance roll, which is judged by its result and by how often it draws.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/title/match/match_fixture.h"

using namespace player_record;
using namespace match_test;

namespace {
// Added to a field's offset, this gives each plan word its own value, so a word left alone can be
// told from one cleared or copied from a neighbour.
constexpr uint32_t kPattern = 0x5EED;
constexpr uint32_t kMinusOne = 0xFFFFFFFF;

// The zone field is not seeded here. Tests that depend on it store or check it themselves.
void fill_plan(GuestVa p) {
    for (const uint32_t field : {kPlanState, kPlanFrames, kPlan716, kPlanDetail, kPlan724})
        store32(p + field, kPattern + field);
}
}  // namespace

// The sector's entry of table B below zone 29, of A from 29 and for no zone; no zone writes a -1
// id as it is, a zone clears the move on -1 and touches nothing else.
TEST_F(KeeperMoveTest, SectorMoveTakesTheTableByZone) {
    struct Case {
        const char* what;
        uint32_t zone, sector;
        bool dead;  // the entry's id is -1
        // marks is the expected number of mark resets, and it also selects what word 724 and the
        // frames must hold afterwards.
        uint32_t move, part, marks;
    };
    // Expected moves are 200 plus the sector from table B and 100 plus the sector from table A:
    // zone 28 with sector 1 gives 201, zone 29 with sector 2 gives 102.
    const Case cases[] = {
        {"zone 28: table B", 28, 1, false, 201, 12, 1},
        {"zone 29: table A", 29, 2, false, 102, 12, 1},
        {"zone 0: table B", 0, 3, false, 203, 12, 1},
        {"no zone: table A, part 10", kMinusOne, 0, false, 100, 10, 1},
        {"no zone, dead entry written as it is", kMinusOne, 0, true, kMinusOne, 10, 1},
        {"dead entry of a zone clears the move", 40, 0, true, 0, kPattern + kPlanDetail, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        fill_plan(player(0));
        store32(player(0) + kZoneField, c.zone);
        sector = c.sector;
        // Both dead cases read table A at sector 0, so that one entry is rewritten on each pass.
        // Storing 100 keeps it live for the other cases.
        store32(sector_entry(false, 0), c.dead ? kMinusOne : 100);
        ask(gva::SetSectorMove, {player(0)});
        EXPECT_EQ(load32(player(0) + kPlanState), c.move);
        EXPECT_EQ(load32(player(0) + kPlanDetail), c.part);
        EXPECT_EQ(calls.count(gva::ResetPlayerMarks), c.marks);
        // The reset of the marks goes together with word 724 at 0 and 36 frames. A dead entry of a
        // zone does none of the three, so the pattern must survive. Without a zone, the dead id
        // still gets all three.
        EXPECT_EQ(load32(player(0) + kPlan724), c.marks ? 0u : kPattern + kPlan724);
        EXPECT_EQ(load32(player(0) + kPlanFrames), c.marks ? 36u : kPattern + kPlanFrames);
        // The sector is looked up exactly once even when the entry turns out dead, since the entry
        // cannot be read before its sector is known.
        ASSERT_EQ(calls.count(gva::TargetSectorByHeading), 1u);
        const GuestCall s = calls.of(gva::TargetSectorByHeading)[0];
        EXPECT_EQ(s.word(1), player(0) + kTarget);
        EXPECT_EQ(s.word(2), player(0) + kPosition);
    }
}

// PlanZoneMove: the zone at any height, its table's entry, and the counter's timing.
TEST_F(KeeperMoveTest, ZoneMoveTimesTheMoveByTheCrossing) {
    uint32_t zone = 0;
    float frames = 0.0f;
    // The fake has two results, as the routine under test expects: the zone is returned and the
    // frame count is left in kBallFrames. It captures both by reference, so each pass only has to
    // assign zone and frames.
    calls.fake(gva::ComputeCrossingZone, 2, [&](const GuestCall& c) {
        EXPECT_EQ(c.word(1), 1u);
        storef32(kBallFrames, frames);
        return zone;
    });
    struct Case {
        const char* what;
        uint32_t zone, timed, mode;
        float frames, distance;
        uint32_t move, part, word724, counter;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The expected counters fit a lead of 5 frames, or 15 in ball mode 16. 30.7 less 5 is 25.7 and
    // gives 25, so the fraction is dropped, and 3 less 15 gives -12, so nothing clamps at zero. A
    // count of 0 or NaN gives 14, and a plane distance of 4.5 gives 1 where 5.0 still gives the
    // normal 15.
    const Case cases[] = {
        {"untimed", 28, 0, 0, 30.0f, 0.0f, 201, 31, 10, 0},
        {"timed", 29, 1, 0, 30.7f, 0.0f, 101, 21, 10, 25},
        {"timed, no count", 10, 1, 0, 0.0f, 0.0f, 201, 31, 10, 14},
        {"timed, a count that is no number", 10, 1, 16, nan, 0.0f, 201, 31, 10, 14},
        {"mode 16, near the plane", 10, 1, 16, 30.0f, 4.5f, 201, 31, 10, 1},
        {"mode 16, at the near distance", 10, 1, 16, 30.0f, 5.0f, 201, 31, 10, 15},
        {"mode 16, a count below 15", 10, 1, 16, 3.0f, 50.0f, 201, 31, 10, static_cast<uint32_t>(-12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        fill_plan(player(0));
        zone = c.zone;
        frames = c.frames;
        sector = 1;
        plane_distance = c.distance;
        store32(kBallMode, c.mode);
        ask(gva::PlanZoneMove, {player(0), c.timed});
        EXPECT_EQ(load32(player(0) + kZoneField), c.zone);
        EXPECT_EQ(load32(player(0) + kPlanState), c.move);
        EXPECT_EQ(load32(player(0) + kPlanDetail), c.part);
        EXPECT_EQ(load32(player(0) + kPlan724), c.word724);
        EXPECT_EQ(load32(player(0) + kPlanFrames), c.counter);
        EXPECT_EQ(calls.count(gva::ResetPlayerMarks), 1u);
        // NaN > 0 is false, so the mode 16 case without a real count must not project. All mode 16
        // cases here are timed, which is why the condition leaves that out.
        const bool projected = c.mode == 16 && c.frames > 0.0f;
        ASSERT_EQ(calls.count(gva::PlaneProjectPoint), projected ? 1u : 0u);
        if (projected) {
            // The recorded call holds the pointer and not the floats behind it, so these are read
            // from guest memory after the routine has returned.
            const GuestCall p = calls.of(gva::PlaneProjectPoint)[0];
            EXPECT_EQ(p.word(1), kBallState);
            EXPECT_EQ(f(p.word(2) + 4), 0.0f);
            EXPECT_EQ(f(p.word(2) + 16), 1.0f);
        }
    }

    // A dead entry: the move cleared, nothing else written.
    fill_plan(player(0));
    // The last pass left one mark reset on record, which would spoil the zero count below. Ball
    // mode 16 and the 3.0 frames do carry over, so a live entry would have been timed here.
    calls.clear();
    zone = 40;
    sector = 2;
    store32(sector_entry(false, 2), kMinusOne);
    ask(gva::PlanZoneMove, {player(0), 1});
    EXPECT_EQ(load32(player(0) + kPlanState), 0u);
    EXPECT_EQ(load32(player(0) + kPlanFrames), kPattern + kPlanFrames);
    EXPECT_EQ(load32(player(0) + kPlanDetail), kPattern + kPlanDetail);
    EXPECT_EQ(load32(player(0) + kPlan724), kPattern + kPlan724);
    EXPECT_EQ(calls.count(gva::ResetPlayerMarks), 0u);
}

// Without a crossing the draw picks table A's sector 1 (0..49) or 3, and the stored -1.0 gives a
// counter of -6, or -16 in ball mode 16.
TEST_F(KeeperMoveTest, ZoneMoveWithoutACrossingDrawsItsSector) {
    calls.fake(gva::ComputeCrossingZone, 2, [](const GuestCall&) {
        storef32(kBallFrames, -1.0f);
        return kMinusOne;
    });
    struct Case {
        uint32_t draw, mode, move, part;
        int32_t counter;
    };
    // Draws 49 and 50 sit on either side of the split: 49 gives sector 1, hence move 101 and part
    // 21, and 50 gives sector 3, hence 103 and 23. The counters are -1 less 5 and -1 less 15.
    for (const Case& c : {Case{49, 0, 101, 21, -6}, Case{50, 16, 103, 23, -16}, Case{0, 16, 101, 21, -16}}) {
        SCOPED_TRACE(c.draw);
        fill_plan(player(0));
        random.queue({c.draw});
        store32(kBallMode, c.mode);
        ask(gva::PlanZoneMove, {player(0), 0});
        // The bounds pile up over the passes because nothing clears them, so the latest one is the
        // one to check.
        EXPECT_EQ(random.bounds.back(), 100u);
        EXPECT_EQ(load32(player(0) + kPlanState), c.move);
        EXPECT_EQ(load32(player(0) + kPlanDetail), c.part);
        EXPECT_EQ(load32(player(0) + kPlan724), 0u);
        EXPECT_EQ(static_cast<int32_t>(load32(player(0) + kPlanFrames)), c.counter);
    }
    // The calls are not cleared between passes, so this covers all three: the drawn sector
    // replaces the lookup by heading.
    EXPECT_EQ(calls.count(gva::TargetSectorByHeading), 0u);
}

// The fixed move zeroes the detail and the frames but leaves word 724 as it was, unlike the reach
// moves, which set it to -1.
TEST_F(KeeperMoveTest, FixedMoveWrites523) {
    fill_plan(player(0));
    ask(gva::SetPlayerMove523, {player(0)});
    EXPECT_EQ(load32(player(0) + kPlanState), 523u);
    EXPECT_EQ(load32(player(0) + kPlanDetail), 0u);
    EXPECT_EQ(load32(player(0) + kPlanFrames), 0u);
    EXPECT_EQ(load32(player(0) + kPlan724), kPattern + kPlan724);
}

// The bands above 160, 120, 80, 40: a height equal to a threshold takes the lower band, one that
// is no number the lowest. The counter is the rounded frames less 4, unclamped.
TEST_F(KeeperMoveTest, ReachMoveByHeightBands) {
    struct Case {
        float h;
        uint32_t move, part, zone;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The zones rise by 15 from band to band: 7, 22, 37, 52, 67. NaN fails each "above" comparison
    // and so falls through to the lowest band.
    const Case cases[] = {
        {161.0f, 506, 6, 67}, {160.0f, 488, 6, 52}, {120.0f, 465, 10, 37}, {80.0f, 444, 0, 22},
        {40.0f, 419, 10, 7},  {-5.0f, 419, 10, 7},  {nan, 419, 10, 7},     {100.0f, 465, 10, 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        fill_plan(player(0));
        ask(gva::PlanReachMoveByHeight, {player(0), fw(12.7f), fw(c.h)});
        EXPECT_EQ(load32(player(0) + kPlanState), c.move);
        EXPECT_EQ(load32(player(0) + kPlanDetail), c.part);
        EXPECT_EQ(load32(player(0) + kZoneField), c.zone);
        EXPECT_EQ(load32(player(0) + kPlan724), kMinusOne);
        EXPECT_EQ(load32(player(0) + kPlanFrames), 9u);  // RoundToInt(12.7) = 13
    }
}

// The frames argument's slot holds its rounded value afterwards; 3.0 frames give -1.
TEST_F(KeeperMoveTest, ReachMoveRoundsTheFramesInTheirSlot) {
    // The arguments are pushed by hand, last one first, because the test has to know where the
    // frames lie on the stack to read them after the call.
    cpu.esp = kStackTop;
    push32(fw(50.0f));
    push32(fw(3.0f));
    push32(player(0));
    // The player is on top of the stack, so the frames are one word above it.
    const GuestVa slot = cpu.esp + 4;
    const uint32_t top = cpu.x87_top;
    guest::HostRoutine rt;
    rt.call(gva::PlanReachMoveByHeight, 0);
    // A value left on the x87 stack would shift the register numbering for the code that runs
    // next.
    EXPECT_EQ(cpu.x87_top, top);
    EXPECT_EQ(static_cast<int32_t>(load32(player(0) + kPlanFrames)), -1);
    EXPECT_EQ(f(slot), 3.0f);

    // Resetting esp puts the arguments at the same addresses, so slot stays valid. The 3.0 above
    // could not tell a rounded slot from an untouched one; 6.6 becoming 7.0 does.
    cpu.esp = kStackTop;
    push32(fw(50.0f));
    push32(fw(6.6f));
    push32(player(0));
    rt.call(gva::PlanReachMoveByHeight, 0);
    EXPECT_EQ(f(slot), 7.0f);
}

// The chance by side level, ball mode, controlled players and the previous phase.
TEST_F(KeeperMoveTest, SideChanceRoll) {
    struct Case {
        const char* what;
        uint32_t zone, mode, level, controlled, prev_phase;
        int draw;  // -1: no draw
        uint32_t eax;
    };
    // The roll succeeds when the draw is below a limit. At level 0 the pairs of cases fix it: 50
    // in mode 16 (49 wins, 50 loses), 33 with no controlled player and 27 with one. Higher levels
    // lower it, down to 18 at level 7 outside mode 16. After phase 12 the limit is 84 for a free
    // side, while a controlled side loses even with a draw of 0.
    const Case cases[] = {
        {"middle low zone 7, mode 0", 7, 0, 0, 0, 0, -1, 0},
        {"middle low zone 6", 6, 3, 0, 0, 0, -1, 0},
        {"middle low zone 38", 38, 3, 0, 0, 0, -1, 0},
        {"zone 22 in mode 16 draws", 22, 16, 0, 0, 0, 49, 1},
        {"zone 9 draws", 9, 0, 0, 0, 0, 32, 1},
        {"no zone draws", kMinusOne, 0, 0, 0, 0, 33, 0},
        {"level 0, mode 16", 9, 16, 0, 0, 0, 50, 0},
        {"level 0, controlled", 9, 0, 0, 1, 0, 26, 1},
        {"level 0, controlled at 27", 9, 0, 0, 1, 0, 27, 0},
        {"level 1, mode 16", 9, 16, 1, 0, 0, 44, 1},
        {"level 1, free at 29", 9, 0, 1, 0, 0, 29, 0},
        {"level 1, controlled", 9, 0, 1, 2, 0, 22, 1},
        {"level 2, mode 16 at 36", 9, 16, 2, 0, 0, 36, 0},
        {"level 2, free", 9, 0, 2, 0, 0, 23, 1},
        {"level 2, controlled at 20", 9, 0, 2, 1, 0, 20, 0},
        {"level 3, mode 16", 9, 16, 3, 0, 0, 31, 1},
        {"level 7, controlled", 9, 0, 7, 1, 0, 17, 1},
        {"level 7 at 18", 9, 0, 7, 0, 0, 18, 0},
        {"after phase 12, controlled side", 9, 16, 0, 1, 12, 0, 0},
        {"after phase 12, free side, 83", 9, 16, 0, 0, 12, 83, 1},
        {"after phase 12, free side, 84", 9, 16, 0, 0, 12, 84, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        random.bounds.clear();
        // A number is queued only where a draw is expected; the size of bounds below then proves
        // whether the routine drew.
        if (c.draw >= 0) random.queue({static_cast<uint32_t>(c.draw)});
        store32(kBallMode, c.mode);
        store32(kPrevMatchPhase, c.prev_phase);
        level = c.level;
        controlled = c.controlled;
        // Player 12 belongs to side 1, so the side queries below must receive 1.
        EXPECT_EQ(ask(gva::RollSideChance, {player(12), c.zone}), c.eax);
        EXPECT_EQ(random.bounds.size(), c.draw >= 0 ? 1u : 0u);
        ASSERT_EQ(calls.count(gva::GetMatchSideWord20), 1u);
        EXPECT_EQ(calls.of(gva::GetMatchSideWord20)[0].word(0), 1u);
        for (const GuestCall& k : calls.of(gva::CountControlledSidePlayers)) EXPECT_EQ(k.word(0), 1u);
        // From level 3 on the limit no longer depends on controlled players, so they must not even
        // be counted.
        if (c.level > 2 && c.prev_phase != 12) {
            EXPECT_EQ(calls.count(gva::CountControlledSidePlayers), 0u);
        }
    }
}
