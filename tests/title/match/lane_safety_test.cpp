// The lane safety grade: the grade bands of both scales, the starting grade where no opposing
// player is graded (an empty or skipped list, players behind the start of a lane that passes them
// over), the lane fraction of a lane without x, the facing factors and the flag that overrides
// them, the two margin units, kind 9's lane time from the frame step; and a property test against
// the plain C++ reference over random lanes, bit for bit under both precision controls, also with
// a hook at a callee whose steps the grades run in place.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/title/match/lane_safety_reference.h"
#include "tests/title/match/match_fixture.h"
#include "title/flow/flow_block.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(InvSqrtFast, 0x066F20)
// The routines the hooks below hand on to.
namespace guest {
void AbsF();
void InvSqrtFast();
void ObjTestFlags();
void SqrtFast();
}  // namespace guest

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kStartBits = 0x40C051EC, kStart89Bits = 0x414028F6;  // 6.01 and 12.01
constexpr GuestVa kTarget = kScratch, kLengthScratch = kScratch + 0x100;

class LaneSafetyTest : public DecisionTest {
protected:
    void SetUp() override {
        DecisionTest::SetUp();
        // The deciding player, entry 0 of side 0, at the origin (his height is not used).
        set_position(player(0), 0.0f, 30.0f, 0.0f);
    }
    static GuestVa entry() { return side_entry(0, 0); }
    // Opposing player i: his ground spot (a height that is not used), speed, facing and flag word.
    static void place(uint32_t i, float x, float z, float speed, float fx = -1.0f, float fz = 0.0f, bool flag = false) {
        set_position(player(i), x, 17.0f, z);
        guest_store<float>(player(i) + kSpeed, speed);
        put_vec(player(i) + kDirH, fx, 0.0f, fz);
        store32(player(i) + kFlags, flag ? 0x1u : 0x100u);  // only bit 0x1 counts
    }
    static uint32_t rate(float tx, float tz, uint32_t kind, uint32_t skip = 0) {
        put_vec(kTarget, tx, 0.0f, tz);
        return f32_bits(static_cast<float>(call_guest_f(gva::RateLaneSafety, {entry(), side_record(0), kTarget, kind, skip})));
    }
    static void close_unit(bool close) {
        store32(entry() + 68, close ? 2 : 0);
        store32(entry() + 4, 3);
    }
    // The title's own length of (x, 0, 0), as the grade measures a past-end distance.
    static float title_length(float x) {
        put_vec(kLengthScratch, x, 0.0f, 0.0f);
        return static_cast<float>(call_guest_f(gva::Vec3Length, {kLengthScratch}));
    }
    static constexpr uint16_t kPcs[2] = {kPcDouble, kPcSingle};
};

// One opponent 300 past the end of a lane of 900 along x, standing still: the gap is his
// distance, and each band gives its grade on both scales.
TEST_F(LaneSafetyTest, GradeBandsOfBothScales) {
    set_side_list(1, 1);
    const struct {
        float gap;
        float grade, grade89;
    } rows[] = {{70, 6, 12}, {50, 4, 10}, {35, 2, 8}, {20, 0, 2}, {5, -2, 0}};
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) {
            place(11, 900.0f + r.gap, 0.0f, 0.0f);
            EXPECT_EQ(rate(900, 0, 7), fw(r.grade)) << r.gap;
            EXPECT_EQ(rate(900, 0, 8), fw(r.grade89)) << r.gap;
            EXPECT_EQ(rate(900, 0, 9), fw(r.grade89)) << r.gap;
        }
    }
}

// Every graded opponent far clear: 6.0 and 12.0, below the starting grades.
TEST_F(LaneSafetyTest, FarClearGivesTheBestGradeNotTheStartingOne) {
    for (uint32_t i = 11; i < 22; ++i) place(i, 1500.0f + 10.0f * i, 900.0f - 150.0f * (i - 11), 0.0f);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        EXPECT_EQ(rate(900, 0, 7), fw(6.0f));
        EXPECT_EQ(rate(900, 0, 8), fw(12.0f));
        EXPECT_EQ(rate(900, 0, 9), fw(12.0f));
    }
}

