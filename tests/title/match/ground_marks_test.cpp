// The ground marks: the set-up's slide colour by the byte table, and the per-frame spot of a
// player (the game flags, the unit square and the height limit, the landing mark ahead of the
// slide and own marks, the slide mark's speed threshold, the pause and its end).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"

// Runs the mark colour set-up and the per-frame draw on a player record in guest memory, then
// checks the record and the spots handed to the faked spot routine. The set-up writes the mode
// word and colour that the draw uses for slides. The draw hands over at most one spot per call and
// carries its state between calls in the player's mark word and pause count, which the request and
// pause routines also change. Recorded spots and calls pile up until cleared, so a test that loops
// over cases clears them before each count.
GUEST_EXTERN(WorldToBoundsUnit, 0x14F6BA)

namespace {
using namespace match_test;
using namespace player_record;

// Byte offsets into the player record. In the mark word, bit 0 is a landing mark still owed and
// bit 1 a running pause. The own alpha is the fourth float of the own colour: 784 + 3 * 4 = 796.
constexpr uint32_t kMarkWord = 776, kPauseFrames = 780, kOwnColour = 784, kOwnAlpha = 796, kHeightBefore = 256;

// What one set-up entry must leave behind: the slide mode word and the four colour words, compared
// as bits so that no rounding can hide a difference.
struct Entry {
    uint32_t mode;
    std::array<uint32_t, 4> colour;
};
// The entries A..F and the default, as exact bits.
constexpr Entry kEntries[7] = {
    {12, {0x3F74FDF4, 0x3F74FDF4, 0x3F59999A, 0x3D000000}}, {12, {0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}},
    {36, {0x3E828283, 0x3EBEBEBF, 0x3ECECECF, 0x3D800000}}, {17, {0x3F400000, 0x3F400000, 0x3F400000, 0x3F000000}},
    {17, {0x3F400000, 0x3F400000, 0x3F400000, 0x3E800000}}, {20, {0x3F74FDF4, 0x3F74FDF4, 0x3F59999A, 0x3EB33333}},
    {17, {0x3E20C49C, 0x3E20C49C, 0x3EE66666, 0x3E800000}},
};

class GroundMarkTest : public LogicUtilityTest {
protected:
    static constexpr uint32_t kPlayer = 7;
    GuestVa p() const { return player(kPlayer); }
    void draw() const { call_guest_v(gva::DrawPlayerGroundMark, {p()}); }
    // The slide threshold applies to x squared plus z squared, so (2, 0) gives 4.0 and the signs
    // of the steps do not matter.
    void set_speed(float vx, float vz) const {
        guest_store<float>(p() + kStepX, vx);
        guest_store<float>(p() + kStepZ, vz);
    }
    void SetUp() override {
        LogicUtilityTest::SetUp();
        // State 100 is none of the slide states, so a test that does not change it gets the own
        // mark.
        store32(p() + kState, 100);
        for (uint32_t i = 0; i < 4; ++i) guest_store<float>(p() + kOwnColour + 4 * i, 0.25f * i);
        store32(kSlideModeWordVa, 12);
    }
};

// Ids 31 and 45 sit just outside the table's range of 32 to 44, while 0 and 0xFFFFFFFF catch an
// index that wraps when 32 is subtracted.
TEST_F(GroundMarkTest, SetupIdsChooseTheirEntryThroughTheByteTableAndEveryOtherIdTheDefault) {
    for (uint32_t id : {0u, 1u, 31u, 32u, 33u, 34u, 35u, 36u, 37u, 38u, 39u, 40u, 41u, 42u, 43u, 44u, 45u, 1000u,
                        0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        setup_id = id;
        // Both colours are wiped first, otherwise the values of the previous id could satisfy the
        // checks.
        test_guest_clear(kSlideColourVa, 16);
        test_guest_clear(kSlideColourCopyVa, 16);
        call_guest_v(gva::SetMarkColoursForSetup, {});
        // Inside the range the byte at id - 32 selects the entry, so id 44 uses byte 12; index 6
        // is the default.
        const Entry& e = kEntries[id >= 32 && id <= 44 ? kMarkSetupEntries[id - 32] : 6];
        EXPECT_EQ(load32(kSlideModeWordVa), e.mode);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(load32(kSlideColourVa + 4 * i), e.colour[i]);
            EXPECT_EQ(load32(kSlideColourCopyVa + 4 * i), e.colour[i]);
        }
    }
    // The table is read at every call: a changed byte changes the entry.
    setup_id = 40;
    // Id 40 uses byte 40 - 32 = 8. Setting it to 2 selects the third entry, with mode 36 and last
    // colour word 0x3D800000.
    store8(kMarkSetupBytes + 8, 2);
    call_guest_v(gva::SetMarkColoursForSetup, {});
    EXPECT_EQ(load32(kSlideModeWordVa), 36u);
    EXPECT_EQ(load32(kSlideColourCopyVa + 12), 0x3D800000u);
}

TEST_F(GroundMarkTest, NoSpotUnlessBothGameFlagsAreSet) {
    const struct {
        uint32_t flags;
        bool drawn;
    } cases[] = {{0, false}, {0x8000, false}, {0x10000000, false}, {0x10008000, true}, {0xFFFFFFFF, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        set_game_flags(c.flags);
        spots.clear();
        calls.clear();
        draw();
        EXPECT_EQ(spots.size(), c.drawn ? 1u : 0u);
        // With either flag missing the draw stops before it even converts the position.
        EXPECT_EQ(calls.count(gva::WorldToBoundsUnit), c.drawn ? 1u : 0u);
    }
}

TEST_F(GroundMarkTest, PointsOnTheSquaresEdgesAreDrawnAndOnlyThoseStrictlyOutsideAreNot) {
    // The upper value rounds to the next float after 1.0, so even the smallest step past that edge
    // must be rejected.
    const float below = -1e-7f, above = 1.0000001f;
    const struct {
        float u, v;
        bool drawn;
    } cases[] = {{0.0f, 0.0f, true}, {1.0f, 1.0f, true}, {0.0f, 1.0f, true}, {0.5f, 0.5f, true},
                 {below, 0.5f, false}, {above, 0.5f, false}, {0.5f, below, false}, {0.5f, above, false}};
    set_position(p(), 12.0f, 0.0f, -30.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
        unit[0] = c.u;
        unit[1] = c.v;
        spots.clear();
        calls.clear();
        draw();
        ASSERT_EQ(spots.size(), c.drawn ? 1u : 0u);
        // The conversion is asked for in the rejected cases too, and it is given the address of
        // the position inside the record.
        EXPECT_EQ(calls.of(gva::WorldToBoundsUnit)[0].word(0), p() + kPosition);
        if (c.drawn) {
            EXPECT_EQ(spots[0].x, c.u);
            EXPECT_EQ(spots[0].y, c.v);
        }
    }
}

TEST_F(GroundMarkTest, AboveTheHeightLimitNothingIsDrawnAtTheLimitTheOwnMark) {
    guest_store<float>(p() + kPosY, 1.5f);
    store32(p() + kMarkWord, 1);
    draw();
    EXPECT_TRUE(spots.empty());
    // A landing mark that is owed survives a frame spent too high; it is not used up until it can
    // be drawn.
    EXPECT_EQ(load32(p() + kMarkWord), 1u);

    store32(p() + kMarkWord, 0);
    guest_store<float>(p() + kPosY, 1.0f);
    // With both heights at 1.0 the player has not dropped below the limit, so this is no landing
    // and the own mark is drawn.
    guest_store<float>(p() + kHeightBefore, 1.0f);
    draw();
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].colour, p() + kOwnColour);
}

