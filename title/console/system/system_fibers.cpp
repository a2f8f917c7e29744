#include "title/console/system/system_names.h"

#include "host/core/fibers.h"
#include "host/core/guest_heap.h"
#include "host/core/title_hooks.h"
#include "host/core/translated.h"

namespace {
// The return address the start-up's call of a fiber's routine pushes: the startup's own entry
// has no guest address, so the hooked switch routine's stands in.
constexpr GuestVa kFiberStartupReturn = 0x1D0139;
// ebp, ebx, esi and edi, pushed by a switch away from a fiber.
constexpr uint32_t kSavedRegisterBytes = 16;

GuestVa new_record() {
    const GuestVa f = heap_alloc(kSysFiberRecordSize, 16);
    if (f) for (uint32_t i = 0; i < kSysFiberRecordSize; i += 4) store32(f + i, 0);
    return f;
}

// The fiber's start routine called with its parameter.
void start_fiber(guest::Routine& rt) {
    const GuestVa f = guest_current_fiber();
    push32(load32(f + kSysFiberParam));
    rt.call_indirect(load32(f + kSysFiberStart), kFiberStartupReturn);
    pop_args(4);
}
}  // namespace

void guest::system::convert_thread_to_fiber() {
    const GuestVa f = new_record();
    if (f) {
        store32(f + kSysFiberParam, stack_arg32(0));
        store32(guest_current_fiber_slot(), f);
    }
    cpu.eax = f;
    ret(4);
}

// The new stack holds what the first switch takes off it: the four callee-saved registers
// (zero) and the slots of its `ret 4` (a return address and the argument), so the fiber starts
// with esp at the top of its stack.
void guest::system::create_fiber() {
    uint32_t size = stack_arg32(0);
    if (size == 0) size = kSysFiberDefaultStack;
    size = (size + 15) & ~15u;
    GuestVa f = 0;
    const GuestVa stack = size >= 8 + kSavedRegisterBytes ? heap_alloc(size, 16) : 0;
    if (stack) {
        f = new_record();
        if (f) {
            for (uint32_t i = 8; i <= 8 + kSavedRegisterBytes; i += 4) store32(stack + size - i, 0);
            store32(f + kSysFiberSavedEsp, stack + size - 8 - kSavedRegisterBytes);
            store32(f + kSysFiberStart, stack_arg32(1));
            store32(f + kSysFiberParam, stack_arg32(2));
            store32(f + kSysFiberStack, stack);
        } else {
            heap_free(stack);
        }
    }
    cpu.eax = f;
    ret(12);
}

void guest::system::delete_fiber() {
    const GuestVa f = stack_arg32(0);
    if (f) {
        if (const GuestVa stack = load32(f + kSysFiberStack)) heap_free(stack);
        heap_free(f);
    }
    ret(4);
}

// Saves the callee-saved registers and esp in the current fiber, makes the target current and
// continues on its stack with its registers: a caller's frame survives the switch, as it does
// any other call.
void guest::system::switch_to_fiber() {
    const GuestVa target = stack_arg32(0);
    push32(cpu.ebp);
    push32(cpu.ebx);
    push32(cpu.esi);
    push32(cpu.edi);
    const GuestVa slot = guest_current_fiber_slot();
    store32(load32(slot) + kSysFiberSavedEsp, cpu.esp);
    store32(slot, target);
    cpu.esp = load32(target + kSysFiberSavedEsp);
    cpu.edi = pop32();
    cpu.esi = pop32();
    cpu.ebx = pop32();
    set_ebp(pop32());
    ret(4);
}

void guest::system::fiber_startup() { as_routine<start_fiber>(); }

void guest::system::fibers_install() {
    wrapped_routine_install(WrappedRoutine::ConvertThreadToFiber, convert_thread_to_fiber);
    wrapped_routine_install(WrappedRoutine::CreateFiber, create_fiber);
    wrapped_routine_install(WrappedRoutine::DeleteFiber, delete_fiber);
    wrapped_routine_install(WrappedRoutine::SwitchToFiber, switch_to_fiber);
    wrapped_routine_install(WrappedRoutine::FiberStartup, fiber_startup);
}
