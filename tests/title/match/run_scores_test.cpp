// The run scorers under both precision controls, each leaving one float: the anchor's direction
// score (its two gates, the kind-9 term at and around its threshold and for a cosine that is no
// number), the watched path (the score gate that reads no opponent, the perpendicular turned away
// from him, the crossing ahead of, behind and level with him, directions that turn away, run
// parallel to the z axis or to his path, a standing opponent), the facing gate's two limits and the
// lane grade it leaves, and the veto of close flagged players (the first entry left out, the ground
// radius, the three flags, both contact time limits included, the run vector of mode 1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/flow/flow_block.h"

GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3Dot, 0x06E4AE)

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kDirection = kScratch, kTarget = kScratch + 0x40;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class RunScoreTest : public RunTest {
protected:
    static GuestVa entry() { return side_entry(0, 0); }
    static void set_direction(float x, float y, float z) { put_vec(kDirection, x, y, z); }
    static std::vector<float> vec(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
    unsigned get_player_calls(uint32_t index) const {
        unsigned n = 0;
        for (const GuestCall& c : calls.of(gva::GetPlayer)) n += c.word(0) == index;
        return n;
    }
};


// ---- ScoreDirectionToAnchor.
class AnchorScoreTest : public RunScoreTest {
protected:
    void SetUp() override {
        RunScoreTest::SetUp();
        set_position(player(0), 100.0f, 20.0f, -50.0f);
        put_vec(entry() + 52, 400.0f, 0.0f, 350.0f);  // the way (300, -20, 400)
    }
    static double score(uint32_t kind, float so_far) {
        return call_guest_f(gva::ScoreDirectionToAnchor, {entry(), 0, kDirection, kind, fw(so_far)});
    }
    // The cosine as the routine forms it.
    template <class Acc>
    static float cosine() {
        const lane_reference::Constants lc = lane_constants();
        const lane_reference::Steps<Acc> s{lc};
        const float pos[3] = {100.0f, 20.0f, -50.0f}, anchor[3] = {400.0f, 0.0f, 350.0f};
        const float d[3] = {f(kDirection), f(kDirection + 4), f(kDirection + 8)};
        float v[3];
        s.sub(v, anchor, pos);
        return static_cast<float>(s.dot(v, d) / s.length(v));
    }
    template <class Acc>
    static float favoured(float c) { return static_cast<float>(Acc(k(0x231210)) * c + k(0x231AD4)); }
    template <class Acc>
    static float plain(float c) { return static_cast<float>(Acc(k(0x231F74)) * c); }
    template <class Acc>
    static float plus(float s, float term) { return static_cast<float>(Acc(s) + term); }
};

// The favoured formula needs a cosine above its gate and a score so far above its own (both
// strict, a score that is no number fails); anything else is the plain gain times c.
TEST_F(AnchorScoreTest, FavouredFormulaNeedsBothGates) {
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        const bool single = pc == kPcSingle;
        set_direction(0.6f, 0.0f, 0.8f);
        const float c = single ? cosine<float>() : cosine<double>();
        ASSERT_GT(c, 0.99f);
        const float fav = single ? favoured<float>(c) : favoured<double>(c);
        const float pl = single ? plain<float>(c) : plain<double>(c);
        EXPECT_EQ(fw(static_cast<float>(score(7, 1.2f))), fw(fav));
        EXPECT_EQ(fw(static_cast<float>(score(8, 1.2f))), fw(fav));
        EXPECT_EQ(fw(static_cast<float>(score(7, 1.1f))), fw(pl));  // at the score gate
        EXPECT_EQ(fw(static_cast<float>(score(7, kNaN))), fw(pl));
        EXPECT_EQ(fw(static_cast<float>(score(7, -2000.0f))), fw(pl));
        guest_store<float>(0x2325B0, c);  // a cosine at its gate
        EXPECT_EQ(fw(static_cast<float>(score(7, 1.2f))), fw(pl));
        guest_store<float>(0x2325B0, 0.7f);
        // Along x the cosine is about 0.6, below the gate.
        set_direction(1.0f, 0.0f, 0.0f);
        const float c2 = single ? cosine<float>() : cosine<double>();
        EXPECT_EQ(fw(static_cast<float>(score(7, 50.0f))), fw(single ? plain<float>(c2) : plain<double>(c2)));
    }
}

