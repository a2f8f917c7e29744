#pragma once
// Guest fibers on host fibers.
//
// The console library keeps its fibers in guest memory and switches them by exchanging guest
// registers and guest stacks. Translated code, though, also keeps host frames on the host
// stack for every guest frame, so a guest fiber switch must switch the host stack with it.
// The four fiber hooks (the bodies below, which the title's description puts at the library
// routines' guest addresses) run the library routine and give every guest fiber a host fiber,
// kept in the registry below.
//
// The title creates and switches its fibers on its main thread only; the registry and the
// running-fiber record are not locked.
#include <cstdint>

#include "host/core/guest_types.h"

struct HostFiber;

// One registered guest fiber. Entries are never removed: a deleted fiber keeps its entry
// with a null host fiber, so a later switch to it is caught.
struct GuestFiberEntry {
    GuestVa guest_fiber;
    HostFiber* host;
    GuestFiberEntry* next;
};

// Updates the entry of guest_fiber or adds one (newest first). Out of memory ends the
// process with a message.
void fiber_registry_put(GuestVa guest_fiber, HostFiber* host);

// The entry of guest_fiber, or null.
GuestFiberEntry* fiber_registry_find(GuestVa guest_fiber);

// The host fiber that runs guest code now, as the hooks last recorded it.
HostFiber* fiber_running();

// Deletes every registered host fiber that is not running and forgets all entries (tests).
void fiber_registry_reset();

// The current guest fiber as the console library keeps it: dword +8 of the per-thread area
// that the first dword of the thread's TLS block points to. The TLS block starts at
// [TIB + 4] + 4 x the title's TLS index (a negative index, the dword at the slot the title's
// description names, handed over at boot).
void fibers_set_tls_index_slot(GuestVa slot);
GuestVa guest_current_fiber();
// The guest address of that word (where the library's fiber routines record the current fiber).
GuestVa guest_current_fiber_slot();

// The start routine of every host fiber made for a guest fiber: records the fiber as
// running and starts the library's fiber startup routine on the new guest stack. Never
// returns; a guest fiber that returns from its startup routine ends the process.
[[noreturn]] void guest_fiber_entry(GuestVa guest_fiber);

// The hooks of CreateFiber (stack size, start routine, parameter), DeleteFiber (guest fiber),
// SwitchToFiber (target guest fiber) and ConvertThreadToFiber (parameter), each on the guest
// stack of the call it stands in for.
void fiber_hook_create();
void fiber_hook_delete();
void fiber_hook_switch();
void fiber_hook_convert_thread();

// The most host stack a guest request is taken at its word for; the platform layer's
// generous minimum applies below it. A wild guest size must not reserve gigabytes.
inline constexpr uint32_t kGuestFiberMaxHostStack = 256u << 20;
