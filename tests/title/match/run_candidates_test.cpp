// The directional runs against the plain C++ reference with the real scorers (48 slots in order
// under both precision controls, the pick asked for 48 over their scores), the ring's pairs and its
// distance from the level's integer product, the fan following the side's direction, the facing
// run's whole vector, meter gate and flag words, the off-pitch slots that keep their kind and
// flags and reach no scorer, each partial score stored before the next term; and the answers to a
// watched opponent: kinds 19 and 20 with their flags, time test and rolls, the ring of 8 or 16 by
// the level word, its scores from the veto and the watched path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/flow/flow_block.h"

GUEST_EXTERN(CosFast, 0x067897)
GUEST_EXTERN(SinFast, 0x068240)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kRefused = 0xC4FA0000;  // -2000.0
constexpr uint32_t kPitchZ = 0x44786667;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The title's cosine and sine, under the precision control in force.
struct GuestTrig {
    double cos(float a) const { return call_guest_f(gva::CosFast, {f32_bits(a)}); }
    double sin(float a) const { return call_guest_f(gva::SinFast, {f32_bits(a)}); }
};

class RunCandidatesTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        pick.install(calls);
        // Every word of the table a pattern, the slot numbers kept.
        fill_pattern(kCandidateTable, 48 * 64);
        for (uint32_t i = 0; i < 64; ++i) store32(candidate(i), i + 1);
    }
    static uint32_t pattern(uint32_t slot, uint32_t word) { return 0x5EED0000 + 48 * slot + word; }
    static std::vector<uint32_t> target_words(uint32_t slot) { return words(candidate(slot) + 20, 3); }
    // The slot whose target address a scorer was handed.
    static uint32_t slot_of_target(uint32_t va) { return (va - 20 - kCandidateTable) / 48; }

    // Recording fakes of the four scorers of the directional runs: the lane grade 1.0, the facing
    // gate 2.0, the anchor 0.25 and the level offset by kind (0, -10, -20); each logs the slot it
    // scores, the anchor the direction and score it sees, the offset the slot's score so far.
    struct Scored {
        uint32_t slot;
        std::vector<uint32_t> direction;
        uint32_t score_arg, stored_before_anchor, stored_before_offset;
    };
    void fake_run_scorers() {
        calls.fake_f(gva::RateLaneSafety, 5, [this](const GuestCall& c) {
            scored.push_back({slot_of_target(c.word(2)), {}, 0, 0, 0});
            return 1.0;
        });
        calls.fake_f(gva::ScoreFacingGate, 5, [this](const GuestCall& c) {
            scored.push_back({slot_of_target(c.word(2)), words(c.word(3), 3), 0, 0, 0});
            return 2.0;
        });
        calls.fake_f(gva::ScoreDirectionToAnchor, 5, [this](const GuestCall& c) {
            Scored& s = scored.back();
            if (s.direction.empty()) s.direction = words(c.word(2), 3);
            s.score_arg = c.word(4);
            s.stored_before_anchor = load32(candidate(s.slot) + 4);
            return 0.25;
        });
        calls.fake_f(gva::SideLevelKindOffset, 2, [this](const GuestCall& c) {
            scored.back().stored_before_offset = load32(candidate(scored.back().slot) + 4);
            return c.word(0) == 8 ? -10.0 : c.word(0) == 9 ? -20.0 : 0.0;
        });
    }
    // CosFast and SinFast logged, answering the host's cosine and sine.
    void fake_trig() {
        calls.fake_f(gva::CosFast, 1, [](const GuestCall& c) { return std::cos(double(f32_from_bits(c.word(0)))); });
        calls.fake_f(gva::SinFast, 1, [](const GuestCall& c) { return std::sin(double(f32_from_bits(c.word(0)))); });
    }
    std::vector<float> angles() const {
        std::vector<float> a;
        for (const GuestCall& c : calls.of(gva::CosFast)) a.push_back(f32_from_bits(c.word(0)));
        return a;
    }

    ScriptedPick pick;
    ScriptedRandom random;
    std::vector<Scored> scored;
};


