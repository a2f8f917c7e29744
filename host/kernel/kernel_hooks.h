#pragma once
// Services the kernel call layer needs from modules that are built elsewhere (the dispatch
// gate, the guest CPU lock, the guest heap, the game window, the movie window, diagnostics),
// and the host facts it reads (tick count, local time, time zone, performance counter).
//
// Every hook is a plain function pointer, null until its module installs it; a null hook does
// nothing and answers the neutral value given beside it. Host facts have a Linux default and
// can be replaced by tests, so results do not depend on the machine.
#include <cstdint>

#include "host/core/guest_types.h"

struct KernelHooks {
    // Dispatch gate: a safe point at each kernel call (pending interrupts are delivered when
    // this thread holds the gate), and marking the boot thread as a guest-code thread.
    void (*gate_safe_point)() = nullptr;
    void (*gate_mark_guest_thread)() = nullptr;
    // Guest CPU lock: registration of the boot thread (takes the lock when it is enabled),
    // release around a kernel call (true when released) and the matching reacquire.
    void (*guest_cpu_register_thread)() = nullptr;
    bool (*guest_cpu_release_for_call)(uint32_t ordinal) = nullptr;  // null: false
    void (*guest_cpu_reacquire)() = nullptr;
    // Guest heap: a zero-filled block (0 on failure) and its release (unknown addresses are
    // ignored by the heap).
    GuestVa (*heap_alloc)(uint32_t size, uint32_t align) = nullptr;  // null: 0
    void (*heap_free)(GuestVa va) = nullptr;
    // Pages of the title image that are mapped read-only are made writable around the import
    // table rewrite. Returns the old protection as a token for restore.
    uint32_t (*protect_writable)(GuestVa va, uint32_t size) = nullptr;
    void (*protect_restore)(GuestVa va, uint32_t size, uint32_t token) = nullptr;
    // Game window and push-buffer watcher: the scan-out surface named by the display mode.
    void (*fb_set_scanout)(GuestVa va, uint32_t pitch) = nullptr;
    void (*fb_window_start)() = nullptr;
    void (*fb_watch_set)(GuestVa va, uint32_t pitch) = nullptr;
    // Exit path of HalReturnToFirmware.
    void (*peek_report)(const char* label) = nullptr;
    void (*missing_file_summary)(const char* reason) = nullptr;
    bool (*movie_is_playing)() = nullptr;  // null: false
    // Vblank count for the port 0x80C0 status read.
    uint32_t (*vblank_count)() = nullptr;  // null: 0
    // The first vblank has been raised (the graphics emulation paces its flips on them).
    void (*vblank_started)() = nullptr;
    // The kernel data area holds its first tick count at va: the clock that moves it from here
    // on (the push-buffer poller) is told where it lives only now, so it never goes back.
    void (*tick_count_set)(GuestVa va) = nullptr;
    // The host's process end, just before it: output of other subsystems that must be finished
    // (the WAV dump of the audio output).
    void (*before_process_exit)() = nullptr;
};
extern KernelHooks g_kernel_hooks;

// The host time-zone facts behind the non-volatile settings. Names are the host's names as
// text; dates are {month, day (week of the month, 5 = last), day of the week, hour}.
struct HostTimeZone {
    bool ok = false;
    int32_t bias = 0, standard_bias = 0, daylight_bias = 0;  // minutes, UTC = local + bias
    uint8_t standard_date[4] = {}, daylight_date[4] = {};
    char16_t standard_name[32] = {}, daylight_name[32] = {};
};

struct LocalClockTime {
    int hour, minute, second, millisecond;
};

struct KernelHostFacts {
    uint32_t (*tick_ms)();                     // milliseconds since an arbitrary start
    LocalClockTime (*local_time)();            // wall-clock time of day for log lines
    HostTimeZone (*time_zone)();
    uint64_t (*perf_counter)();
    uint64_t (*perf_frequency)();
    void (*sleep_ms)(uint32_t ms);
    bool (*debugger_present)();
    void (*debug_break)();
    void (*exit_process)(int code);  // flushes the standard streams, ends the process
};
extern KernelHostFacts g_kernel_host;

// The Linux implementations (g_kernel_host starts with these).
HostTimeZone host_time_zone_linux();
