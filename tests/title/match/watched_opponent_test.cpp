// The contact time against the plain C++ reference under both precision controls (the no-contact
// cases, a projected point inside the radius, the double root, the look-ahead along the other
// player's ground direction, random meetings) and the watched opponent's search: the three filters
// and their order, the times that leave the entry alone, the first of equal times, the velocity
// copied once, and a time that is no number never stored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kVelocity = kScratch;
constexpr uint32_t kRadius = 0x42293333;  // 42.3

struct Vec {
    float x, y, z;
};

class ContactTimeTest : public RunTest {
protected:
    static GuestVa entry() { return side_entry(0, 0); }
    static GuestVa other() { return side_entry(1, 0); }
    // Player 0 at a with velocity argument v; player 11 at b moving vb.
    static void meet(Vec a, Vec b, Vec vb, Vec v) {
        set_position(player(0), a.x, a.y, a.z);
        set_position(player(11), b.x, b.y, b.z);
        put_vec(player(11) + kStep, vb.x, vb.y, vb.z);
        put_vec(kVelocity, v.x, v.y, v.z);
    }
    static uint32_t contact(float radius) {
        return f32_bits(static_cast<float>(call_guest_f(gva::ContactTime, {entry(), other(), kVelocity, fw(radius)})));
    }
    // The reference over the records as meet() left them.
    static float reference(uint16_t pc, float radius) {
        const lane_reference::Constants lc = lane_constants();
        const run_reference::Constants rc = run_constants();
        auto vec = [](GuestVa va) { return std::vector<float>{f(va), f(va + 4), f(va + 8)}; };
        const auto a = vec(player(0) + kPosition), b = vec(player(11) + kPosition), vb = vec(player(11) + kStep),
                   v = vec(kVelocity);
        const float fa[3] = {a[0], a[1], a[2]}, fb[3] = {b[0], b[1], b[2]}, fvb[3] = {vb[0], vb[1], vb[2]},
                    fv[3] = {v[0], v[1], v[2]};
        return pc == kPcSingle ? run_reference::Runs<float>{lc, rc}.contact_time(fa, fb, fvb, fv, radius)
                               : run_reference::Runs<double>{lc, rc}.contact_time(fa, fb, fvb, fv, radius);
    }
};

// With the look-ahead 0 the numbers are exact: a negative discriminant, a zero leading term (the
// same ground velocity; its discriminant is 0 and passes) and two roots in the past answer the
// no-contact constant, read where it lies.
TEST_F(ContactTimeTest, NoContactCases) {
    guest_store<float>(0x23207C, 0.0f);
    guest_store<float>(0x231248, 1234.5f);
    const struct {
        const char* what;
        Vec b, vb, v;
    } rows[] = {
        {"negative discriminant", {0, 0, 100}, {1, 0, 0}, {0, 0, 0}},
        {"zero leading term", {30, 0, 20}, {3, 0, -2}, {3, 7, -2}},
        {"both roots past", {20, 0, 0}, {1, 0, 0}, {0, 0, 0}},
    };
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        for (const auto& r : rows) {
            meet({0, 0, 0}, r.b, r.vb, r.v);
            EXPECT_EQ(contact(5.0f), fw(1234.5f)) << r.what;
            EXPECT_EQ(fw(reference(pc, 5.0f)), fw(1234.5f)) << r.what;
        }
    }
}

// Inside the radius with one root negative: 0.0. A discriminant of exactly zero: the double root,
// (-b) / 2a = 10 (the square root of 0 is 0).
TEST_F(ContactTimeTest, InsideTheRadiusAndTheDoubleRoot) {
    guest_store<float>(0x23207C, 0.0f);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        meet({0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {0, 0, 0});
        EXPECT_EQ(contact(5.0f), fw(0.0f));
        meet({0, 0, 0}, {-10, 0, 5}, {1, 0, 0}, {0, 0, 0});
        EXPECT_EQ(contact(5.0f), fw(10.0f));
        // Approaching from further out: the earlier root.
        meet({0, 0, 0}, {-20, 0, 0}, {1, 0, 0}, {-1, 0, 0});
        EXPECT_EQ(contact(5.0f), f32_bits(reference(pc, 5.0f)));
        EXPECT_NEAR(f32_from_bits(contact(5.0f)), 7.5f, 0.01f);
    }
}