// ---- ProposeDirectionalRuns.
class DirectionalRunsTest : public RunCandidatesTest {
protected:
    // The deciding player is entry 0 of side s (player 11 s).
    uint32_t propose(uint32_t s = 0) {
        return call_guest(gva::ProposeDirectionalRuns, {side_entry(s, 0), side_record(s)});
    }
    // The 48 slots as the reference gives them, from the records as they stand.
    static void expected(uint16_t pc, uint32_t s, run_reference::Slot (&out)[48]) {
        const GuestVa p = player(11 * s), e = side_entry(s, 0), side = side_record(s);
        run_reference::Runner r{};
        for (uint32_t i = 0; i < 3; ++i) {
            r.pos[i] = f(p + kPosition + 4 * i);
            r.facing[i] = f(p + kDirH + 4 * i);
            r.anchor[i] = f(e + 52 + 4 * i);
        }
        r.speed = f(p + kSpeed);
        r.timing_flag = (load32(p + kFlags) & 0x100) != 0;
        r.close = load32(e + 68) != 0 && load32(e + 4) != 6;
        run_reference::RunSide rs{};
        rs.dir = f(side + 8);
        rs.delay = static_cast<int32_t>(call_guest(gva::SideLevelDelay, {side}));
        rs.hold = static_cast<int32_t>(call_guest(gva::SideLevelHold, {side}));
        rs.offset8 = static_cast<float>(call_guest_f(gva::SideLevelKindOffset, {8, side}));
        rs.offset9 = static_cast<float>(call_guest_f(gva::SideLevelKindOffset, {9, side}));
        rs.meter_at_50 = f(flow_block::kSideMeter + 4 * s) >= 50.0f;
        rs.run_flags = load32(0x389B14);
        rs.facing_flags = load32(0x389B18);
        rs.frame_step = f(flow_block::kFrameStep);
        rs.rate_scale = f(flow_block::kFrameRateScale);
        lane_reference::Player opponents[11];
        int count = 0;
        for (GuestVa o = load32(load32(side + 36) + 40); o != 0; o = load32(o + 1164)) {
            const GuestVa q = player(load32(o));
            opponents[count++] = {f(q + kPosX), f(q + kPosZ), f(q + kSpeed),
                                  {f(q + kDirH), f(q + kDirH + 4), f(q + kDirH + 8)}, (load32(q + kFlags) & 1) != 0};
        }
        const lane_reference::Constants lc = lane_constants();
        const run_reference::Constants rc = run_constants();
        if (pc == kPcSingle)
            run_reference::Runs<float>{lc, rc}.directional_runs(r, rs, opponents, count, GuestTrig{}, out);
        else
            run_reference::Runs<double>{lc, rc}.directional_runs(r, rs, opponents, count, GuestTrig{}, out);
    }
    // The table against the reference; refused slots keep the pattern's kind and flags.
    static void expect_slots(const run_reference::Slot (&want)[48], const char* what) {
        for (uint32_t i = 0; i < 48; ++i) {
            const run_reference::Slot& w = want[i];
            EXPECT_EQ(target_words(i), (std::vector<uint32_t>{fw(w.target[0]), fw(w.target[1]), fw(w.target[2])}))
                << what << " slot " << i;
            EXPECT_EQ(load32(candidate(i) + 4), fw(w.score)) << what << " slot " << i;
            EXPECT_EQ(load32(candidate(i) + 12), w.refused ? pattern(i, 12) : w.kind) << what << " slot " << i;
            EXPECT_EQ(load32(candidate(i) + 40), w.refused ? pattern(i, 40) : w.flags) << what << " slot " << i;
            for (uint32_t word : {0u, 8u, 16u, 32u, 36u, 44u})
                EXPECT_EQ(load32(candidate(i) + word), word == 0 ? i + 1 : pattern(i, word)) << what << " slot " << i;
        }
    }
};

