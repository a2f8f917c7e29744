/*
 * Runs the guest routine UpdateBallZoneFlags against a faked match and checks the words it leaves
 * in guest memory. A test fills in scene with the owner, the last owner, the swapped ends and the
 * ball position, makes the call, then reads back the zone word, the ball copies and the remembered
 * owner. Fixed cases pin the limits, the fallback to the last owner and the restart of the
 * owner-change time; a random sweep then checks which zone bits may stand together.
 */
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(GetBallOwner, 0x08AF50)
GUEST_EXTERN(GetLastBallOwner, 0x097F5D)

using namespace cuefix;

namespace {

class BallZoneTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        match_ready();
    }
    uint32_t zone() const { return load32(kZoneWord); }
};

// The zone word of a ball position seen by the owner's side: the limits of every test, the two
// directions of play and the swapped ends.
TEST_F(BallZoneTest, TheZoneWordPlacesTheBallSeenFromTheOwnersSide) {
    // The expected words add up single bits. For example 0x4200C is 0x40000, 0x2000, 0x8 and 0x4;
    // moving z to 600 drops 0x8 and gives 0x42004, because the channel's limits lie outside it.
    // Owner 14 at the same spot gets 0x1000 in place of 0x2000, since the half depends on the
    // direction of play.
    struct Case {
        const char* what;
        int32_t owner;
        // A 1 turns the owner's direction of play round: with owner 3 at x 1300 the word goes from
        // 0x29048 to 0x42088, so forward box 0x40 becomes back box 0x80.
        uint32_t swaps;
        float x, z;
        uint32_t zone;
    } cases[] = {
        {"on the half line: the -x half", 3, 0, 0.0f, 0.0f, 0x4200C},
        {"on the half line toward -x: the forward half", 14, 0, 0.0f, 0.0f, 0x4100C},
        {"on the +x third line: middle and short of the third", 3, 0, 600.0f, 0.0f, 0x4900C},
        {"beyond the +x third line", 3, 0, 800.0f, 0.0f, 0x29008},
        {"the +x third band toward -x adds nothing, the -x form untried", 14, 0, 800.0f, 0.0f, 0x42008},
        {"the -x third band toward -x", 14, 0, -800.0f, 0.0f, 0x29008},
        {"the -x third band for side 0 with the ends swapped", 3, 1, -800.0f, 0.0f, 0x29008},
        {"the -x third band for side 0", 3, 0, -800.0f, 0.0f, 0x42008},
        {"on the third band's limit", 3, 0, 800.0f, 900.0f, 0x29000},
        {"past the third band's limit", 3, 0, 800.0f, 901.0f, 0x21000},
        {"in the forward box", 3, 0, 1300.0f, 0.0f, 0x29048},
        {"the same ball with the ends swapped: the back box", 3, 1, 1300.0f, 0.0f, 0x42088},
        {"on the box band's limit", 3, 0, 1300.0f, 650.0f, 0x29040},
        {"near the goal, strictly inside the narrow band", 3, 0, 1680.0f, 0.0f, 0x1D058},
        {"on the narrow band's limit: not near the goal, in the far-line strip", 3, 0, 1680.0f, 200.0f, 0x19058},
        {"on the near line: not near the goal", 3, 0, 1650.0f, 0.0f, 0x19058},
        {"past the far line strictly inside the narrow band: none of the three", 3, 0, 1750.0f, 0.0f, 0xD058},
        {"past the far line on the narrow band's limit: the far-line zone", 3, 0, 1750.0f, 200.0f, 0x19058},
        {"beyond the forward end line on the central band's limit: central and wide", 3, 0, 1600.0f, 300.0f, 0x29059},
        {"beyond the back end line on the central band's limit", 3, 0, -1600.0f, -300.0f, 0x420AA},
        {"the far-line strip at the -x end toward -x", 14, 0, -1600.0f, 0.0f, 0x19058},
        {"the far-line strip at the +x end", 3, 0, 1600.0f, 0.0f, 0x19058},
        {"on the central channel's upper limit: outside it", 3, 0, 0.0f, 600.0f, 0x42004},
        {"on the central channel's lower limit: outside it", 3, 0, 0.0f, -600.0f, 0x42004},
        {"the +z strip toward +x", 3, 0, 0.0f, 1000.0f, 0x42A04},
        {"the +z strip toward -x", 14, 0, 0.0f, 1000.0f, 0x41604},
        {"the -z strip toward +x", 3, 0, 0.0f, -1000.0f, 0x42504},
    };
    for (const Case& c : cases) {
        scene.owner = c.owner;
        scene.swaps = c.swaps;
        scene.ball_x = c.x;
        scene.ball_z = c.z;
        call_guest_v(gva::UpdateBallZoneFlags, {});
        EXPECT_EQ(zone(), c.zone) << c.what << std::hex << ": 0x" << zone();
        EXPECT_EQ(loadf32(kZoneXWord), c.x) << c.what;
        EXPECT_EQ(loadf32(kZoneZWord), c.z) << c.what;
        EXPECT_EQ(load_s32(kZoneOwnerWord), c.owner) << c.what;
    }
}

