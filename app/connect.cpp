/*
 * Joins the subsystems by storing functions and lambdas of one in the hook tables of another.
 * boot_main sets the order: title_connect through host_configure, layout_hooks_connect before the
 * guest memory layout is made and layout_publish after it, interrupt_lines_connect before the
 * devices start, then watchdog_connect and boot_kernel_connect, which calls the kernel, window and
 * movie connectors itself. The tables are shared state: a hook filled late is absent for the steps
 * that ran before it.
 */
#include "app/connect.h"

#include "app/watchdog.h"
#include "host/core/diagnostics.h"
#include "host/core/dispatch.h"
#include "host/core/fibers.h"
#include "host/core/interrupt_lines.h"
#include "host/core/memory_layout.h"
#include "host/devices/ac97_trap.h"
#include "host/devices/apu_device.h"
#include "host/devices/wav_dump.h"
#include "host/gpu/frame_sink.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_fence.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/pb_poller.h"
#include "host/kernel/file_open.h"
#include "host/kernel/interrupt_gate.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/missing_files.h"
#include "host/kernel/rtl_guest.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/vblank.h"
#include "host/movie/movie_playback.h"
#include "host/render/fb_frames.h"
#include "host/render/fb_window.h"
#include "host/render/movie_window.h"
#include "host/render/overlay.h"
#include "title/description/title_description.h"

void kernel_objects_connect_call_layer();

// host_configure runs this before xbox_MemoryLayoutInit, so the guest addresses handed over have
// no guest memory behind them yet and can only be recorded.
void title_connect() {
    const TitleDescription& t = title_description();
    special_call_targets_set(t.special_targets, t.special_target_count);
    fibers_set_tls_index_slot(t.tls_index_slot);
    title_hooks_set_addresses(t.hooks);
    kernel_title_imports_set(t.import_table, t.import_ordinals);
    const TitleFenceMirror& f = t.fence_mirror;
    fence_mirror_register(f.device_pointer, f.issued_offset, f.completion_offset);
}

// Runs before usb_init and apu_init in boot_main, so the lines already lead to the kernel when a
// device starts.
void interrupt_lines_connect() { interrupt_lines_install(kernel_interrupt_lines()); }

void layout_hooks_connect() {
    // The poller stops touching the audio processor's counter word before the window stops being
    // memory, and goes on when the window could not be trapped.
    memory_layout_hooks.apu_trap_arm = [](uint8_t* registers, size_t size) {
        pb_poller_set_apu_trapped(true);
        if (apu_trap_arm(registers, size)) return true;
        pb_poller_set_apu_trapped(false);
        return false;
    };
    memory_layout_hooks.ac97_trap_arm = ac97_trap_arm;
    memory_layout_hooks.watch_arm = write_watch_init;
    memory_layout_hooks.pushbuffer_poller_start = pb_poller_layout_start;
    memory_layout_hooks.pushbuffer_poller_stop = [] { pb_poller_stop(); };
}

void layout_publish() {
    const GuestMemory& m = guest_memory_state();
    GpuGuestLayout& l = gpu_guest_layout();
    l.image_start = m.image_lo;
    l.image_end = m.image_hi;
    l.stack_start = m.stack_base;
    // The end is one past the last stack byte; boot_main starts ESP 16 bytes below it.
    l.stack_end = m.stack_base + m.stack_size;
    // Asks for the layout at each call, where the four bounds above are copied once and would go
    // stale if the layout changed later.
    g_rtl_hooks.main_stack = [](GuestVa* base, uint32_t* size) {
        *base = guest_memory_state().stack_base;
        *size = guest_memory_state().stack_size;
        return true;
    };
}

void boot_kernel_connect() {
    kernel_init();
    kernel_objects_connect_call_layer();
    kernel_threads_connect();
    g_kernel_hooks.peek_report = peek_report;
    g_kernel_hooks.fb_watch_set = fb_watch_set;
    kernel_outputs_connect();
    fb_window_connect();
    movie_connect();
    g_kernel_hooks.tick_count_set = pb_poller_set_tick_count_address;
}

void kernel_outputs_connect() {
    // The GPU receives both vblank sources only when this hook runs; until then this wiring has
    // given it none.
    g_kernel_hooks.vblank_started = [] {
        gpu_set_vblank_count_source(vblank_count);
        gpu_set_vblank_live_source(vblank_in_flight);
    };
    // The WAV dump is finished at the process end, waiting at most 500 ms for a writer that
    // holds it.
    g_kernel_hooks.before_process_exit = [] { wav_dump_close_timed(500); };
}

void fb_window_connect() {
    FrameSink sink;
    sink.set_scanout = fb_sink_set_scanout;
    sink.post_frame = fb_sink_post_frame;
    sink.window_start = fb_window_start;
    gpu_set_frame_sink(sink);
    g_kernel_hooks.fb_set_scanout = fb_set_scanout;
    // The same start function is in the GPU's sink above, so the request for the window can come
    // from either side.
    g_kernel_hooks.fb_window_start = fb_window_start;
    overlay_connect(fb_window_overlay_ops());
}

void movie_connect() {
    g_file_hooks.movie_start = movie::movie_start;
    g_kernel_hooks.movie_is_playing = [] { return movie::movie_is_playing() != 0; };
    movie::movie_set_window_port(movie_window_port());
}

void watchdog_connect() {
    WatchdogHooks hooks;
    // The watchdog's hook has room for two counts; the third is received in a local and dropped.
    hooks.missing_file_counts = [](uint32_t* high, uint32_t* low) {
        uint32_t failed_opens = 0;
        missing_file_counts(high, low, &failed_opens);
    };
    // The watchdog chooses its own wait here, where the normal process end uses a fixed 500 ms.
    hooks.wav_dump_close = [](uint32_t ms) { return wav_dump_close_timed(static_cast<int>(ms)); };
    watchdog_set_hooks(hooks);
}
