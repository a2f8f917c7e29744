// The script interpreter over assembled scripts: the hold, running and delay rules of a tick,
// the built-in opcodes that wait, branch, test, jump and stop, custom opcodes and their
// arguments, starting scripts, the opcode registry, the speed factor, reloading the sets, and
// the stops of scripts that would never end a step or leave their set.
#include <string>
#include <vector>

#include "title/console/crt/crt_names.h"
#include "tests/title/animation/anim_script_fixture.h"

using namespace anim;
using namespace anim_test;

namespace {
constexpr uint32_t kMinus1 = 0xFFFFFFFFu;
constexpr uint8_t kCustom = 170;

class AnimInterpreterTest : public AnimScriptTest {
protected:
    // A controller over a set of these scripts (animations walk, run, jump; two parts).
    GuestVa controller_of(SetWriter w) {
        w.anims = {"walk", "run", "jump"};
        w.parts = {{0xFFFF, "root"}, {0xFFFF, "head"}};
        write_set("s" + std::to_string(sets_) + ".asd", w);
        return create("s" + std::to_string(sets_++) + ".asd");
    }
    uint32_t pos(GuestVa c, uint32_t i = 0) { return load32(channel(c, i) + kChPosition); }
    // The custom handler records its calls' arguments and answers `answer`.
    std::vector<std::vector<int32_t>> custom_args;
    std::vector<uint32_t> custom_resume;
    uint32_t answer = 0;
    ScopedFake custom_{0x0D3000, [this] {
        const GuestVa channel = load32(cpu.esp + 12), array = load32(cpu.esp + 16);
        std::vector<int32_t> a;
        for (uint32_t k = 0; k < 16; ++k) a.push_back(static_cast<int32_t>(load32(array + 4 * k)));
        custom_args.push_back(a);
        custom_resume.push_back(load32(channel + kChResume));
        answer_eax(answer);
        ret();
    }};
    int sets_ = 0;
};
}  // namespace

// Per tick: a hold is cleared and skips it, a delay counts down, then the script runs.
TEST_F(AnimInterpreterTest, AHeldDelayedChannelRunsOnTheFifthTick) {
    SetWriter w;
    w.script().op(kOpEmpty).op(kOpDelay, {2}).op(kOpStop);
    const GuestVa c = controller_of(w);
    const GuestVa ch = channel(c, 0);
    store32(ch + kChFlags, kChRunning | kChHold);
    store32(ch + kChDelay, 3);
    tick(c);
    EXPECT_EQ(load32(ch + kChFlags), kChRunning);
    EXPECT_EQ(load32(ch + kChDelay), 3u);
    for (uint32_t left : {2u, 1u, 0u}) {
        tick(c);
        EXPECT_EQ(load32(ch + kChDelay), left);
        EXPECT_EQ(pos(c), 0u);
    }
    tick(c);
    EXPECT_EQ(pos(c), 4u) << "EmptyStub went on, the delay ended the step";
    EXPECT_EQ(load32(ch + kChDelay), 2u);
    EXPECT_EQ(load8(ch + kChLastOp), kOpDelay);
    store32(ch + kChFlags, 0);
    tick(c);
    EXPECT_EQ(pos(c), 4u) << "a channel that does not run is skipped";
}

TEST_F(AnimInterpreterTest, DelaysEndTheStep) {
    SetWriter w;
    w.script().op(kOpDelay, {0}).op(kOpReturnZero).op(kOpRandomDelay, {0xFFF0, 5}).op(kOpRandomDelay, {5, 4}).op(kOpStop);
    const GuestVa c = controller_of(w);
    const GuestVa ch = channel(c, 0);
    unsigned draws = 0;
    ScopedFake rand(gva::CrtRand, [&] {
        ++draws;
        answer_eax(100);
        ret();
    });
    tick(c);
    EXPECT_EQ(pos(c), 3u);
    EXPECT_EQ(load32(ch + kChDelay), 0u);
    tick(c);
    EXPECT_EQ(pos(c), 4u) << "ReturnZero ends the step";
    tick(c);
    EXPECT_EQ(draws, 1u);
    EXPECT_EQ(load32(ch + kChDelay), static_cast<uint32_t>(-16 + 100 % 22)) << "lo -16, 22 values";
    store32(ch + kChDelay, 0);
    tick(c);
    EXPECT_EQ(draws, 1u) << "a range of size 0 draws nothing";
    EXPECT_EQ(load32(ch + kChDelay), 5u);
    store32(ch + kChDelay, 0);
    tick(c);
    EXPECT_EQ(load32(ch + kChFlags), kChStopped);
}

