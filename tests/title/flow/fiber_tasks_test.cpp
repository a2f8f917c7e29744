// Fiber tasks over the real fiber routines: the host's hooks with the system library's fibers
// under them, records and stacks from the guest heap, the current fiber in a TLS block laid out
// as the start-up lays it out. Task functions are test routines at guest addresses that log
// the scheduler pass they run in and yield as their script says; the test's scheduler pass
// visits every node as the game flow's task pass does and releases a task whose visit gives 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/connect.h"
#include "host/core/dispatch.h"
#include "host/core/fibers.h"
#include "host/core/guest_heap.h"
#include "host/core/title_hooks.h"
#include "host/platform/fiber.h"
#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"
#include "title/description/title_description.h"

GUEST_EXTERN(hook_create_fiber, 0x1D009A)
GUEST_EXTERN(hook_switch_to_fiber, 0x1D0139)

namespace {

constexpr GuestVa kTib = 0x4000;
constexpr GuestVa kTlsBlock = 0x70000;  // the title's TLS index is -4
constexpr GuestVa kPerThreadArea = 0x70200;
constexpr GuestVa kHeapStart = 0x01000000, kHeapEnd = 0x01800000;

constexpr GuestVa kLinkHead = 0x339B0C, kLinkTail = 0x339B10, kNodeHead = 0x339B14, kNodeTail = 0x339B18;
constexpr GuestVa kSchedulerFiber = 0x339B1C, kSchedulerSelf = 0x339B20;

// The test's task routines.
constexpr GuestVa kScriptTask = 0x150000, kSelfTask = 0x150100, kPlainFiber = 0x150200, kRegisterTask = 0x150300;

// FiberNode fields.
constexpr uint32_t kFiber = 0, kWait = 8, kFlags = 20, kLink = 24, kPrev = 28, kNext = 32;

// Script task: argument i; logs {i, pass}, then yields each count of g_scripts[i] in turn,
// logging again after each, and returns.
std::vector<std::vector<int32_t>> g_scripts;
std::vector<std::pair<uint32_t, int>> g_runs;
int g_pass = 0;

void yield(int32_t count, GuestVa ret_va) {
    push32(static_cast<uint32_t>(count));
    call(gva::TaskYield, ret_va);
    pop_args(4);
}

void script_task() {
    const uint32_t i = stack_arg32(0);
    g_runs.push_back({i, g_pass});
    for (const int32_t count : g_scripts[i]) {
        yield(count, kScriptTask);
        g_runs.push_back({i, g_pass});
    }
}

// Self task: tries to delete, pause and resume its own node (the argument) and yields once.
std::vector<uint32_t> g_self_results;
void self_task() {
    const uint32_t node = stack_arg32(0);
    for (const GuestVa r : {gva::DeleteTaskFiber, gva::PauseTaskFiber, gva::ResumeTaskFiber}) {
        push32(node);
        call(r, kSelfTask);
        pop_args(4);
        g_self_results.push_back(cpu.eax);
    }
    yield(1, kSelfTask);
}

// Register task: sets ebx, esi and edi, yields once and records them when it is resumed.
std::vector<uint32_t> g_task_registers;
void register_task() {
    cpu.ebx = 0x1B;
    cpu.esi = 0x15;
    cpu.edi = 0x1D;
    yield(1, kRegisterTask);
    g_task_registers = {cpu.ebx, cpu.esi, cpu.edi};
}

// A fiber that is no task: yields, records that it came back, and switches to the scheduler.
bool g_plain_returned = false;
void plain_fiber() {
    yield(2, kPlainFiber);
    g_plain_returned = true;
    push32(load32(kSchedulerFiber));
    call(gva::hook_switch_to_fiber, kPlainFiber);
}

// The library's fiber creation, recorded.
struct CreateCall {
    uint32_t stack, start, param;
};
std::vector<CreateCall> g_creates;
bool g_refuse_create = false;
void recording_create() {
    g_creates.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2)});
    if (g_refuse_create) {
        answer_eax(0);
        ret(12);
        return;
    }
    guest::system::create_fiber();
}

