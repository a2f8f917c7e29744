// The match's animation set-up and the registry of its 60 event handlers, and one event run
// through the animation layer's script runner.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/common/common_names.h"
#include "title/match/events/events_names.h"

using namespace match_test;

namespace {
constexpr GuestVa kOpcodeTable = 0x2435B0;
constexpr GuestVa kSetName = 0x264B30, kBankName = 0x264B18;

// The handler of each code from 160, as the title registers them.
constexpr GuestVa kHandlerTable[60] = {
    0x08B8DB, 0x08BF7C, 0x08BBC6, 0x08BC46, 0x08C9DA, 0x08CA01, 0x08CA28, 0x08CB58, 0x08CF21, 0x08CF3A,  // 160
    0x08CF53, 0x08CFA3, 0x08CFCA, 0x08D020, 0x08D068, 0x08D099, 0x08D251, 0x08D104, 0x08D14E, 0x08D174,  // 170
    0x08D2D1, 0x08D30D, 0x08D373, 0x08D3A8, 0x08D5BF, 0x08D942, 0x08D97B, 0x08DE38, 0x08DE96, 0x08D3D3,  // 180
    0x08E2FB, 0x08E30D, 0x08E4F6, 0x08E557, 0x08E582, 0x08E5AD, 0x08E6E6, 0x08EDE5, 0x08EE1C, 0x08D205,  // 190
    0x08BA29, 0x08BA7D, 0x08BAD1, 0x08BB39, 0x08BB6D, 0x08BBA1, 0x08BB05, 0x08CAE0, 0x08EAE7, 0x08EE31,  // 200
    0x08EE5C, 0x08EEBF, 0x08EF06, 0x08EFBD, 0x08EFF8, 0x08F1F9, 0x08F270, 0x08F295, 0x08BDD6, 0x08F2CE,  // 210
};

// The loads answer as the test says; the reset clears the codes 160..254 as the animation
// layer's does; registration is the animation layer's own.
class AnimSetupTest : public AnimEventTest {
protected:
    void SetUp() override {
        AnimEventTest::SetUp();
        calls.fake(gva::AnimSystemReset, 0, [](const GuestCall&) {
            for (uint32_t op = 160; op <= 254; ++op) store32(kOpcodeTable + 4 * op, 0);
            return 0u;
        });
        calls.fake(gva::AnimBankInit, 0);
        calls.fake(gva::WrapString, 2);
        calls.fake(gva::AnimControllerCreate, 1, [this](const GuestCall&) { return controller; });
        calls.fake(gva::AnimBankLoad, 1, [this](const GuestCall&) { return bank; });
    }
    static std::vector<GuestVa> registered() {
        std::vector<GuestVa> words;
        for (uint32_t op = 160; op <= 219; ++op) words.push_back(load32(kOpcodeTable + 4 * op));
        return words;
    }
    uint32_t controller = 0x00123400, bank = 1;
};
}  // namespace

TEST_F(AnimSetupTest, LoadsTheSetsAndTheBankThenRegistersTheHandlers) {
    store32(kOpcodeTable + 4 * 255, 0x00ABCDEF);  // never cleared
    EXPECT_EQ(call_balanced(gva::InitMatchAnimations, {}), 1u);
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::AnimSystemReset, gva::AnimBankInit, gva::WrapString,
                                                   gva::AnimControllerCreate, gva::WrapString, gva::AnimBankLoad}));
    // One buffer of 256 bytes right below the saved frame pointer serves both names.
    const GuestVa buffer = kStackTop - 4 - 4 - 256;
    const auto wraps = calls.of(gva::WrapString);
    EXPECT_EQ(wraps[0].words, (std::vector<uint32_t>{buffer, kSetName}));
    EXPECT_EQ(wraps[1].words, (std::vector<uint32_t>{buffer, kBankName}));
    EXPECT_EQ(calls.of(gva::AnimControllerCreate)[0].word(0), buffer);
    EXPECT_EQ(calls.of(gva::AnimBankLoad)[0].word(0), buffer);
    EXPECT_EQ(registered(), std::vector<GuestVa>(std::begin(kHandlerTable), std::end(kHandlerTable)));
    EXPECT_EQ(load32(kOpcodeTable + 4 * 255), 0x00ABCDEFu);
}

