// The task list and its scheduler pass over real task fibers: bodies log the frame and key they
// ran with, and the test main loop runs one pass per frame.
#include <utility>
#include <vector>

#include "host/core/guest_heap.h"
#include "host/core/title_hooks.h"
#include "tests/title/flow/flow_task_fixture.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"

namespace {
constexpr uint32_t kAlwaysRun = 1;
constexpr uint32_t kRecordSoloMark = 12;
constexpr GuestVa kFiberNodeHead = 0x339B14;

class TaskListTest : public FlowTaskTest {
protected:
    // {key, frame} of every run of a logging body, in order.
    std::vector<std::pair<int32_t, int>> runs;

    // A body that logs each turn and waits one frame, for ever.
    std::function<void()> looping(int32_t key) {
        return [this, key] {
            for (;;) {
                runs.push_back({key, frame_number()});
                wait(1);
            }
        };
    }
    // A body that logs once and returns.
    std::function<void()> once(int32_t key) {
        return [this, key] { runs.push_back({key, frame_number()}); };
    }
    std::vector<int32_t> keys_run_in(int frame) const {
        std::vector<int32_t> v;
        for (const auto& [key, f] : runs)
            if (f == frame) v.push_back(key);
        return v;
    }
    std::vector<int> frames_of(int32_t key) const {
        std::vector<int> v;
        for (const auto& [k, f] : runs)
            if (k == key) v.push_back(f);
        return v;
    }
    static uint32_t exists(int32_t key) { return task_call(gva::TaskExists, {static_cast<uint32_t>(key)}); }
};

TEST_F(TaskListTest, TwentyTasksRefuseTheTwentyFirstUntilAPassRemovesAFinishedOne) {
    ASSERT_NE(create_task(1, once(1)), 0u);
    for (int32_t key = 2; key <= 20; ++key) ASSERT_NE(create_task(key, looping(key)), 0u);
    EXPECT_EQ(count(), 20u);
    EXPECT_EQ(create_task(30, once(30)), 0u);
    frame();  // key 1 runs and returns; its record stays until the next pass steps it
    EXPECT_EQ(create_task(30, once(30)), 0u);
    EXPECT_EQ(exists(1), 1u);
    frame();
    EXPECT_EQ(exists(1), 0u);
    EXPECT_EQ(count(), 19u);
    EXPECT_NE(create_task(30, once(30)), 0u);
    EXPECT_EQ(count(), 20u);
}

TEST_F(TaskListTest, CreateRefusesAMissingLabelOrBodyAndAFailedAllocation) {
    EXPECT_EQ(call_guest(gva::TaskCreate, {0, 5, 0, 0x150800, 0}), 0u);
    EXPECT_EQ(call_guest(gva::TaskCreate, {0x150900, 5, 0, 0, 0}), 0u);
    {
        CallLog refuse;
        refuse.fake(gva::TitleAlloc, 0);
        EXPECT_EQ(create_task(5, once(5)), 0u);
        ASSERT_EQ(refuse.count(gva::TitleAlloc), 1u);
        EXPECT_EQ(refuse.calls()[0].arg[1], 24u);  // only the size matters
    }
    EXPECT_EQ(head(), 0u);
    EXPECT_EQ(count(), 0u);
}

// A task whose fiber cannot be made would never run yet hold its key for good: it is undone.
TEST_F(TaskListTest, CreateAnswersZeroAndFreesAllWhenTheFiberCannotBeMade) {
    wrapped_routine_install(WrappedRoutine::CreateFiber, [] {
        answer_eax(0);
        ret(12);
    });
    std::vector<GuestVa> given;
    CallLog allocs;
    allocs.fake(gva::TitleAlloc, [&given](const CallLog::Call& c) {
        const GuestVa block = heap_alloc(c.arg[1], 16);
        given.push_back(block);
        return block;
    });
    EXPECT_EQ(create_task(5, once(5)), 0u);
    EXPECT_EQ(head(), 0u);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(load32(kFiberNodeHead), 0u);
    ASSERT_EQ(given.size(), 3u);  // record, fiber node, its link
    for (const GuestVa block : given) {
        GuestHeapBlock b;
        ASSERT_TRUE(heap_find_block(block, &b));
        EXPECT_TRUE(b.freed);
    }
    EXPECT_EQ(exists(5), 0u);
}

TEST_F(TaskListTest, TasksRunInKeyOrderWithEqualKeysInCreationOrder) {
    const GuestVa first9 = create_task(9, looping(91));
    create_task(2, looping(2));
    create_task(9, looping(92));
    create_task(16, looping(16));
    EXPECT_EQ(keys(), (std::vector<int32_t>{2, 9, 9, 16}));
    frames(2);
    for (int f = 1; f <= 2; ++f) EXPECT_EQ(keys_run_in(f), (std::vector<int32_t>{2, 91, 92, 16})) << f;
    EXPECT_EQ(call_guest(gva::TaskFindByKey, {9}), first9);
    EXPECT_EQ(call_guest(gva::TaskFindByKey, {3}), 0u);
    EXPECT_EQ(exists(9), 1u);
    EXPECT_EQ(exists(3), 0u);
}

TEST_F(TaskListTest, WaitResumesOnTheCountthFrameAfterAndCountsBelowOneAsOne) {
    const std::pair<int32_t, int> cases[] = {{1, 2}, {0, 2}, {-3, 2}, {3, 4}};
    for (const auto& [n, resumed] : cases) {
        create_task(10, [this, n = n] {
            wait(n);
            runs.push_back({n, frame_number()});
        });
    }
    frames(5);
    for (const auto& [n, resumed] : cases) EXPECT_EQ(frames_of(n), std::vector<int>{resumed}) << n;
    EXPECT_EQ(count(), 0u);
}

// A finished task is in the list until the next pass steps it, so a task waiting for it sees
// it gone one frame later when it comes after it, two frames later when it comes before it.
TEST_F(TaskListTest, AFinishedTaskIsFoundUntilTheNextPassStepsIt) {
    for (const int32_t waiter : {8, 10}) {
        SCOPED_TRACE(waiter);
        runs.clear();
        create_task(9, once(9));
        create_task(waiter, [this, waiter] {
            while (exists(9)) wait(1);
            runs.push_back({waiter, frame_number()});
        });
        const int start = frame_number();
        frames(4);
        EXPECT_EQ(frames_of(9), std::vector<int>{start + 1});
        EXPECT_EQ(frames_of(waiter), std::vector<int>{start + (waiter < 9 ? 3 : 2)});
        EXPECT_EQ(count(), 0u);
    }
}

TEST_F(TaskListTest, ASuspendedTaskKeepsItsCountUntilResumed) {
    create_task(4, [this] {
        wait(5);
        runs.push_back({4, frame_number()});
    });
    frames(3);  // waits from frame 1; frames 2 and 3 leave 3
    EXPECT_EQ(call_guest(gva::TaskSuspendByKey, {4}), 1u);
    frames(5);
    EXPECT_EQ(call_guest(gva::TaskResumeByKey, {4}), 1u);
    frames(5);
    EXPECT_EQ(frames_of(4), std::vector<int>{11});
}

TEST_F(TaskListTest, SoloModeRunsOnlyTheMarkedTaskAndTheAlwaysRunOnes) {
    create_task(3, looping(3));
    create_task(4, looping(4), kAlwaysRun);
    const GuestVa solo = create_task(5, [this] {
        for (;;) {
            runs.push_back({5, frame_number()});
            if (frame_number() == 2) task_call(gva::TaskSetSolo, {1});
            wait(1);
        }
    });
    create_task(7, looping(7));
    frames(3);
    EXPECT_EQ(keys_run_in(1), (std::vector<int32_t>{3, 4, 5, 7}));
    EXPECT_EQ(keys_run_in(2), (std::vector<int32_t>{3, 4, 5}));  // from the call on
    EXPECT_EQ(keys_run_in(3), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(call_guest(gva::TaskIsSolo, {}), 1u);

    call_guest_v(gva::TaskRunAllThisPass, {});
    frames(2);
    EXPECT_EQ(keys_run_in(4), (std::vector<int32_t>{3, 4, 5, 7}));
    EXPECT_EQ(keys_run_in(5), (std::vector<int32_t>{4, 5}));

    call_guest_v(gva::TaskSetSolo, {0});
    EXPECT_EQ(load32(solo + kRecordSoloMark), 0u);
    EXPECT_EQ(call_guest(gva::TaskIsSolo, {}), 0u);
    frame();
    EXPECT_EQ(keys_run_in(6), (std::vector<int32_t>{3, 4, 5, 7}));

    // Outside a pass, turning it on marks nothing: only the always-run task is stepped.
    call_guest_v(gva::TaskSetSolo, {1});
    frame();
    EXPECT_EQ(keys_run_in(7), std::vector<int32_t>{4});
}

TEST_F(TaskListTest, SuspendByKeySuspendsTheFirstSuspendableMatchAndEndsTheCallersTurn) {
    std::vector<uint32_t> answers;
    create_task(1, [this, &answers] {
        answers.push_back(task_call(gva::TaskSuspendByKey, {9}));
        runs.push_back({1, frame_number()});
        answers.push_back(task_call(gva::TaskSuspendByKey, {4}));
        answers.push_back(task_call(gva::TaskSuspendByKey, {6}));
        for (;;) {
            wait(1);
            runs.push_back({1, frame_number()});
        }
    });
    create_task(4, looping(4), kAlwaysRun);
    create_task(9, looping(91));
    create_task(9, looping(92));
    frames(2);
    // The suspension ended task 1's turn: it went on in the next frame, and 91 was skipped
    // from the frame of the call.
    EXPECT_EQ(answers, (std::vector<uint32_t>{1, 0, 0}));
    EXPECT_EQ(frames_of(1), std::vector<int>{2});
    EXPECT_EQ(keys_run_in(1), (std::vector<int32_t>{4, 92}));
    EXPECT_EQ(keys_run_in(2), (std::vector<int32_t>{1, 4, 92}));

    // All of them: the always-run task keeps running; resuming a key resumes every match.
    call_guest_v(gva::TaskSuspendAll, {});
    frame();
    EXPECT_EQ(keys_run_in(3), std::vector<int32_t>{4});
    EXPECT_EQ(call_guest(gva::TaskResumeByKey, {9}), 1u);
    EXPECT_EQ(call_guest(gva::TaskResumeByKey, {77}), 1u);
    frame();
    EXPECT_EQ(keys_run_in(4), (std::vector<int32_t>{4, 91, 92}));
    call_guest_v(gva::TaskResumeAll, {});
    frame();
    EXPECT_EQ(keys_run_in(5), (std::vector<int32_t>{1, 4, 91, 92}));
}

TEST_F(TaskListTest, KillByKeyDeletesEveryMatchButTheCaller) {
    std::vector<uint32_t> answers;
    create_task(3, [&answers] {
        answers.push_back(task_call(gva::TaskKillByKey, {9}));
        answers.push_back(task_call(gva::TaskKillByKey, {9}));
        // Its own key: the two others go, the caller stays and the call returns.
        answers.push_back(task_call(gva::TaskKillByKey, {3}));
        for (;;) wait(1);
    });
    create_task(3, looping(3));
    create_task(9, looping(9));
    create_task(3, looping(3));
    create_task(9, looping(9));
    create_task(9, looping(9));
    create_task(12, looping(12));
    frame();
    EXPECT_EQ(answers, (std::vector<uint32_t>{1, 0, 1}));
    EXPECT_EQ(keys(), (std::vector<int32_t>{3, 12}));
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(keys_run_in(1), std::vector<int32_t>{12});
    // Only the caller's fiber node is left beside key 12's.
    int nodes = 0;
    for (GuestVa n = load32(kFiberNodeHead); n != 0; n = load32(n + 32)) ++nodes;
    EXPECT_EQ(nodes, 2);
}

TEST_F(TaskListTest, KillAllFromATaskDeletesEveryOtherTask) {
    const GuestVa caller = create_task(5, [] {
        task_call(gva::TaskKillAll, {});
        for (;;) wait(1);
    });
    for (const int32_t key : {2, 5, 9}) create_task(key, looping(key));
    frame();
    EXPECT_EQ(head(), caller);
    EXPECT_EQ(keys(), std::vector<int32_t>{5});
    EXPECT_EQ(keys_run_in(1), std::vector<int32_t>{2});
    // From the main loop, nothing is refused.
    call_guest_v(gva::TaskKillAll, {});
    EXPECT_EQ(head(), 0u);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(load32(kFiberNodeHead), 0u);
}

// Renamed records keep their places; insertion walks the list as it stands.
TEST_F(TaskListTest, ChangeKeyKeepsListPlaces) {
    create_task(2, looping(2));
    const GuestVa renamed = create_task(9, looping(9));
    create_task(16, looping(16));
    EXPECT_EQ(call_guest(gva::TaskChangeKey, {9, 1}), 1u);
    EXPECT_EQ(call_guest(gva::TaskChangeKey, {9, 1}), 0u);
    EXPECT_EQ(keys(), (std::vector<int32_t>{2, 1, 16}));
    frame();
    EXPECT_EQ(keys_run_in(1), (std::vector<int32_t>{2, 9, 16}));  // logged under their old keys
    create_task(5, looping(5));
    create_task(0, looping(0));
    EXPECT_EQ(keys(), (std::vector<int32_t>{0, 2, 1, 5, 16}));
    EXPECT_EQ(call_guest(gva::TaskFindByKey, {1}), renamed);
    EXPECT_EQ(call_guest(gva::TaskAnyHeld, {}), 0u);
}

// A task created during a pass is stepped in the same pass when it lands after the running one.
TEST_F(TaskListTest, ATaskCreatedDuringAPassRunsInItWhenItLandsAfterTheCreator) {
    create_task(5, [this] {
        create_task(7, once(7));
        create_task(3, once(3));
        for (;;) wait(1);
    });
    frames(2);
    EXPECT_EQ(frames_of(7), std::vector<int>{1});
    EXPECT_EQ(frames_of(3), std::vector<int>{2});
}

TEST_F(TaskListTest, WaitOutsideATaskOnlyGivesUpTheTimeSlice) {
    call_guest_v(gva::TaskWait, {3});
    ASSERT_EQ(log.count(gva::SysSleep), 1u);
    EXPECT_EQ(log.calls_of(gva::SysSleep)[0].arg[0], 0u);
    EXPECT_EQ(log.calls_of(gva::SysSleep)[0].arg[1], 1u);
}

}  // namespace
