#include "host/core/fibers.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/core/runtime_fatal.h"
#include "host/core/title_hooks.h"
#include "host/core/translated.h"
#include "host/platform/fiber.h"
#include "host/platform/log.h"

namespace {

GuestFiberEntry* g_registry = nullptr;
HostFiber* g_running = nullptr;
GuestVa g_tls_index_slot = 0;

[[noreturn]] __attribute__((format(printf, 1, 2))) void fiber_fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    runtime_fatal_v(1, format, args);
}

void host_fiber_start(void* param) {
    guest_fiber_entry(static_cast<GuestVa>(reinterpret_cast<uintptr_t>(param)));
}

}  // namespace

void fiber_registry_put(GuestVa guest_fiber, HostFiber* host) {
    if (GuestFiberEntry* entry = fiber_registry_find(guest_fiber)) {
        entry->host = host;
        return;
    }
    auto* entry = static_cast<GuestFiberEntry*>(std::malloc(sizeof(GuestFiberEntry)));
    if (!entry) fiber_fatal("[FIBER] Out of memory registering guest fiber %08X\n", guest_fiber);
    *entry = {guest_fiber, host, g_registry};
    g_registry = entry;
}

GuestFiberEntry* fiber_registry_find(GuestVa guest_fiber) {
    for (GuestFiberEntry* e = g_registry; e; e = e->next)
        if (e->guest_fiber == guest_fiber) return e;
    return nullptr;
}

HostFiber* fiber_running() { return g_running; }

void fiber_registry_reset() {
    GuestFiberEntry* e = g_registry;
    while (e) {
        GuestFiberEntry* next = e->next;
        // Two entries may share a host fiber (a thread converted twice); delete it once.
        if (e->host && e->host != fiber_current()) {
            HostFiber* host = e->host;
            for (GuestFiberEntry* other = e; other; other = other->next)
                if (other->host == host) other->host = nullptr;
            fiber_delete(host);
        }
        std::free(e);
        e = next;
    }
    g_registry = nullptr;
    g_running = nullptr;
}

void fibers_set_tls_index_slot(GuestVa slot) { g_tls_index_slot = slot; }

GuestVa guest_current_fiber_slot() {
    const GuestVa tls_block = load32(cpu.fs_base + 4) + 4 * load32(g_tls_index_slot);
    return load32(tls_block) + 8;
}

GuestVa guest_current_fiber() { return load32(guest_current_fiber_slot()); }

void guest_fiber_entry(GuestVa guest_fiber) {
    g_running = fiber_current();
    if (title_trace_boot())
        LOG_DEBUG(core, "[FIBER] Starting guest fiber %08X at ESP=%08X", guest_fiber, cpu.esp);
    // The guest enters the startup routine through the return of its fiber switch, not
    // through a call: the wrapped switch has already moved esp to the new fiber's stack as
    // the library laid it out, so nothing is pushed here.
    call_wrapped(WrappedRoutine::FiberStartup);
    fiber_fatal("[FIBER] Guest fiber %08X returned from its startup routine\n", guest_fiber);
}

// CreateFiber (stack size, start routine, parameter).
void fiber_hook_create() {
    const uint32_t stack_size = stack_arg32(0);
    call_wrapped(WrappedRoutine::CreateFiber);
    const GuestVa guest_fiber = cpu.eax;
    if (guest_fiber == 0) return;
    const uint32_t host_stack = stack_size < kGuestFiberMaxHostStack ? stack_size : kGuestFiberMaxHostStack;
    HostFiber* host = fiber_create(host_stack, host_fiber_start, reinterpret_cast<void*>(uintptr_t{guest_fiber}));
    if (!host) {
        LOG_ERROR(core, "[FIBER] no host fiber for guest fiber %08X: %lu", guest_fiber,
                     static_cast<unsigned long>(errno));
        cpu.eax = 0;
        return;
    }
    fiber_registry_put(guest_fiber, host);
    if (title_trace_boot())
        LOG_DEBUG(core, "[FIBER] Created guest fiber %08X (stack=%u)", guest_fiber, stack_size);
}

// DeleteFiber (guest fiber).
void fiber_hook_delete() {
    const GuestVa guest_fiber = stack_arg32(0);
    call_wrapped(WrappedRoutine::DeleteFiber);
    GuestFiberEntry* entry = fiber_registry_find(guest_fiber);
    if (!entry || !entry->host) return;
    // A fiber cannot take away the stack it runs on (the platform refuses as well).
    if (entry->host == fiber_current() || !fiber_delete(entry->host))
        fiber_fatal("[FIBER] Refusing to delete the currently running fiber %08X\n", guest_fiber);
    entry->host = nullptr;
}

// SwitchToFiber (target guest fiber).
void fiber_hook_switch() {
    const GuestVa target = stack_arg32(0);
    const GuestVa current = guest_current_fiber();
    GuestFiberEntry* entry = fiber_registry_find(target);
    if (!entry || !entry->host)
        fiber_fatal("[FIBER] No host fiber registered for guest target %08X\n", target);
    if (target != current && !fiber_current())
        fiber_fatal("[FIBER] Switch to guest fiber %08X on a thread that was never converted to a fiber\n", target);
    HostFiber* host = entry->host;
    // Switches the guest registers and stack; the host stack follows below.
    call_wrapped(WrappedRoutine::SwitchToFiber);
    if (target != current) fiber_switch(host);
    // Back here when some fiber switches to this one again.
    g_running = fiber_current();
}

// ConvertThreadToFiber (parameter).
void fiber_hook_convert_thread() {
    call_wrapped(WrappedRoutine::ConvertThreadToFiber);
    HostFiber* host = fiber_current();
    if (!host) {
        host = fiber_convert_thread();
        if (!host) fiber_fatal("[FIBER] ConvertThreadToFiber failed: %lu\n", static_cast<unsigned long>(errno));
    }
    g_running = host;
    const GuestVa guest_fiber = guest_current_fiber();
    fiber_registry_put(guest_fiber, host);
    if (title_trace_boot()) LOG_DEBUG(core, "[FIBER] Registered main guest fiber %08X", guest_fiber);
}