TEST_F(GroundMarkTest, LandingMarkIsDrawnOnceAheadOfSlideAndOwnMarks) {
    // Pending, in a fast slide: the landing mark, then the slide mark.
    store32(p() + kState, 233);
    set_speed(2.0f, 1.0f);
    // Both bits are set to show that drawing the landing mark clears only bit 0 and leaves the
    // pause and its count alone.
    store32(p() + kMarkWord, 1 | 2);
    store32(p() + kPauseFrames, 3);
    draw();
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_EQ(spots[0].colour, kLandingColourVa);
    EXPECT_EQ(spots[0].mode, kOwnModeWord);
    EXPECT_EQ(spots[0].store, p() + kOwnColour);
    EXPECT_EQ(load32(p() + kOwnAlpha), kOwnAlphaWord);  // after the spot's own store
    EXPECT_EQ(load32(p() + kMarkWord), 2u);
    EXPECT_EQ(load32(p() + kPauseFrames), 3u);
    // The pause bit is still set here, yet the slide mark appears: a pause holds back own marks,
    // not slide marks.
    draw();
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[1].colour, kSlideColourVa);

    // Coming down: +256 at or above the limit, +240 below it.
    const struct {
        float before, now;
        bool landing;
    } cases[] = {{1.0f, 0.5f, true}, {3.0f, 0.0f, true}, {0.99f, 0.5f, false}, {1.0f, 1.0f, false}};
    store32(p() + kState, 100);
    store32(p() + kMarkWord, 0);
    // The mark word stays 0, so crossing the limit between the two heights is enough to cause a
    // landing mark without a request.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.now);
        spots.clear();
        guest_store<float>(p() + kHeightBefore, c.before);
        guest_store<float>(p() + kPosY, c.now);
        draw();
        ASSERT_EQ(spots.size(), 1u);
        EXPECT_EQ(spots[0].colour, c.landing ? kLandingColourVa : p() + kOwnColour);
    }
}

