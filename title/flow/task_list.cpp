// The title's task list: at most twenty cooperative tasks, each a record over a task fiber,
// kept in ascending key order (equal keys in creation order) and stepped once a frame by the
// scheduler pass in that order. In solo mode only the marked tasks and the always-run ones
// (flags bit 0) are stepped. Everything runs on the main thread: a task runs only between a step
// that switches to it and its next wait, suspension or return, so the list needs no lock.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/flow/flow_names.h"

namespace guest {
namespace {
// TaskList.
constexpr GuestVa kHead = 0x3B31C8, kTail = 0x3B31CC, kCount = 0x3B31D0, kCurrent = 0x3B31D4,
                  kSoloMode = 0x3B31D8, kRunAllOnce = 0x3B31DC;
constexpr int32_t kMaxTasks = 20;

// TaskRecord.
constexpr uint32_t kRecordBytes = 24;
constexpr uint32_t kKey = 0, kFlags = 4, kNode = 8, kSoloMark = 12, kPrev = 16, kNext = 20;
constexpr uint32_t kAlwaysRun = 1;

// The allocation's tags: kind, tag texts and line; only the size is read.
constexpr uint32_t kAllocKind = 4, kAllocLine = 249;
constexpr GuestVa kAllocFileText = 0x2B6E8C, kAllocFunctionText = 0x2B6E68;

int32_t key_of(GuestVa record) { return static_cast<int32_t>(load32(record + kKey)); }
bool always_runs(GuestVa record) { return (load32(record + kFlags) & kAlwaysRun) != 0; }
bool has_key(GuestVa record, uint32_t key) { return load32(record + kKey) == key; }

// Calls routine(node) for each record that passes the test, head to tail, taking the next
// record after the call (a suspension from inside a task returns only on a later pass). With
// stop_at_one, stops at the first call that answers 1; true when it did.
template <class Test>
bool call_on_nodes(Routine& rt, GuestVa routine, GuestVa ret_va, bool stop_at_one, Test test) {
    for (GuestVa record = load32(kHead); record != 0; record = load32(record + kNext)) {
        if (!test(record)) continue;
        call_cdecl(rt, routine, ret_va, {load32(record + kNode)});
        if (stop_at_one && cpu.eax == 1) return true;
    }
    return false;
}

// Deletes the fiber of each record that passes the test and destroys the record, taking the
// next record first. The running task's fiber cannot be deleted: its record is passed over.
// True when one was destroyed.
template <class Test>
bool kill_where(Routine& rt, GuestVa ret_va, Test test) {
    bool killed = false;
    GuestVa next = 0;
    for (GuestVa record = load32(kHead); record != 0; record = next) {
        next = load32(record + kNext);
        if (!test(record)) continue;
        call_cdecl(rt, gva::DeleteTaskFiber, ret_va, {load32(record + kNode)});
        if (cpu.eax == 1) {
            call_cdecl(rt, gva::TaskDestroy, ret_va, {record});
            killed = true;
        }
    }
    return killed;
}
}  // namespace
}  // namespace guest

// (label, key, flags, body, parameter): a new task that will run body(parameter) from the next
// step on, or 0. A task whose fiber could not be made is undone and answers 0: it would never
// run, yet hold its key, and every wait on that key, for good.
GUEST_FUNCTION(TaskCreate, 0x12BBDA) {
    frame_enter(4);
    const GuestVa record = cpu.ebp - 4;
    if (arg32(0) == 0 || arg32(3) == 0 || static_cast<int32_t>(load32(kCount)) >= kMaxTasks) {
        cpu.eax = 0;
    } else {
        call_cdecl(*this, gva::TitleAlloc, gva::TaskCreate,
                   {0, kRecordBytes, kAllocKind, kAllocFileText, kAllocFunctionText, kAllocLine});
        store32(record, cpu.eax);
        if (load32(record) == 0) {
            cpu.eax = 0;
        } else {
            call_cdecl(*this, gva::CreateTaskFiber, gva::TaskCreate, {arg32(3), arg32(4)});
            store32(load32(record) + kNode, cpu.eax);
            if (load32(load32(record) + kNode) == 0) {
                call_cdecl(*this, gva::TitleFree, gva::TaskCreate, {load32(record)});
                cpu.eax = 0;
            } else if (load32(load32(load32(record) + kNode)) == 0) {  // the node's fiber
                call_cdecl(*this, gva::FreeTaskFiber, gva::TaskCreate, {load32(load32(record) + kNode)});
                call_cdecl(*this, gva::TitleFree, gva::TaskCreate, {load32(record)});
                cpu.eax = 0;
            } else {
                store32(load32(record) + kKey, arg32(1));
                store32(load32(record) + kFlags, arg32(2));
                store32(load32(record) + kSoloMark, 0);
                store32(load32(record) + kPrev, 0);
                store32(load32(record) + kNext, 0);
                call_cdecl(*this, gva::TaskListInsert, gva::TaskCreate, {load32(record)});
                store32(kCount, load32(kCount) + 1);
                cpu.eax = load32(record);
            }
        }
    }
    frame_leave();
    ret();
}

