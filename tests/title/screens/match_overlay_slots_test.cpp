// The attempt tally, the timed slots with their language variants, the player caption slot and
// the side effect.
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/screens/screens_c_names.h"

// Exercises the overlay's small state machines directly: the ten-entry attempt tally with a count
// per side, the fourteen float timers, the caption words and the two effects. SetUp fills entries,
// counts and timers with recognisable values, so a test sees both what a call writes and what it
// leaves alone. Effect calls go to fakes that log their arguments. The effect lookup returns an
// address the tests can set to 0, which stands for an effect without an object.
GUEST_EXTERN(CueAttemptResult, 0x13E829)

namespace {
constexpr GuestVa kTally = 0x28C518, kCount0 = 0x34B504, kCount1 = 0x34E108, kTimers = 0x367558,
                  kLanguage = 0x389AD8, kCaptionSide = 0x34B5B4, kCaptionMember = 0x34B538;
constexpr GuestVa kEffect92 = 0x00440000, kEffect121 = 0x00440100;
uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }
// Read as signed: 1 is a success, 0 a failure and -1 an attempt not yet taken.
int16_t state(uint32_t i) { return load_s16(kTally + 8 * i + 6); }

class OverlaySlots : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Halfword h of entry i holds 100 * i + h, so entry 4 starts as 400 to 403 and each index
        // can be recognised later.
        for (uint32_t i = 0; i < 10; ++i)
            for (uint32_t h = 0; h < 4; ++h) store16(kTally + 8 * i + 2 * h, static_cast<uint16_t>(100 * i + h));
        store32(kCount0, 3);
        store32(kCount1, 4);
        // -1.0 marks a timer that is not running.
        for (uint32_t s = 0; s < 14; ++s) store32(kTimers + 4 * s, fbits(-1.0f));
        trace.fake(gva::CueAttemptResult);
        trace.fake(gva::IsValidEffectId, 0, [this] {
            const uint32_t id = stack_arg32(0);
            // Despite its name, the call yields the effect's object address, which the later
            // effect calls take as their first argument.
            cpu.eax = id == 92 ? effect92 : id == 121 ? effect121 : 0;
        });
        trace.fake(gva::SetEffectActive);
        trace.fake(gva::StopEffect);
        trace.fake(gva::SetEffectPos);
    }
    CallTrace trace;
    GuestVa effect92 = kEffect92, effect121 = kEffect121;
};

TEST_F(OverlaySlots, TheAttemptTally) {
    // Side 0's first attempt clears the board first.
    call_guest_v(gva::MarkShootoutKick, {0, 1, 0});
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(state(i), i == 0 ? 1 : -1) << i;
        EXPECT_EQ(load16(kTally + 8 * i), 100 * i) << i;  // the item indexes stay
    }
    EXPECT_EQ(load32(kCount0), 1u);
    EXPECT_EQ(load32(kCount1), 0u);
    EXPECT_EQ(trace.of(gva::CueAttemptResult)[0].arg[0], 1u);
    // 5 x 2 + 1 = 11: entry 1, no reset; a failure changes no count but cues.
    store16(kTally + 8 * 4 + 6, 1);
    call_guest_v(gva::MarkShootoutKick, {5, 0, 1});
    EXPECT_EQ(state(1), 0);
    EXPECT_EQ(state(4), 1);
    EXPECT_EQ(load32(kCount1), 0u);
    EXPECT_EQ(trace.of(gva::CueAttemptResult)[1].arg[0], 0u);
    // Any side other than 0 counts for side 1.
    call_guest_v(gva::MarkShootoutKick, {1, 1, 7});
    // The side goes into the index as it is: 1 * 2 + 7 = 9, not entry 3, although the success
    // counts for side 1.
    EXPECT_EQ(state(9), 1);
    EXPECT_EQ(load32(kCount1), 1u);
    EXPECT_EQ(load32(kCount0), 1u);
    call_guest_v(gva::ClearShootoutBoard, {});
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(state(i), -1) << i;
    EXPECT_EQ(load32(kCount0), 0u);
}