TEST_F(GroundMarkTest, SlideStatesDrawTheSetupMarkOnlyAboveTheSpeedThresholdAndNothingBelow) {
    store32(kSlideModeWordVa, 36);
    for (uint32_t state : {233u, 234u, 236u, 237u, 273u, 274u, 275u, 276u, 277u, 278u}) {
        SCOPED_TRACE(state);
        store32(p() + kState, state);
        // A zero alpha shows that a slow slide does not fall through to the own mark, which would
        // have set it.
        store32(p() + kOwnAlpha, 0);
        set_speed(2.0f, 0.0f);  // 4.0: at the threshold
        spots.clear();
        draw();
        EXPECT_TRUE(spots.empty());
        EXPECT_EQ(load32(p() + kOwnAlpha), 0u);
        // 4.0 + 0.01 is just over the threshold, and the negative x step still counts in full.
        set_speed(-2.0f, 0.1f);
        draw();
        ASSERT_EQ(spots.size(), 1u);
        EXPECT_EQ(spots[0].colour, kSlideColourVa);
        EXPECT_EQ(spots[0].mode, 36u);
        EXPECT_EQ(spots[0].store, p() + kOwnColour);
        // After a slide mark the alpha stays as the spot routine stored it; the landing mark, by
        // contrast, overwrites it afterwards.
        EXPECT_EQ(load32(p() + kOwnAlpha), f32_bits(kSpotResult[3]));
    }
}

TEST_F(GroundMarkTest, EveryOtherStateDrawsTheOwnMarkWithItsAlphaSetFirst) {
    // The colour as the spot routine is handed it.
    std::array<uint32_t, 4> seen{};
    // This replaces the fixture's fake to copy the colour during the call, since reading it after
    // the draw could not show that the alpha was set beforehand.
    calls.fake(gva::OverlayDrawSpot, 4, [&](const GuestCall& c) {
        for (uint32_t i = 0; i < 4; ++i) seen[i] = load32(c.word(2) + 4 * i);
        spots.push_back({0, 0, c.word(1), c.word(2), c.word(3)});
        return 0u;
    });
    // 232, 235, 238, 272 and 279 border the slide states, so a range check that is too wide fails
    // here.
    for (uint32_t state : {0u, 232u, 235u, 238u, 272u, 279u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        store32(p() + kState, state);
        // The speed is far above the slide threshold, to show that it plays no part in these
        // states.
        set_speed(5.0f, 5.0f);
        for (uint32_t i = 0; i < 4; ++i) guest_store<float>(p() + kOwnColour + 4 * i, 0.5f);
        spots.clear();
        draw();
        ASSERT_EQ(spots.size(), 1u);
        EXPECT_EQ(spots[0].colour, p() + kOwnColour);
        EXPECT_EQ(spots[0].store, p() + kOwnColour);
        EXPECT_EQ(spots[0].mode, kOwnModeWord);
        EXPECT_EQ(seen, (std::array<uint32_t, 4>{f32_bits(0.5f), f32_bits(0.5f), f32_bits(0.5f), kOwnAlphaWord}));
    }
}

// The pause counts 4, 3, 2, 1, 0 over four suppressed own marks; the fourth also clears the pause
// bit, so the fifth draw shows a mark.
TEST_F(GroundMarkTest, PauseLastsFourWouldBeOwnMarksAndARequestEndsItAtOnce) {
    EXPECT_EQ(call_guest(gva::PausePlayerGroundMarks, {p()}), p());
    EXPECT_EQ(load32(p() + kMarkWord), 2u);
    EXPECT_EQ(load32(p() + kPauseFrames), 4u);
    for (uint32_t frame = 0; frame < 4; ++frame) {
        draw();
        EXPECT_TRUE(spots.empty());
        EXPECT_EQ(load32(p() + kPauseFrames), 3u - frame);
        // The own alpha is written even on frames where the pause suppresses the spot.
        EXPECT_EQ(load32(p() + kOwnAlpha), kOwnAlphaWord);
    }
    EXPECT_EQ(load32(p() + kMarkWord), 0u);
    draw();
    EXPECT_EQ(spots.size(), 1u);

    // A slide frame during a pause does not count it down; a request ends it.
    spots.clear();
    call_guest(gva::PausePlayerGroundMarks, {p()});
    store32(p() + kState, 236);
    draw();
    EXPECT_EQ(load32(p() + kPauseFrames), 4u);
    store32(p() + kState, 100);
    draw();
    EXPECT_EQ(load32(p() + kPauseFrames), 3u);
    // The request replaces the word 2 with 1, dropping the pause although 3 frames were left. The
    // next two draws therefore give the landing mark and then the own mark.
    EXPECT_EQ(call_guest(gva::RequestPlayerGroundMark, {p()}), p());
    EXPECT_EQ(load32(p() + kMarkWord), 1u);
    draw();
    draw();
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[0].colour, kLandingColourVa);
    EXPECT_EQ(spots[1].colour, p() + kOwnColour);
}
}  // namespace
