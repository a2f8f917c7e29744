#pragma once
// Fixture of the flow tests that need tasks: the real task list and task fibers (the host's
// fiber hooks with the system library's fibers under them, records from the guest heap) under
// a test main loop that runs one scheduler pass per simulated frame; a tick count the test
// moves; the engine's random generator scripted, so RandomBelow and FlowRandomNext draw the
// values the test queues; and a CallLog for recording fakes with canned answers.
//
// Task bodies are host lambdas run on the task's fiber; inside one, wait(n) is TaskWait(n).
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <vector>

#include "tests/title/flow/flow_fixture.h"

class FlowTaskTest : public FlowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // TaskCreate with a non-zero label: a task with the key running body; its record, or 0.
    GuestVa create_task(int32_t key, std::function<void()> body, uint32_t flags = 0);
    // One frame of the main loop: TaskRunFrame.
    void frame();
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // The frames run so far; a body reads it to log when it ran (the first frame is 1).
    int frame_number() const { return frame_no_; }

    // Inside a task body: TaskWait(count), returning when the scheduler resumes the task.
    static void wait(int32_t count);
    // A cdecl call that serves inside task bodies as well as outside (the balanced-call helpers
    // keep one record of the call in progress, which a task switch would mix up): the stack is
    // checked balanced on return; eax.
    static uint32_t task_call(GuestVa routine, std::initializer_list<uint32_t> args);

    // The TaskList words.
    static GuestVa head();
    static uint32_t count();
    // Keys of the list from head to tail.
    static std::vector<int32_t> keys();

    // The system tick count in milliseconds that SysGetTickCount answers.
    uint32_t now = 1000;
    // The outputs the engine's generator gives next; an empty queue is a test failure.
    std::deque<uint32_t> randoms;
    // Recording fakes; SysSleep, SysGetTickCount and EngRandomNext are already in it.
    CallLog log;

private:
    int frame_no_ = 0;
};
