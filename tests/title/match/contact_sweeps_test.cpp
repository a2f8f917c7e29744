// The contact sweeps: the game flags, the position gate, team-mates and flag 1 by the situation,
// the limb hit through the kind's table entry (one per hitter, the extra sweep ended by it), the
// body spheres of the 22 resolved for each ordered pair and the capsules against the extra player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/contacts/contacts_names.h"

namespace {
using namespace match_test;
using namespace player_record;

// Recording responses at two free code addresses, for the kinds 1 and 2.
constexpr GuestVa kResponse1 = 0x0A9F00, kResponse2 = 0x0A9F10;

// Each test moves a few players together, runs a sweep and reads from the recorded calls which
// pairs it tested and in what order. The collision answers come from the fakes, so the shapes need
// not really overlap for a hit.
class SweepTest : public ContactTest {
protected:
    void SetUp() override {
        ContactTest::SetUp();
        // The players stand 1000 apart on x, far beyond the gate's 50, so no pair meets until a
        // test moves somebody.
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            set_position(player(i), 1000.0f * static_cast<float>(i), 0.0f, 0.0f);
            // The x of this vector ends up as the centre of the body sphere, and the sphere fake
            // reads the player's index back from it.
            put_vec(player(i) + kVecA, static_cast<float>(i), 0.5f, 0.0f);
        }
        set_position(kExtra, -5000.0f, 0.0f, 0.0f);
        store32(contacts::kLimbHitResponses + 4, kResponse1);
        store32(contacts::kLimbHitResponses + 8, kResponse2);
        calls.fake(kResponse1, 2, 0x55);
        calls.fake(kResponse2, 2, 0x66);
        calls.fake(gva::ResolveBodyContact, 2, 1);
        // The body spheres as they are tested (the sweep builds them in its frame), by their
        // centres' x, the record's index.
        calls.fake(gva::SphereTouchesSphere, 2, [this](const GuestCall& c) {
            EXPECT_EQ(f(c.word(0) + 16), 20.0f);
            EXPECT_EQ(f(c.word(1) + 16), 20.0f);
            spheres.push_back({static_cast<uint32_t>(f(c.word(0))), static_cast<uint32_t>(f(c.word(1)))});
            return touch_spheres;
        });
        store32(kMatchSituation, 3);
    }
    // calls.clear() leaves this list alone; sphere_pairs() is what empties it.
    std::vector<std::vector<uint32_t>> spheres;
    // Moves r alone, to dx along x from where the other stands at this moment, so the other must
    // be placed first.
    static void near_to(GuestVa r, GuestVa other, float dx) {
        set_position(r, f(other + kPosX) + dx, f(other + kPosY), f(other + kPosZ));
    }
    static void sweep() { call_guest_v(gva::SweepPlayerContacts, {}); }
    static void sweep_extra() { call_guest_v(gva::SweepExtraPlayerContacts, {}); }
    // The body sphere tests since the last look.
    std::vector<std::vector<uint32_t>> sphere_pairs() {
        std::vector<std::vector<uint32_t>> v;
        v.swap(spheres);
        return v;
    }
    // The raw argument words in call order. They suit routines that get addresses inside the
    // records; the temporary body spheres go through sphere_pairs() instead.
    std::vector<std::vector<uint32_t>> pairs(GuestVa va) const {
        std::vector<std::vector<uint32_t>> v;
        for (const GuestCall& c : calls.of(va)) v.push_back({c.word(0), c.word(1)});
        return v;
    }
};

TEST_F(SweepTest, NothingIsTestedUnlessGameFlags8And16And32AreAllSet) {
    near_to(player(13), player(2), 10.0f);
    near_to(kExtra, player(2), -10.0f);
    for (uint32_t flags : {8u, 16u, 24u, 40u, 56u}) {
        SCOPED_TRACE(flags);
        store32(kGameFlagsWord, flags);
        calls.clear();
        sweep();
        sweep_extra();
        // With all three flags (8 + 16 + 32 = 56) the players' sweep tests 2 and 13 in both
        // orders, and the extra sweep tests a capsule for each of them, at distances 10 and 20:
        // four tests.
        EXPECT_EQ(calls.count(gva::SphereTouchesSphere) + calls.count(gva::CapsulesTouch), flags == 56 ? 4u : 0u);
    }
}

