#pragma once
// Host hooks in the title's own calls.
//
// Five hooks stand in the dispatch table under the guest address of the library routine they
// wrap, so direct and indirect calls both land in the hook: the four fiber routines
// (host/core/fibers.cpp) and the pad-state query (here). The title's description puts them
// there; their bodies are these host functions. The wrapped routine itself cannot
// keep a row at that address, since the hook owns it; it is a plain host function that the
// library module installs under its WrappedRoutine slot at start-up, and the hook calls it on
// the same guest stack it was called with, exactly as if the guest had called it.
//
// Three more hooks are called directly at the very start of three title routines: the
// logo-movie routine, the event dispatcher and the per-frame function. They are development
// switches and traces controlled by TALVERO_SKIP_LOGOS and TALVERO_TRACE_BOOT.
#include <cstdint>

#include "host/core/guest_types.h"

enum class WrappedRoutine : unsigned {
    CreateFiber,           // under hook_create_fiber
    DeleteFiber,           // under hook_delete_fiber
    SwitchToFiber,         // under hook_switch_to_fiber
    ConvertThreadToFiber,  // under hook_convert_thread_to_fiber
    PadQuery,              // under hook_trace_pad_query
    // Not hooked: the library routine a new fiber starts in, which runs the guest routine
    // stored in the fiber. The guest reaches it through the return of its fiber switch, so it
    // has no call site of its own; guest_fiber_entry starts it.
    FiberStartup,
    Count
};

// Where the hooks stand and what the traces read: guest addresses of the title, handed over at
// boot by the program from the title's description. Until then the logo skip and the frame trace
// are off.
struct TitleHookAddresses {
    GuestVa movie_first_id = 0, movie_second_id = 0;  // ids of the two publisher logos' movie-table entries
    GuestVa game_state = 0, camera = 0, quit_flag = 0, render_skip = 0;  // what the frame trace prints
    GuestVa wrapped[static_cast<unsigned>(WrappedRoutine::Count)] = {};  // each hook's address (0: not hooked)
};
void title_hooks_set_addresses(const TitleHookAddresses& addresses);

// Installs the translated library routine under a hook and returns the one installed before
// (null when none was).
GuestFn wrapped_routine_install(WrappedRoutine which, GuestFn fn);

// Runs the wrapped routine on the current guest stack. A routine that was never installed is
// reported and behaves as a call that returned 0 (eax = 0, return address popped), like any
// direct call to an address that nothing serves.
void call_wrapped(WrappedRoutine which);

// Run-time switches, read at first use. TALVERO_TRACE_BOOT turns on the boot traces of the
// hooks and of the fiber hooks; TALVERO_SKIP_LOGOS skips the two publisher logos.
bool title_trace_boot();
bool title_skip_logos();

// Called first by the title's logo-movie routine with the routine's own stack (movie id at
// esp + 4). Returns 1 after popping the routine's return address when the movie is one of
// the two publisher logos and TALVERO_SKIP_LOGOS is set: the routine then returns at once.
// Returns 0 otherwise.
int hook_skip_publisher_logo();

// Called first by the title's event dispatcher (event at esp + 4, its argument at esp + 8).
void hook_trace_event();

// Called first by the title's per-frame function.
void hook_trace_frame();

// The pad-state query's hook (port, state record): runs the wrapped query and traces the
// buttons when they change, and at least every two seconds while they are held.
void hook_trace_pad_query_body();

// Millisecond tick of the trace rate limits; tests put their own clock here. Passing null
// restores the host's monotonic clock.
using TitleHookClock = uint64_t (*)();
void title_hooks_set_clock(TitleHookClock clock);

// Forgets the trace counters, so the next case counts afresh (tests).
void title_hooks_reset();
