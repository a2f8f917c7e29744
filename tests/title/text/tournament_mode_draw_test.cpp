// The group draw: seeded teams in place, the user marked once, both extra entries, and every
// counter and total cleared whatever the block held.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/title/text/tournament_mode_fixture.h"

namespace {
class TournamentDrawTest : public TournamentModeTest {
protected:
    // Every counter, flag and total of the 34 entries.
    static void expect_cleared_but_user(GuestVa user_entry) {
        // Indices 0 to 31 are the group entries, four to a group, and 32 and 33 the extra ones.
        // Word 0 holds the team and is checked by the tests themselves, so the scan starts at +4;
        // +32 is the user's mark.
        for (uint32_t i = 0; i < 34; ++i) {
            const GuestVa e = i < 32 ? entry(i / 4, i % 4) : extra_entry(i - 32);
            for (uint32_t w = 4; w < 396; w += 4)
                ASSERT_EQ(load32(e + w), (e == user_entry && w == 32) ? 1u : 0u) << "entry " << i << " +" << w;
        }
    }
    static void fill_block() {
        // A non-zero pattern, so a word the draw forgets to clear shows up.
        for (uint32_t w = 0; w < kBlockBytes; w += 4) store32(kBlock + w, 0xABABABAB);
    }
};

TEST_F(TournamentDrawTest, SeededUserKeepsItsPlaceAndIsMarkedOnce) {
    fill_block();
    // A user already among the seeded teams needs no slot, so the only draw is the one below 2 for
    // the second extra entry: 1 gives team 57, 0 gives 58.
    random.queue({1});
    call_guest_v(gva::DrawTournamentGroups, {seeded(3, 2)});
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{2}));
    for (uint32_t g = 0; g < 8; ++g)
        for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(load32(entry(g, t)), seeded(g, t));
    EXPECT_EQ(load32(extra_entry(0)), 55u);
    EXPECT_EQ(load32(extra_entry(1)), 57u);
    expect_cleared_but_user(entry(3, 2));
}

TEST_F(TournamentDrawTest, UnseededUserReplacesTheTeamOfADrawnSlot) {
    fill_block();
    // The answers in order: 0 picks extra team 58, 5 the group and 2 the place, so the user takes
    // the slot of seeded team 10 + 20 + 2 = 32.
    random.queue({0, 5, 2});
    call_guest_v(gva::DrawTournamentGroups, {0xA004});
    EXPECT_EQ(random.bounds, (std::vector<uint32_t>{2, 8, 4}));
    EXPECT_EQ(load32(entry(5, 2)), 0xA004u);
    for (uint32_t s = 0; s < 32; ++s) {
        if (s == 5 * 4 + 2) continue;
        EXPECT_EQ(load32(entry(s / 4, s % 4)), seeded(s / 4, s % 4));
    }
    EXPECT_EQ(load32(extra_entry(0)), 55u);
    EXPECT_EQ(load32(extra_entry(1)), 58u);
    expect_cleared_but_user(entry(5, 2));
}
}  // namespace