// With a hook at a callee whose steps the score runs in place (one it calls, and one the steps of
// the length call), the score calls it through the table and gives the same bits.
TEST_F(AnchorScoreTest, AHookAtACalleeIsCalledAndChangesNothing) {
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        set_direction(0.6f, 0.0f, 0.8f);
        const uint32_t want = fw(static_cast<float>(score(9, 1.2f)));
        for (GuestVa callee : {gva::GetPlayer, gva::PlayerPositionAddr, gva::SqrtFast}) {
            CallSpy spy(callee, 1);
            EXPECT_EQ(fw(static_cast<float>(score(9, 1.2f))), want) << std::hex << callee;
            EXPECT_EQ(spy.calls().size(), 1u) << std::hex << callee;
        }
    }
}

// Kind 9 adds 9.0 for a cosine above 0.5 and -100.0 otherwise, 0.5 itself included; other kinds
// add nothing. A player on the anchor has the cosine
// 0/0: no number, whatever the kind.
TEST_F(AnchorScoreTest, Kind9TermAndTheCosineOfNoNumber) {
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        const bool single = pc == kPcSingle;
        for (const auto& d : {std::vector<float>{0.6f, 0.0f, 0.8f}, {0.0f, 0.0f, -1.0f}}) {
            set_direction(d[0], d[1], d[2]);
            const float c = single ? cosine<float>() : cosine<double>();
            const float pl = single ? plain<float>(c) : plain<double>(c);
            const float term = c > 0.5f ? 9.0f : -100.0f;
            EXPECT_EQ(fw(static_cast<float>(score(9, 0.0f))), fw(single ? plus<float>(pl, term) : plus<double>(pl, term)));
            for (uint32_t kind : {3u, 7u, 8u, 10u}) EXPECT_EQ(fw(static_cast<float>(score(kind, 0.0f))), fw(pl)) << kind;
        }
        // The cosine at 0.5 and just above it, from a dot product and a length made to give them.
        for (const auto& row : {std::pair<double, float>{0.5, -100.0f}, {std::nextafter(0.5f, 1.0f), 9.0f}}) {
            CallRecorder parts;
            parts.fake_f(gva::Vec3Dot, 2, row.first);
            parts.fake_f(gva::Vec3Length, 1, 1.0);
            const float c = static_cast<float>(row.first);
            const float pl = single ? plain<float>(c) : plain<double>(c);
            EXPECT_EQ(fw(static_cast<float>(score(9, 0.0f))),
                      fw(single ? plus<float>(pl, row.second) : plus<double>(pl, row.second)))
                << row.first;
        }
        put_vec(entry() + 52, 100.0f, 20.0f, -50.0f);
        for (uint32_t kind : {7u, 9u}) EXPECT_TRUE(std::isnan(score(kind, 5.0f))) << kind;
        put_vec(entry() + 52, 400.0f, 0.0f, 350.0f);
    }
}


// ---- ScoreDirectionVsWatchedPath.
class WatchedPathTest : public RunScoreTest {
protected:
    static constexpr uint32_t kWatched = 15;
    void SetUp() override {
        RunScoreTest::SetUp();
        set_position(player(0), 0.0f, 0.0f, 0.0f);
        store32(entry() + 92, kWatched);
        log_get_player(calls);
    }
    static void watch(float x, float z, float vx, float vz) {
        set_position(player(kWatched), x, 0.0f, z);
        put_vec(player(kWatched) + kStep, vx, 0.0f, vz);
    }
    static double score(float so_far) {
        return call_guest_f(gva::ScoreDirectionVsWatchedPath, {entry(), side_record(0), kDirection, fw(so_far)});
    }
    // The reference over the records; a score far below the gate gives the aim point's rating.
    static double reference(uint16_t pc, float so_far) {
        const lane_reference::Constants lc = lane_constants();
        const run_reference::Constants rc = run_constants();
        const float pos[3] = {f(player(0) + kPosX), f(player(0) + kPosY), f(player(0) + kPosZ)};
        const GuestVa w = player(kWatched);
        const float wpos[3] = {f(w + kPosX), f(w + kPosY), f(w + kPosZ)};
        const float wv[3] = {f(w + kStepX), f(w + kStepY), f(w + kStepZ)};
        const float d[3] = {f(kDirection), f(kDirection + 4), f(kDirection + 8)};
        const float dir = f(side_record(0) + 8);
        return pc == kPcSingle ? run_reference::Runs<float>{lc, rc}.vs_watched_path(pos, dir, d, so_far, wpos, wv)
                               : run_reference::Runs<double>{lc, rc}.vs_watched_path(pos, dir, d, so_far, wpos, wv);
    }
    static double aim_rating(uint16_t pc) { return reference(pc, -1e30f); }
};