TEST_F(AnimSetupTest, EitherFailedLoadAnswersZeroWithNothingRegistered) {
    struct Case {
        uint32_t controller, bank;
        unsigned bank_loads;
    };
    for (const Case c : {Case{0, 1, 0}, Case{0x00123400, 0, 1}}) {
        calls.clear();
        controller = c.controller;
        bank = c.bank;
        EXPECT_EQ(call_balanced(gva::InitMatchAnimations, {}), 0u);
        EXPECT_EQ(calls.count(gva::AnimBankLoad), c.bank_loads);
        EXPECT_EQ(registered(), std::vector<GuestVa>(60, 0));
    }
}

TEST_F(AnimSetupTest, ASecondCallRegistersAgainAfterTheReset) {
    ASSERT_EQ(call_balanced(gva::InitMatchAnimations, {}), 1u);
    // A code taken before the reset is cleared by it and registered again.
    for (uint32_t op = 160; op <= 219; ++op) store32(kOpcodeTable + 4 * op, 0x00E0E0E0);
    ASSERT_EQ(call_balanced(gva::InitMatchAnimations, {}), 1u);
    EXPECT_EQ(registered(), std::vector<GuestVa>(std::begin(kHandlerTable), std::end(kHandlerTable)));
}

TEST_F(AnimSetupTest, RegistersSixtyCodesInAscendingOrder) {
    calls.fake(gva::AnimRegisterOpcode, 2);
    call_guest_v(gva::RegisterAnimEventHandlers, {});
    const auto regs = calls.of(gva::AnimRegisterOpcode);
    ASSERT_EQ(regs.size(), 60u);
    for (uint32_t i = 0; i < 60; ++i) {
        EXPECT_EQ(regs[i].word(0), 160 + i);
        EXPECT_EQ(regs[i].word(1), kHandlerTable[i]) << "code " << 160 + i;
    }
}

// Code 200 with three words through the script runner: the handler gets the controller, its set,
// the channel and the three words, and the runner keeps its result in channel +64.
TEST_F(AnimSetupTest, AnEventOfTheScriptReachesItsHandlerAndLeavesItsResult) {
    ASSERT_EQ(call_balanced(gva::InitMatchAnimations, {}), 1u);
    constexpr GuestVa kCode = 0x00700800;
    const uint8_t code[] = {200, 3, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0, 1};
    for (uint32_t i = 0; i < sizeof(code); ++i) store8(kCode + i, code[i]);
    store32(kEventSet + 128, kCode);  // the set's file, its size and its code
    store32(kEventSet + 132, sizeof(code));
    store32(kEventSet + 144, kCode);
    store32(kOpcodeTable + 4 * 1, gva::ReturnZero);  // code 1 ends the step
    calls.fake(kHandlerTable[200 - 160], 4, [](const GuestCall& c) {
        return load32(c.word(3)) + load32(c.word(3) + 4) + load32(c.word(3) + 8);
    });
    call_guest_v(gva::AnimChannelRunScript, {kEventController, kEventChannel, kEventSet});
    const auto events = calls.of(kHandlerTable[200 - 160]);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].word(0), kEventController);
    EXPECT_EQ(events[0].word(1), kEventSet);
    EXPECT_EQ(events[0].word(2), kEventChannel);
    EXPECT_EQ(load32(kEventChannel + 64), 0x66u);
    EXPECT_EQ(load32(kEventChannel + 68), 0u);  // the event's code byte
    EXPECT_EQ(load8(kEventChannel + 76), 1u);   // the last code read
}