// The other player is moved 10 along his ground direction first (his height of motion left out):
// from 60 moving (-4, 40, 3) he stands near (52, 0, 6) when the times are worked out, two frames
// further on his way.
TEST_F(ContactTimeTest, OtherPlayerProjectedAlongItsGroundDirection) {
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        guest_store<float>(0x23207C, 10.0f);
        meet({0, 0, 0}, {60, 0, 0}, {-4, 40, 3}, {0, 0, 0});
        const uint32_t t = contact(42.3f);
        EXPECT_EQ(t, f32_bits(reference(pc, 42.3f)));
        // Moving (-4, 0, 3) gives the same time.
        meet({0, 0, 0}, {60, 0, 0}, {-4, 0, 3}, {0, 0, 0});
        EXPECT_EQ(contact(42.3f), t);
        // Without the look-ahead: the time from (52, 0, 6) is close to it, from 60 two more.
        guest_store<float>(0x23207C, 0.0f);
        meet({0, 0, 0}, {52, 0, 6}, {-4, 0, 3}, {0, 0, 0});
        EXPECT_NEAR(f32_from_bits(contact(42.3f)), f32_from_bits(t), 0.05f);
        meet({0, 0, 0}, {60, 0, 0}, {-4, 0, 3}, {0, 0, 0});
        EXPECT_NEAR(f32_from_bits(contact(42.3f)), f32_from_bits(t) + 2.0f, 0.05f);
    }
}

// An opponent moving only vertically has no ground direction: the projection divides by zero and
// the time is no number, without a trap.
TEST_F(ContactTimeTest, VerticalMotionGivesNoNumber) {
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        meet({0, 0, 0}, {30, 0, 0}, {0, 5, 0}, {1, 0, 0});
        EXPECT_TRUE(std::isnan(f32_from_bits(contact(42.3f))));
    }
}

TEST_F(ContactTimeTest, MatchesTheReferenceBitForBit) {
    std::mt19937 rng(0xC0417AC7);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    unsigned none = 0, now = 0, later = 0;
    for (int i = 0; i < 2000; ++i) {
        const Vec a{uniform(-900, 900), uniform(0, 30), uniform(-600, 600)};
        const Vec b{a.x + uniform(-200, 200), uniform(0, 30), a.z + uniform(-200, 200)};
        meet(a, b, {uniform(-8, 8), uniform(-2, 2), uniform(-8, 8)}, {uniform(-8, 8), uniform(-2, 2), uniform(-8, 8)});
        const float radius = uniform(5, 120);
        for (uint16_t pc : kPcs) {
            cpu.x87_control = pc;
            const uint32_t got = contact(radius);
            ASSERT_EQ(got, f32_bits(reference(pc, radius))) << "case " << i << " precision " << std::hex << pc;
            if (got == fw(5000.0f)) ++none;
            else if (got == fw(0.0f)) ++now;
            else ++later;
        }
    }
    EXPECT_GT(none, 200u);
    EXPECT_GT(now, 100u);
    EXPECT_GT(later, 200u);
}


class WatchedOpponentTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        set_position(player(0), 0.0f, 0.0f, 0.0f);
        put_vec(player(0) + kStep, 1.0f, 0.5f, 2.0f);
        // Every opponent far off, flagged and moving.
        for (uint32_t i = 11; i < 22; ++i) place(i, 500.0f + 20.0f * i, 0.0f, 0x2000000, 1.0f);
        store32(entry() + 92, 0xABCD);
        store32(entry() + 1172, 0x5EED1172);
    }
    static GuestVa entry() { return side_entry(0, 0); }
    static void place(uint32_t i, float x, float z, uint32_t flags, float speed) {
        set_position(player(i), x, 3.0f, z);
        store32(player(i) + kFlags, flags);
        put_vec(player(i) + kStep, speed, 0.0f, 0.0f);
    }
    uint32_t find() { return call_guest(gva::FindWatchedOpponent, {entry(), side_record(1)}); }
    void fake_times(std::vector<float> times) {
        calls.fake_f(gva::ContactTime, 4, [this, times](const GuestCall&) {
            return double(times[calls.count(gva::ContactTime) - 1]);
        });
    }
    void expect_entry_untouched() {
        EXPECT_EQ(load32(entry() + 92), 0xABCDu);
        EXPECT_EQ(load32(entry() + 1172), 0x5EED1172u);
    }
};