TEST_F(WatchedPathTest, CrossingAheadOfTheOpponentAndTheAimPoint) {
    const double crossing = k(0x23257C);
    const struct {
        const char* what;
        float wx, wz, vx, vz;  // the watched opponent and his motion
        float dx, dz;          // the run's direction
        bool crosses;
    } rows[] = {
        {"ahead", 200, 100, -1, -4, 1, 0, true},
        {"ahead, perpendicular turned", 200, -100, -1, 4, 1, 0, true},
        {"behind him", 200, 100, 1, 4, 1, 0, false},
        {"level with him", 200, 0, -1, -4, 1, 0, false},
        {"turning away (q above 0)", 200, 100, -1, -4, -1, 0, false},
        {"along the z axis", 200, 100, -1, -4, 0, -1, false},
        {"along his path (q 0)", 200, 100, -1, -4, -0.25f, -1, false},
        {"a standing opponent (q no number)", 200, 100, 0, 0, 1, 0, false},
        {"away from the aim point", -300, 100, 1, -4, -1, 0, true},
    };
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) {
            watch(r.wx, r.wz, r.vx, r.vz);
            set_direction(r.dx, 0.0f, r.dz);
            const double got = score(3.0f);
            EXPECT_EQ(got, r.crosses ? crossing : aim_rating(pc)) << r.what;
            EXPECT_EQ(got, reference(pc, 3.0f)) << r.what;
            if (!r.crosses) {
                EXPECT_NE(got, crossing) << r.what;
            }
        }
    }
    // The aim point lies at C x direction / 2 on x: toward it the rating is the gain, away from it
    // minus the gain (nearly: the lengths are the table root's).
    watch(200, 100, 1, 4);
    set_direction(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(score(3.0f), k(0x2313EC), 1e-3);
    set_direction(-1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(score(3.0f), -k(0x2313EC), 1e-3);
}

// At or below the score gate the watched opponent is not looked up; just above it he is.
TEST_F(WatchedPathTest, ScoreGateReadsNoOpponent) {
    watch(200, 100, -1, -4);
    set_direction(1.0f, 0.0f, 0.0f);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (float so_far : {2.5f, -1000.0f, kNaN}) {
            calls.clear();
            EXPECT_EQ(score(so_far), aim_rating(pc)) << so_far;
            EXPECT_EQ(get_player_calls(kWatched), 0u) << so_far;
            EXPECT_EQ(get_player_calls(0), 1u);
        }
        calls.clear();
        EXPECT_EQ(score(std::nextafter(2.5f, 3.0f)), double(k(0x23257C)));
        EXPECT_EQ(get_player_calls(kWatched), 1u);
    }
}

// On side 1 the aim point is on the other end.
TEST_F(WatchedPathTest, AimPointFollowsTheSideDirection) {
    watch(200, 100, 1, 4);
    set_direction(-1.0f, 0.0f, 0.0f);
    const double plus_side = score(0.0f);
    guest_store<float>(side_record(0) + 8, -1.0f);
    EXPECT_NEAR(score(0.0f), k(0x2313EC), 1e-3);
    EXPECT_NEAR(plus_side, -k(0x2313EC), 1e-3);
}


// ---- ScoreFacingGate.
class FacingGateTest : public RunScoreTest {
protected:
    void SetUp() override {
        RunScoreTest::SetUp();
        put_vec(kTarget, 300.0f, 0.0f, -20.0f);
        set_direction(1.0f, 0.0f, 0.0f);
    }
    static double gate(uint32_t kind) {
        return call_guest_f(gva::ScoreFacingGate, {entry(), side_record(0), kTarget, kDirection, kind});
    }
    static void face(float x, uint32_t flags) {
        put_vec(player(0) + kDirH, x, 0.0f, 0.0f);
        store32(player(0) + kFlags, flags);
    }
};

