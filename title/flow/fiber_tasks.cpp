// Cooperative tasks on fibers of the main thread. The main thread's own fiber is the scheduler:
// every task switches only to it, and it switches into one task per visit, so one fiber runs at
// a time and the lists below need no lock. A task gives control back with a count of scheduler
// visits to sleep; a paused task keeps its count until it is resumed.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/system/system_names.h"
#include "title/flow/flow_names.h"

GUEST_EXTERN(hook_create_fiber, 0x1D009A)
GUEST_EXTERN(hook_delete_fiber, 0x1D0126)
GUEST_EXTERN(hook_switch_to_fiber, 0x1D0139)
GUEST_EXTERN(hook_convert_thread_to_fiber, 0x1D017F)

namespace guest {
namespace {
// The link list (TaskLink: +0 previous, +4 next) and the node list (FiberNode), kept in step.
constexpr GuestVa kLinkHead = 0x339B0C, kLinkTail = 0x339B10;
constexpr GuestVa kNodeHead = 0x339B14, kNodeTail = 0x339B18;
// The main thread's fiber, and the fiber that was current when the scheduler was set up.
constexpr GuestVa kSchedulerFiber = 0x339B1C, kSchedulerSelf = 0x339B20;
// The system library's TLS index word: the thread's current fiber is word +8 of its block.
constexpr GuestVa kTlsIndex = 0x3BDCF0;

// FiberNode.
constexpr uint32_t kNodeBytes = 36;
constexpr uint32_t kNodeFiber = 0, kNodeArgCopy = 4, kNodeWait = 8, kNodeArg = 12, kNodeFunction = 16,
                   kNodeFlags = 20, kNodeLink = 24, kNodePrev = 28, kNodeNext = 32;
constexpr uint32_t kFlagPaused = 2, kFlagFinished = 4;
constexpr uint32_t kLinkBytes = 8, kLinkPrev = 0, kLinkNext = 4;

constexpr uint32_t kTaskStackBytes = 0x10000;
// The allocation tags the routines pass: kind, and the source lines of the two allocations.
constexpr uint32_t kAllocKind = 4, kNodeLine = 325, kLinkLine = 52;

GuestVa current_fiber() { return load32(load32(load32(cpu.fs_base + 4) + 4 * load32(kTlsIndex)) + 8); }


// TitleAlloc(0, bytes, kind, tag text 0, source text 0, line).
GuestVa title_alloc(Routine& rt, uint32_t bytes, uint32_t line, GuestVa ret_va) {
    push32(line);
    push32(0);
    push32(0);
    push32(kAllocKind);
    push32(bytes);
    push32(0);
    rt.call(gva::TitleAlloc, ret_va);
    pop_args(24);
    return cpu.eax;
}

// The library's stdcall fiber routines.
void switch_to_fiber(Routine& rt, GuestVa fiber, GuestVa ret_va) {
    push32(fiber);
    rt.call(gva::hook_switch_to_fiber, ret_va);
}
void delete_fiber(Routine& rt, GuestVa fiber, GuestVa ret_va) {
    push32(fiber);
    rt.call(gva::hook_delete_fiber, ret_va);
}

// Puts element at the head of a list whose elements keep previous/next words at prev/next.
void push_front(GuestVa element, GuestVa head, GuestVa tail, uint32_t prev, uint32_t next) {
    store32(element + next, load32(head));
    if (load32(head) != 0) {
        store32(load32(head) + prev, element);
    } else {
        store32(tail, element);
    }
    store32(head, element);
}

// Takes element out of such a list; its own words stay as they are.
void unlink(GuestVa element, GuestVa head, GuestVa tail, uint32_t prev, uint32_t next) {
    if (load32(element + prev) != 0) {
        store32(load32(element + prev) + next, load32(element + next));
    } else {
        store32(head, load32(element + next));
    }
    if (load32(element + next) != 0) {
        store32(load32(element + next) + prev, load32(element + prev));
    } else {
        store32(tail, load32(element + prev));
    }
}

// The node is 0 or holds the running fiber: delete, pause and resume refuse it.
bool refused(GuestVa node) { return node == 0 || load32(node + kNodeFiber) == current_fiber(); }
}  // namespace
}  // namespace guest

// (node): the first code of every task fiber. Runs the task function with its argument, marks
// the task finished and goes back to the scheduler for good: the scheduler deletes a finished
// fiber on its next visit instead of switching to it.
GUEST_FUNCTION(TaskFiberEntry, 0x0714A0) {
    frame_enter();
    push32(load32(arg32(0) + kNodeArg));
    call_indirect(load32(arg32(0) + kNodeFunction), gva::TaskFiberEntry);
    pop_args(4);
    call_cdecl(*this, gva::MarkTaskFinished, gva::TaskFiberEntry, {arg32(0)});
    call_cdecl(*this, gva::SwitchToSchedulerFiber, gva::TaskFiberEntry, {arg32(0)});
    frame_leave();
    ret();
}