TEST_F(LaneSafetyTest, NoOpponentGradedAnswersTheStartingGrade) {
    place(11, 1000.0f, 0.0f, 50.0f);  // close enough to grade -16.0 where he is graded
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        // An empty list.
        set_side_list(1, 0);
        EXPECT_EQ(rate(900, 0, 7), kStartBits);
        EXPECT_EQ(rate(900, 0, 8), kStart89Bits);
        // A one-entry list with its first entry left out.
        set_side_list(1, 1);
        EXPECT_EQ(rate(900, 0, 7, 1), kStartBits);
        EXPECT_EQ(rate(900, 0, 9, 1), kStart89Bits);
        EXPECT_EQ(rate(900, 0, 7, 0), fw(-16.0f));
    }
}

// A player behind the start is graded, against the start, only for kind 8 with every entry.
TEST_F(LaneSafetyTest, BehindTheStartOnlyKind8WithEveryEntry) {
    set_side_list(1, 2);
    place(11, -2000.0f, 0.0f, 0.0f);  // behind too; the entry skipFirst leaves out
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        place(12, -40.0f, 0.0f, 50.0f);
        EXPECT_EQ(rate(900, 0, 7, 1), kStartBits);
        EXPECT_EQ(rate(900, 0, 9, 1), kStart89Bits);
        EXPECT_EQ(rate(900, 0, 8, 1), kStart89Bits);
        EXPECT_EQ(rate(900, 0, 7, 0), kStartBits);
        EXPECT_EQ(rate(900, 0, 8, 0), fw(-16.0f));
        // Slower, he is graded by his distance to the start and the behind factor.
        guest_store<float>(player(12) + kSpeed, 0.0f);
        EXPECT_EQ(rate(900, 0, 8, 0), fw(8.0f));  // 40 from the start: above 30, below 45
    }
}

// An opponent alongside at mid-lane, 300 from it and facing it: the fraction 0.5 puts the
// reach at 0.9 s (0.5 x 100 + 0.5 x 200) = 135 s; with s = 1.9 the gap is 43.5, grade 2.0.
// A lane without x takes the fraction from z.
TEST_F(LaneSafetyTest, LaneFractionFromZWhereTheLaneHasNoX) {
    set_side_list(1, 1);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        place(11, 450.0f, 300.0f, 1.9f, 0.0f, -1.0f);
        EXPECT_EQ(rate(900, 0, 7), fw(2.0f));
        place(11, 300.0f, 450.0f, 1.9f, -1.0f, 0.0f);
        EXPECT_EQ(rate(0, 900, 7), fw(2.0f));
        // The fraction is no constant: at three quarters of the lane the reach is 157.5 s.
        place(11, 300.0f, 675.0f, 1.9f, -1.0f, 0.0f);
        EXPECT_EQ(rate(0, 900, 7), fw(-2.0f));  // gap 0.75, above 0 and below 15
    }
}

// The facing factors on a past-end opponent 300 beyond a lane of 900 (T = 200, reach 180 s):
// cosine 1 keeps the reach, 0 takes 0.75, -0.6 takes 0.5, -1 takes 0.25; the flag takes 0.25
// whatever the facing; a cosine that is no number keeps the reach.
TEST_F(LaneSafetyTest, FacingFactorsAndTheFlag) {
    set_side_list(1, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float reach;  // before the facing
        float fx, fz;
        bool flag;
        float grade;
    } rows[] = {
        {390, -1, 0, false, -16},    {390, 0, 1, false, -2},  {500, 0.6f, 0.8f, false, 4},
        {500, 1, 0, false, 6},       {500, -1, 0, false, -16}, {500, -1, 0, true, 6},
        {390, nan, nan, false, -16}, {390, nan, nan, true, 6},
    };
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) {
            place(11, 1200.0f, 0.0f, r.reach / 180.0f, r.fx, r.fz, r.flag);
            EXPECT_EQ(rate(900, 0, 7), fw(r.grade)) << r.reach << " " << r.fx << " " << r.flag;
        }
    }
}

// A gap of 50: the far unit (30, thresholds 60 and 45) grades it 4.0, the close one (20,
// thresholds 40 and 30) 6.0; the close unit needs a zone word and a code other than 6.
TEST_F(LaneSafetyTest, CloseAndFarMarginUnits) {
    set_side_list(1, 1);
    place(11, 950.0f, 0.0f, 0.0f);
    const struct {
        uint32_t zone, code;
        float grade;
    } rows[] = {{0, 3, 4}, {1, 3, 6}, {1, 6, 4}, {0, 6, 4}, {0xFFFFFFFF, 0, 6}};
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) {
            store32(entry() + 68, r.zone);
            store32(entry() + 4, r.code);
            EXPECT_EQ(rate(900, 0, 7), fw(r.grade)) << r.zone << " " << r.code;
        }
    }
}