// The limit is 0.92 with the ball-timing flag and 0.7 without: a dot product at the limit gets the
// constant, above it the lane grade RateLaneSafety(entry, side, target, kind, 0) as it left it.
TEST_F(FacingGateTest, LimitsByTheFlagAndTheGradeLeftOnTheStack) {
    calls.fake_f(gva::RateLaneSafety, 5, 3.0000001);  // a value no float holds
    const double constant = k(0x23257C);
    const struct {
        float dot;
        uint32_t flags;
        bool graded;
    } rows[] = {
        {0.92f, 0x100, false}, {std::nextafter(0.92f, 1.0f), 0x100, true}, {0.8f, 0x100, false},
        {0.7f, 0xFFFFFEFF, false}, {std::nextafter(0.7f, 1.0f), 0, true}, {0.8f, 0, true},
        {kNaN, 0, false},
    };
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) {
            face(r.dot, r.flags);
            calls.clear();
            for (uint32_t kind : {8u, 9u}) {
                const double got = gate(kind);
                EXPECT_EQ(got, r.graded ? 3.0000001 : constant) << r.dot << " " << r.flags;
                if (!r.graded) continue;
                const GuestCall c = calls.of(gva::RateLaneSafety).back();
                EXPECT_EQ(c.words, (std::vector<uint32_t>{entry(), side_record(0), kTarget, kind, 0}));
            }
            EXPECT_EQ(calls.count(gva::RateLaneSafety), r.graded ? 2u : 0u);
        }
    }
}

// With the real grade: the same value as RateLaneSafety's own.
TEST_F(FacingGateTest, RealGradeUnderBothPrecisions) {
    set_side_list(1, 3);
    for (uint32_t i = 11; i < 14; ++i) set_position(player(i), 150.0f + 40.0f * (i - 11), 0.0f, 30.0f * (i - 12));
    face(1.0f, 0);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        EXPECT_EQ(gate(8), call_guest_f(gva::RateLaneSafety, {entry(), side_record(0), kTarget, 8, 0}));
    }
}


// ---- ScoreCloseFlaggedPlayers.
class VetoTest : public RunScoreTest {
protected:
    void SetUp() override {
        RunScoreTest::SetUp();
        set_position(player(0), 0.0f, 0.0f, 0.0f);
        set_direction(0.6f, 0.0f, 0.8f);
        for (uint32_t i = 11; i < 22; ++i) {
            set_position(player(i), 1000.0f, 0.0f, 0.0f);
            store32(player(i) + kFlags, 0x2000000);
        }
        guest_store<float>(flow_block::kFrameRateScale, 1.5f);  // the veto runs to 45
    }
    static double veto(uint32_t mode = 0) {
        return call_guest_f(gva::ScoreCloseFlaggedPlayers, {entry(), side_record(1), kDirection, mode});
    }
    void fake_time(float t) {
        calls.fake_f(gva::ContactTime, 4, [this, t](const GuestCall& c) {
            runs.push_back(words(c.word(2), 3));
            return double(t);
        });
    }
    std::vector<std::vector<uint32_t>> runs;
};

// The first entry of the side is never looked at: alone, or vetoing, it leaves 10.0.
TEST_F(VetoTest, FirstEntryIsNeverExamined) {
    fake_time(20.0f);
    set_position(player(11), 10.0f, 0.0f, 0.0f);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        set_side_list(1, 1);
        calls.clear();
        EXPECT_EQ(veto(), 10.0);
        EXPECT_EQ(calls.count(gva::PlayerWithinXZ), 0u);
        set_side_list(1, 3);
        calls.clear();
        EXPECT_EQ(veto(), 10.0);
        EXPECT_EQ(calls.count(gva::PlayerWithinXZ), 2u);
        EXPECT_EQ(calls.count(gva::ContactTime), 0u);
    }
}