// (): converts the main thread into the scheduler fiber once; the current fiber.
GUEST_FUNCTION(InitTaskScheduler, 0x0714D6) {
    if (load32(kSchedulerFiber) == 0) {
        push32(0);
        call(gva::hook_convert_thread_to_fiber, gva::InitTaskScheduler);
        store32(kSchedulerFiber, cpu.eax);
    }
    store32(kSchedulerSelf, current_fiber());
    cpu.eax = load32(kSchedulerSelf);
    ret();
}

// (function, argument): a linked node with a new fiber that will run function(argument), or 0.
// A node whose link cannot be allocated is freed and 0 returned, so the caller sees a failure
// rather than a task that is in no list. A node whose fiber cannot be created keeps fiber 0: it
// is never switched to and is deleted and freed like any other.
GUEST_FUNCTION(CreateTaskFiber, 0x07150A) {
    frame_enter(8);
    const GuestVa node = cpu.ebp - 4, link = cpu.ebp - 8;
    store32(node, title_alloc(*this, kNodeBytes, kNodeLine, gva::CreateTaskFiber));
    if (load32(node) == 0) {
        cpu.eax = 0;
    } else {
        call(gva::NewTaskLink, gva::CreateTaskFiber);
        store32(link, cpu.eax);
        store32(load32(node) + kNodeLink, load32(link));
        if (load32(link) == 0) {
            call_cdecl(*this, gva::FreeTaskNode, gva::CreateTaskFiber, {load32(node)});
            cpu.eax = 0;
        } else {
            store32(load32(node) + kNodeArgCopy, arg32(1));
            store32(load32(node) + kNodeWait, 0);
            store32(load32(node) + kNodePrev, 0);
            store32(load32(node) + kNodeNext, 0);
            store32(load32(node) + kNodeFunction, arg32(0));
            store32(load32(node) + kNodeFlags, 0);
            store32(load32(node) + kNodeArg, arg32(1));
            call_cdecl(*this, gva::TaskLinkPushFront, gva::CreateTaskFiber, {load32(link)});
            call_cdecl(*this, gva::TaskNodePushFront, gva::CreateTaskFiber, {load32(node)});
            push32(load32(node));
            push32(gva::TaskFiberEntry);
            push32(kTaskStackBytes);
            call(gva::hook_create_fiber, gva::CreateTaskFiber);
            store32(load32(node) + kNodeFiber, cpu.eax);
            cpu.eax = load32(node);
        }
    }
    frame_leave();
    ret();
}

// (): a cleared link, or 0.
GUEST_FUNCTION(NewTaskLink, 0x0715CC) {
    const GuestVa link = title_alloc(*this, kLinkBytes, kLinkLine, gva::NewTaskLink);
    if (link != 0) {
        store32(link + kLinkPrev, 0);
        store32(link + kLinkNext, 0);
    }
    cpu.eax = link;
    ret();
}

// (link)
GUEST_FUNCTION(TaskLinkPushFront, 0x07160F) {
    push_front(stack_arg32(0), kLinkHead, kLinkTail, kLinkPrev, kLinkNext);
    ret();
}

// (node)
GUEST_FUNCTION(TaskNodePushFront, 0x071651) {
    push_front(stack_arg32(0), kNodeHead, kNodeTail, kNodePrev, kNodeNext);
    ret();
}

// (count): from a task, sleeps count scheduler visits (any count below 1 counts as 1) and
// returns when the scheduler switches back. Every call passes through a zero-length alertable
// sleep first; on the scheduler itself or on a fiber that is no task, that is all it does.
GUEST_FUNCTION(TaskYield, 0x071694) {
    frame_enter(4);
    const GuestVa node = cpu.ebp - 4;
    push32(1);
    push32(0);
    call(gva::SysSleep, gva::TaskYield);
    if (current_fiber() != load32(kSchedulerSelf)) {
        store32(node, load32(kNodeHead));
        while (load32(node) != 0 && load32(load32(node) + kNodeFiber) != current_fiber())
            store32(node, load32(load32(node) + kNodeNext));
        if (load32(node) != 0) {
            store32(load32(node) + kNodeWait, arg32(0));
            call_cdecl(*this, gva::SwitchToSchedulerFiber, gva::TaskYield, {load32(node)});
        }
    }
    frame_leave();
    ret();
}

// (node)
GUEST_FUNCTION(MarkTaskFinished, 0x07170F) {
    const GuestVa node = stack_arg32(0);
    if (node != 0) store32(node + kNodeFlags, load32(node + kNodeFlags) | kFlagFinished);
    ret();
}

