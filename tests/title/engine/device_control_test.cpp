/*
 * Checks the device-control wrappers against a driver whose answers each test supplies. A wrapper
 * sends a command number and up to three words to the system function in the engine globals, then
 * turns the driver's answer into its own result. A driver that refuses everything separates the
 * wrappers that fall back to a default adapter from those that fail with an error. A driver that
 * records its calls shows where arguments are placed and how written values come back.
 */
#include <vector>

#include "tests/title/engine/engine_fixture.h"

using namespace engine_test;

GUEST_EXTERN(EngDeviceControl, 0x1A3410)
GUEST_EXTERN(EngDeviceSetWord8, 0x1A3711)
GUEST_EXTERN(EngDeviceGetWord12, 0x1A36BB)
GUEST_EXTERN(EngGetAdapterCount, 0x1A3562)
GUEST_EXTERN(EngGetAdapterInfo, 0x1A3590)
GUEST_EXTERN(EngGetCurrentAdapter, 0x1A35BC)
GUEST_EXTERN(EngSetAdapter, 0x1A35E7)
GUEST_EXTERN(EngDeviceGetWord19, 0x1A36E6)
GUEST_EXTERN(EngGetReservedWord, 0x1A373A)
GUEST_EXTERN(EngStringFuncsInit, 0x1BFFA0)

namespace {
constexpr GuestVa kRecord = kScratch + 0x400;
// What the getters of a count or word return on refusal, since 0 could be a real value.
constexpr uint32_t kFail = 0xFFFFFFFF;

class DeviceControlTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        store32(kGlobals + 0x14, gva::EngDriverSystem);  // the open device's system function
        call_guest(gva::EngStringFuncsInit, {});
    }
    static void refuse_everything() {
        // Answers 0 to each command and writes nothing through the addresses it is given.
        driver_answer() = [](uint32_t, uint32_t, uint32_t, uint32_t) { return 0u; };
    }
};

TEST_F(DeviceControlTest, ARefusingDriverStillPresentsTheDefaultAdapter) {
    refuse_everything();
    EXPECT_EQ(call_guest(gva::EngGetAdapterCount, {}), 1u);
    EXPECT_EQ(call_guest(gva::EngGetCurrentAdapter, {}), 0u);
    EXPECT_EQ(call_guest(gva::EngGetAdapterInfo, {kRecord, 0}), kRecord);
    EXPECT_EQ(get_string(kRecord), "Default adapter");
    EXPECT_EQ(call_guest(gva::EngSetAdapter, {0}), 1u);
    // These two commands go straight to the control routine and succeed although the driver
    // refuses them.
    for (uint32_t cmd : {17u, 18u}) EXPECT_EQ(call_guest(gva::EngDeviceControl, {kGlobals + 0x10, cmd, 0, 0, 0}), 1u);
    EXPECT_EQ(pending_error(), kNoError);

    // The fallback covers adapter 0 only. Any higher index used here fails with 0 and leaves an
    // error.
    EXPECT_EQ(call_guest(gva::EngSetAdapter, {1}), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 24}));
    EXPECT_EQ(call_guest(gva::EngGetAdapterInfo, {kRecord, 2}), 0u);
    EXPECT_EQ(take_error(), (EngError{1, 24}));
}

TEST_F(DeviceControlTest, RefusalsRecordErrorTwentyFourWithTheCommand) {
    refuse_everything();
    std::vector<uint32_t> details;
    // Records the second argument, the command, and hands the first back unchanged, so that the
    // error taken later still carries code 24.
    ScopedFake code(gva::EngErrorCode, [&] {
        details.push_back(stack_arg32(1));
        answer_eax(stack_arg32(0));
        ret();
    });
    const struct {
        GuestVa routine;
        std::vector<uint32_t> args;
        uint32_t result, command;
    } cases[] = {
        {gva::EngGetVideoModeCount, {}, kFail, 5},   {gva::EngGetVideoModeInfo, {kRecord, 1}, 0, 6},
        {gva::EngSetVideoMode, {1}, 0, 7},           {gva::EngDeviceSetWord8, {9}, 0, 8},
        {gva::EngGetCurrentVideoMode, {}, kFail, 10}, {gva::EngDeviceGetWord12, {}, kFail, 12},
        {gva::EngDeviceGetWord19, {}, kFail, 19},
    };
    for (const auto& c : cases) {
        details.clear();
        uint32_t r = 0;
        // The arguments go in as a braced list, whose length is fixed when compiling, so the count
        // selects the call.
        switch (c.args.size()) {
            case 0: r = call_guest(c.routine, {}); break;
            case 1: r = call_guest(c.routine, {c.args[0]}); break;
            default: r = call_guest(c.routine, {c.args[0], c.args[1]}); break;
        }
        EXPECT_EQ(r, c.result) << c.command;
        EXPECT_EQ(details, (std::vector<uint32_t>{c.command}));
        EXPECT_EQ(take_error(), (EngError{1, 24})) << c.command;
    }
}

TEST_F(DeviceControlTest, WrappersPassCommandsAndAnswers) {
    struct Call {
        uint32_t cmd, a, b, c;
    };
    std::vector<Call> calls;
    driver_answer() = [&](uint32_t cmd, uint32_t a, uint32_t b, uint32_t c) {
        calls.push_back({cmd, a, b, c});
        // These commands answer through the address in a. Writing 40 + cmd gives each getter its
        // own value, such as 45 for command 5.
        if (cmd == 5 || cmd == 10 || cmd == 12 || cmd == 15 || cmd == 19) store32(a, 40 + cmd);
        return 1u;
    };
    EXPECT_EQ(call_guest(gva::EngGetVideoModeCount, {}), 45u);
    EXPECT_EQ(call_guest(gva::EngGetCurrentVideoMode, {}), 50u);
    EXPECT_EQ(call_guest(gva::EngDeviceGetWord12, {}), 52u);
    EXPECT_EQ(call_guest(gva::EngGetCurrentAdapter, {}), 55u);
    EXPECT_EQ(call_guest(gva::EngDeviceGetWord19, {}), 59u);
    EXPECT_EQ(call_guest(gva::EngGetAdapterCount, {}), 1u) << "success without a write leaves the preset 1";
    // Drops the getters' calls, whose a holds an address that the test does not know.
    calls.clear();
    EXPECT_EQ(call_guest(gva::EngGetVideoModeInfo, {kRecord, 3}), kRecord);
    EXPECT_EQ(call_guest(gva::EngSetVideoMode, {4}), 1u);
    EXPECT_EQ(call_guest(gva::EngDeviceSetWord8, {7}), 1u);
    EXPECT_EQ(call_guest(gva::EngGetAdapterInfo, {kRecord, 1}), kRecord);
    EXPECT_EQ(call_guest(gva::EngSetAdapter, {2}), 1u);
    // A record address travels in a and an index or value in c, while b stays 0: asking for mode 3
    // sends {6, kRecord, 0, 3}.
    const std::vector<std::vector<uint32_t>> expected = {
        {6, kRecord, 0, 3}, {7, 0, 0, 4}, {8, 0, 0, 7}, {14, kRecord, 0, 1}, {16, 0, 0, 2}};
    // Must stop the test on a mismatch, because the loop below uses the number of calls to index
    // the expected list.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ((std::vector<uint32_t>{calls[i].cmd, calls[i].a, calls[i].b, calls[i].c}), expected[i]);
    EXPECT_EQ(call_guest(gva::EngGetReservedWord, {}), 0u);
    EXPECT_EQ(pending_error(), kNoError);
}
}  // namespace