class TaskFibers : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        test_guest_clear(kTlsBlock, 0x1000);
        test_guest_clear(kLinkHead, 0x20);
        cpu.fs_base = kTib;
        store32(kTib + 4, kTlsBlock + 16);
        title_connect();  // the TLS index slot among the rest
        store32(kTitleTlsIndexVa, static_cast<uint32_t>(-4));
        store32(kTlsBlock, kPerThreadArea);
        store32(kProcessHeapWordVa, 0x00ABC000);
        guest_heap().configure(kHeapStart, kHeapEnd, true);
        g_scripts.clear();
        g_runs.clear();
        g_self_results.clear();
        g_creates.clear();
        g_refuse_create = false;
        g_plain_returned = false;
        g_pass = 0;
        title_hooks_reset();
        guest::system::fibers_install();
        wrapped_routine_install(WrappedRoutine::CreateFiber, recording_create);
        dispatch_replace(kScriptTask, script_task);
        dispatch_replace(kSelfTask, self_task);
        dispatch_replace(kPlainFiber, plain_fiber);
        dispatch_replace(kRegisterTask, register_task);
        g_task_registers.clear();
        sleeps.fake(gva::SysSleep, 0, 8);
        scheduler = call_guest(gva::InitTaskScheduler, {});
        ASSERT_NE(scheduler, 0u);
    }
    void TearDown() override {
        fiber_registry_reset();
        fiber_convert_back();
        for (unsigned i = 0; i < static_cast<unsigned>(WrappedRoutine::Count); ++i)
            wrapped_routine_install(static_cast<WrappedRoutine>(i), nullptr);
        for (GuestVa va : {kScriptTask, kSelfTask, kPlainFiber, kRegisterTask}) dispatch_replace(va, nullptr);
    }

    GuestVa create(GuestVa function, uint32_t argument) {
        const GuestVa node = call_guest(gva::CreateTaskFiber, {function, argument});
        if (node) tasks.push_back(node);
        return node;
    }
    GuestVa create_script(std::vector<int32_t> counts) {
        g_scripts.push_back(std::move(counts));
        return create(kScriptTask, static_cast<uint32_t>(g_scripts.size() - 1));
    }

    // One scheduler pass: every task visited once, a finished one released.
    void pass() {
        ++g_pass;
        for (size_t i = 0; i < tasks.size();) {
            if (call_guest(gva::StepTaskFiber, {tasks[i]}) == 0) {
                call_guest_v(gva::FreeTaskFiber, {tasks[i]});
                tasks.erase(tasks.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }

    // The passes in which task i ran, in order.
    static std::vector<int> runs_of(uint32_t i) {
        std::vector<int> v;
        for (const auto& [task, p] : g_runs)
            if (task == i) v.push_back(p);
        return v;
    }

    static bool fiber_alive(GuestVa fiber) {
        const GuestFiberEntry* e = fiber_registry_find(fiber);
        return e && e->host;
    }

    CallLog sleeps;
    GuestVa scheduler = 0;
    std::vector<GuestVa> tasks;
};

TEST_F(TaskFibers, YieldsResumeAfterTheirCountOfPasses) {
    const std::pair<int32_t, int> cases[] = {{1, 1}, {3, 3}, {0, 1}, {-5, 1}};
    std::vector<GuestVa> nodes;
    for (const auto& [count, later] : cases) nodes.push_back(create_script({count}));
    for (int i = 0; i < 6; ++i) pass();
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(runs_of(i), (std::vector<int>{1, 1 + cases[i].second}));
    }
    EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(load32(kNodeHead), 0u);
    EXPECT_EQ(load32(kLinkHead), 0u);
    // Every yield passed through the zero-length alertable sleep.
    ASSERT_EQ(sleeps.count(gva::SysSleep), 4u);
    for (const auto& c : sleeps.calls()) EXPECT_EQ(std::make_pair(c.arg[0], c.arg[1]), std::make_pair(0u, 1u));
    // Each task asked for a 64 KB stack starting in the task entry with its node.
    ASSERT_EQ(g_creates.size(), 4u);
    for (size_t i = 0; i < g_creates.size(); ++i) {
        EXPECT_EQ(g_creates[i].stack, 0x10000u);
        EXPECT_EQ(g_creates[i].start, gva::TaskFiberEntry);
        EXPECT_EQ(g_creates[i].param, nodes[i]);
    }
}

TEST_F(TaskFibers, APausedTaskKeepsItsCountAndResumesWhereItStopped) {
    const GuestVa node = create_script({3, 1});
    pass();  // runs, yields 3
    pass();  // 2 left
    EXPECT_EQ(load32(node + kWait), 2u);
    EXPECT_EQ(call_guest(gva::PauseTaskFiber, {node}), 1u);
    for (int i = 0; i < 4; ++i) pass();
    EXPECT_EQ(load32(node + kWait), 2u);
    EXPECT_EQ(runs_of(0), std::vector<int>{1});
    EXPECT_EQ(call_guest(gva::ResumeTaskFiber, {node}), 1u);
    EXPECT_EQ(load32(node + kFlags), 0u);
    pass();  // 1 left
    EXPECT_EQ(runs_of(0), std::vector<int>{1});
    pass();  // runs on from its first yield, yields 1
    pass();  // runs on from its second yield and returns
    EXPECT_EQ(runs_of(0), (std::vector<int>{1, 8, 9}));
}

// Scheduler and task each keep their callee-saved registers across the switches between them.
TEST_F(TaskFibers, SwitchesKeepEachSidesRegisters) {
    create(kRegisterTask, 0);
    for (int i = 0; i < 2; ++i) {
        cpu.ebx = 0xB0;
        cpu.esi = 0x50;
        cpu.edi = 0xD0;
        pass();
        EXPECT_EQ(cpu.ebx, 0xB0u);
        EXPECT_EQ(cpu.esi, 0x50u);
        EXPECT_EQ(cpu.edi, 0xD0u);
    }
    EXPECT_EQ(g_task_registers, (std::vector<uint32_t>{0x1B, 0x15, 0x1D}));
}

TEST_F(TaskFibers, ATaskThatReturnsIsDeletedOnTheNextVisit) {
    const GuestVa node = create_script({});
    const GuestVa fiber = load32(node + kFiber);
    ASSERT_TRUE(fiber_alive(fiber));
    EXPECT_EQ(call_guest(gva::StepTaskFiber, {node}), 1u);
    EXPECT_EQ(runs_of(0).size(), 1u);
    EXPECT_EQ(load32(node + kFlags), 4u);
    EXPECT_TRUE(fiber_alive(fiber));
    EXPECT_EQ(call_guest(gva::StepTaskFiber, {node}), 0u);
    EXPECT_FALSE(fiber_alive(fiber));
    call_guest_v(gva::FreeTaskFiber, {node});
    EXPECT_EQ(load32(kNodeHead), 0u);
}

TEST_F(TaskFibers, DeletePauseAndResumeRefuseNodeZeroAndTheRunningFiber) {
    for (const GuestVa r : {gva::DeleteTaskFiber, gva::PauseTaskFiber, gva::ResumeTaskFiber})
        EXPECT_EQ(call_guest(r, {0}), 0u);

    // A task's own node: the task passes its node as its argument.
    const GuestVa node = create(kSelfTask, 0);
    store32(node + 12, node);
    pass();
    EXPECT_EQ(g_self_results, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_TRUE(fiber_alive(load32(node + kFiber)));
    EXPECT_EQ(load32(node + kFlags), 0u);

    // From the scheduler, the task is deleted; the node stays linked until released.
    const GuestVa fiber = load32(node + kFiber);
    EXPECT_EQ(call_guest(gva::DeleteTaskFiber, {node}), 1u);
    EXPECT_FALSE(fiber_alive(fiber));
    EXPECT_EQ(load32(kNodeHead), node);
    call_guest_v(gva::FreeTaskFiber, {node});
    EXPECT_EQ(load32(kNodeHead), 0u);
}

TEST_F(TaskFibers, ANodeWithoutAFiberIsNeverRunAndIsFreedNormally) {
    g_refuse_create = true;
    const GuestVa node = create_script({});
    ASSERT_NE(node, 0u);
    EXPECT_EQ(load32(node + kFiber), 0u);
    EXPECT_EQ(load32(kNodeHead), node);
    pass();
    pass();
    EXPECT_TRUE(g_runs.empty());
    EXPECT_EQ(call_guest(gva::DeleteTaskFiber, {node}), 1u);
    const GuestVa link = load32(node + kLink);
    call_guest_v(gva::FreeTaskFiber, {node});
    EXPECT_EQ(load32(kNodeHead), 0u);
    EXPECT_EQ(load32(kLinkHead), 0u);
    for (const GuestVa block : {node, link}) {
        GuestHeapBlock b;
        ASSERT_TRUE(heap_find_block(block, &b));
        EXPECT_TRUE(b.freed);
    }
}

TEST_F(TaskFibers, CreateGivesUpWhenNodeOrLinkCannotBeAllocated) {
    for (const uint32_t refused_size : {36u, 8u}) {
        SCOPED_TRACE(refused_size);
        std::vector<GuestVa> given;
        CallLog log;
        log.fake(gva::TitleAlloc, [refused_size, &given](const CallLog::Call& c) {
            const GuestVa block = c.arg[1] == refused_size ? 0u : heap_alloc(c.arg[1], 16);
            if (block) given.push_back(block);
            return block;
        });
        g_creates.clear();
        EXPECT_EQ(call_guest(gva::CreateTaskFiber, {kScriptTask, 0}), 0u);
        EXPECT_TRUE(g_creates.empty());
        EXPECT_EQ(load32(kNodeHead), 0u);
        EXPECT_EQ(load32(kLinkHead), 0u);
        // A node whose link could not be had is freed again.
        for (const GuestVa block : given) {
            GuestHeapBlock b;
            ASSERT_TRUE(heap_find_block(block, &b));
            EXPECT_TRUE(b.freed);
        }
        EXPECT_EQ(given.size(), refused_size == 8 ? 1u : 0u);
    }
}

// Walks a list from its head along next and from its tail along previous.
std::vector<GuestVa> forward(GuestVa head, uint32_t next) {
    std::vector<GuestVa> v;
    for (GuestVa e = load32(head); e; e = load32(e + next)) v.push_back(e);
    return v;
}
std::vector<GuestVa> backward(GuestVa tail, uint32_t prev) {
    std::vector<GuestVa> v;
    for (GuestVa e = load32(tail); e; e = load32(e + prev)) v.push_back(e);
    std::reverse(v.begin(), v.end());
    return v;
}
std::vector<GuestVa> links_of(const std::vector<GuestVa>& nodes) {
    std::vector<GuestVa> v;
    for (GuestVa n : nodes) v.push_back(load32(n + kLink));
    return v;
}

TEST_F(TaskFibers, NewestNodeFirstAndFreeUnlinksFromBothLists) {
    for (const unsigned gone : {0u, 1u, 2u}) {
        SCOPED_TRACE(gone);
        const GuestVa a = create_script({}), b = create_script({}), c = create_script({});
        std::vector<GuestVa> nodes = {c, b, a};
        EXPECT_EQ(forward(kNodeHead, kNext), nodes);
        EXPECT_EQ(backward(kNodeTail, kPrev), nodes);
        EXPECT_EQ(forward(kLinkHead, 4), links_of(nodes));
        EXPECT_EQ(backward(kLinkTail, 0), links_of(nodes));

        call_guest_v(gva::FreeTaskFiber, {nodes[gone]});
        nodes.erase(nodes.begin() + gone);
        EXPECT_EQ(forward(kNodeHead, kNext), nodes);
        EXPECT_EQ(backward(kNodeTail, kPrev), nodes);
        EXPECT_EQ(forward(kLinkHead, 4), links_of(nodes));
        EXPECT_EQ(backward(kLinkTail, 0), links_of(nodes));
        for (GuestVa n : nodes) call_guest_v(gva::FreeTaskFiber, {n});
        EXPECT_EQ(load32(kNodeHead) | load32(kNodeTail) | load32(kLinkHead) | load32(kLinkTail), 0u);
        tasks.clear();
    }
}

TEST_F(TaskFibers, YieldOutsideATaskOnlySleeps) {
    // On the scheduler fiber.
    call_guest_v(gva::TaskYield, {3});
    ASSERT_EQ(sleeps.count(gva::SysSleep), 1u);
    EXPECT_EQ(sleeps.calls()[0].arg[0], 0u);
    EXPECT_EQ(sleeps.calls()[0].arg[1], 1u);

    // On a fiber that is no task: the yield returns on that fiber.
    create_script({5});
    const GuestVa node = tasks[0];
    push32(0);
    push32(kPlainFiber);
    push32(0x4000);
    call(gva::hook_create_fiber, 0x150400);
    const GuestVa plain = cpu.eax;
    ASSERT_NE(plain, 0u);
    push32(plain);
    call(gva::hook_switch_to_fiber, 0x150410);
    EXPECT_TRUE(g_plain_returned);
    ASSERT_EQ(sleeps.count(gva::SysSleep), 2u);
    EXPECT_EQ(sleeps.calls()[1].arg[0], 0u);
    EXPECT_EQ(sleeps.calls()[1].arg[1], 1u);
    EXPECT_EQ(load32(node + kWait), 0u);
}

TEST_F(TaskFibers, InitTaskSchedulerKeepsItsFirstFiber) {
    EXPECT_EQ(load32(kSchedulerFiber), scheduler);
    EXPECT_EQ(load32(kSchedulerSelf), scheduler);
    store32(kSchedulerSelf, 0x1234);
    EXPECT_EQ(call_guest(gva::InitTaskScheduler, {}), scheduler);
    EXPECT_EQ(load32(kSchedulerFiber), scheduler);
    EXPECT_EQ(load32(kSchedulerSelf), scheduler);
    EXPECT_EQ(guest_current_fiber(), scheduler);
}

}  // namespace