// (node): 1 when its fiber was deleted (or it had none); 0 for node 0 or the running fiber.
// The node stays in the lists until FreeTaskFiber.
GUEST_FUNCTION(DeleteTaskFiber, 0x071729) {
    frame_enter();
    if (refused(arg32(0))) {
        cpu.eax = 0;
    } else {
        if (load32(arg32(0) + kNodeFiber) != 0)
            delete_fiber(*this, load32(arg32(0) + kNodeFiber), gva::DeleteTaskFiber);
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// (node): marks it paused and goes back to the scheduler (at once, when the scheduler itself
// calls); 1, or 0 for node 0 or the running fiber.
GUEST_FUNCTION(PauseTaskFiber, 0x071781) {
    frame_enter();
    if (refused(arg32(0))) {
        cpu.eax = 0;
    } else {
        store32(arg32(0) + kNodeFlags, load32(arg32(0) + kNodeFlags) | kFlagPaused);
        call_cdecl(*this, gva::SwitchToSchedulerFiber, gva::PauseTaskFiber, {arg32(0)});
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// (node): clears the pause; 1, or 0 for node 0 or the running fiber.
GUEST_FUNCTION(ResumeTaskFiber, 0x0717E1) {
    frame_enter();
    if (refused(arg32(0))) {
        cpu.eax = 0;
    } else {
        store32(arg32(0) + kNodeFlags, load32(arg32(0) + kNodeFlags) & ~kFlagPaused);
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// (node): one scheduler visit. A finished task's fiber is deleted (result 0); a paused one is
// skipped with its count kept; a waiting one counts down and runs when its count reaches 0;
// any other runs. A node without a fiber is never switched to. 1 unless finished.
GUEST_FUNCTION(StepTaskFiber, 0x071847) {
    frame_enter();
    cpu.eax = 1;
    const GuestVa node = arg32(0);
    if (node != 0) {
        if (load32(node + kNodeFlags) & kFlagFinished) {
            delete_fiber(*this, load32(node + kNodeFiber), gva::StepTaskFiber);
            cpu.eax = 0;
        } else if (load32(node + kNodeFlags) & kFlagPaused) {
            // Skipped, its count kept for when it is resumed.
        } else if (static_cast<int32_t>(load32(node + kNodeWait)) > 0) {
            store32(node + kNodeWait, load32(node + kNodeWait) - 1);
            if (static_cast<int32_t>(load32(node + kNodeWait)) <= 0 && load32(node + kNodeFiber) != 0)
                switch_to_fiber(*this, load32(node + kNodeFiber), gva::StepTaskFiber);
            cpu.eax = 1;
        } else {
            if (load32(node + kNodeFiber) != 0) switch_to_fiber(*this, load32(node + kNodeFiber), gva::StepTaskFiber);
            cpu.eax = 1;
        }
    }
    frame_leave();
    ret();
}

// (node, not read)
GUEST_FUNCTION(SwitchToSchedulerFiber, 0x0718E3) {
    switch_to_fiber(*this, load32(kSchedulerFiber), gva::SwitchToSchedulerFiber);
    ret();
}

// (node): takes the node and its link out of their lists and frees both.
GUEST_FUNCTION(FreeTaskFiber, 0x0718FA) {
    frame_enter();
    if (arg32(0) != 0) {
        call_cdecl(*this, gva::TaskLinkUnlink, gva::FreeTaskFiber, {load32(arg32(0) + kNodeLink)});
        call_cdecl(*this, gva::FreeTaskLink, gva::FreeTaskFiber, {load32(arg32(0) + kNodeLink)});
        call_cdecl(*this, gva::TaskNodeUnlink, gva::FreeTaskFiber, {arg32(0)});
        call_cdecl(*this, gva::FreeTaskNode, gva::FreeTaskFiber, {arg32(0)});
    }
    frame_leave();
    ret();
}

// (link)
GUEST_FUNCTION(TaskLinkUnlink, 0x07193B) {
    unlink(stack_arg32(0), kLinkHead, kLinkTail, kLinkPrev, kLinkNext);
    ret();
}

// (link)
GUEST_FUNCTION(FreeTaskLink, 0x071986) {
    if (stack_arg32(0) != 0) call_cdecl(*this, gva::TitleFree, gva::FreeTaskLink, {stack_arg32(0)});
    ret();
}

// (node)
GUEST_FUNCTION(TaskNodeUnlink, 0x07199D) {
    unlink(stack_arg32(0), kNodeHead, kNodeTail, kNodePrev, kNodeNext);
    ret();
}

// (node)
GUEST_FUNCTION(FreeTaskNode, 0x0719ED) {
    if (stack_arg32(0) != 0) call_cdecl(*this, gva::TitleFree, gva::FreeTaskNode, {stack_arg32(0)});
    ret();
}