// (record): before the first record with a greater key, else at the tail.
GUEST_FUNCTION(TaskListInsert, 0x12BCB4) {
    const GuestVa record = stack_arg32(0);
    GuestVa at = load32(kHead);
    while (at != 0 && key_of(at) <= key_of(record)) at = load32(at + kNext);
    if (load32(kHead) == 0) {
        store32(kHead, record);
        store32(kTail, record);
    } else if (at == 0) {
        store32(record + kPrev, load32(kTail));
        store32(load32(kTail) + kNext, record);
        store32(kTail, record);
    } else {
        store32(record + kNext, at);
        store32(record + kPrev, load32(at + kPrev));
        if (load32(at + kPrev) != 0) {
            store32(load32(at + kPrev) + kNext, record);
        } else {
            store32(kHead, record);
        }
        store32(at + kPrev, record);
    }
    ret();
}

// (count): from a task, gives up the processor until the count-th pass from now (a count below
// 1 counts as 1); elsewhere it only gives up the time slice.
GUEST_FUNCTION(TaskWait, 0x12BD95) {
    call_cdecl(*this, gva::TaskYield, gva::TaskWait, {stack_arg32(0)});
    ret();
}

// (key): deletes every task with the key; 1 when one was. The calling task's own fiber cannot
// be deleted: its record is passed over and the walk goes on with the rest.
GUEST_FUNCTION(TaskKillByKey, 0x12BDA6) {
    const uint32_t key = stack_arg32(0);
    cpu.eax = kill_where(*this, gva::TaskKillByKey, [key](GuestVa record) { return has_key(record, key); }) ? 1 : 0;
    ret();
}

// (key): the first record in list order with the key, or 0.
GUEST_FUNCTION(TaskFindByKey, 0x12BDF7) {
    GuestVa record = load32(kHead);
    while (record != 0 && !has_key(record, stack_arg32(0))) record = load32(record + kNext);
    cpu.eax = record;
    ret();
}

// (record): frees its fiber node, unlinks and frees it. Its fiber must already be deleted.
GUEST_FUNCTION(TaskDestroy, 0x12BE29) {
    const GuestVa record = stack_arg32(0);
    if (record != 0) {
        call_cdecl(*this, gva::FreeTaskFiber, gva::TaskDestroy, {load32(record + kNode)});
        call_cdecl(*this, gva::TaskListUnlink, gva::TaskDestroy, {record});
        call_cdecl(*this, gva::TaskFreeRecord, gva::TaskDestroy, {record});
    }
    ret();
}

// (record): takes it out of the list; its own links stay as they were.
GUEST_FUNCTION(TaskListUnlink, 0x12BE5B) {
    const GuestVa record = stack_arg32(0);
    if (load32(record + kPrev) != 0) {
        store32(load32(record + kPrev) + kNext, load32(record + kNext));
    } else {
        store32(kHead, load32(record + kNext));
    }
    if (load32(record + kNext) != 0) {
        store32(load32(record + kNext) + kPrev, load32(record + kPrev));
    } else {
        store32(kTail, load32(record + kPrev));
    }
    ret();
}

// (record)
GUEST_FUNCTION(TaskFreeRecord, 0x12BEAB) {
    if (stack_arg32(0) != 0) call_cdecl(*this, gva::TitleFree, gva::TaskFreeRecord, {stack_arg32(0)});
    store32(kCount, load32(kCount) - 1);
    ret();
}

// (): deletes every task but the caller.
GUEST_FUNCTION(TaskKillAll, 0x12BED1) {
    kill_where(*this, gva::TaskKillAll, [](GuestVa) { return true; });
    ret();
}