// Without an owner the last owner's side sees the ball; with neither the zone words are reset
// and nothing else is touched.
TEST_F(BallZoneTest, TheLastOwnerStandsInAndWithNeitherTheZoneWordsAreReset) {
    scene.last_owner = 14;
    call_guest_v(gva::UpdateBallZoneFlags, {});
    EXPECT_EQ(zone(), 0x4100Cu);
    EXPECT_EQ(load_s32(kZoneOwnerWord), 14);

    // Junk goes into these words first, so the zeros checked below must have been written by the
    // call itself.
    for (const GuestVa at : {kZoneWord, kZoneXWord, kZoneZWord, kPrevSampleWords, kPrevSampleWords + 4, kPrevSampleWords + 8,
                             kOlderSampleWords, kOlderSampleWords + 4, kOlderSampleWords + 8})
        store32(at, 0x77);
    storef32(elapsed_at(2), 4.5f);
    storef32(countdown_at(5), 0.1f);
    scene.last_owner = -1;
    calls.clear();
    call_guest_v(gva::UpdateBallZoneFlags, {});
    for (const GuestVa at : {kZoneWord, kZoneXWord, kZoneZWord, kPrevSampleWords, kPrevSampleWords + 4, kPrevSampleWords + 8,
                             kOlderSampleWords, kOlderSampleWords + 4, kOlderSampleWords + 8})
        EXPECT_EQ(load32(at), 0u) << std::hex << at;
    EXPECT_EQ(loadf32(countdown_at(5)), 2.0f);
    // The remembered owner stays 14 instead of becoming -1, so losing both owners is no change of
    // owner and the time keeps its 4.5.
    EXPECT_EQ(load_s32(kZoneOwnerWord), 14);
    EXPECT_EQ(loadf32(elapsed_at(2)), 4.5f);
    // Just these two calls are expected: the last owner is asked after the owner, and the ball's
    // position is not fetched when neither exists.
    EXPECT_EQ(order(), (std::vector<GuestVa>{gva::GetBallOwner, gva::GetLastBallOwner}));
}

