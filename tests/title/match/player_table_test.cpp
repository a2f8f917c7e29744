// The player table: the record of an index (signed bounds), and the accessors beside it (position
// reads, the single words of the ball record, the slots, the phase and the situation, the
// second flag test, the pad, angle and mark stores, the hand-over test).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

class PlayerTableTest : public MatchTest {};

TEST_F(PlayerTableTest, GetPlayerAnswersTheRecordOfIndexesZeroToTwentyOneOnly) {
    const struct {
        uint32_t index;
        GuestVa record;
    } cases[] = {
        {0xFFFFFFFF, 0},  {22, 0},          {0x80000000, 0}, {0x7FFFFFFF, 0},        {800, 0},
        {0, 0x34E350},    {21, 0x3524F0},   {10, 0x34E350 + 8000}, {11, 0x34E350 + 8800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call_guest(gva::GetPlayer, {c.index}), c.record) << static_cast<int32_t>(c.index);
}

// Word getters of the match block and the game flow: each answers its own word.
TEST_F(PlayerTableTest, BlockGettersAnswerTheirWord) {
    const FieldRoutine cases[] = {
        {gva::GetMatchSlot7, kSlots + 28}, {gva::GetMatchPhase, kMatchPhase},
        {gva::GetBallOwner, kSlots},       {gva::GetMatchSituation, kMatchSituation},
        {gva::GetBallMode, kBallMode},
    };
    uint32_t value = 0xA0000001;
    for (const auto& c : cases) store32(c.field, value++);
    value = 0xA0000001;
    for (const auto& c : cases) EXPECT_EQ(call_guest(c.routine, {}), value++) << std::hex << c.routine;
}

// Float getters: exactly one value pushed, the float as it stands (a negative zero keeps its sign).
TEST_F(PlayerTableTest, FloatGettersPushTheirFloat) {
    const GuestVa r = player(4);
    guest_store<float>(r + kPosX, -1234.5f);
    store32(r + kPosZ, 0x80000000);
    guest_store<float>(0x33EF18, 3.25f);
    EXPECT_EQ(call_guest_f(gva::GetPlayerX, {r}), -1234.5);
    const double z = call_guest_f(gva::GetPlayerZ, {r});
    EXPECT_TRUE(z == 0.0 && std::signbit(z));
    EXPECT_EQ(call_guest_f(gva::GetBallZ, {}), 3.25);
}

TEST_F(PlayerTableTest, StoresCopyTheArgumentBitsAndTouchNothingElse) {
    const FieldRoutine cases[] = {
        {gva::SetPlayerPadWord744, kPadHeld},
        {gva::SetPlayerF520, kMoveHeading},
        {gva::SetPlayerF532, kMarkD},
    };
    const GuestVa r = player(9);
    for (const auto& c : cases) {
        for (uint32_t bits : {kNoAngleBits, 0x7FA00001u, 0xFFC01234u, 0x80000000u, 0x00000001u}) {
            fill_pattern(r, kPlayerBytes);
            const auto before = words(r, kPlayerBytes / 4);
            call_guest(c.routine, {r, bits});
            auto expected = before;
            expected[c.field / 4] = bits;
            EXPECT_EQ(words(r, kPlayerBytes / 4), expected) << std::hex << c.routine << " " << bits;
        }
    }
}

TEST_F(PlayerTableTest, SecondFlagTestAnswersTheMaskedWord) {
    const GuestVa r = player(2);
    store32(r + kFlags2, 0x0000C048);
    EXPECT_EQ(call_guest(gva::ObjTestFlags2, {r, 0x40}), 0x40u);
    EXPECT_EQ(call_guest(gva::ObjTestFlags2, {r, 0xFFFF}), 0xC048u);
    EXPECT_EQ(call_guest(gva::ObjTestFlags2, {r, 0x10}), 0u);
    EXPECT_EQ(call_guest(gva::ObjTestFlags2, {r, 0}), 0u);
}

TEST_F(PlayerTableTest, HandOverTestIsSignedAboveZero) {
    const GuestVa r = player(13);
    const struct {
        uint32_t word, set;
    } cases[] = {{1, 1}, {0x7FFFFFFF, 1}, {0, 0}, {0xFFFFFFFF, 0}, {0x80000000, 0}};
    for (const auto& c : cases) {
        store32(r + kHandOver, c.word);
        EXPECT_EQ(call_guest(gva::IsPlayerField696Set, {r}), c.set) << std::hex << c.word;
    }
}

// A -999.0 stored through SetPlayerF520 is the not-set mark the equality test recognises.
TEST_F(PlayerTableTest, StoredNoAngleMarkIsRecognised) {
    const GuestVa r = player(6);
    guest_store<float>(r + kMoveHeading, 1.0f);
    call_guest(gva::SetPlayerF520, {r, kNoAngleBits});
    call_guest_v(gva::PlayerF520Equals, {r, fw(-999.0f)});
    EXPECT_EQ(cpu.eax, 1u);
}
}  // namespace