// (key): suspends the first task with the key that is not always-run and can be suspended;
// 1 when one was. From inside a task, the success also ends the caller's turn until the next pass.
GUEST_FUNCTION(TaskSuspendByKey, 0x12BF11) {
    const uint32_t key = stack_arg32(0);
    cpu.eax = call_on_nodes(*this, gva::PauseTaskFiber, gva::TaskSuspendByKey, true,
                            [key](GuestVa record) { return has_key(record, key) && !always_runs(record); })
                  ? 1
                  : 0;
    ret();
}

// (): suspends every suspendable task.
GUEST_FUNCTION(TaskSuspendAll, 0x12BF71) {
    call_on_nodes(*this, gva::PauseTaskFiber, gva::TaskSuspendAll, false,
                  [](GuestVa record) { return !always_runs(record); });
    ret();
}

// (key): resumes every task with the key, always-run ones included; answers 1.
GUEST_FUNCTION(TaskResumeByKey, 0x12BFB0) {
    const uint32_t key = stack_arg32(0);
    call_on_nodes(*this, gva::ResumeTaskFiber, gva::TaskResumeByKey, false,
                  [key](GuestVa record) { return has_key(record, key); });
    cpu.eax = 1;
    ret();
}

// ()
GUEST_FUNCTION(TaskResumeAll, 0x12C003) {
    call_on_nodes(*this, gva::ResumeTaskFiber, gva::TaskResumeAll, false, [](GuestVa) { return true; });
    ret();
}

// (key): 1 while a task with the key is in the list, a finished one until a pass removes it.
GUEST_FUNCTION(TaskExists, 0x12C035) {
    call_cdecl(*this, gva::TaskFindByKey, gva::TaskExists, {stack_arg32(0)});
    cpu.eax = cpu.eax != 0 ? 1 : 0;
    ret();
}

// (): no task is ever held back.
GUEST_FUNCTION(TaskAnyHeld, 0x12C074) {
    cpu.eax = 0;
    ret();
}

// (key, new key): renames every task with the key where it stands; 1 when one was renamed.
// The list is not re-sorted, so later insertions walk a list that may be out of order.
GUEST_FUNCTION(TaskChangeKey, 0x12C0BF) {
    uint32_t changed = 0;
    for (GuestVa record = load32(kHead); record != 0; record = load32(record + kNext)) {
        if (has_key(record, stack_arg32(0))) {
            store32(record + kKey, stack_arg32(1));
            changed = 1;
        }
    }
    cpu.eax = changed;
    ret();
}

// (): one scheduler pass, stepping every eligible task once in list order and removing those
// whose body had returned.
GUEST_FUNCTION(TaskRunFrame, 0x12C107) {
    frame_enter(8);
    const GuestVa next = cpu.ebp - 4, prev = cpu.ebp - 8;
    store32(kCurrent, load32(kHead));
    while (load32(kCurrent) != 0) {
        call(gva::TaskAnyHeld, gva::TaskRunFrame);
        const GuestVa record = load32(kCurrent);
        if (load32(kSoloMode) == 0 || load32(kRunAllOnce) != 0 || load32(record + kSoloMark) != 0 ||
            always_runs(record)) {
            call_cdecl(*this, gva::StepTaskFiber, gva::TaskRunFrame, {load32(record + kNode)});
            if (cpu.eax != 0) {
                store32(next, load32(record + kNext));
            } else {
                store32(prev, load32(record + kPrev));
                call_cdecl(*this, gva::TaskDestroy, gva::TaskRunFrame, {record});
                store32(next, load32(prev) != 0 ? load32(load32(prev) + kNext) : load32(kHead));
            }
        } else {
            store32(next, load32(record + kNext));
        }
        store32(kCurrent, load32(next));
    }
    store32(kRunAllOnce, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(TaskIsSolo, 0x12C1FB) {
    cpu.eax = load32(kSoloMode);
    ret();
}

// (flag): non-zero turns solo mode on and marks the task that calls it during a pass; 0 turns
// it off and clears every mark.
GUEST_FUNCTION(TaskSetSolo, 0x12C205) {
    const uint32_t flag = stack_arg32(0);
    if (flag != 0) {
        store32(kRunAllOnce, 0);
        if (load32(kCurrent) != 0) store32(load32(kCurrent) + kSoloMark, 1);
    } else {
        for (GuestVa record = load32(kHead); record != 0; record = load32(record + kNext))
            store32(record + kSoloMark, 0);
    }
    store32(kSoloMode, flag);
    ret();
}

// (): the current or next pass steps every task whatever solo mode says.
GUEST_FUNCTION(TaskRunAllThisPass, 0x12C263) {
    store32(kRunAllOnce, 1);
    ret();
}
