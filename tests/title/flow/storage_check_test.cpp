/*
 * Runs the storage space screen in a task of its own and follows it until it returns. The screen
 * starts a monitor task that measures the free space and leaves the results in guest globals; the
 * screen reads them, draws a notice while space is short, and looks at the pads for a launch or a
 * continue. The fakes answer from the fixture's fields, so a test can change the free space, the
 * video standard or the buttons between frames. A last test calls the screen directly, with task
 * creation refused.
 */
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_task_fixture.h"
#include "title/console/system/system_names.h"
#include "title/files/save_names.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"
#include "title/text/text_names.h"
#include "title/screens/screens_b_names.h"

namespace {
constexpr GuestVa kLine = 0x338E98, kStatus = 0x338FA0, kFreeBytes0 = 0x338FA8, kFreeBlocks0 = 0x338FAC;
constexpr GuestVa kMonitorTask = 0x338FB0;
// Texts lie in slots of 0x40 bytes by id less 300, so id 308 is at kTexts + 0x200. GetTextForm1
// computes the same address.
constexpr GuestVa kTexts = kScratch + 0x1000;
constexpr uint32_t kBlock = 16384;

class StorageCheckTest : public FlowTaskTest {
protected:
    uint32_t free_bytes = 11 * kBlock;
    uint32_t changed = 0;
    uint32_t ntsc = 1;
    // Button mask per pad, indexed by the pad number the screen asks for.
    std::array<uint32_t, 4> masks{};
    bool returned = false;
    std::vector<std::pair<float, std::string>> lines;  // y and text of every notice line