TEST_F(AnimInterpreterTest, WaitBlendHoldsUntilTheBlendIsDone) {
    SetWriter w;
    w.script().op(kOpWaitBlend).op(kOpStop);
    const GuestVa c = controller_of(w);
    const GuestVa ch = channel(c, 0);
    store32(ch + kChBlendLength, 3);
    for (uint32_t step : {1u, 2u}) {
        tick(c);
        EXPECT_EQ(load32(ch + kChBlendStep), step);
        EXPECT_EQ(pos(c), 0u);
    }
    tick(c);
    EXPECT_EQ(load32(ch + kChBlendStep), 0u);
    EXPECT_EQ(load32(ch + kChBlendLength), 0u);
    EXPECT_EQ(load32(ch + kChFlags), kChStopped) << "went on to the stop in the same tick";
}

// The list's terminator reads as -1 and is compared too; a branch compares the whole state
// word with the zero-extended byte.
TEST_F(AnimInterpreterTest, TestsAndBranchesReadWholeWords) {
    SetWriter w;
    w.script().op(kOpTestAnimList, {4, 9, 0xFFFF}).op(kOpBranchIfState).u8(200).i32(0).op(kOpReturnZero);
    w.op(kOpBranchIfState).u8(200).i32(0).op(kOpStop);
    const GuestVa c = controller_of(w);
    const GuestVa ch = channel(c, 0);
    tick(c);
    EXPECT_EQ(load32(ch + kChState), 1u) << "animation -1 meets the terminator";
    EXPECT_EQ(pos(c), 14u);
    store32(ch + kChState, static_cast<uint32_t>(-56));
    tick(c);
    EXPECT_EQ(load32(ch + kChFlags), kChStopped) << "-56 is not 200";
    store32(ch + kChPosition, 7);
    store32(ch + kChState, 200);
    store32(ch + kChFlags, kChRunning);
    store32(ch + kChAnim, 9);
    tick(c);
    EXPECT_EQ(load32(ch + kChState), 1u) << "jumped back to the list, which holds 9";
    store32(ch + kChAnim, 5);
    store32(ch + kChPosition, 0);
    tick(c);
    EXPECT_EQ(load32(ch + kChState), 0u);
}

// The list test leaves 1 or 0 in the state word and the position past the terminator, whether
// the set's code lies in its file or (a set record that describes no file of its code) elsewhere;
// in the file, a list without its terminator ends at the file's end.
TEST_F(AnimInterpreterTest, AnAnimationListGivesItsVerdictAndThePositionPastIt) {
    constexpr GuestVa kElsewhere = 0x00600000;
    SetWriter w;
    w.script().op(kOpStop).op(kOpStop, {0, 0, 0, 0});
    const GuestVa c = controller_of(w);
    const GuestVa ch = channel(c, 0), set = load32(c + kCtlSet), code = load32(set + kSetCode);
    auto test_list = [&](uint32_t at, int32_t anim) {
        store32(ch + kChPosition, at);
        store32(ch + kChAnim, static_cast<uint32_t>(anim));
        store32(ch + kChState, 0xEEEE);
        EXPECT_EQ(call(gva::AnimOpTestAnimList, {c, set, ch}), 1u);
    };
    const struct {
        const char* what;
        std::vector<uint8_t> list;
        int32_t anim;
        uint32_t state;
    } rows[] = {
        {"the terminator reads as -1", {0xFF, 0xFF}, -1, 1},
        {"the animation listed", {0x05, 0x00, 0xFF, 0xFF}, 5, 1},
        {"the last one listed", {0x04, 0x00, 0x09, 0x00, 0xFF, 0xFF}, 9, 1},
        {"not listed", {0x04, 0x00, 0x09, 0x00, 0xFF, 0xFF}, 5, 0},
    };
    for (const GuestVa list_code : {code, kElsewhere}) {
        SCOPED_TRACE(list_code == code ? "in the set's file" : "elsewhere");
        store32(set + kSetCode, list_code);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            for (size_t i = 0; i < row.list.size(); ++i) store8(list_code + static_cast<GuestVa>(i), row.list[i]);
            test_list(0, row.anim);
            EXPECT_EQ(load32(ch + kChState), row.state);
            EXPECT_EQ(pos(c), row.list.size());
        }
    }
    store32(set + kSetCode, code);
    // The file's last four bytes as a list of 7 and 8 without its terminator.
    const uint32_t file_end = load32(set + kSetData) + load32(set + kSetSize) - code;
    const uint8_t cut[] = {7, 0, 8, 0};
    for (uint32_t i = 0; i < 4; ++i) store8(code + file_end - 4 + i, cut[i]);
    for (const int32_t anim : {8, 5}) {
        test_list(file_end - 4, anim);
        EXPECT_EQ(load32(ch + kChState), anim == 8 ? 1u : 0u) << anim;
        EXPECT_EQ(pos(c), file_end) << "ended at the file's end";
    }
    // A last entry cut by the file's end: its one byte in the file and the byte after the file
    // would read 8. It is stepped over unread.
    const uint8_t odd[] = {7, 0, 8};
    for (uint32_t i = 0; i < 3; ++i) store8(code + file_end - 3 + i, odd[i]);
    store8(code + file_end, 0);
    for (const int32_t anim : {8, 7}) {
        test_list(file_end - 3, anim);
        EXPECT_EQ(load32(ch + kChState), anim == 7 ? 1u : 0u) << anim;
        EXPECT_EQ(pos(c), file_end + 1) << anim;
    }
}

