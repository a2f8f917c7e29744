#include "host/kernel/threads_hooks.h"

#include <cstdio>

#include "host/core/dispatch.h"

namespace {
KernelThreadHooks g_hooks;
}

void kernel_thread_hooks_install(const KernelThreadHooks& hooks) { g_hooks = hooks; }
const KernelThreadHooks& kernel_thread_hooks() { return g_hooks; }

void kthread_log(int level, const char* category, const char* format, ...) {
    if (!g_hooks.log) return;
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    g_hooks.log(level, category, text);
}

bool kthread_buffer_ok(GuestVa va, uint32_t length, const char* caller) {
    if (g_hooks.buffer_check) return g_hooks.buffer_check(va, length, caller);
    return va >= 0x1000 && uint64_t{va} + length <= 0x100000000ull;
}

bool guest_routine_known(GuestVa routine) {
    return routine && (dispatch_lookup(routine) || special_call_target(routine));
}
