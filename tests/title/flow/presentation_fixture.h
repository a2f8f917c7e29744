#pragma once
// Fixture of the match presentation tasks: the real task list and flow globals under the test
// main loop, a task running one of the title's task bodies, and recording fakes that answer
// floats on the x87 stack or note the frame they were called in.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tests/title/flow/flow_task_fixture.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/flow/presentation_names.h"

class PresentationTest : public FlowTaskTest {
protected:
    // The frame in which the running body returned, 0 while it runs.
    int ended = 0;

    void SetUp() override {
        FlowTaskTest::SetUp();
        store32(flow_block::kRefreshRate, 60);
    }
    // A task of the key whose body is the title routine; notes when it returns.
    GuestVa start(int32_t key, GuestVa routine) {
        ended = 0;
        return create_task(key, [this, routine] {
            task_call(routine, {});
            ended = frame_number();
        });
    }
    // Frames until the body has returned, at most limit.
    void run_until_ended(int limit = 100000) {
        for (int i = 0; i < limit && ended == 0; ++i) frame();
    }
    // A fake whose float answer is on the x87 stack (and nothing in eax).
    void fake_float(GuestVa va, std::function<double()> value) {
        log.fake_doing(va, [value](const CallLog::Call&) { fld(value()); });
    }
    // A fake noting the frame of each call; given no answer it answers nothing.
    void fake_frames(GuestVa va, std::vector<int>& frames, std::optional<uint32_t> eax = std::nullopt) {
        log.fake_doing(va, [this, &frames, eax](const CallLog::Call&) {
            frames.push_back(frame_number());
            if (eax) answer_eax(*eax);
        });
    }
    // Stack argument n of the call a fake is serving.
    static uint32_t arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }
};