// Farther than 180 (180 itself included), without a threat flag, or standing (a length of
// exactly zero): 0, nothing written, no time measured. The flags are asked in their order, the
// first hit enough.
TEST_F(WatchedOpponentTest, FiltersAnswerZeroAndWriteNothing) {
    log_obj_test_flags(calls);
    fake_times({3000.0f});
    place(11, 180.0f, 0.0f, 0x2000000, 1.0f);
    place(12, 100.0f, 50.0f, 0x4000101, 1.0f);  // other bits only
    place(13, -40.0f, 90.0f, 0x2, 0.0f);        // standing
    set_side_list(1, 3);
    EXPECT_EQ(find(), 0u);
    expect_entry_untouched();
    EXPECT_EQ(calls.count(gva::ContactTime), 0u);
    EXPECT_EQ(masks_asked(calls), (std::vector<uint32_t>{0x2000000, 0x800000, 0x2, 0x1000000, 0x2000000, 0x800000, 0x2}));

    // Each flag alone counts.
    for (uint32_t flag : {0x2000000u, 0x800000u, 0x2u, 0x1000000u}) {
        place(13, -40.0f, 90.0f, flag, 0.5f);
        calls.clear();
        EXPECT_EQ(find(), 1u) << flag;
        EXPECT_EQ(calls.count(gva::ContactTime), 1u) << flag;
    }
}

// Times of 2000.0 or more (here 2000.0 and the no-contact 5000.0) answer 1 and leave the entry as
// it was.
TEST_F(WatchedOpponentTest, TimesFrom2000OnLeaveTheEntryAlone) {
    fake_times({2000.0f, 5000.0f});
    place(11, 50.0f, 0.0f, 0x800000, 1.0f);
    place(12, 0.0f, -170.0f, 0x1000000, 2.0f);
    EXPECT_EQ(find(), 1u);
    expect_entry_untouched();
    EXPECT_EQ(calls.count(gva::ContactTime), 2u);
}

// The first smallest time wins (equal times keep the first in list order); each time is asked as
// ContactTime(entry, e, the velocity's copy, 42.3).
TEST_F(WatchedOpponentTest, FirstSmallestTimeIsWatched) {
    fake_times({50.0f, 30.0f, 30.0f, 40.0f, 1999.0f});
    for (uint32_t i = 11; i < 16; ++i) place(i, 20.0f * (i - 10), 10.0f, 0x2, 1.0f);
    EXPECT_EQ(find(), 1u);
    EXPECT_EQ(load32(entry() + 92), 12u);
    EXPECT_EQ(load32(entry() + 1172), fw(30.0f));
    const auto asked = calls.of(gva::ContactTime);
    ASSERT_EQ(asked.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(asked[i].word(0), entry());
        EXPECT_EQ(asked[i].word(1), side_entry(1, i));
        EXPECT_EQ(asked[i].word(3), kRadius);
    }
}

// The entry's velocity is copied once: a ContactTime that changes the player's +284 still sees the
// first value in every later call, in the same copy.
TEST_F(WatchedOpponentTest, VelocityCopiedOncePerCall) {
    std::vector<std::vector<uint32_t>> seen;
    std::vector<uint32_t> where;
    calls.fake_f(gva::ContactTime, 4, [&](const GuestCall& c) {
        seen.push_back(words(c.word(2), 3));
        where.push_back(c.word(2));
        put_vec(player(0) + kStep, 9.0f, 9.0f, 9.0f);
        return 100.0;
    });
    for (uint32_t i = 11; i < 14; ++i) place(i, 10.0f * (i - 10), 0.0f, 0x2000000, 1.0f);
    EXPECT_EQ(find(), 1u);
    ASSERT_EQ(seen.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i], (std::vector<uint32_t>{fw(1.0f), fw(0.5f), fw(2.0f)})) << i;
        EXPECT_EQ(where[i], where[0]);
    }
    EXPECT_NE(where[0], player(0) + kStep);
}

// A flagged opponent moving only vertically passes the standing test; his time is no number,
// which is never stored, though the answer is 1.
TEST_F(WatchedOpponentTest, NoNumberTimeIsNeverStored) {
    place(11, 40.0f, 0.0f, 0x2000000, 0.0f);
    put_vec(player(11) + kStep, 0.0f, 4.0f, 0.0f);
    set_side_list(1, 1);
    for (uint16_t pc : kPcs) {
        cpu.x87_control = pc;
        EXPECT_EQ(find(), 1u);
        expect_entry_untouched();
    }
}
}  // namespace