TEST_F(SweepTest, ThePositionGateIsStrictAndANaNNeverPasses) {
    // The offsets run along x, and 50 fails on either side. A NaN fails every less-than
    // comparison, so a gate turned round to skip when the distance is 50 or more would let it
    // through.
    const struct {
        float dx;
        bool tested;
    } cases[] = {{0.0f, true}, {0.0005f, true}, {49.99f, true}, {50.0f, false}, {-50.0f, false}, {70.0f, false},
                 {std::nanf(""), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        near_to(player(13), player(2), c.dx);
        calls.clear();
        sweep();
        EXPECT_EQ(sphere_pairs(), c.tested ? (std::vector<std::vector<uint32_t>>{{2, 13}, {13, 2}})
                                           : std::vector<std::vector<uint32_t>>{});
    }
}

TEST_F(SweepTest, TeamMatesMeetOnlyInSituation19WhereFlag1ExemptsNobody) {
    // Puts 3 at x 2005 and 13 at 1995, so all three are within the gate of each other and a
    // missing pair is due to team or flag.
    near_to(player(3), player(2), 5.0f);
    near_to(player(13), player(2), -5.0f);
    sweep();
    EXPECT_EQ(sphere_pairs(), (std::vector<std::vector<uint32_t>>{{2, 13}, {3, 13}, {13, 2}, {13, 3}}));
    store32(player(2) + kFlags, 1);
    calls.clear();
    sweep();
    EXPECT_EQ(sphere_pairs(), (std::vector<std::vector<uint32_t>>{{3, 13}, {13, 3}}));
    // Player 2 still has flag 1 here, so the six pairs, three players in both orders, show that it
    // is ignored.
    store32(kMatchSituation, 19);
    calls.clear();
    sweep();
    EXPECT_EQ(sphere_pairs(), (std::vector<std::vector<uint32_t>>{{2, 3}, {2, 13}, {3, 2}, {3, 13}, {13, 2}, {13, 3}}));
}

TEST_F(SweepTest, OverlappingBodiesAreResolvedForEachOrderedPair) {
    near_to(player(13), player(2), 10.0f);
    touch_spheres = 1;
    sweep();
    EXPECT_EQ(pairs(gva::ResolveBodyContact), (std::vector<std::vector<uint32_t>>{{player(2), player(13)},
                                                                                  {player(13), player(2)}}));
    // The partner field holds the other player's index, not the address of the record.
    EXPECT_EQ(load32(player(2) + kPartner), 13u);
    EXPECT_EQ(load32(player(13) + kPartner), 2u);
    // 4 is nonzero and still no hit: the answer has to equal 1, not just be true.
    for (uint32_t answer : {0u, 4u}) {
        touch_spheres = answer;
        calls.clear();
        sweep();
        EXPECT_EQ(calls.count(gva::ResolveBodyContact), 0u) << answer;
    }
}

TEST_F(SweepTest, ALiveLimbSphereHitsOnePlayerThroughItsKindsResponseAndMeetsBodiesOnlyAsTheSecond) {
    near_to(player(13), player(2), 10.0f);
    near_to(player(14), player(2), -10.0f);
    // 0x10 marks the limb sphere as live; 0x4 is another bit that has to survive when the hit
    // clears 0x10.
    store32(player(2) + kFlags2, 0x10 | 0x4);
    // The kind, which picks the table entry at 2 * 4 = +8 and so kResponse2.
    store32(player(2) + kWord588, 2);
    // No hit: A's tests are limb tests only, and it is met in body tests as the second.
    touch_clipped = 0;
    sweep();
    EXPECT_EQ(pairs(gva::SphereTouchesCapsuleClipped),
              (std::vector<std::vector<uint32_t>>{{player(2) + kTrackedPartPos, player(13) + kPart12Pos},
                                                  {player(2) + kTrackedPartPos, player(14) + kPart12Pos}}));
    // 13 and 14 are 20 apart but team-mates, so their pair is missing in situation 3.
    EXPECT_EQ(sphere_pairs(), (std::vector<std::vector<uint32_t>>{{13, 2}, {14, 2}}));
    EXPECT_EQ(calls.count(kResponse2), 0u);
    // Only exactly 1 hits; the first hit ends A's row.
    clipped_script = {3, 1};
    calls.clear();
    sweep();
    // The script answers 3 for player 13, which is no hit, and then 1 for player 14.
    EXPECT_EQ(calls.count(gva::SphereTouchesCapsuleClipped), 2u);
    ASSERT_EQ(calls.count(kResponse2), 1u);
    EXPECT_EQ(calls.of(kResponse2)[0].words, (std::vector<uint32_t>{player(2), player(14)}));
    EXPECT_EQ(load32(player(2) + kFlags2), 0x4u);
    EXPECT_EQ(load32(player(2) + kPartner), 14u);
    EXPECT_EQ(load32(player(14) + kPartner), 2u);
    EXPECT_EQ(calls.count(kResponse1), 0u);
}

TEST_F(SweepTest, TheExtraSweepTestsCapsulesAndEndsAtTheFirstLimbHitOnTheExtraPlayer) {
    near_to(player(4), kExtra, 5.0f);
    near_to(player(5), kExtra, -5.0f);
    near_to(player(16), kExtra, 8.0f);
    touch_capsules = 1;
    sweep_extra();
    // Players of both teams are tested, once each with the extra player second, unlike the two
    // orders in the sweep of the 22.
    EXPECT_EQ(pairs(gva::CapsulesTouch), (std::vector<std::vector<uint32_t>>{{player(4) + kPart12Pos, kExtra + kPart12Pos},
                                                                            {player(5) + kPart12Pos, kExtra + kPart12Pos},
                                                                            {player(16) + kPart12Pos, kExtra + kPart12Pos}}));
    EXPECT_EQ(pairs(gva::ResolveBodyContact),
              (std::vector<std::vector<uint32_t>>{{player(4), kExtra}, {player(5), kExtra}, {player(16), kExtra}}));
    // Flag 1 on the extra player exempts every body pair.
    store32(kExtra + kFlags, 1);
    calls.clear();
    sweep_extra();
    EXPECT_EQ(calls.count(gva::CapsulesTouch), 0u);
    // With the flag left on, the zero capsule count at the end would not show that the sweep
    // stopped.
    store32(kExtra + kFlags, 0);
    // Players 4 and 5 with live spheres: 4 misses, 5 hits, and the sweep ends there.
    store32(player(4) + kFlags2, 0x10);
    store32(player(5) + kFlags2, 0x10);
    store32(player(5) + kWord588, 1);
    clipped_script = {0, 1};
    calls.clear();
    sweep_extra();
    EXPECT_EQ(calls.count(gva::SphereTouchesCapsuleClipped), 2u);
    ASSERT_EQ(calls.count(kResponse1), 1u);
    EXPECT_EQ(calls.of(kResponse1)[0].words, (std::vector<uint32_t>{player(5), kExtra}));
    // Player 16 has no live sphere and would get a capsule test if the sweep went on, so zero
    // shows that it stopped at 5.
    EXPECT_EQ(calls.count(gva::CapsulesTouch), 0u);
    EXPECT_EQ(load32(kExtra + kPartner), 5u);
}
TEST_F(SweepTest, AKindWhoseTableWordIsNoRoutineIsReportedAndChangesNoPlayer) {
    near_to(player(13), player(2), 10.0f);
    store32(player(2) + kFlags2, 0x10);
    store32(player(2) + kWord588, 3);
    store32(contacts::kLimbHitResponses + 12, 0);
    touch_clipped = 1;
    const std::vector<uint32_t> before = words(player(13), kPlayerBytes / 4);
    sweep();
    // The live bit is used up and the partner recorded even though no response runs.
    EXPECT_EQ(load32(player(2) + kFlags2), 0u);
    EXPECT_EQ(load32(player(2) + kPartner), 13u);
    std::vector<uint32_t> after = words(player(13), kPlayerBytes / 4);
    after[kPartner / 4] = before[kPartner / 4];  // the sweep's own record of the meeting
    EXPECT_EQ(after, before);
    EXPECT_EQ(calls.count(kResponse1) + calls.count(kResponse2), 0u);
}
}  // namespace