// Random players over the whole pitch and by its corners (where many targets leave it), both sides, all
// levels, with and without the timing flag and the meter, the opponents spread round them: every
// slot as the reference has it, bit for bit; the pick is asked once for 48 over the slots' scores.
TEST_F(DirectionalRunsTest, MatchesTheReferenceWithTheRealScorers) {
    std::mt19937 rng(0xD1EC7104);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    unsigned refused = 0, accepted = 0;
    for (int iteration = 0; iteration < 24; ++iteration) {
        const uint32_t s = iteration % 2;
        const GuestVa p = player(11 * s);
        // Every third player by a corner.
        const bool corner = iteration % 3 == 2;
        const float sx = rng() % 2 ? 1.0f : -1.0f, sz = rng() % 2 ? 1.0f : -1.0f;
        set_position(p, corner ? sx * uniform(1600, 1750) : uniform(-1750, 1750), uniform(0, 20),
                     corner ? sz * uniform(850, 1000) : uniform(-1000, 1000));
        const float heading = uniform(-3.1416f, 3.1416f);
        put_vec(p + kDirH, std::sin(heading), uniform(-0.2f, 0.2f), std::cos(heading));
        guest_store<float>(p + kSpeed, uniform(2.0f, 7.0f));
        store32(p + kFlags, iteration % 3 == 0 ? 0x100 : 0);
        put_vec(side_entry(s, 0) + 52, 1800.0f * f(side_record(s) + 8), 0.0f, iteration % 4 == 1 ? 400.0f : 0.0f);
        store32(side_entry(s, 0) + 68, iteration % 2);
        set_side_level(s, static_cast<int32_t>(iteration % 5) - 1);
        set_refresh_rate(iteration % 7 == 3 ? 50 : 60);
        guest_store<float>(flow_block::kSideMeter + 4 * s, iteration % 3 == 1 ? 30.0f : 60.0f);
        guest_store<float>(flow_block::kFrameRateScale, iteration % 2 ? 1.0f : 1.25f);
        for (uint32_t i = 0; i < 11; ++i) {
            const GuestVa q = player(11 * (1 - s) + i);
            set_position(q, f(p + kPosX) + uniform(-600, 600), 0.0f, f(p + kPosZ) + uniform(-600, 600));
            const float a = uniform(-3.1416f, 3.1416f);
            put_vec(q + kDirH, std::sin(a), 0.0f, std::cos(a));
            guest_store<float>(q + kSpeed, uniform(0.0f, 6.0f));
            store32(q + kFlags, i % 5 == 2 ? 1 : 0);
        }
        for (uint16_t pc : kPcs) {
            cpu.x87_control = pc;
            fill_pattern(kCandidateTable, 48 * 64);
            for (uint32_t i = 0; i < 64; ++i) store32(candidate(i), i + 1);
            run_reference::Slot want[48] = {};
            expected(pc, s, want);
            pick.counts.clear();
            pick.scores.clear();
            pick.queue({static_cast<uint32_t>(iteration % 48)});
            EXPECT_EQ(propose(s), candidate(iteration % 48));
            expect_slots(want, pc == kPcSingle ? "single" : "double");
            ASSERT_EQ(pick.counts, std::vector<uint32_t>{48});
            std::vector<uint32_t> scores;
            for (uint32_t i = 0; i < 48; ++i) scores.push_back(load32(candidate(i) + 4));
            EXPECT_EQ(pick.scores[0], scores);
            for (const auto& w : want) (w.refused ? refused : accepted)++;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(refused, 200u);
    EXPECT_GT(accepted, 1000u);
}

// The ring's angles come in pairs 2k, 2k+1 at k steps and k steps plus pi; the fan's at i steps
// from -pi/2; the ring's distance is (1.0 x speed) x (delay x hold), both asked for each of its 32
// slots; on side 1 the fan's x is the cosine negated; the facing run takes the whole facing vector.
TEST_F(DirectionalRunsTest, RingPairsFanAndFacingGeometry) {
    fake_trig();
    fake_run_scorers();
    calls.fake(gva::SideLevelDelay, 1, 7u);
    calls.fake(gva::SideLevelHold, 1, 3u);
    const GuestVa p = player(11);
    set_position(p, -40.0f, 12.0f, 30.0f);
    put_vec(p + kDirH, 0.6f, 0.3f, -0.74f);
    guest_store<float>(flow_block::kSideMeter + 4, 60.0f);
    pick.queue({0});
    propose(1);

    const float step = k(0x23256C), pi = k(0x23121C), start = k(0x231218);
    const std::vector<float> a = angles();
    ASSERT_EQ(a.size(), 47u);
    for (uint32_t i = 0; i < 32; ++i) {
        const double even = double(static_cast<float>(i / 2)) * step;
        EXPECT_EQ(fw(a[i]), fw(static_cast<float>(i % 2 ? even + pi : even))) << i;
    }
    for (uint32_t i = 1; i <= 15; ++i) EXPECT_EQ(fw(a[31 + i]), fw(static_cast<float>(double(float(i)) * step + start))) << i;
    EXPECT_EQ(calls.count(gva::SideLevelDelay), 32u);
    EXPECT_EQ(calls.count(gva::SideLevelHold), 32u);

    const float ring = static_cast<float>(double(k(0x232380)) * 4.5f * 21.0);
    const float fan = static_cast<float>((double(k(0x232384)) * 4.5f) * k(0x232380) * (1.0 * k(0x2322AC)));
    const float facing = static_cast<float>(double(static_cast<float>(1.0 / 60.0)) * k(0x2323A4) * k(0x232370) *
                                            k(0x232568) * (1.0 * k(0x2322BC)));
    auto expect_target = [&](uint32_t slot, const float (&d)[3], float dist) {
        const float base[3] = {-40.0f, 0.0f, 30.0f};
        std::vector<uint32_t> want;
        for (uint32_t i = 0; i < 3; ++i) want.push_back(fw(static_cast<float>(double(dist) * d[i] + base[i])));
        EXPECT_EQ(target_words(slot), want) << slot;
    };
    ASSERT_EQ(scored.size(), 48u);
    for (uint32_t i = 0; i < 48; ++i) {
        EXPECT_EQ(scored[i].slot, i);
        const float angle = i < 47 ? a[i] : 0.0f;
        const float cosine = static_cast<float>(std::cos(double(angle))), sine = static_cast<float>(std::sin(double(angle)));
        const float d[3] = {i < 32 ? cosine : i < 47 ? -cosine : 0.6f, i < 47 ? 0.0f : 0.3f, i < 47 ? sine : -0.74f};
        EXPECT_EQ(scored[i].direction, (std::vector<uint32_t>{fw(d[0]), fw(d[1]), fw(d[2])})) << i;
        expect_target(i, d, i < 32 ? ring : i < 47 ? fan : facing);
    }
}

// The targets' scaled sums run in place of their calls while the table holds the routine; a hook at
// its address is called for each of the 48 slots with the slot's target, the ground point, the
// direction and the distance pushed, and the targets come out the same.
TEST_F(DirectionalRunsTest, AHookAtTheTargetSumIsCalledForEverySlot) {
    fake_trig();
    fake_run_scorers();
    const GuestVa p = player(0);
    set_position(p, 120.0f, 8.0f, -60.0f);
    put_vec(p + kDirH, 0.8f, 0.0f, 0.6f);
    guest_store<float>(flow_block::kSideMeter, 60.0f);
    pick.queue({0});
    propose(0);
    std::vector<std::vector<uint32_t>> targets;
    for (uint32_t i = 0; i < 48; ++i) targets.push_back(target_words(i));

    fill_pattern(kCandidateTable, 48 * 64);
    for (uint32_t i = 0; i < 64; ++i) store32(candidate(i), i + 1);
    CallSpy sums(gva::Vec3AddScaled, 4);
    pick.queue({0});
    propose(0);
    ASSERT_EQ(sums.calls().size(), 48u);
    for (uint32_t i = 0; i < 48; ++i) {
        const GuestCall& c = sums.calls()[i];
        EXPECT_EQ(c.return_va, gva::ProposeDirectionalRuns) << i;
        EXPECT_EQ(c.word(0), candidate(i) + 20) << i;
        EXPECT_EQ(words(c.word(1), 3), (std::vector<uint32_t>{fw(120.0f), 0u, fw(-60.0f)})) << i;
        EXPECT_EQ(target_words(i), targets[i]) << i;
    }
}

// Each partial score is stored before the next term: the anchor sees the first term in the slot
// and as its score argument, the level offset sees the sum; kind 7's offset call answers 0.0 (the
// real one gives kind 7 no offset), 8 and 9 theirs. Kinds and flags: 7 with 0, 8 with the run
// flag word, 9 with both words.
TEST_F(DirectionalRunsTest, PartialScoresKindsAndFlags) {
    fake_run_scorers();
    guest_store<float>(flow_block::kSideMeter, 50.0f);
    pick.queue({47});
    EXPECT_EQ(propose(), candidate(47));
    ASSERT_EQ(scored.size(), 48u);
    for (uint32_t i = 0; i < 48; ++i) {
        const float first = i < 32 ? 1.0f : 2.0f;
        EXPECT_EQ(scored[i].stored_before_anchor, fw(first)) << i;
        EXPECT_EQ(scored[i].score_arg, fw(first)) << i;
        EXPECT_EQ(scored[i].stored_before_offset, fw(first + 0.25f)) << i;
        const float offset = i < 32 ? 0.0f : i < 47 ? -10.0f : -20.0f;
        EXPECT_EQ(load32(candidate(i) + 4), fw(first + 0.25f + offset)) << i;
        EXPECT_EQ(load32(candidate(i) + 12), i < 32 ? 7u : i < 47 ? 8u : 9u) << i;
        EXPECT_EQ(load32(candidate(i) + 40), i < 32 ? 0u : i < 47 ? kTaskFlagWordValues[0]
                                                                  : kTaskFlagWordValues[1] | kTaskFlagWordValues[0])
            << i;
    }
    for (const GuestCall& c : calls.of(gva::SideLevelKindOffset)) EXPECT_EQ(c.word(1), side_record(0));
}

// A player near a corner: each slot whose target leaves the pitch (x dir beyond 1728, z dir beyond
// 993.6) scores -2000.0, keeps its kind and flags, gets its target written and reaches no scorer;
// the z test is not asked after the x test refused.
TEST_F(DirectionalRunsTest, OffPitchSlotsKeepKindAndFlagsAndReachNoScorer) {
    fake_run_scorers();
    guest_store<float>(flow_block::kSideMeter, 80.0f);
    set_position(player(0), 1690.0f, 0.0f, 960.0f);
    put_vec(player(0) + kDirH, 0.0f, 0.0f, 1.0f);  // the facing run leaves the pitch too
    pick.queue({0});
    propose();
    std::vector<bool> refused(48, false);
    for (uint32_t i = 0; i < 48; ++i) refused[i] = load32(candidate(i) + 4) == kRefused;
    unsigned n = 0;
    for (uint32_t i = 0; i < 48; ++i) {
        EXPECT_NE(target_words(i), (std::vector<uint32_t>{pattern(i, 20), pattern(i, 24), pattern(i, 28)})) << i;
        if (!refused[i]) continue;
        ++n;
        EXPECT_EQ(load32(candidate(i) + 12), pattern(i, 12)) << i;
        EXPECT_EQ(load32(candidate(i) + 40), pattern(i, 40)) << i;
        const float x = f(candidate(i) + 20), z = f(candidate(i) + 28);
        EXPECT_TRUE(x > 1728.0f || x < -1728.0f || z > f32_from_bits(kPitchZ) || z < -f32_from_bits(kPitchZ)) << i;
    }
    EXPECT_GT(n, 10u);
    EXPECT_LT(n, 45u);
    EXPECT_TRUE(refused[47]);
    for (const Scored& s : scored) EXPECT_FALSE(refused[s.slot]) << s.slot;
    EXPECT_EQ(scored.size(), 48u - n);
    // The tests' arguments: (target, 1728, -1728, dir) and (target, 993.6, 993.6, dir).
    std::vector<uint32_t> x_asked, z_asked;
    for (const GuestCall& c : calls.of(gva::ClassifyXScaled)) {
        EXPECT_EQ(std::vector<uint32_t>(c.words.begin() + 1, c.words.end()),
                  (std::vector<uint32_t>{0x44D80000, 0xC4D80000, fw(1.0f)}));
        x_asked.push_back(slot_of_target(c.word(0)));
    }
    for (const GuestCall& c : calls.of(gva::IsZOutside)) {
        EXPECT_EQ(std::vector<uint32_t>(c.words.begin() + 1, c.words.end()), (std::vector<uint32_t>{kPitchZ, kPitchZ, fw(1.0f)}));
        z_asked.push_back(slot_of_target(c.word(0)));
    }
    EXPECT_EQ(x_asked.size(), 48u);
    for (uint32_t i = 0; i < 48; ++i) {
        const bool x_out = f(candidate(i) + 20) > 1728.0f || f(candidate(i) + 20) < -1728.0f;
        EXPECT_EQ(std::count(z_asked.begin(), z_asked.end(), i), x_out ? 0 : 1) << i;
    }
}

// The facing slot is refused while the player's side's meter is below 50 or no number, before any
// pitch test; at 50 it is scored.
TEST_F(DirectionalRunsTest, FacingSlotNeedsTheMeter) {
    fake_run_scorers();
    for (float meter : {49.99f, kNaN, 50.0f}) {
        guest_store<float>(flow_block::kSideMeter, meter);
        guest_store<float>(flow_block::kSideMeter + 4, 100.0f);  // the other side's
        calls.clear();
        scored.clear();
        fill_pattern(candidate(47) + 4, 44, pattern(47, 4));
        pick.queue({0});
        propose();
        bool tested = false;
        for (const GuestCall& c : calls.of(gva::ClassifyXScaled)) tested |= slot_of_target(c.word(0)) == 47;
        const bool scored47 = !scored.empty() && scored.back().slot == 47;
        EXPECT_EQ(tested, meter == 50.0f) << meter;
        EXPECT_EQ(scored47, meter == 50.0f) << meter;
        EXPECT_EQ(load32(candidate(47) + 4), meter == 50.0f ? fw(2.0f + 0.25f - 20.0f) : kRefused) << meter;
        EXPECT_EQ(load32(candidate(47) + 12), meter == 50.0f ? 9u : pattern(47, 12)) << meter;
    }
}


// ---- ProposeWatchedOpponentResponse.
class WatchedResponseTest : public RunCandidatesTest {
protected:
    static constexpr uint32_t kWatched = 14;
    void SetUp() override {
        RunCandidatesTest::SetUp();
        random.install(calls);
        store32(entry() + 92, kWatched);
        guest_store<float>(entry() + 1172, 0.5f);  // below the level-0 factor 0.6
        set_position(player(0), 100.0f, 7.0f, -200.0f);
        put_vec(player(0) + kDirH, 0.8f, 0.1f, 0.6f);
        guest_store<float>(player(0) + kSpeed, 5.0f);
        log_get_player(calls);
        log_obj_test_flags(calls);
    }
    static GuestVa entry() { return side_entry(0, 0); }
    static void flag_watched(uint32_t flags) { store32(player(kWatched) + kFlags, flags); }
    uint32_t respond() { return call_guest(gva::ProposeWatchedOpponentResponse, {entry(), side_record(0)}); }
    // Slot 0 as a facing answer: base + facing x (5 x the delay), the kind, the flag word, 15.0.
    static void expect_answer(uint32_t kind, uint32_t flags, double delay = 12) {
        const float facing[3] = {0.8f, 0.1f, 0.6f}, base[3] = {100.0f, 0.0f, -200.0f};
        std::vector<uint32_t> want;
        for (uint32_t i = 0; i < 3; ++i) want.push_back(fw(static_cast<float>(5.0 * delay * facing[i] + base[i])));
        EXPECT_EQ(target_words(0), want);
        EXPECT_EQ(load32(candidate(0) + 12), kind);
        EXPECT_EQ(load32(candidate(0) + 40), flags);
        EXPECT_EQ(load32(candidate(0) + 4), fw(15.0f));
    }
    unsigned watched_lookups() const {
        unsigned n = 0;
        for (const GuestCall& c : calls.of(gva::GetPlayer)) n += c.word(0) == kWatched;
        return n;
    }
    void fake_ring_scorers() {
        calls.fake_f(gva::ScoreCloseFlaggedPlayers, 4, 10.0);
        calls.fake_f(gva::ScoreDirectionVsWatchedPath, 4, [this](const GuestCall& c) {
            path_scores.push_back(c.word(3));
            return 0.5;
        });
    }
    std::vector<uint32_t> path_scores;
};

// Kind 19: the flag 0x2000000, a contact time below the scaled factor and a roll below the range
// (110 at level 0, signed): slot 0 along the facing vector with the kind-19 word and 15.0, no pick.
// The range itself fails the roll.
TEST_F(WatchedResponseTest, Kind19Answer) {
    flag_watched(0x2000000);
    random.queue({109});
    EXPECT_EQ(respond(), candidate(0));
    expect_answer(19, kKind19FlagWordValue);
    EXPECT_TRUE(pick.counts.empty());
    EXPECT_EQ(random.bounds, std::vector<uint32_t>{1000});
    EXPECT_EQ(masks_asked(calls), std::vector<uint32_t>{0x2000000});
    EXPECT_EQ(watched_lookups(), 1u);

    fake_ring_scorers();
    random.queue({110});
    pick.queue({2});
    EXPECT_EQ(respond(), candidate(2));
    EXPECT_EQ(pick.counts, std::vector<uint32_t>{8});
}

// A failed kind-19 chance goes on to kind 20's tests (0x800000, 2, 0x1000000 in order, each after
// a fresh look-up of the watched opponent) with a roll of its own; kind 20 carries the third flag
// word.
TEST_F(WatchedResponseTest, FailedKind19GoesOnToKind20) {
    const struct {
        uint32_t flags;
        std::vector<uint32_t> masks;
    } rows[] = {
        {0x2000000 | 0x800000, {0x2000000, 0x800000}},
        {0x2000000 | 0x2, {0x2000000, 0x800000, 0x2}},
        {0x2000000 | 0x1000000, {0x2000000, 0x800000, 0x2, 0x1000000}},
    };
    for (const auto& r : rows) {
        flag_watched(r.flags);
        calls.clear();
        random.bounds.clear();
        random.queue({500, 5});
        EXPECT_EQ(respond(), candidate(0));
        expect_answer(20, kTaskFlagWordValues[2]);
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{1000, 1000}));
        EXPECT_EQ(masks_asked(calls), r.masks);
        EXPECT_EQ(watched_lookups(), r.masks.size());
    }
    // Kind 20 alone, at level 2 (range 400).
    flag_watched(0x1000000);
    set_side_level(0, 2);
    guest_store<float>(entry() + 1172, 1.0f);  // below the level-2 factor 1.1
    random.bounds.clear();
    random.queue({399});
    respond();
    expect_answer(20, kTaskFlagWordValues[2], 6);
    EXPECT_EQ(random.bounds, std::vector<uint32_t>{1000});
}

