// The field accessors of the player logic, family by family, one row per routine: stores copy
// their argument's bits and touch no other word, float getters push one value, the equality tests
// are ordered compares, address getters answer record + offset; then the flag words, the side
// tests, the counter, the move plan's clearing order, the pad test and the vector at +208.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>

#include "tests/title/match/match_fixture.h"

namespace {
using namespace match_test;
using namespace player_record;

constexpr GuestVa kPositionAddrCopy = 0x1727AD;  // the title's second copy of PlayerPositionAddr

class PlayerFieldsTest : public MatchTest {
protected:
    // The record filled with a pattern, the routine called, and every word compared with the
    // pattern but those the expectation changes.
    void expect_only(GuestVa routine, std::initializer_list<uint32_t> args, GuestVa r,
                     std::initializer_list<std::pair<uint32_t, uint32_t>> changed, const char* what) {
        fill_pattern(r, kPlayerBytes);
        auto expected = words(r, kPlayerBytes / 4);
        for (auto [field, value] : changed) expected[field / 4] = value;
        call_guest_v(routine, args);
        EXPECT_EQ(words(r, kPlayerBytes / 4), expected) << what;
    }
};

TEST_F(PlayerFieldsTest, StoresCopyTheArgumentBitsAndTouchNothingElse) {
    const FieldRoutine cases[] = {
        {gva::SetPlayerField540, kValueF}, {gva::SetPlayerF536, kValueE},        {gva::SetPlayerF528, kMarkC},
        {gva::SetPlayerF524, kMarkB},      {gva::SetPlayerPadPrevious, kPadPrevious},
        {gva::SetPlayerField696, kHandOver}, {gva::SetPlayerHeading, kHeading}, {gva::SetPlayerF504, kStepLength},
        {gva::SetPlayerPosX, kPosX},       {gva::SetPlayerPosY, kPosY},          {gva::SetPlayerPosZ, kPosZ},
    };
    const GuestVa r = player(17);
    for (const auto& c : cases)
        for (uint32_t bits : {kNoAngleBits, 0x7FA00001u, 0xFFC01234u, 0x80000000u})
            expect_only(c.routine, {r, bits}, r, {{c.field, bits}}, "store");
}

TEST_F(PlayerFieldsTest, FloatGettersPushExactlyTheirFloat) {
    const FieldRoutine cases[] = {
        {gva::GetPlayerField540, kValueF}, {gva::GetPlayerF520, kMoveHeading}, {gva::GetPlayerF536, kValueE},
        {gva::GetPlayerF532, kMarkD},      {gva::GetPlayerF524, kMarkB},       {gva::GetPlayerVec284X, kStepX},
        {gva::GetPlayerVec284Y, kStepY},   {gva::GetPlayerVec284Z, kStepZ},
    };
    const GuestVa r = player(3);
    for (const auto& c : cases) {
        for (float v : {-999.0f, 1.0e-40f, 12345.678f, -0.0f}) {
            guest_store<float>(r + c.field, v);
            const double got = call_guest_f(c.routine, {r});
            EXPECT_EQ(got, static_cast<double>(v)) << std::hex << c.routine;
            EXPECT_EQ(std::signbit(got), std::signbit(v));
        }
        store32(r + c.field, 0x7FC00000);
        EXPECT_TRUE(std::isnan(call_guest_f(c.routine, {r})));
    }
}

// Equal and ordered gives 1; a NaN on either side gives 0, a NaN against itself too.
TEST_F(PlayerFieldsTest, EqualityTestsAreOrderedCompares) {
    const FieldRoutine tests[] = {
        {gva::PlayerF520Equals, kMoveHeading}, {gva::PlayerF536Equals, kValueE}, {gva::PlayerF532Equals, kMarkD},
        {gva::PlayerF528Equals, kMarkC},       {gva::PlayerF524Equals, kMarkB},
    };
    const uint32_t nan = 0x7FC00000, other_nan = 0xFFA00001;
    const struct {
        uint32_t field, arg, equal;
    } cases[] = {
        {kNoAngleBits, kNoAngleBits, 1}, {fw(1.5f), fw(1.5f), 1},  {fw(1.5f), fw(2.5f), 0},
        {fw(0.0f), fw(-0.0f), 1},        {nan, nan, 0},            {nan, fw(1.0f), 0},
        {fw(1.0f), nan, 0},              {other_nan, kNoAngleBits, 0}, {kNoAngleBits, other_nan, 0},
    };
    const GuestVa r = player(8);
    for (const auto& t : tests) {
        for (const auto& c : cases) {
            store32(r + t.field, c.field);
            call_guest_v(t.routine, {r, c.arg});
            EXPECT_EQ(cpu.eax, c.equal) << std::hex << t.routine << " " << c.field << " " << c.arg;
        }
    }
}

// A fresh record's marks are the -999.0 the tests recognise.
TEST_F(PlayerFieldsTest, FreshMarksEqualNoAngle) {
    for (GuestVa routine : {gva::PlayerF520Equals, gva::PlayerF528Equals, gva::PlayerF524Equals, gva::PlayerF532Equals}) {
        call_guest_v(routine, {player(0), kNoAngleBits});
        EXPECT_EQ(cpu.eax, 1u) << std::hex << routine;
    }
}

TEST_F(PlayerFieldsTest, AddressGettersAnswerRecordPlusOffset) {
    const FieldRoutine cases[] = {
        {gva::PlayerVec268Addr, 268}, {gva::PlayerPositionAddr, 236}, {kPositionAddrCopy, 236},
        {gva::PlayerVec252Addr, 252}, {gva::PlayerVec220Addr, 220},   {gva::PlayerVec284Addr, 284},
        {gva::PlayerVec348Addr, 348}, {gva::PlayerVec300Addr, 300},   {gva::PlayerVec316Addr, 316},
        {gva::PlayerVec208Addr, 208},
    };
    // Any address is used as it comes: the extra record and a null record too.
    for (GuestVa r : {player(21), kExtra, GuestVa{0}})
        for (const auto& c : cases) EXPECT_EQ(call_guest(c.routine, {r}), r + c.field) << std::hex << c.routine;
}

TEST_F(PlayerFieldsTest, WordGettersAnswerTheirWord) {
    const FieldRoutine cases[] = {
        {gva::GetPlayerSide, kSide}, {gva::GetPlayerMode, kMode}, {gva::GetPlayerPadHeld, kPadHeld},
        {gva::GetPlayerFlags2, kFlags2},
    };
    const GuestVa r = player(12);
    fill_pattern(r, kPlayerBytes);
    for (const auto& c : cases) EXPECT_EQ(call_guest(c.routine, {r}), load32(r + c.field)) << std::hex << c.routine;
}

TEST_F(PlayerFieldsTest, FlagWordsChangeOnlyTheirBits) {
    const GuestVa r = player(5);
    const uint32_t was = 0x5EED0000 + kFlags, was2 = 0x5EED0000 + kFlags2;  // the pattern's words
    const struct {
        GuestVa routine;
        uint32_t mask, field, result;
    } cases[] = {
        {gva::ObjSetFlags, 0x00000101, kFlags, was | 0x101},  {gva::ObjSetFlags, 0, kFlags, was},
        {gva::ObjClearFlags, 0x5E000000, kFlags, was & ~0x5E000000u},
        {gva::ObjClearFlags, 0, kFlags, was},                 {gva::ObjClearFlags, 0xFFFFFFFF, kFlags, 0},
        {gva::ObjSetFlags2, 0x8, kFlags2, was2 | 0x8},        {gva::ObjClearFlags2, 0x00ED0000, kFlags2, was2 & ~0xED0000u},
        {gva::ObjClearFlags2, 0, kFlags2, was2},
    };
    for (const auto& c : cases) expect_only(c.routine, {r, c.mask}, r, {{c.field, c.result}}, "flags");
    expect_only(gva::ObjClearAllFlags, {r}, r, {{kFlags, 0}}, "clear all");
}

TEST_F(PlayerFieldsTest, SideTests) {
    // PlayerOnSide: the side word against the argument, -1 included.
    EXPECT_EQ(call_guest(gva::PlayerOnSide, {player(10), 0}), 1u);
    EXPECT_EQ(call_guest(gva::PlayerOnSide, {player(11), 0}), 0u);
    EXPECT_EQ(call_guest(gva::PlayerOnSide, {player(11), 1}), 1u);
    EXPECT_EQ(call_guest(gva::PlayerOnSide, {kExtra, kNoPlayer}), 1u);
    // PlayersOnSameSide: the extra record (side -1) meets no player.
    for (uint32_t i = 0; i < kPlayerCount; ++i) {
        EXPECT_EQ(call_guest(gva::PlayersOnSameSide, {kExtra, player(i)}), 0u) << i;
        EXPECT_EQ(call_guest(gva::PlayersOnSameSide, {player(i), kExtra}), 0u) << i;
        EXPECT_EQ(call_guest(gva::PlayersOnSameSide, {player(i), player(3)}), i < kSideSize ? 1u : 0u) << i;
    }
}

TEST_F(PlayerFieldsTest, ControlledMeansAnyPadWordButMinusOne) {
    const GuestVa r = player(1);
    const struct {
        uint32_t pad, controlled;
    } cases[] = {{kNoPlayer, 0}, {0, 1}, {3, 1}, {0xFFFFFFFE, 1}};
    for (const auto& c : cases) {
        store32(r + kPad, c.pad);
        EXPECT_EQ(call_guest(gva::PlayerIsControlled, {r}), c.controlled) << std::hex << c.pad;
    }
}

TEST_F(PlayerFieldsTest, RestartCounterAndMovePlan) {
    const GuestVa r = player(19);
    expect_only(gva::IncPlayerWord564, {r}, r, {{kRestartCount, 0x5EED0000 + kRestartCount + 1}}, "counter");
    store32(r + kRestartCount, 0xFFFFFFFF);
    call_guest_v(gva::IncPlayerWord564, {r});
    EXPECT_EQ(load32(r + kRestartCount), 0u);
    expect_only(gva::ClearPlayerFields704And712, {r}, r, {{kPlanFrames, 0}, {kPlanState, 0}}, "plan");
}

// The frame count +712 is cleared before the planned state +704: with +712's page read-only the
// store there faults while +704 still holds its value.
TEST_F(PlayerFieldsTest, MovePlanClearsItsFrameCountFirst) {
    const GuestVa page = 0x00480000, r = page - kPlanFrames;
    EXPECT_EXIT(
        {
            store32(r + kPlanState, 7);
            store32(r + kPlanFrames, 9);
            struct sigaction sa {};
            sa.sa_handler = [](int) { _exit(load32(0x00480000 - kPlanFrames + kPlanState) == 7 ? 12 : 4); };
            sigaction(SIGSEGV, &sa, nullptr);
            sigaction(SIGBUS, &sa, nullptr);
            mprotect(test_guest_window() + page, 4096, PROT_READ);
            call_guest_v(gva::ClearPlayerFields704And712, {r});
            _exit(0);
        },
        ::testing::ExitedWithCode(12), "");
}

TEST_F(PlayerFieldsTest, AddPlayerVec208RoundsEachSumToSingleAndAnswersZero) {
    const GuestVa r = player(14);
    const float base[3] = {1.0f, -3.5f, 16777216.0f};
    const float add[3] = {std::ldexp(1.0f, -30), 0.25f, 1.0f};  // the first and last sums need rounding
    for (uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        for (uint32_t i = 0; i < 3; ++i) guest_store<float>(r + kVec208 + 4 * i, base[i]);
        cpu.eax = 0xFFFF;
        call_guest_v(gva::AddPlayerVec208, {r, fw(add[0]), fw(add[1]), fw(add[2])});
        EXPECT_EQ(cpu.eax, 0u);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(fw(f(r + kVec208 + 4 * i)), fw(static_cast<float>(double(base[i]) + add[i]))) << i;
    }
    // A NaN argument makes its component NaN and leaves the others alone.
    call_guest_v(gva::AddPlayerVec208, {r, fw(0.0f), 0x7FC00000, fw(0.0f)});
    EXPECT_TRUE(std::isnan(f(r + kVec208 + 4)));
    EXPECT_EQ(f(r + kVec208), 1.0f);
}

TEST_F(PlayerFieldsTest, SetPlayerVec208StoresThreeWords) {
    const GuestVa r = player(20);
    expect_only(gva::SetPlayerVec208, {r, 0x7FA00001, 0x80000000, kNoAngleBits}, r,
                {{kVec208, 0x7FA00001}, {kVec208 + 4, 0x80000000}, {kVec208 + 8, kNoAngleBits}}, "vec208");
}
}  // namespace
