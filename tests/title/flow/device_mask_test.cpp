#include <array>

#include "tests/title/flow/flow_fixture.h"
#include "title/files/save_names.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"

namespace {
constexpr GuestVa kDeviceMask = 0x339B28;

class DeviceMaskTest : public FlowTest {
protected:
    std::array<uint32_t, 4> pads{};   // PadGetType per port
    std::array<uint32_t, 9> units{};  // IsStorageUnitMounted per unit 1..8
    CallLog log;

    void SetUp() override {
        FlowTest::SetUp();
        store32(kDeviceMask, 0xDEADBEEF);  // the image's value until the first picture
        log.fake(gva::RequestStorageRescan);
        log.fake(gva::RescanStorageDevices);
        log.fake(gva::PadGetType, [this](const CallLog::Call& c) { return pads[c.arg[0]]; });
        log.fake(gva::IsStorageUnitMounted, [this](const CallLog::Call& c) { return units[c.arg[0]]; });
    }
};

TEST_F(DeviceMaskTest, InitTakesThePictureAfterARescan) {
    pads = {0, 1, 0, 7};
    units[1] = units[8] = 1;
    call_guest(gva::DeviceMaskInit, {});
    EXPECT_EQ(load32(kDeviceMask), 0x80Au | 0x10u);
    auto order = log.order();
    ASSERT_EQ(order.size(), 2u + 4u + 8u);
    EXPECT_EQ(order[0], gva::RequestStorageRescan);
    EXPECT_EQ(order[1], gva::RescanStorageDevices);
    auto asked = log.calls_of(gva::IsStorageUnitMounted);
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(asked[k].arg[0], k + 1);
}

TEST_F(DeviceMaskTest, ReportsOnlyAddedDevices) {
    pads[0] = 1;
    units[1] = 1;
    call_guest(gva::DeviceMaskInit, {});
    ASSERT_EQ(load32(kDeviceMask), 0x011u);

    pads[2] = 1;
    units[3] = 1;
    EXPECT_EQ(call_guest(gva::PollNewDevices, {}), 0x044u);
    EXPECT_EQ(load32(kDeviceMask), 0x055u);

    // No change: 0 both times.
    EXPECT_EQ(call_guest(gva::PollNewDevices, {}), 0u);
    EXPECT_EQ(call_guest(gva::PollNewDevices, {}), 0u);
    EXPECT_EQ(load32(kDeviceMask), 0x055u);

    // A swap in one port (another device type) is no change.
    pads[2] = 3;
    EXPECT_EQ(call_guest(gva::PollNewDevices, {}), 0u);

    // Unplugging unit 1: stored but not reported; plugging it back is reported again.
    units[1] = 0;
    EXPECT_EQ(call_guest(gva::PollNewDevices, {}), 0u);
    EXPECT_EQ(load32(kDeviceMask), 0x045u);
    units[1] = 1;
    EXPECT_EQ(call_guest(gva::PollNewDevices, {}), 0x010u);
}

// The resume entries continue PollNewDevices on its own frame: the test builds that frame
// (ebp-4 unit, -8 new mask, -12 index, -16 added, -20 mask being built, -24 bit) in a routine
// standing in for PollNewDevices and jumps into the entry as the dispatch table would.
TEST_F(DeviceMaskTest, ResumeEntriesFinishTheStorageLoop) {
    units[5] = 1;
    const struct {
        GuestVa entry;
        uint32_t mask;
    } cases[] = {
        {gva::DeviceMaskChangedResumeBit, 0x001u | 0x040u | 0x100u},  // unit 3 (index 2) set first
        {gva::DeviceMaskChangedResumeStep, 0x001u | 0x100u},
    };
    for (const auto& c : cases) {
        store32(kDeviceMask, 0);
        log.clear();
        ScopedFake frame(gva::PollNewDevices, [&c] {
            frame_enter(24);
            store32(cpu.ebp - 4, 3);
            store32(cpu.ebp - 12, 2);
            store32(cpu.ebp - 20, 0x001);
            jump(c.entry);
        });
        EXPECT_EQ(call_guest(gva::PollNewDevices, {}), c.mask) << std::hex << c.entry;
        EXPECT_EQ(load32(kDeviceMask), c.mask);
        auto asked = log.calls_of(gva::IsStorageUnitMounted);
        ASSERT_EQ(asked.size(), 5u);
        EXPECT_EQ(asked[0].arg[0], 4u);
        EXPECT_EQ(log.count(gva::RequestStorageRescan), 0u);
    }
}
}  // namespace