    void SetUp() override {
        // The range runs from the line buffer through the monitor task word, so no result of an
        // earlier screen is taken for a current one.
        FlowTaskTest::SetUp();
        // The screen's globals as the image holds them: no line, no status, no monitor task.
        test_guest_clear(kLine, kMonitorTask + 4 - kLine);
        put_text(0x24913C, "storage");
        for (uint32_t id : {308u, 309u, 316u, 317u}) put_text(kTexts + 0x40 * (id - 300), "t" + std::to_string(id));
        put_text(kTexts + 0x40 * 10, "free %u");
        put_text(kTexts + 0x40 * 19, "ntsc %u");
        put_text(kTexts + 0x40 * 20, "pal %u");
        log.fake(gva::RequestStorageRescan);
        log.fake(gva::RescanStorageDevices);
        log.fake(gva::ClearUnitChangeFlag);
        log.fake(gva::GetUnitChangeFlag, [this](const CallLog::Call&) { return changed; });
        log.fake(gva::UnitReadyCode, 2);
        log.fake(gva::GetUnitFreeBytes, [this](const CallLog::Call&) { return free_bytes; });
        log.fake(gva::OpenScreen);
        log.fake(gva::GetTextForm1, [](const CallLog::Call& c) { return kTexts + 0x40 * (c.arg[0] - 300); });
        log.fake(gva::IsVideoNtsc, [this](const CallLog::Call&) { return ntsc; });
        log.fake(gva::LayoutText, [this](const CallLog::Call& c) {
            // The y position arrives as the bits of a float in an integer argument, so it is
            // copied rather than converted.
            float y;
            std::memcpy(&y, &c.arg[1], 4);
            lines.push_back({y, text_at(c.arg[2])});
            return 0u;
        });
        log.fake(gva::PadGetButtonMask, [this](const CallLog::Call& c) { return masks[c.arg[0]]; });
        log.fake(gva::GetStorageUnitFlag, 0x80);
        log.fake(gva::GetStorageUnitInfo, [](const CallLog::Call& c) {
            // The 4 written here is what makes the last word of the launch record 11 - 4 = 7.
            store32(c.arg[1], 4);
            return 0u;
        });
        log.fake(gva::SysLaunch, 0, 8);
        create_task(5, [this] {
            task_call(gva::StorageSpaceScreen, {});
            // Set once the screen has returned, which lets the tests tell leaving from waiting.
            returned = true;
        });
    }
};

TEST_F(StorageCheckTest, ElevenFreeBlocksKeepTheNoticeUntilMoreAppear) {
    frame();  // the screen starts the monitor, which completes its first sweep
    EXPECT_EQ(log.count(gva::LayoutText), 0u);
    EXPECT_EQ(load32(kStatus), 1u | 2u | 4u);  // the task counts 11 as enough
    EXPECT_EQ(load32(kFreeBlocks0), 11u);
    ASSERT_NE(load32(kMonitorTask), 0u);

    // The monitor's figures from the first frame are acted on in this one, which is why nothing
    // was drawn before.
    frame();
    EXPECT_FALSE(returned);  // the screen wants more than 11
    EXPECT_EQ(log.count(gva::OpenScreen), 1u);
    EXPECT_EQ(log.calls_of(gva::OpenScreen)[0].arg[0], 3u);
    const std::vector<std::pair<float, std::string>> notice = {
        {200.0f, "t308"}, {215.0f, "t309"}, {265.0f, "free 11"}, {310.0f, "ntsc 11"}, {380.0f, "t316"}, {395.0f, "t317"}};
    EXPECT_EQ(lines, notice);
    auto first = log.calls_of(gva::LayoutText)[0];
    EXPECT_EQ(first.arg[3], 0u);  // colour selector

    ntsc = 0;
    lines.clear();
    frame();
    EXPECT_EQ(lines[3].second, "pal 11");
    EXPECT_EQ(log.count(gva::OpenScreen), 1u);  // opened once

    // Later sweeps measure again only when the unit is marked changed.
    free_bytes = 12 * kBlock;
    // The larger figure is not seen yet: changed is still 0, so the block count stays at 11.
    frame();
    EXPECT_EQ(load32(kFreeBlocks0), 11u);
    changed = 1;
    // Allows for one frame to measure the 12 blocks and another for the screen to act on them. On
    // leaving, the screen must also remove its monitor, the task with key 91.
    frames(2);
    EXPECT_TRUE(returned);
    EXPECT_EQ(load32(kMonitorTask), 0u);
    for (int32_t key : keys()) EXPECT_NE(key, 91);
    EXPECT_EQ(log.count(gva::RescanStorageDevices), 1u);
}

TEST_F(StorageCheckTest, AmpleSpaceLeavesWithoutDrawing) {
    // 819200000 / 16384 = 50000 blocks, far above the limit, so the screen leaves before it opens
    // anything.
    free_bytes = 819200000;
    frames(3);
    EXPECT_TRUE(returned);
    EXPECT_EQ(load32(kFreeBytes0), 819200000u);
    EXPECT_EQ(load32(kFreeBlocks0), 50000u);
    EXPECT_EQ(log.count(gva::LayoutText), 0u);
    EXPECT_EQ(log.count(gva::OpenScreen), 0u);
}

TEST_F(StorageCheckTest, LaunchOnEarlierPadsThenContinueWins) {
    // Pad 0 has a launch button. Pad 1 has the same bit 0x02 as well, but its continue is found
    // first, so it launches nothing and pads 2 and 3 are not asked.
    masks = {0x02, 0x41 | 0x82, 0x80, 0x80};
    frames(2);
    EXPECT_FALSE(returned);  // continue noted; the screen waits its frame
    auto launches = log.calls_of(gva::SysLaunch);
    ASSERT_EQ(launches.size(), 1u);  // pad 0 only: pad 1's continue stops the look
    EXPECT_EQ(launches[0].arg[0], 0u);
    const GuestVa record = launches[0].arg[1];
    EXPECT_EQ(load32(record + 0), 2u);
    EXPECT_EQ(load32(record + 4), 0u);
    EXPECT_EQ(load32(record + 8), 0xFFFFFF80u);  // the flag byte sign-extended
    EXPECT_EQ(load32(record + 12), 7u);          // 11 - 4 free blocks
    auto pads = log.calls_of(gva::PadGetButtonMask);
    // Pad 0 is asked twice, for continue and for launch, and pad 1 once, so the third question is
    // the one that stops the look.
    ASSERT_EQ(pads.size(), 3u);
    EXPECT_EQ(pads[2].arg[0], 1u);
    frame();
    EXPECT_TRUE(returned);
}

TEST_F(StorageCheckTest, LongNoticeTextIsCutToTheLine) {
    // The 300 characters run on over the slots after id 319, the "pal" text among them. That does
    // no harm here, because ntsc stays 1 and the pass does not use that text.
    put_text(kTexts + 0x40 * 19, std::string(300, 'n'));  // the last line formatted in a pass
    frames(2);
    // 255 characters and the terminator fill the 256 bytes of the line.
    EXPECT_EQ(text_at(kLine), std::string(255, 'n'));
    EXPECT_EQ(load32(kLine + 256), 11 * kBlock);  // the bytes-needed word after the line
}

TEST_F(StorageCheckTest, NoMonitorTaskLeavesAtOnce) {
    // No frame is run in this test, so the task from SetUp does not start and the direct call
    // below is the only use of the screen.
    ScopedFake refuse(gva::TaskCreate, [] {
        answer_eax(0);
        ret();
    });
    task_call(gva::StorageSpaceScreen, {});  // outside any task: a wait would fail here
    EXPECT_EQ(load32(kMonitorTask), 0u);
    EXPECT_EQ(log.count(gva::RescanStorageDevices), 1u);
    EXPECT_EQ(log.count(gva::LayoutText), 0u);
}
}  // namespace
