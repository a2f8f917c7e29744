// The first screen-effect start of a run under the real task list: it pauses the capture task
// (key 60), which then sits out the passes until something resumes it.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_task_fixture.h"
#include "title/flow/flow_names.h"
#include "title/screens/screen_effect_names.h"

using namespace screen_effect;

namespace {
TEST_F(FlowTaskTest, TheFirstStartPausesTheCaptureTaskUntilResumed) {
    test_guest_clear(kCaptureRecords, 0x40);
    test_guest_clear(kRecords, kRecordBytes);
    store32(kRecords + kMode, 7);   // no start work
    log.fake(gva::ScreenEffectGetStarted, [](const CallLog::Call&) { return load32(kCaptureArmed); });
    log.fake(gva::ScreenEffectSetStarted, [](const CallLog::Call& c) { return store32(kCaptureArmed, c.arg[0]), 0u; });
    log.fake(gva::ScreenEffectIsCaptureRequested, [](const CallLog::Call&) { return load32(kCaptureRequest); });
    log.fake(gva::ScreenEffectSetCaptureRequest,
             [](const CallLog::Call& c) { return store32(kCaptureRequest, c.arg[0]), 0u; });

    std::vector<std::string> events;
    create_task(kCaptureTaskKey, [&] {
        for (;;) {
            events.push_back("capture " + std::to_string(frame_number()));
            wait(1);
        }
    });
    create_task(61, [&] {
        events.push_back("start " + std::to_string(frame_number()));
        task_call(gva::BeginScreenEffect, {0});
        events.push_back("started request " + std::to_string(load32(kCaptureRequest)));
        wait(1);
        wait(1);
        events.push_back("resume " + std::to_string(frame_number()));
        task_call(gva::TaskResumeByKey, {kCaptureTaskKey});
        for (;;) wait(1);
    });
    frames(5);
    // The capture task, paused by the first start, runs again only once resumed.
    EXPECT_EQ(events, (std::vector<std::string>{"capture 1", "start 1", "started request 1", "resume 4",
                                                "capture 5"}));
    EXPECT_EQ(load32(kRecords + kShown), 1u);
    EXPECT_EQ(load32(kRecords + kState), 2u);
    EXPECT_EQ(load32(kCaptureArmed), 1u);
}
}  // namespace
