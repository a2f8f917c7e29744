/*
 * Gives flow tests a working task scheduler without the rest of the title running. SetUp builds
 * the thread block, heap, fiber hooks and faked system calls, then initialises the scheduler;
 * TearDown takes the hooks and fibers down again. Test bodies are host functions kept in a table:
 * create_task passes a body's index as the task's parameter, and the shared task_body looks it up
 * when frame lets the scheduler run that task.
 */
#include "tests/title/flow/flow_task_fixture.h"

#include <iterator>
#include <utility>
#include <vector>

#include "app/connect.h"
#include "host/core/dispatch.h"
#include "host/core/fibers.h"
#include "host/core/guest_heap.h"
#include "host/core/title_hooks.h"
#include "host/platform/fiber.h"
#include "tests/support/guest_window.h"
#include "title/common/guest_conventions.h"
#include "title/console/system/system_names.h"
#include "title/engine/random/random_names.h"
#include "title/flow/flow_names.h"
#include "title/description/title_description.h"

namespace {
constexpr GuestVa kTib = 0x4000;
constexpr GuestVa kTlsBlock = 0x70000;  // the title's TLS index is -4
constexpr GuestVa kPerThreadArea = 0x70200;
constexpr GuestVa kHeapStart = 0x01000000, kHeapEnd = 0x01800000;
constexpr GuestVa kFiberLists = 0x339B0C;  // fiber lists and the scheduler's fiber words
constexpr GuestVa kTaskList = 0x3B31C8;

// The routine every test task runs, with the index of its body as its argument, and the label
// its creation passes.
constexpr GuestVa kTaskBody = 0x150800, kTaskLabel = 0x150900;

std::vector<std::function<void()>> g_bodies;
GuestFn g_previous_body = nullptr;

void task_body() {
    const uint32_t index = stack_arg32(0);
    // Copied: a body may create tasks, which can move the vector.
    const std::function<void()> body = g_bodies[index];
    body();
    ret();
}
}  // namespace

void FlowTaskTest::SetUp() {
    FlowTest::SetUp();
    test_guest_clear(kTlsBlock, 0x1000);
    test_guest_clear(kFiberLists, 0x20);
    test_guest_clear(kTaskList, 0x18);
    cpu.fs_base = kTib;
    // The pointer lies 16 bytes into the block so that index -4 lands on its start: 0x70010 - 4 *
    // 4 = 0x70000, the slot that receives the per-thread area below.
    store32(kTib + 4, kTlsBlock + 16);
    title_connect();  // the TLS index slot among the rest
    // Written after title_connect, which also sets this slot, so that the value -4 is the one that
    // stays.
    store32(kTitleTlsIndexVa, static_cast<uint32_t>(-4));
    store32(kTlsBlock, kPerThreadArea);
    store32(kProcessHeapWordVa, 0x00ABC000);
    guest_heap().configure(kHeapStart, kHeapEnd, true);
    title_hooks_reset();
    guest::system::fibers_install();
    g_bodies.clear();
    g_previous_body = dispatch_replace(kTaskBody, task_body);
    log.fake(gva::SysSleep, 0, 8);
    log.fake(gva::SysGetTickCount, [this](const CallLog::Call&) { return now; });
    log.fake(gva::EngRandomNext, [this](const CallLog::Call&) {
        if (randoms.empty()) {
            ADD_FAILURE() << "the engine's generator was drawn with no value queued";
            return 0u;
        }
        const uint32_t v = randoms.front();
        randoms.pop_front();
        return v;
    });
    // Comes last because the scheduler needs the cleared lists, the heap and the fiber hooks set
    // up above.
    ASSERT_NE(call_guest(gva::InitTaskScheduler, {}), 0u);
}

void FlowTaskTest::TearDown() {
    fiber_registry_reset();
    fiber_convert_back();
    // Removes all wrapped routines, so no hook from this test stays installed for the next.
    for (unsigned i = 0; i < static_cast<unsigned>(WrappedRoutine::Count); ++i)
        wrapped_routine_install(static_cast<WrappedRoutine>(i), nullptr);
    dispatch_replace(kTaskBody, g_previous_body);
    g_bodies.clear();
}

GuestVa FlowTaskTest::create_task(int32_t key, std::function<void()> body, uint32_t flags) {
    g_bodies.push_back(std::move(body));
    // Bodies are only appended until TearDown, so an index stays valid even when the vector moves.
    const uint32_t index = static_cast<uint32_t>(g_bodies.size() - 1);
    return task_call(gva::TaskCreate, {kTaskLabel, static_cast<uint32_t>(key), flags, kTaskBody, index});
}

void FlowTaskTest::frame() {
    // Counted before the pass, so a body in the first frame reads 1.
    ++frame_no_;
    call_guest_v(gva::TaskRunFrame, {});
}

void FlowTaskTest::wait(int32_t count) { task_call(gva::TaskWait, {static_cast<uint32_t>(count)}); }

uint32_t FlowTaskTest::task_call(GuestVa routine, std::initializer_list<uint32_t> args) {
    // Held in host locals on the running fiber's own stack, so they survive a task switch during
    // the call. A cdecl routine leaves its arguments pushed, hence the expected esp of 4 bytes
    // less per argument before it is restored.
    const uint32_t esp = cpu.esp, ebp = cpu.ebp;
    guest::push_args(args);
    call(routine, kTaskBody);
    EXPECT_EQ(cpu.esp, esp - 4 * args.size()) << "stack not balanced";
    EXPECT_EQ(cpu.ebp, ebp) << "ebp not restored";
    cpu.esp = esp;
    return cpu.eax;
}

GuestVa FlowTaskTest::head() { return load32(kTaskList); }
uint32_t FlowTaskTest::count() { return load32(kTaskList + 8); }

std::vector<int32_t> FlowTaskTest::keys() {
    std::vector<int32_t> v;
    // A record has its key at offset 0 and the link to the next at offset 20; a zero link ends the
    // list.
    for (GuestVa r = head(); r != 0; r = load32(r + 20)) v.push_back(static_cast<int32_t>(load32(r)));
    return v;
}