// A gap exactly at a threshold does not pass it: the past-end distance as the title measures it,
// with the unit set to make it the first and then the third threshold; a gap of exactly 0 is not
// above the zero constant.
TEST_F(LaneSafetyTest, GapAtAThresholdFallsToTheNextRow) {
    set_side_list(1, 1);
    close_unit(true);  // unit = 2 x base
    place(11, 960.0f, 0.0f, 0.0f);
    const float dist = title_length(-60.0f);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        guest_store<float>(0x232144, dist / 4);  // 2 x unit = dist: not below it
        EXPECT_EQ(rate(900, 0, 7), fw(4.0f));
        EXPECT_EQ(rate(900, 0, 8), fw(10.0f));
        guest_store<float>(0x232144, dist / 2);  // 1 x unit = dist: the fourth row, 0.5 x unit
        EXPECT_EQ(rate(900, 0, 7), fw(0.0f));
        EXPECT_EQ(rate(900, 0, 9), fw(2.0f));
        // Standing on the target, still: the gap is 0 (his cosine 0/0 is no number).
        place(11, 900.0f, 0.0f, 0.0f);
        EXPECT_EQ(rate(900, 0, 7), fw(-16.0f));
        EXPECT_EQ(rate(900, 0, 8), fw(-16.0f));
        place(11, 960.0f, 0.0f, 0.0f);
    }
}

// A gap that is no number passes no test and grades -16.0, which no other grade undercuts.
TEST_F(LaneSafetyTest, NaNGapGradesLowest) {
    set_side_list(1, 3);
    place(11, 1500.0f, 0.0f, 0.0f);
    place(12, 1200.0f, 0.0f, std::numeric_limits<float>::quiet_NaN());
    place(13, 1400.0f, 400.0f, 0.0f);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        EXPECT_EQ(rate(900, 0, 7), fw(-16.0f));
        EXPECT_EQ(rate(900, 0, 9), fw(-16.0f));
    }
}

// Kind 9 times its lane by the frame step (the player's speed, 0 here, is not used): at 1/60 the
// lane of 900 takes 200 and an opponent 300 past it at 1.4 reaches 252 (gap 48, grade 10.0); at
// 1/30 it takes 100 (gap 174, grade 12.0). Kind 8 divides by the player's speed and its factor.
TEST_F(LaneSafetyTest, Kind9LaneTimeFromTheFrameStep) {
    set_side_list(1, 1);
    place(11, 1200.0f, 0.0f, 1.4f);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        guest_store<float>(player(0) + kSpeed, 0.0f);
        guest_store<float>(flow_block::kFrameStep, 1.0f / 60.0f);
        EXPECT_EQ(rate(900, 0, 9), fw(10.0f));
        guest_store<float>(flow_block::kFrameStep, 1.0f / 30.0f);
        EXPECT_EQ(rate(900, 0, 9), fw(12.0f));
        // Kind 8 at speed 4.5 x 1.25: T = 160, reach 201.6, gap 98.4; at speed 2.25 T = 320,
        // reach 403.2, gap below 0.
        guest_store<float>(player(0) + kSpeed, kResetSpeed);
        EXPECT_EQ(rate(900, 0, 8), fw(12.0f));
        guest_store<float>(player(0) + kSpeed, 2.25f);
        EXPECT_EQ(rate(900, 0, 8), fw(-16.0f));
    }
}

// The routine reads only: the records and the target are as they were.
TEST_F(LaneSafetyTest, WritesNothingOutsideItsFrame) {
    for (uint32_t i = 11; i < 22; ++i) place(i, -1500.0f + 280.0f * (i - 11), 600.0f - 90.0f * (i - 11), 3.0f, 0.6f, 0.8f);
    const auto players = words(kPlayers, kTableBytes / 4);
    const auto entries = words(kSideRecords, (kSideEntries + kSideEntryBytes * 22 - kSideRecords) / 4);
    put_vec(kTarget, 700.0f, 0.0f, -200.0f);
    const uint32_t first = f32_bits(static_cast<float>(call_guest_f(gva::RateLaneSafety, {entry(), side_record(0), kTarget, 8, 0})));
    EXPECT_EQ(words(kPlayers, kTableBytes / 4), players);
    EXPECT_EQ(words(kSideRecords, (kSideEntries + kSideEntryBytes * 22 - kSideRecords) / 4), entries);
    EXPECT_EQ(f32_bits(static_cast<float>(call_guest_f(gva::RateLaneSafety, {entry(), side_record(0), kTarget, 8, 0}))), first);
}