// A custom opcode gets its arguments in its array, its result goes to the state word and its own
// offset to the resume position; a wait loops back to it while the result is 0.
TEST_F(AnimInterpreterTest, CustomOpcodesAndTheWaitOnTheirResult) {
    place(kCustom, 0x0D3000);
    SetWriter w;
    w.script().op(kOpEmpty).custom(kCustom, {7, -2, 0x12345678}).op(kOpWaitWhileFalse).op(kOpStop);
    const GuestVa c = controller_of(w);
    const GuestVa ch = channel(c, 0);
    tick(c);
    ASSERT_EQ(custom_args.size(), 1u);
    EXPECT_EQ(std::vector<int32_t>(custom_args[0].begin(), custom_args[0].begin() + 3),
              (std::vector<int32_t>{7, -2, 0x12345678}));
    EXPECT_EQ(custom_resume[0], 1u);
    EXPECT_EQ(load32(ch + kChState), 0u);
    EXPECT_EQ(pos(c), 1u) << "back to the custom opcode";
    answer = 3;
    tick(c);
    EXPECT_EQ(custom_args.size(), 2u);
    EXPECT_EQ(load32(ch + kChState), 3u);
    EXPECT_EQ(load32(ch + kChFlags), kChStopped);
}

// More than 16 arguments: the first 16 reach the array, the rest are stepped over.
TEST_F(AnimInterpreterTest, ACustomOpcodeTakesAtMostSixteenArguments) {
    place(kCustom, 0x0D3000);
    std::vector<int32_t> args;
    for (int32_t k = 1; k <= 20; ++k) args.push_back(k);
    SetWriter w;
    w.script().custom(kCustom, args).op(kOpStop);
    const GuestVa c = controller_of(w);
    tick(c);  // the call's checks see a frame left whole
    ASSERT_EQ(custom_args.size(), 1u);
    for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(custom_args[0][k], k + 1);
    EXPECT_EQ(load32(channel(c, 0) + kChFlags), kChStopped) << "the stop after the 20 arguments ran";
}

TEST_F(AnimInterpreterTest, JumpsNameTheScriptTheyReach) {
    SetWriter w;
    w.script().op(kOpJump).i32(12).op(kOpReturnZero);
    w.op(kOpJump).i32(11).op(kOpReturnZero);
    w.script().op(kOpReturnZero).op(kOpStop);
    const GuestVa c = controller_of(w);
    const GuestVa ch = channel(c, 0);
    tick(c);
    EXPECT_EQ(load16(ch + kChScript), 1u);
    EXPECT_EQ(pos(c), 13u);
    store32(ch + kChPosition, 6);
    store16(ch + kChScript, 0);
    tick(c);
    EXPECT_EQ(load16(ch + kChScript), 0u) << "11 starts no script";
    EXPECT_EQ(pos(c), 12u);
}

// AnimPlay starts a script on every channel whose mask meets its own, keeping delay and state.
TEST_F(AnimInterpreterTest, PlayStartsTheChannelsOfItsMask) {
    SetWriter w;
    w.script().op(kOpStop);
    w.script().op(kOpReturnZero).op(kOpStop);
    const GuestVa c = controller_of(w);
    const GuestVa second = call(gva::AnimControllerAddChannel, {c, 2});
    for (uint32_t i = 0; i < 2; ++i) {
        store32(channel(c, i) + kChFlags, kChStopped | kChMirrored);
        store32(channel(c, i) + kChDelay, 2);
        store32(channel(c, i) + kChState, 9);
    }
    call(gva::AnimPlay, {c, 1, 3});
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(pos(c, i), 1u);
        EXPECT_EQ(load16(channel(c, i) + kChScript), 1u);
        EXPECT_EQ(load32(channel(c, i) + kChFlags), kChRunning | kChMirrored);
        EXPECT_EQ(load32(channel(c, i) + kChDelay), 2u);
        EXPECT_EQ(load32(channel(c, i) + kChState), 9u);
    }
    call(gva::AnimPlay, {c, 0, 2});
    EXPECT_EQ(pos(c, 0), 1u);
    EXPECT_EQ(load32(second + kChPosition), 0u);
}

