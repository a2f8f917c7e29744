// The one-line accessors of the match-state block, family by family, one row per routine (its
// address and the word it reaches): address getters answer their address and touch nothing, word
// getters their word, word and float setters store their argument's 32 bits into that word alone
// and answer them in eax without the x87 unit (a signalling NaN and -0.0 arrive unchanged, the
// x87 registers keep what they held), float getters push their single widened exactly, and the vector setters copy
// three words and keep w. The match core's getters of the block stand in the same tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/match/match_fixture.h"

namespace {
using match_test::FieldRoutine;
using match_test::fw;
using match_test::kScratch;
using namespace match_block;

constexpr GuestVa kGameFlagWord = 0x294264, kCameraViewDefs = 0x265008, kRadius = 0x231280;

class StateAccessorsTest : public MatchTest {
protected:
    // The block, the words around it and the game flag word, each a different pattern.
    static void fill_all() {
        fill_pattern(kLoweredBallPos, kBlockEnd + 16 - kLoweredBallPos);
        store32(kGameFlagWord, 0x6A6E0000);
    }
    static std::vector<uint32_t> all_words() {
        std::vector<uint32_t> w = words(kLoweredBallPos, (kBlockEnd + 16 - kLoweredBallPos) / 4);
        w.push_back(load32(kGameFlagWord));
        return w;
    }
    // The expected words after a store of value at va.
    static std::vector<uint32_t> with(std::vector<uint32_t> w, GuestVa va, uint32_t value) {
        if (va == kGameFlagWord)
            w.back() = value;
        else
            w[(va - kLoweredBallPos) / 4] = value;
        return w;
    }
};

TEST_F(StateAccessorsTest, AddressGettersAnswerTheirAddressAndTouchNothing) {
    const FieldRoutine cases[] = {
        {gva::GetBallState, 0x33EF10},   {gva::GetBallVec1, 0x33EF20},     {gva::GetBallVec2, 0x33EF30},
        {gva::GetBallVec5, 0x33EF60},    {gva::GetBallVec6, 0x33EF70},     {gva::GetBallVec7, 0x33EF80},
        {gva::GetBallVec8, 0x33EF90},    {gva::GetBallVec9, 0x33EFA0},     {gva::GetBallVec10, 0x33EFB0},
        {gva::GetBallVec11, 0x33EFC0},   {gva::GetCameraViewDefs, kCameraViewDefs},
        {gva::GetMatchMatrixA, 0x33EE40}, {gva::GetMatchMatrixB, 0x33EE80}, {gva::GetMatchMatrixC, 0x33EEC0},
    };
    fill_all();
    store32(kCameraViewDefs, 0x12345678);  // whatever the camera table holds
    const auto before = all_words();
    for (const auto& c : cases) {
        cpu.eax = 0xBAD;
        EXPECT_EQ(call_guest(c.routine, {}), c.field) << std::hex << c.routine;
    }
    EXPECT_EQ(all_words(), before);
}

TEST_F(StateAccessorsTest, WordGettersAnswerTheirWord) {
    const FieldRoutine cases[] = {
        {gva::GetPrevMatchPhase, 0x33EE3C}, {gva::GetPhaseChangeStamp, 0x33EFF8}, {gva::GetBallWordF0, 0x33F000},
        {gva::GetLastBallOwner, 0x33F014},  {gva::GetPrevBallOwner, 0x33F018},    {gva::GetMatchSlot3, 0x33F01C},
        {gva::GetMatchSlot4, 0x33F020},     {gva::GetPossessionTicks, 0x33F024},  {gva::GetMatchSlot6, 0x33F028},
        {gva::GetBallWord120, 0x33F030},    {gva::GetBallWord128, 0x33F038},      {gva::GetBallWord130, 0x33F040},
        {gva::GetBallWord138, 0x33F048},    {gva::GetShotZone, 0x33F04C},         {gva::GetMatchModelGroup1, 0x33EDE4},
        {gva::GetGameFlags, kGameFlagWord}, {gva::GetMatchSceneNode, 0x33EDE8},
    };
    fill_all();
    const auto before = all_words();
    for (const auto& c : cases) EXPECT_EQ(call_guest(c.routine, {}), load32(c.field)) << std::hex << c.routine;
    EXPECT_EQ(all_words(), before);
}

// Word setters and float setters alike: the argument's bits into one word, and into eax.
TEST_F(StateAccessorsTest, SettersStoreTheArgumentBitsIntoTheirWordAlone) {
    const FieldRoutine cases[] = {
        // Word setters.
        {gva::SetPrevMatchPhase, 0x33EE3C}, {gva::SetPhaseChangeStamp, 0x33EFF8}, {gva::SetBallMode, 0x33EFFC},
        {gva::SetBallWordF0, 0x33F000},     {gva::SetPossessionTicks, 0x33F024},  {gva::SetBallWord120, 0x33F030},
        {gva::SetBallWord128, 0x33F038},    {gva::SetBallWord130, 0x33F040},      {gva::SetShotZone, 0x33F04C},
        // Float setters.
        {gva::SetBallX, 0x33EF10},     {gva::SetBallY, 0x33EF14},     {gva::SetBallZ, 0x33EF18},
        {gva::SetBallVec6X, 0x33EF70}, {gva::SetBallVec6Y, 0x33EF74}, {gva::SetBallVec6Z, 0x33EF78},
        {gva::SetBallFC4, 0x33EFD4},   {gva::SetBallFC8, 0x33EFD8},   {gva::SetBallFCC, 0x33EFDC},
        {gva::SetBallFD0, 0x33EFE0},   {gva::SetBallFE0, 0x33EFF0},   {gva::SetBallFE4, 0x33EFF4},
    };
    // -1, a signalling NaN (an x87 load would quiet it), a quiet NaN with payload, -0.0, -999.0.
    const uint32_t values[] = {0xFFFFFFFF, 0x7FA00001, 0xFFC01234, 0x80000000, 0xC479C000};
    for (const auto& c : cases) {
        for (uint32_t v : values) {
            fill_all();
            const auto expected = with(all_words(), c.field, v);
            for (double& r : cpu.x87_regs) r = 12.5;  // a value pushed and popped would stay behind
            cpu.eax = 0xBAD;
            call_guest_v(c.routine, {v});
            EXPECT_EQ(cpu.eax, v) << std::hex << c.routine;
            EXPECT_EQ(all_words(), expected) << std::hex << c.routine << " " << v;
            for (double r : cpu.x87_regs) EXPECT_EQ(r, 12.5) << std::hex << c.routine;
        }
    }
}

TEST_F(StateAccessorsTest, FloatGettersPushTheirFloatWidenedExactly) {
    const FieldRoutine cases[] = {
        {gva::GetMatchConstF, kRadius}, {gva::GetBallVec6X, 0x33EF70}, {gva::GetBallVec6Y, 0x33EF74},
        {gva::GetBallVec6Z, 0x33EF78},  {gva::GetBallVec9X, 0x33EFA0}, {gva::GetBallVec9Y, 0x33EFA4},
        {gva::GetBallVec9Z, 0x33EFA8},  {gva::GetBallFC4, 0x33EFD4},   {gva::GetBallFC8, 0x33EFD8},
        {gva::GetBallFCC, 0x33EFDC},    {gva::GetBallFD0, 0x33EFE0},   {gva::GetBallFE0, 0x33EFF0},
        {gva::GetBallFE4, 0x33EFF4},
    };
    for (const auto& c : cases) {
        // Under single precision too: a load does not round, a denormal stays one.
        for (uint16_t control : {kPcDouble, kPcSingle}) {
            cpu.x87_control = control;
            for (float v : {-0.0f, 1.0e-40f, 16777217.0f / 3.0f, -999.0f, 3.4e38f}) {
                guest_store<float>(c.field, v);
                const double got = call_guest_f(c.routine, {});
                EXPECT_EQ(got, static_cast<double>(v)) << std::hex << c.routine;
                EXPECT_EQ(std::signbit(got), std::signbit(v)) << std::hex << c.routine;
            }
        }
        store32(c.field, 0x7FC00000);
        EXPECT_TRUE(std::isnan(call_guest_f(c.routine, {}))) << std::hex << c.routine;
    }
}

// SetBallVec2 and SetBallVec10 copy three words through Vec3Copy and keep w; the spin setter
// stores its three arguments and keeps w; the position setter likewise.
TEST_F(StateAccessorsTest, VectorSettersWriteThreeWordsAndKeepW) {
    const GuestFn landed_copy = dispatch_lookup(gva::Vec3Copy);
    const GuestVa source = kScratch;
    const uint32_t v[4] = {0x7FA00001, 0x80000000, fw(-12.5f), 0x11111111};
    for (uint32_t i = 0; i < 4; ++i) store32(source + 4 * i, v[i]);
    const struct {
        GuestVa routine, vector;
        bool by_address;
    } cases[] = {
        {gva::SetBallVec2, kVec2, true},
        {gva::SetBallVec10, kVec10, true},
        {gva::SetBallVec4, kVec4, false},
        {gva::SetBallPosition, kVec0, false},
    };
    for (const auto& c : cases) {
        fill_all();
        auto expected = all_words();
        for (uint32_t i = 0; i < 3; ++i) expected = with(expected, c.vector + 4 * i, v[i]);
        unsigned copies = 0;
        ScopedFake copy(gva::Vec3Copy, [&] {
            ++copies;
            EXPECT_EQ(stack_arg32(0), c.vector);
            EXPECT_EQ(stack_arg32(1), source);
            pass_on(landed_copy);
        });
        if (c.by_address)
            call_guest_v(c.routine, {source});
        else
            call_guest_v(c.routine, {v[0], v[1], v[2]});
        EXPECT_EQ(all_words(), expected) << std::hex << c.routine;
        EXPECT_EQ(copies, c.by_address ? 1u : 0u) << std::hex << c.routine;
    }
}

TEST_F(StateAccessorsTest, SpinSetterKeepsTheResetW) {
    put_vec(kVec4, 0, 0, 0);
    call_guest_v(gva::SetBallVec4, {fw(0.25f), fw(-0.5f), fw(2.0f)});
    EXPECT_EQ(words(kVec4, 4), (std::vector<uint32_t>{fw(0.25f), fw(-0.5f), fw(2.0f), fw(1.0f)}));
}

// The ball node's matrix is node + 0x10, the word not tested: 16 without a node.
TEST_F(StateAccessorsTest, SceneNodePartIsTheNodePlusSixteen) {
    for (uint32_t node : {0u, 0x00412340u, 0xFFFFFFF8u}) {
        store32(kBallNode, node);
        EXPECT_EQ(call_guest(gva::GetMatchSceneNodePart, {}), node + 16) << std::hex << node;
        EXPECT_EQ(call_guest(gva::GetMatchSceneNode, {}), node);
    }
}
}  // namespace
