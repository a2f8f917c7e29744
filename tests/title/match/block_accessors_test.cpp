// The match core's routines on the whole match-state block: the ball reset word by word over a
// patterned block, the save of exactly 624 bytes and the restore of the first word alone, and the
// ball mode set with a velocity and one spin step, in its order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/match/match_fixture.h"
#include "tests/title/math/call_trace.h"
#include "title/console/crt/crt_names.h"

namespace {
using match_test::fw;
using match_test::kScratch;
using match_test::kTickSlot;
using namespace match_block;

class BlockAccessorsTest : public MatchTest {
protected:
    // The block with 16 bytes on either side.
    static constexpr GuestVa kFrom = kBlock - 16;
    static constexpr uint32_t kWords = (kBlockBytes + 32) / 4;
    static uint32_t index_of(GuestVa va) { return (va - kFrom) / 4; }
};

TEST_F(BlockAccessorsTest, ResetBallStateSetsItsWordsAndNoOthers) {
    fill_pattern(kFrom, kWords * 4);
    auto want = words(kFrom, kWords);
    for (uint32_t k = 0; k < kVectorCount; ++k) {
        for (uint32_t i = 0; i < 3; ++i) want[index_of(ball_vec(k) + 4 * i)] = 0;
        want[index_of(ball_vec(k) + 12)] = fw(1.0f);
    }
    for (GuestVa w = kWordC0; w <= kBallFlags; w += 4)
        if (w != kWordF0) want[index_of(w)] = 0;
    for (uint32_t s = 0; s < kSlotCount; ++s) want[index_of(slot_at(s))] = s == kTickSlot ? 0 : kNoPlayer;
    for (GuestVa w : {kWord120, kWord124, kWord128, kWord12C, kWord134, kWord138}) want[index_of(w)] = 0;

    // The vectors first, in order, through Vec4Set: no scalar is touched before the last one.
    CallTrace trace;
    trace.only_from(gva::ResetBallState, gva::ResetBallState + 1);
    trace.watch(gva::Vec4Set, 4);
    const uint32_t flags_pattern = load32(kBallFlags);
    unsigned scalars_untouched = 0;
    const GuestFn vec4_set = dispatch_lookup(gva::Vec4Set);
    ScopedFake check(gva::Vec4Set, [&] {
        if (load32(kBallFlags) == flags_pattern && load32(kMatchSlot7) != kNoPlayer) ++scalars_untouched;
        pass_on(vec4_set);
    });
    call_guest_v(gva::ResetBallState, {});

    EXPECT_EQ(words(kFrom, kWords), want);
    ASSERT_EQ(trace.calls().size(), kVectorCount);
    for (uint32_t k = 0; k < kVectorCount; ++k)
        EXPECT_EQ(trace.calls()[k].args, (std::vector<uint32_t>{ball_vec(k), 0, 0, 0})) << k;
    EXPECT_EQ(scalars_untouched, kVectorCount);
}

// After the reset the getters see the start state: every slot empty but the count, mode 0, the
// words the reset keeps still there.
TEST_F(BlockAccessorsTest, GettersAfterTheReset) {
    fill_pattern(kBlock, kBlockBytes);
    call_guest_v(gva::ResetBallState, {});
    for (GuestVa g : {gva::GetBallOwner, gva::GetLastBallOwner, gva::GetPrevBallOwner, gva::GetMatchSlot3,
                      gva::GetMatchSlot4, gva::GetMatchSlot6, gva::GetMatchSlot7})
        EXPECT_EQ(call_guest(g, {}), kNoPlayer) << std::hex << g;
    EXPECT_EQ(call_guest(gva::GetPossessionTicks, {}), 0u);
    EXPECT_EQ(call_guest(gva::GetBallMode, {}), 0u);
    EXPECT_EQ(call_guest(gva::GetBallWordF0, {}), 0x5EED0000u + (kWordF0 - kBlock));
    EXPECT_EQ(call_guest(gva::GetBallWord130, {}), 0x5EED0000u + (kWord130 - kBlock));
    EXPECT_EQ(call_guest(gva::GetShotZone, {}), 0x5EED0000u + (kShotZone - kBlock));
    EXPECT_EQ(call_guest(gva::GetMatchPhase, {}), 0x5EED0000u + (kMatchPhase - kBlock));
}

// 624 bytes from 0x33EDE0: the shot zone is the last word copied, the camera's word after the
// block is not; the restore brings back the first word and nothing else.
TEST_F(BlockAccessorsTest, SaveCopiesTheBlockAndRestoreOnlyItsFirstWord) {
    const GuestVa buffer = kScratch;
    fill_pattern(kFrom, kWords * 4);
    fill_pattern(buffer, kBlockBytes + 16, 0xB0F00000);
    const auto block = words(kBlock, kBlockBytes / 4);
    const auto past = words(buffer + kBlockBytes, 4);
    CallTrace trace;
    trace.watch(gva::CrtMemcpy, 3);
    call_guest_v(gva::SaveMatchBlock, {buffer});
    EXPECT_EQ(words(buffer, kBlockBytes / 4), block);
    EXPECT_EQ(load32(buffer + kBlockBytes - 4), load32(kShotZone));
    EXPECT_EQ(words(buffer + kBlockBytes, 4), past);

    fill_pattern(kFrom, kWords * 4, 0x0DD00000);
    auto want = words(kFrom, kWords);
    want[index_of(kFirstWord)] = block[0];
    call_guest_v(gva::RestoreMatchBlockWord, {buffer});
    EXPECT_EQ(words(kFrom, kWords), want);

    const std::vector<TracedCall> copies = {
        {gva::CrtMemcpy, gva::SaveMatchBlock, {buffer, kBlock, kBlockBytes}},
        {gva::CrtMemcpy, gva::RestoreMatchBlockWord, {kBlock, buffer, 4}},
    };
    EXPECT_EQ(trace.calls(), copies);
}

// The mode, the velocity with w = 1, +0x120 and the steps since the action through their setters,
// then the spin step, in that order; the mode is stored before the velocity.
TEST_F(BlockAccessorsTest, SetBallModeVectorInItsOrder) {
    fill_pattern(kBlock, kBlockBytes);
    uint32_t mode_at_spin = 0;
    std::vector<uint32_t> velocity_at_spin;
    ScopedFake spin(gva::UpdateBallSpin, [&] {
        mode_at_spin = load32(kBallMode);
        velocity_at_spin = words(kVec9, 4);
        ret();
    });
    CallTrace trace;
    trace.only_from(gva::SetBallModeVector, gva::SetBallModeVector + 1);
    trace.watch(gva::Vec4Set, 4);
    trace.watch(gva::SetBallWord120, 1);
    trace.watch(gva::SetBallFC4, 1);
    trace.watch(gva::UpdateBallSpin, 0);
    const uint32_t x = fw(3.5f), y = 0x7FA00001, z = 0x80000000;
    call_guest_v(gva::SetBallModeVector, {17, x, y, z});

    const std::vector<TracedCall> want = {
        {gva::Vec4Set, gva::SetBallModeVector, {kVec9, x, y, z}},
        {gva::SetBallWord120, gva::SetBallModeVector, {0}},
        {gva::SetBallFC4, gva::SetBallModeVector, {0}},
        {gva::UpdateBallSpin, gva::SetBallModeVector, {}},
    };
    EXPECT_EQ(trace.calls(), want);
    EXPECT_EQ(mode_at_spin, 17u);
    EXPECT_EQ(velocity_at_spin, (std::vector<uint32_t>{x, y, z, fw(1.0f)}));
    EXPECT_EQ(load32(kWord120), 0u);
    EXPECT_EQ(load32(kStepsSinceAction), 0u);
}
}  // namespace