// ---- Against the plain C++ reference.
class LaneSafetyPropertyTest : public LaneSafetyTest {
protected:
    static lane_reference::Constants constants() {
        return lane_reference::constants_from([](uint32_t va) { return k(va); },
                                              reinterpret_cast<const uint16_t*>(test_guest_window() + 0x244E80),
                                              k(flow_block::kFrameStep));
    }
    static void check_random_lanes(uint32_t seed, int iterations, unsigned& graded_lowest, unsigned& starting);
    // A random lane and opposing side written to guest memory: the deciding entry returned.
    static GuestVa random_lane(std::mt19937& rng, lane_reference::Lane& lane, lane_reference::Player (&opponents)[11]);

    // What a call of the routine on the lane from entry e leaves: its result, the words under the
    // caller's esp (the routine's frame and its callees' frames, every word a step stores, in its
    // last value), eax, ecx and edx, the x87 status word and registers.
    struct After {
        uint32_t result;
        std::vector<uint32_t> stack;
        uint32_t eax, ecx, edx;
        uint16_t status;
        std::vector<double> x87;
    };
    static constexpr uint32_t kBelow = 1024;  // bytes under the caller's esp the routine and its callees reach
    // The call from where esp stands, eax, ecx and edx set to a marker first, and the words under
    // esp too unless `mark_stack` is false (a caller that lays them out itself).
    static After run_recorded(GuestVa e, const lane_reference::Lane& lane, bool mark_stack = true) {
        const GuestVa esp = cpu.esp;
        if (mark_stack)
            for (uint32_t a = esp - kBelow; a < esp; a += 4) store32(a, 0xDEADBEEF);
        cpu.eax = cpu.ecx = cpu.edx = 0x5A5A5A5A;
        After r;
        r.result = f32_bits(static_cast<float>(call_guest_f(
            gva::RateLaneSafety,
            {e, side_record(0), kTarget, static_cast<uint32_t>(lane.kind), static_cast<uint32_t>(lane.skip_first)})));
        r.stack = words(esp - kBelow, kBelow / 4);
        r.eax = cpu.eax;
        r.ecx = cpu.ecx;
        r.edx = cpu.edx;
        r.status = cpu.x87_status;
        r.x87.assign(std::begin(cpu.x87_regs), std::end(cpu.x87_regs));
        return r;
    }
    // The held forms' call against the forms' as written: everything it leaves the same.
    static void expect_held_as_written(const After& held, const After& written) {
        ASSERT_EQ(held.result, written.result);
        ASSERT_EQ(held.stack, written.stack);
        ASSERT_EQ(held.eax, written.eax);
        ASSERT_EQ(held.ecx, written.ecx);
        ASSERT_EQ(held.edx, written.edx);
        ASSERT_EQ(held.status, written.status);
        for (size_t r = 0; r < held.x87.size(); ++r)
            ASSERT_EQ(std::bit_cast<uint64_t>(held.x87[r]), std::bit_cast<uint64_t>(written.x87[r])) << r;
    }
    // Under both precision controls, `run` (a call of the routine) with every held form against
    // `run` with hooks at ObjTestFlags and InvSqrtFast that hand on to them, so that the grades and
    // the lane's set-up call them through the table and take the forms as written: everything it
    // leaves the same. Counts the hooks' calls.
    template <class Run>
    static void check_held_as_written(Run run, int iteration, unsigned& hooked, unsigned& set_up_hooked) {
        for (uint16_t pc : kPcs) {
            cpu.x87_control = pc;
            const After held = run();
            ScopedFake hook(gva::ObjTestFlags, [&] {
                ++hooked;
                pass_on(guest::ObjTestFlags);
            });
            ScopedFake set_up_hook(gva::InvSqrtFast, [&] {
                ++set_up_hooked;
                pass_on(guest::InvSqrtFast);
            });
            const After written = run();
            SCOPED_TRACE(::testing::Message() << "iteration " << iteration << " precision " << std::hex << pc);
            expect_held_as_written(held, written);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    // body(rng, lane, e, iteration) over `iterations` random lanes from `seed`, up to the first
    // fatal failure.
    template <class Body>
    static void for_random_lanes(uint32_t seed, int iterations, Body body) {
        std::mt19937 rng(seed);
        for (int iteration = 0; iteration < iterations; ++iteration) {
            lane_reference::Player opponents[11];
            lane_reference::Lane lane;
            const GuestVa e = random_lane(rng, lane, opponents);
            body(rng, lane, e, iteration);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    // check_held_as_written over random lanes, each shaped first by shape(rng, lane, e, iteration)
    // (which may move the players and the target or change the lane) and called by run(e, lane).
    template <class Shape, class Run>
    static void check_shaped_lanes(uint32_t seed, int iterations, Shape shape, Run run, unsigned& hooked,
                                   unsigned& set_up_hooked) {
        for_random_lanes(seed, iterations, [&](std::mt19937& rng, lane_reference::Lane& lane, GuestVa e, int iteration) {
            shape(rng, lane, e, iteration);
            check_held_as_written([&] { return run(e, lane); }, iteration, hooked, set_up_hooked);
        });
    }
    static After run_plain(GuestVa e, const lane_reference::Lane& lane) { return run_recorded(e, lane); }
};

GuestVa LaneSafetyPropertyTest::random_lane(std::mt19937& rng, lane_reference::Lane& lane,
                                            lane_reference::Player (&opponents)[11]) {
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };
    constexpr int32_t kKinds[4] = {7, 8, 9, 3};
    lane = {};
    const uint32_t self = static_cast<uint32_t>(rng() % 11);
    lane.self = {uniform(-1700, 1700), uniform(-1000, 1000), uniform(0.5f, 9.0f), {1, 0, 0}, false};
    set_position(player(self), lane.self.x, uniform(0, 40), lane.self.z);
    guest_store<float>(player(self) + kSpeed, lane.self.speed);
    lane.target[0] = lane.self.x + uniform(-900, 900);
    lane.target[1] = chance(0.2) ? uniform(-5, 5) : 0.0f;
    lane.target[2] = chance(0.1) ? lane.self.z : lane.self.z + uniform(-900, 900);
    if (chance(0.1)) lane.target[0] = lane.self.x;
    put_vec(kTarget, lane.target[0], lane.target[1], lane.target[2]);
    lane.kind = kKinds[rng() % 4];
    lane.skip_first = chance(0.3) ? 1 : 0;
    const uint32_t zone = chance(0.5) ? 1 : 0, code = chance(0.3) ? 6 : 2;
    lane.close = zone != 0 && code != 6;
    const GuestVa e = side_entry(0, self);
    store32(e + 0, self);
    store32(e + 68, zone);
    store32(e + 4, code);
    lane.count = static_cast<int>(rng() % 12);
    for (int i = 0; i < 11; ++i) {
        const float angle = uniform(-3.1416f, 3.1416f);
        opponents[i] = {uniform(-1750, 1750), uniform(-1050, 1050), uniform(0.0f, 9.0f),
                        {std::sin(angle), 0.0f, std::cos(angle)}, chance(0.2)};
        place(11 + static_cast<uint32_t>(i), opponents[i].x, opponents[i].z, opponents[i].speed,
              opponents[i].facing[0], opponents[i].facing[2], opponents[i].flag1);
    }
    set_side_list(1, static_cast<uint32_t>(lane.count));
    lane.opponents = opponents;
    guest_store<float>(flow_block::kFrameStep, chance(0.5) ? 1.0f / 60.0f : 1.0f / 50.0f);
    return e;
}

// Random lanes against the reference, bit for bit under both precision controls; counts the
// lowest and the starting grades.
void LaneSafetyPropertyTest::check_random_lanes(uint32_t seed, int iterations, unsigned& graded_lowest,
                                                unsigned& starting) {
    for_random_lanes(seed, iterations, [&](std::mt19937&, lane_reference::Lane& lane, GuestVa e, int iteration) {
        const lane_reference::Constants c = constants();
        for (uint16_t pc : kPcs) {
            cpu.x87_control = pc;
            const float want = pc == kPcSingle ? lane_reference::rate_lane_safety<float>(c, lane)
                                               : lane_reference::rate_lane_safety<double>(c, lane);
            const uint32_t got = f32_bits(static_cast<float>(
                call_guest_f(gva::RateLaneSafety, {e, side_record(0), kTarget, static_cast<uint32_t>(lane.kind),
                                                   static_cast<uint32_t>(lane.skip_first)})));
            ASSERT_EQ(got, f32_bits(want)) << "iteration " << iteration << " precision " << std::hex << pc;
            if (got == fw(-16.0f)) ++graded_lowest;
            if (got == kStartBits || got == kStart89Bits) ++starting;
        }
    });
}

TEST_F(LaneSafetyPropertyTest, MatchesTheReferenceBitForBit) {
    unsigned graded_lowest = 0, starting = 0;
    check_random_lanes(0x1A5E5AFE, 3000, graded_lowest, starting);
    // The random lanes reach both ends of the scale.
    EXPECT_GT(graded_lowest, 100u);
    EXPECT_GT(starting, 50u);
}

// The held forms of the grades and of the lane's set-up (no hook anywhere) against the forms as
// written (hooks at ObjTestFlags and InvSqrtFast that hand on to them, so that the grades and the
// set-up call them through the table): the same result, the same
// words left on the stack below the caller (the routine's frame and its callees' frames, every
// word a step stores, in its last value), the same eax, ecx and edx, the same x87 registers and
// status word, over random lanes under both precision controls, some with odd magnitudes.
TEST_F(LaneSafetyPropertyTest, TheHeldFormsLeaveTheStackAndRegistersAsWritten) {
    unsigned hooked = 0, set_up_hooked = 0;
    // Now and then a height or a facing component far from the rest (tiny, huge, a denormal),
    // which the held grades' float shortcuts leave to the steps.
    auto shape = [](std::mt19937& rng, lane_reference::Lane& lane, GuestVa, int iteration) {
        if (iteration % 3 != 1) return;
        constexpr float kOdd[] = {3e-20f, -1e-30f, 0x1p-140f, 2e15f, -7e12f};
        const float odd = kOdd[rng() % 5];
        if (rng() % 2)
            put_vec(kTarget, lane.target[0], odd, lane.target[2]);
        else
            guest_store<float>(player(11 + rng() % 11) + kDirH + 4, odd);
    };
    check_shaped_lanes(0x57ACCED, 600, shape, run_plain, hooked, set_up_hooked);
    if (HasFatalFailure()) return;
    EXPECT_GT(hooked, 1000u);
    EXPECT_GT(set_up_hooked, 1000u);
}

// A caller's stack just above the title constants that make the thresholds and the alongside
// reach, so that the frame's grade word lies on the first threshold factor and other words on more
// of the constants (a reach factor under the facing vector): each
// grade's stores change what the next grade reads, and the held grades leave what the grades as
// written leave (check_held_as_written), over random lanes under both precisions.
TEST_F(LaneSafetyPropertyTest, AFrameOverTheThresholdFactorsGradesAsWritten) {
    constexpr GuestVa kThresholdFactor1 = 0x2311DC;
    // Five argument words, the return address, the saved ebp and 236 bytes of locals down to the
    // frame's bottom; the grade word 16 bytes above it.
    constexpr GuestVa kEsp = kThresholdFactor1 - 16 + 264;
    const auto before = words(kEsp - kBelow, kBelow / 4);
    // Each call from kEsp over the constants as they stand.
    auto run = [&](GuestVa e, const lane_reference::Lane& lane) {
        for (uint32_t i = 0; i < before.size(); ++i) store32(kEsp - kBelow + 4 * i, before[i]);
        cpu.esp = kEsp;
        return run_recorded(e, lane, false);
    };
    unsigned graded = 0, hooked = 0, set_up_hooked = 0;
    auto count = [&](std::mt19937&, lane_reference::Lane& lane, GuestVa, int) { graded += lane.count > 1; };
    check_shaped_lanes(0xFAC7025, 300, count, run, hooked, set_up_hooked);
    if (HasFatalFailure()) return;
    EXPECT_GT(graded, 200u);
}

// Lanes from the origin almost along an axis (the other coordinate of the target a tiny one, so
// that the plane's normal has a tiny component) or exactly along it with opposing players a tiny
// distance off its plane: the held grades' projections scale the normal by factors far from the
// rest, which they leave to the steps, and leave what the grades as written leave
// (check_held_as_written), under both precision controls.
TEST_F(LaneSafetyPropertyTest, LanesAlmostAlongAnAxisGradeAsWritten) {
    constexpr float kTiny[] = {3e-20f, -1e-25f, 0x1p-140f, 0.0f};
    unsigned hooked = 0, set_up_hooked = 0;
    auto shape = [&](std::mt19937& rng, lane_reference::Lane&, GuestVa e, int) {
        set_position(player(load32(e)), 0.0f, 20.0f, 0.0f);
        const float tiny = kTiny[rng() % 4], length = 300.0f + static_cast<float>(rng() % 600);
        const bool along_x = rng() % 2 != 0;
        put_vec(kTarget, along_x ? length : tiny, 0.0f, along_x ? tiny : length);
        // A few opposing players a tiny way off the lane's line, alongside it.
        for (uint32_t i = 0; i < 11; i += 3) {
            const float at = static_cast<float>(rng() % 300), off = kTiny[rng() % 4];
            set_position(player(11 + i), along_x ? at : off, 17.0f, along_x ? off : at);
        }
    };
    check_shaped_lanes(0xA815, 200, shape, run_plain, hooked, set_up_hooked);
}

// Lanes a tiny or a huge way long, with opposing players about as far past the end, behind the
// start or alongside (and the rest where random lanes put them): the squares whose roots the
// lengths take and the alongside reach's fractions, times and products lie near the ends of the
// single range or beyond them, which the held forms' float shortcuts leave to the steps. The held
// forms leave what the forms as written leave (run_recorded; hooks at ObjTestFlags and InvSqrtFast, so that the grades and the set-up call them through the
// table), under both precision controls.
TEST_F(LaneSafetyPropertyTest, LanesNearTheEndsOfTheSingleRangeGradeAsWritten) {
    // Lengths whose squares are denormal, near the lowest normal, tiny and normal, near the
    // largest float and past it; lane times and fractions follow them.
    constexpr float kLengths[] = {3e-21f, 1.1e-19f, 0x1p-70f, 2e-30f, 1.5e19f, 3e19f, 4e-6f};
    constexpr float kAlong[] = {-0.5f, 1.25f, 0.5f, -3.0f, 2.0f, 0.01f};  // lane fractions: behind, past, alongside
    unsigned hooked = 0, set_up_hooked = 0;
    auto shape = [&](std::mt19937& rng, lane_reference::Lane& lane, GuestVa e, int iteration) {
        if (iteration % 2 == 0) {
            lane.kind = 8;  // players behind the start graded
            lane.skip_first = 0;
        }
        lane.count = 11;
        set_side_list(1, 11);
        const float length = kLengths[iteration % 7], angle = static_cast<float>(rng() % 628) / 100.0f;
        const float cx = std::cos(angle), cz = std::sin(angle);
        set_position(player(load32(e)), 0.0f, 20.0f, 0.0f);
        put_vec(kTarget, cx * length, 0.0f, cz * length);
        for (uint32_t i = 0; i < 11; ++i) {
            if (i % 3 == 2) continue;
            const float at = kAlong[rng() % 6] * length, off = static_cast<float>(static_cast<int>(rng() % 5) - 2) * length;
            set_position(player(11 + i), cx * at - cz * off, 17.0f, cz * at + cx * off);
            if (rng() % 4 == 0) guest_store<float>(player(11 + i) + kSpeed, 0.0f);
        }
    };
    check_shaped_lanes(0x71D1E5, 140, shape, run_plain, hooked, set_up_hooked);
    if (HasFatalFailure()) return;
    EXPECT_GT(hooked, 500u);
    EXPECT_GT(set_up_hooked, 100u);
}

// With a hook at one of the callees whose steps the grades or the lane's set-up run in place (one
// the routine calls, and ones the steps of its callees call; the inverse square root is the
// set-up's alone), the routine calls it through the table, and gives the same bits.
TEST_F(LaneSafetyPropertyTest, AHookAtACalleeIsCalledAndChangesNothing) {
    const struct {
        GuestVa va;
        void (*routine)();
    } callees[] = {{gva::ObjTestFlags, guest::ObjTestFlags},
                   {gva::AbsF, guest::AbsF},
                   {gva::SqrtFast, guest::SqrtFast},
                   {gva::InvSqrtFast, guest::InvSqrtFast}};
    for (const auto& c : callees) {
        unsigned calls = 0, graded_lowest = 0, starting = 0;
        {
            ScopedFake hook(c.va, [&] {
                ++calls;
                c.routine();
            });
            check_random_lanes(0x600D1A5E, 200, graded_lowest, starting);
        }
        EXPECT_GT(calls, 100u) << std::hex << c.va;
    }
}
}  // namespace