TEST_F(OverlaySlots, TimedSlotsAndTheirLanguageVariants) {
    struct Case {
        uint32_t slot, language, started;
        bool effect;
    };
    // Slot 0 moves to slot 1, 2 or 3 for languages 1, 3 and 4, and otherwise stays and starts
    // effect 92. Slot 4 moves to 4 + language for the languages 1, 2 and 4 tried here, and stays
    // for 0 and 5. Slots 9 and 11 have no variants.
    const Case cases[] = {{0, 1, 1, false}, {0, 3, 2, false}, {0, 4, 3, false}, {0, 2, 0, true}, {0, 0, 0, true},
                          {4, 1, 5, false}, {4, 2, 6, false}, {4, 4, 8, false}, {4, 0, 4, false}, {4, 5, 4, false},
                          {11, 1, 11, false}, {9, 3, 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + std::to_string(c.language));
        for (uint32_t s = 0; s < 14; ++s) store32(kTimers + 4 * s, fbits(-1.0f));
        store32(kLanguage, c.language);
        trace.clear();
        // These bits are a signalling NaN. Passing them through an x87 load and store would set
        // the quiet bit, so an exact match shows that the word was copied as an integer.
        call_guest_v(gva::ShowTimedSlot, {c.slot, 0x7FA00001});  // the duration's bits stored as given
        for (uint32_t s = 0; s < 14; ++s) EXPECT_EQ(load32(kTimers + 4 * s), s == c.started ? 0x7FA00001u : fbits(-1.0f)) << s;
        const auto active = trace.of(gva::SetEffectActive);
        EXPECT_EQ(active.size(), c.effect ? 1u : 0u);
        if (c.effect) {
            EXPECT_EQ(active[0].arg[0], kEffect92);
            EXPECT_EQ(active[0].arg[1], 1u);
        }
    }
    // Effect 92 without an object: the slot only.
    effect92 = 0;
    // Language 2 keeps slot 0 and takes the branch that starts the effect.
    store32(kLanguage, 2);
    trace.clear();
    call_guest_v(gva::ShowTimedSlot, {0, fbits(3.0f)});
    EXPECT_EQ(guest_load<float>(kTimers), 3.0f);
    EXPECT_TRUE(trace.of(gva::SetEffectActive).empty());
}

TEST_F(OverlaySlots, ThePlayerCaption) {
    store32(kCaptionSide, 7);
    store32(kCaptionMember, 8);
    call_guest_v(gva::ShowPlayerCaption, {0xFFFFFFFF, 1});
    // Slot 12 is the caption's. Player -1 leaves it at -1.0 and does not touch the side or member
    // words.
    EXPECT_EQ(load32(kTimers + 48), 0xBF800000u);
    EXPECT_EQ(load32(kCaptionSide), 7u);
    EXPECT_EQ(load32(kCaptionMember), 8u);
    // The member is the player number modulo 11: 15 gives 4, 11 gives 0 and 21 gives 10.
    for (const auto& [player, member] : {std::pair{15u, 4u}, std::pair{0u, 0u}, std::pair{11u, 0u}, std::pair{21u, 10u}}) {
        call_guest_v(gva::ShowPlayerCaption, {player, 1});
        EXPECT_EQ(load32(kCaptionSide), 1u);
        EXPECT_EQ(load32(kCaptionMember), member) << player;
        // The bits of 9999.0, far longer than a normal display time.
        EXPECT_EQ(load32(kTimers + 48), 0x461C3C00u);
    }
}

TEST_F(OverlaySlots, TheSideEffect) {
    // Side 0 has an x of its own; any other side shares the second one, as side 5 shows.
    for (const auto& [side, x] : {std::pair{0u, 0x3CA66666u}, std::pair{1u, 0x3ECCCCCDu}, std::pair{5u, 0x3ECCCCCDu}}) {
        trace.clear();
        call_guest_v(gva::StartSideEffect, {side});
        // The effect is stopped before it is made active, and its position is set last.
        EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::IsValidEffectId, gva::StopEffect, gva::SetEffectActive,
                                                       gva::SetEffectPos}));
        EXPECT_EQ(trace.of(gva::IsValidEffectId)[0].arg[0], 121u);
        EXPECT_EQ(trace.of(gva::StopEffect)[0].arg[0], kEffect121);
        EXPECT_EQ(trace.of(gva::SetEffectActive)[0].arg[1], 1u);
        const GuestCall pos = trace.of(gva::SetEffectPos)[0];
        EXPECT_EQ(pos.arg[0], kEffect121);
        EXPECT_EQ(pos.arg[1], x) << side;
        EXPECT_EQ(pos.arg[2], 0x3C5B6DB7u);
        EXPECT_EQ(pos.arg[3], 0u);
    }
    effect121 = 0;
    trace.clear();
    call_guest_v(gva::StartSideEffect, {0});
    // Without an object, nothing follows the lookup.
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::IsValidEffectId});
}
}  // namespace
