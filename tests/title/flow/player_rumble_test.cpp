/*
 * Runs the guest rumble routines over fakes of the pad calls and checks which motor starts come
 * out. The tests set the option word and the player's pad word in guest memory, then call a
 * routine. The pad fakes answer from that memory and from motor0, while the PadSetRumble fake
 * fills starts. SetUp gives each test a working pad 2, so a test changes just what it wants to
 * break.
 */
#include <array>
#include <vector>

#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"

namespace {
constexpr GuestVa kOptions = 0x389BD4;
constexpr GuestVa kPlayer = kScratch;
constexpr GuestVa kLight = 0x249324, kMedium = 0x24932C, kStrong = 0x249334, kFixed = 0x24933C;

struct MotorStart {
    uint32_t pad, motor, pattern, param, priority;
    bool operator==(const MotorStart&) const = default;
};

class PlayerRumbleTest : public FlowTest {
protected:
    std::array<uint32_t, 4> motor0 = {1, 1, 1, 1};  // PadIsMotorAvailable(pad, 0) per pad
    std::vector<MotorStart> starts;
    CallLog log;
    ScopedFake* set_rumble = nullptr;

    void SetUp() override {
        FlowTest::SetUp();
        store32(kOptions, 8);
        store32(kPlayer + 692, 2);
        // Word 692 of the player holds its pad number, and 0xFFFFFFFF there means no pad.
        log.fake(gva::PlayerIsControlled, [](const CallLog::Call& c) { return load32(c.arg[0] + 692) != 0xFFFFFFFF ? 1u : 0u; });
        log.fake(gva::PadIsMotorAvailable, [this](const CallLog::Call& c) { return c.arg[1] == 0 ? motor0[c.arg[0]] : 1u; });
        log.fake(gva::PadStopAllRumble);
        set_rumble = new ScopedFake(gva::PadSetRumble, [this] {
            // On entry esp points at the return address, so the five arguments lie at esp + 4 to
            // esp + 20.
            starts.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), load32(cpu.esp + 16),
                              load32(cpu.esp + 20)});
            ret();
        });
    }
    void TearDown() override { delete set_rumble; }

    // One successful rumble starts motor 0, then motor 1, with the same pattern and param at
    // priority 255.
    std::vector<MotorStart> both(uint32_t pad, uint32_t pattern, uint32_t param) const {
        return {{pad, 0, pattern, param, 255}, {pad, 1, pattern, param, 255}};
    }
};

TEST_F(PlayerRumbleTest, PatternByStrengthComparedUnsigned) {
    const struct {
        // Light runs up to 8, medium from 9 to 11, strong from 12. Compared as signed, 0xFFFFFFFF
        // would be -1 and come out light.
        uint32_t strength, pattern;
    } cases[] = {{0, kLight}, {8, kLight}, {9, kMedium}, {11, kMedium}, {12, kStrong}, {0xFFFFFFFF, kStrong}};
    for (const auto& c : cases) {
        starts.clear();
        call_guest_v(gva::RumbleForPlayer, {kPlayer, c.strength});
        EXPECT_EQ(starts, both(2, c.pattern, 7)) << c.strength;
    }
    starts.clear();
    call_guest_v(gva::RumbleForPlayerFixed, {kPlayer});
    EXPECT_EQ(starts, both(2, kFixed, 55));
}

TEST_F(PlayerRumbleTest, NothingWithoutOptionPadOrMotor) {
    store32(kOptions, 0xFFFFFFF7);  // every bit but the rumble one
    call_guest_v(gva::RumbleForPlayer, {kPlayer, 12});
    call_guest_v(gva::RumbleForPlayerFixed, {kPlayer});
    EXPECT_TRUE(log.calls().empty());

    store32(kOptions, 8);
    store32(kPlayer + 692, 0xFFFFFFFF);
    call_guest_v(gva::RumbleForPlayer, {kPlayer, 12});
    call_guest_v(gva::RumbleForPlayerFixed, {kPlayer});
    EXPECT_EQ(log.count(gva::PadIsMotorAvailable), 0u);

    store32(kPlayer + 692, 1);
    motor0[1] = 0;  // motor 1 could run, but motor 0's word decides
    call_guest_v(gva::RumbleForPlayer, {kPlayer, 12});
    EXPECT_TRUE(starts.empty());
    // The log is not cleared in this test, so a count of 1 also shows that motor 1 was never asked
    // about.
    EXPECT_EQ(log.count(gva::PadIsMotorAvailable), 1u);
}

TEST_F(PlayerRumbleTest, RumblePadChecksPatternAndPadUnsigned) {
    call_guest_v(gva::RumblePad, {0, 0, 7});             // no pattern
    call_guest_v(gva::RumblePad, {4, kLight, 7});        // beyond the pads
    call_guest_v(gva::RumblePad, {0xFFFFFFFF, kLight, 7});  // -1 is beyond them, unsigned
    EXPECT_TRUE(log.calls().empty());
    EXPECT_TRUE(starts.empty());
    call_guest_v(gva::RumblePad, {3, 0x1234, 0xABCD});
    EXPECT_EQ(starts, both(3, 0x1234, 0xABCD));
}

TEST_F(PlayerRumbleTest, GetPlayerPadAndResetAll) {
    EXPECT_EQ(call_guest(gva::GetPlayerPad, {kPlayer}), 2u);
    call_guest_v(gva::ResetAllPadRumble, {});
    auto resets = log.calls_of(gva::PadStopAllRumble);
    ASSERT_EQ(resets.size(), 4u);
    for (uint32_t pad = 0; pad < 4; ++pad) EXPECT_EQ(resets[pad].arg[0], pad);
}
}  // namespace