TEST_F(AnimInterpreterTest, TheRegistryKeepsTheFirstHandlerAndAnEmptyOneAnswersZero) {
    call(gva::AnimRegisterOpcode, {0xFFFFFF00u | kCustom, 0x0D3000});
    call(gva::AnimRegisterOpcode, {kCustom, 0x0D3010});
    EXPECT_EQ(load32(kOpcodeTable + 4 * kCustom), 0x0D3000u);
    SetWriter w;
    w.script().custom(kCustom + 1, {1}).op(kOpStop);
    const GuestVa c = controller_of(w);
    store32(channel(c, 0) + kChState, 5);
    tick(c);
    EXPECT_EQ(load32(channel(c, 0) + kChState), 0u) << "the unresolved call answers 0";
    EXPECT_EQ(load32(channel(c, 0) + kChFlags), kChStopped);
    call(gva::AnimClearCustomOpcodes);
    EXPECT_EQ(load32(kOpcodeTable + 4 * kCustom), 0u);

    const uint32_t bits = 0x7FC01234;  // a NaN pattern comes back as stored
    EXPECT_EQ(call(gva::SetAnimSpeed, {bits}), bits);
    EXPECT_EQ(load32(kSpeedScale), bits);
    call(gva::SetAnimSpeed, {0x3FC00000});
    EXPECT_EQ(call_guest_f(gva::GetAnimSpeed, {}), 1.5);
    call(gva::AnimSetScriptCallback, {0x0D3000});
    EXPECT_EQ(load32(kScriptCallback), 0x0D3000u);
}

TEST_F(AnimInterpreterTest, SetAnimPicksAnAnimationOfTheSet) {
    SetWriter w;
    w.script().op(kOpSetAnim, {2}).op(kOpStopCopy);
    const GuestVa c = controller_of(w);
    const GuestVa ch = channel(c, 0);
    store16(ch + kChPendingBlend, 4);
    storef32(ch + kChTime, 3.0f);
    storef32(ch + kChTargetTime, 3.0f);
    store32(ch + kChRunWord, 1);
    tick(c);
    EXPECT_EQ(load32(ch + kChAnim), call(gva::AnimFindName, {text("jump")}));
    EXPECT_EQ(load16(ch + kChPendingBlend), 0xFFFFu);
    EXPECT_EQ(load32(ch + kChTime), 0u);
    EXPECT_EQ(load32(ch + kChTargetTime), 0u);
    EXPECT_EQ(load32(ch + kChRunWord), 0u);
    EXPECT_EQ(load32(ch + kChFlags), kChStopped);
}

// A reload reads each set into a new block (the old one freed), keeps its reference count and
// restarts every channel of its controllers on its script.
TEST_F(AnimInterpreterTest, ReloadingTheSetsRestartsTheirScripts) {
    SetWriter w;
    w.script().op(kOpStop);
    w.script().op(kOpReturnZero).op(kOpStop);
    const GuestVa c = controller_of(w);
    create("s0.asd");
    call(gva::AnimPlay, {c, 1, 1});
    tick(c);
    tick(c);
    const GuestVa old = load32(kSets + kSetData);
    const size_t blocks = live_blocks();
    EXPECT_EQ(load32(channel(c, 0) + kChFlags), kChStopped);
    call(gva::AnimReloadSets);
    EXPECT_NE(load32(kSets + kSetData), old);
    EXPECT_EQ(heap->live.count(old), 0u);
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(load16(kSets + kSetRefs), 2u);
    EXPECT_EQ(pos(c), 1u);
    EXPECT_EQ(load32(channel(c, 0) + kChFlags), kChRunning);
}

// Scripts that never end a step, or run out of their set, stop their channel.
TEST_F(AnimInterpreterTest, AScriptThatWouldNotEndItsStepIsStopped) {
    SetWriter w;
    w.script().op(kOpEmpty).op(kOpJump).i32(0);
    w.script().op(kOpEmpty).op(kOpJump).i32(0x10000);
    const GuestVa c = controller_of(w);
    const GuestVa ch = channel(c, 0);
    tick(c);
    EXPECT_EQ(load32(ch + kChFlags), kChStopped);
    call(gva::AnimPlay, {c, 1, 1});
    tick(c);
    EXPECT_EQ(load32(ch + kChFlags), kChStopped);
    store32(ch + kChFlags, kChRunning);
    store32(ch + kChPosition, kMinus1);
    tick(c);
    EXPECT_EQ(load32(ch + kChFlags), kChStopped);
}
