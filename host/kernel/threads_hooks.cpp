/*
 * Holds the installed table of kernel thread hooks for other modules and tells whether a guest
 * routine has host code.
 */
#include "host/kernel/threads_hooks.h"

#include "host/core/dispatch.h"

namespace {
KernelThreadHooks g_hooks;
}

void kernel_thread_hooks_install(const KernelThreadHooks& hooks) { g_hooks = hooks; }
const KernelThreadHooks& kernel_thread_hooks() { return g_hooks; }

bool guest_routine_known(GuestVa routine) {
    return routine && (dispatch_lookup(routine) || special_call_target(routine));
}