// Every change of the remembered owner restarts the owner-change time, also from the -1 that
// other routines store and for an index that names no record, whose call keeps the old word.
TEST_F(BallZoneTest, EveryChangeOfOwnerRestartsTheOwnerChangeTime) {
    // Index 22 is the first past the records 0 to 21. The step from 5 to 22 still remembers 22 and
    // restarts the time but leaves the zone word alone; the next step, 22 to 22, sees no change.
    struct Step {
        int32_t stored, owner;
        bool restarted;
        uint32_t zone;  // 0x99 when the word of the earlier call stands
    } steps[] = {
        {3, 3, false, 0x4200C},
        {3, 5, true, 0x4200C},
        {-1, 5, true, 0x4200C},
        {5, 22, true, 0x99},
        {22, 22, false, 0x99},
        {22, 40, true, 0x99},
    };
    for (const Step& s : steps) {
        store32(kZoneOwnerWord, static_cast<uint32_t>(s.stored));
        // 0x99 has neither half bit, 0x1000 nor 0x2000, so it cannot be mistaken for a computed
        // zone word.
        store32(kZoneWord, 0x99);
        storef32(elapsed_at(2), 7.25f);
        scene.owner = s.owner;
        call_guest_v(gva::UpdateBallZoneFlags, {});
        EXPECT_EQ(loadf32(elapsed_at(2)), s.restarted ? 0.0f : 7.25f) << s.stored << " -> " << s.owner;
        EXPECT_EQ(load_s32(kZoneOwnerWord), s.owner);
        EXPECT_EQ(zone(), s.zone) << s.stored << " -> " << s.owner;
    }
}

// Over random positions, owners and periods: one half bit, at most one of the forward end's
// three zones and of each pair, and the ball's copies as read.
TEST_F(BallZoneTest, EveryWordHoldsOneHalfAndAtMostOneOfEachExclusiveGroup) {
    std::mt19937 gen(250);
    // Positions near the limits as often as anywhere else.
    const float xs[] = {0.0f, 600.0f, -600.0f, 1260.0f, -1260.0f, 1500.0f, -1500.0f, 1550.0f, -1550.0f,
                        1650.0f, -1650.0f, 1700.0f, -1700.0f};
    // Both arrays hold 13 limits to match pick's inclusive range 0 to 12; if a length changes, the
    // range has to follow.
    const float zs[] = {0.0f, 200.0f, -200.0f, 300.0f, -300.0f, 600.0f, -600.0f, 650.0f, -650.0f, 900.0f, -900.0f, 1000.0f,
                        -1000.0f};
    std::uniform_real_distribution<float> along(-2000.0f, 2000.0f), across(-1200.0f, 1200.0f);
    std::uniform_int_distribution<int> owner(-1, 21), pick(0, 12), coin(0, 1);
    for (int n = 0; n < 4000; ++n) {
        scene.owner = owner(gen);
        scene.last_owner = owner(gen) < 0 ? -1 : 7;
        // With neither owner the routine resets the zone word to 0 and the check for exactly one
        // half bit would fail, so owner 0 is put in.
        if (scene.owner < 0 && scene.last_owner < 0) scene.owner = 0;
        scene.swaps = static_cast<uint32_t>(coin(gen));
        // About half the time a limit is taken, as it is or moved by 1: for x, 600 gives 600 or
        // 601; for z, 900 gives 900 or 899.
        scene.ball_x = coin(gen) != 0 ? along(gen) : xs[pick(gen)] + static_cast<float>(coin(gen));
        scene.ball_z = coin(gen) != 0 ? across(gen) : zs[pick(gen)] - static_cast<float>(coin(gen));
        calls.clear();
        call_guest_v(gva::UpdateBallZoneFlags, {});
        const uint32_t w = zone();
        const std::string at = "x " + std::to_string(scene.ball_x) + ", z " + std::to_string(scene.ball_z);
        EXPECT_EQ(std::popcount(w & 0x3000u), 1) << at;
        // Having none of the three is allowed too: 0xD058 in the first test, past the far line,
        // has no bit in 0x70000.
        EXPECT_LE(std::popcount(w & 0x70000u), 1) << at;
        for (const uint32_t pair : {0x3u, 0x30u, 0xC0u}) EXPECT_LE(std::popcount(w & pair), 1) << at;
        EXPECT_EQ(load32(kZoneXWord), std::bit_cast<uint32_t>(scene.ball_x));
        EXPECT_EQ(load32(kZoneZWord), std::bit_cast<uint32_t>(scene.ball_z));
        if (HasFailure()) break;
    }
}

}  // namespace