// The time test comes first and must be strict: a time at the factor, above it or no number never
// passes, and no roll is drawn.
TEST_F(WatchedResponseTest, TimeTestBeforeTheRoll) {
    fake_ring_scorers();
    flag_watched(0x2000000 | 0x800000);
    const float factor = static_cast<float>(double(k(0x232554)) * 1.0);
    for (float t : {factor, 3.0f, kNaN}) {
        guest_store<float>(entry() + 1172, t);
        random.bounds.clear();
        pick.counts.clear();
        pick.queue({1});
        EXPECT_EQ(respond(), candidate(1)) << t;
        EXPECT_TRUE(random.bounds.empty()) << t;
        EXPECT_EQ(pick.counts, std::vector<uint32_t>{8}) << t;
    }
    // No flag at all: no time test either.
    flag_watched(0x100 | 0x1);
    guest_store<float>(entry() + 1172, 0.0f);
    calls.clear();
    pick.queue({1});
    respond();
    EXPECT_EQ(calls.count(gva::SideLevelScaledFactor), 0u);
}

// The ring: 8 slots at steps of pi/4 for the levels 0 and 1, 16 at pi/8 for any other level word,
// negative included; the pick over its n scores, each the veto's 10.0 plus the watched path's 0.5,
// the path asked with the veto's value stored; the veto asked with the opposing side and mode 0.
TEST_F(WatchedResponseTest, RingSizeByLevelAndItsScores) {
    fake_trig();
    fake_ring_scorers();
    for (int32_t level : {0, 1, 2, 3, -1, 7}) {
        set_side_level(0, level);
        calls.clear();
        path_scores.clear();
        pick.counts.clear();
        pick.scores.clear();
        pick.queue({3});
        EXPECT_EQ(respond(), candidate(3)) << level;
        const uint32_t n = level == 0 || level == 1 ? 8 : 16;
        const float step = f32_from_bits(n == 8 ? 0x3F490FDB : 0x3EC90FDB);
        EXPECT_EQ(pick.counts, std::vector<uint32_t>{n}) << level;
        ASSERT_EQ(pick.scores.size(), 1u);
        EXPECT_EQ(pick.scores[0], std::vector<uint32_t>(n, fw(10.5f))) << level;
        EXPECT_EQ(path_scores, std::vector<uint32_t>(n, fw(10.0f))) << level;
        const std::vector<float> a = angles();
        ASSERT_EQ(a.size(), n) << level;
        for (uint32_t i = 0; i < n; ++i) {
            const double even = double(static_cast<float>(i / 2)) * step;
            EXPECT_EQ(fw(a[i]), fw(static_cast<float>(i % 2 ? even + k(0x23121C) : even))) << level << " " << i;
            EXPECT_EQ(load32(candidate(i) + 12), 10u);
            EXPECT_EQ(load32(candidate(i) + 40), 0u);
        }
        for (const GuestCall& c : calls.of(gva::ScoreCloseFlaggedPlayers)) {
            EXPECT_EQ(c.word(0), entry());
            EXPECT_EQ(c.word(1), side_record(1));
            EXPECT_EQ(c.word(3), 0u);
        }
        for (const GuestCall& c : calls.of(gva::ScoreDirectionVsWatchedPath)) {
            EXPECT_EQ(c.word(1), side_record(0));
            EXPECT_EQ(c.word(2), calls.of(gva::ScoreCloseFlaggedPlayers)[0].word(2));
        }
        EXPECT_EQ(load32(candidate(n) + 4), pattern(n, 4)) << level;  // no slot beyond the ring
    }
}

// With the real scorers, a player by the touch line: ring slots off the pitch are refused and
// keep their kind and flags; the others score the veto plus the watched path.
TEST_F(WatchedResponseTest, RejectedRingSlotsWithTheRealScorers) {
    set_position(player(0), 300.0f, 0.0f, 960.0f);
    set_position(player(kWatched), 350.0f, 0.0f, 900.0f);
    put_vec(player(kWatched) + kStep, -2.0f, 0.0f, 1.0f);
    pick.queue({0});
    respond();
    unsigned refused = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        if (load32(candidate(i) + 4) == kRefused) {
            ++refused;
            EXPECT_EQ(load32(candidate(i) + 12), pattern(i, 12)) << i;
            EXPECT_EQ(load32(candidate(i) + 40), pattern(i, 40)) << i;
            EXPECT_GT(f(candidate(i) + 28), f32_from_bits(kPitchZ)) << i;
        } else {
            EXPECT_EQ(load32(candidate(i) + 12), 10u) << i;
            const float v = f(candidate(i) + 4);
            EXPECT_TRUE(v > 8.0f || v < -900.0f) << i << " " << v;
        }
    }
    EXPECT_GE(refused, 2u);
    EXPECT_LE(refused, 5u);
}
}  // namespace