// 216 on the ground is not within (a height does not count); the three flags each let the time
// decide, in their order, and the flag 0x2 of the watched opponent's search does not.
TEST_F(VetoTest, RadiusAndFlags) {
    fake_time(20.0f);
    log_obj_test_flags(calls);
    set_side_list(1, 2);
    set_position(player(12), 216.0f, 90.0f, 0.0f);
    EXPECT_EQ(veto(), 10.0);
    EXPECT_EQ(calls.count(gva::ObjTestFlags), 0u);
    set_position(player(12), std::nextafter(216.0f, 0.0f), 90.0f, 0.0f);
    EXPECT_EQ(veto(), -1000.0);
    const struct {
        uint32_t flags;
        std::vector<uint32_t> asked;
        double value;
    } rows[] = {
        {0x2000000, {0x2000000}, -1000.0},
        {0x800000, {0x2000000, 0x800000}, -1000.0},
        {0x1000000, {0x2000000, 0x800000, 0x1000000}, -1000.0},
        {0x2 | 0x100 | 0x1, {0x2000000, 0x800000, 0x1000000}, 10.0},
    };
    for (const auto& r : rows) {
        store32(player(12) + kFlags, r.flags);
        calls.clear();
        EXPECT_EQ(veto(), r.value) << r.flags;
        EXPECT_EQ(masks_asked(calls), r.asked) << r.flags;
        EXPECT_EQ(calls.count(gva::ContactTime), r.value < 0 ? 1u : 0u);
    }
}

// Both limits of the veto belong to it: 0.0 and 30 x 1.5 veto, a time below 0.0 or above 45 does
// not; a time that is no number vetoes too, as neither clearing test passes. The answer is 10.0 or
// -1000.0, nothing else, whichever entry vetoes.
TEST_F(VetoTest, ContactTimeLimitsAreInclusive) {
    float t = 0.0f;
    calls.fake_f(gva::ContactTime, 4, [&](const GuestCall&) { return double(t); });
    set_side_list(1, 4);
    set_position(player(13), 100.0f, 0.0f, 50.0f);
    const struct {
        float t;
        double value;
    } rows[] = {
        {0.0f, -1000.0}, {-0.0f, -1000.0}, {std::nextafter(0.0f, -1.0f), 10.0}, {-5.0f, 10.0}, {20.0f, -1000.0},
        {45.0f, -1000.0}, {std::nextafter(45.0f, 50.0f), 10.0}, {5000.0f, 10.0}, {kNaN, -1000.0},
    };
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) {
            t = r.t;
            EXPECT_EQ(veto(), r.value) << r.t;
        }
    }
}

// The run vector handed to ContactTime: the direction times K x speed, times 1.44 in mode 1 only;
// the contact radius 42.3.
TEST_F(VetoTest, RunVectorAndMode1) {
    fake_time(1000.0f);
    set_side_list(1, 2);
    set_position(player(12), 100.0f, 0.0f, 0.0f);
    guest_store<float>(player(0) + kSpeed, 5.5f);
    const float k1 = k(0x232380);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (uint32_t mode : {0u, 1u, 2u}) {
            runs.clear();
            EXPECT_EQ(veto(mode), 10.0);
            ASSERT_EQ(runs.size(), 1u);
            const double scale = static_cast<float>(double(k1) * 5.5f * (mode == 1 ? double(1.44f) : 1.0));
            EXPECT_EQ(runs[0], (std::vector<uint32_t>{fw(static_cast<float>(scale * 0.6f)), fw(0.0f),
                                                      fw(static_cast<float>(scale * 0.8f))}))
                << mode;
            EXPECT_EQ(calls.of(gva::ContactTime).back().word(3), 0x42293333u);
            EXPECT_EQ(calls.of(gva::ContactTime).back().word(1), side_entry(1, 1));
        }
    }
}

// With the real contact time: a flagged opponent standing within 216 has no ground direction, so his
// time is no number, and he vetoes; one moving away clears the run.
TEST_F(VetoTest, StandingFlaggedOpponentVetoes) {
    set_side_list(1, 2);
    set_position(player(12), 120.0f, 0.0f, 0.0f);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        put_vec(player(12) + kStep, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(veto(), -1000.0);
        put_vec(player(12) + kStep, 6.0f, 0.0f, 0.0f);
        EXPECT_EQ(veto(), 10.0);
    }
}
}  // namespace
