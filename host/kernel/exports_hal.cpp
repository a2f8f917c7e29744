// Display (Av) and hardware-abstraction (Hal) exports: fixed answers for the video encoder,
// the system management controller, PCI space and the tray; the display mode starts the game
// window; HalReturnToFirmware is the title's normal end.
#include <atomic>
#include <cstdio>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/kernel/export_table.h"
#include "host/kernel/exports_hal.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "host/platform/log.h"

namespace {

// Plain storage for the address the title hands over: it is never dereferenced here, and reads as
// 0 until the first set. Relaxed order is enough because no other data is published through it.
std::atomic<uint32_t> g_saved_data_address{0};
// Shared by av_set_display_mode, which stores the mode here, and encoder options 1 (read) and 2
// (write), so the title reads back whichever was written last.
std::atomic<uint32_t> g_encoder_value{0};

// Guest RAM of the stack dump: the 64 MB below the contiguous window, above the null pages.
constexpr GuestVa kStackDumpLo = 0x10000;
// Inclusive: the last byte of the 64 MB, not one past it.
constexpr GuestVa kStackDumpHi = 0x3FFFFFF;
constexpr int kStackDumpLines = 200;
constexpr uint32_t kMovieWaitStepMs = 50;
// Upper bound of the exit wait: at 50 ms a step, at most 1200 polls.
constexpr uint32_t kMovieWaitMaxMs = 60000;

GuestVa av_get_saved_data_address() { return g_saved_data_address.load(std::memory_order_relaxed); }

uint32_t av_set_saved_data_address(GuestVa address) {
    g_saved_data_address.store(address, std::memory_order_relaxed);
    return 0;
}

// register_base is unused, and step is only logged. Every hook is optional, so without a window
// the mode is still recorded and the call still returns 0.
uint32_t av_set_display_mode(uint32_t register_base, uint32_t step, uint32_t mode, uint32_t format, uint32_t pitch,
                             uint32_t frame_buffer) {
    LOG_INFO(kernel, "[AV] SetDisplayMode mode=0x%08X format=0x%08X pitch=%u fb=0x%08X", mode, format, pitch,
                 frame_buffer);
    // The hooks need an address the guest memory map knows, so the raw frame buffer value is
    // translated once and only the log lines show it untranslated.
    GuestVa scanout = av_frame_buffer_address(frame_buffer);
    // The scan-out address and pitch are handed over before the window start, so they are already
    // known when the window comes up.
    if (g_kernel_hooks.fb_set_scanout) g_kernel_hooks.fb_set_scanout(scanout, pitch);
    if (g_kernel_hooks.fb_window_start) g_kernel_hooks.fb_window_start();
    if (g_kernel_hooks.fb_watch_set) g_kernel_hooks.fb_watch_set(scanout, pitch);
    g_encoder_value.store(mode, std::memory_order_relaxed);
    kernel_log(kLogInfo, "HAL", "AvSetDisplayMode: step=%u mode=0x%X format=0x%X pitch=%u fb=0x%X", step, mode, format,
               pitch, frame_buffer);
    return 0;
}

uint32_t av_send_tv_encoder_option(uint32_t register_base, uint32_t option, uint32_t parameter, GuestVa result) {
    kernel_log(kLogDebug, "HAL", "AvSendTVEncoderOption: option=0x%02X param=0x%X", option, parameter);
    // This check comes before the switch: if it fails, option 2 stores nothing either, and the
    // call still returns 0.
    if (!guest_word_ok(result, "AvSendTVEncoderOption")) return 0;
    uint32_t value = 0;
    switch (option) {
        case 1: value = g_encoder_value.load(std::memory_order_relaxed); break;
        // A write leaves value at 0, so the result word is cleared.
        case 2: g_encoder_value.store(parameter, std::memory_order_relaxed); break;
        case 6: value = 0x400104; break;
        case 8: value = 4; break;
        case 9:
        case 14: value = 0x57; break;
        // Options 10 to 13 are accepted silently with a result of 0; an unknown option gives the
        // same result but logs a warning.
        case 10:
        case 11:
        case 12:
        case 13: break;
        default: kernel_log(kLogWarn, "HAL", "AvSendTVEncoderOption: unknown option 0x%02X", option); break;
    }
    store32(result, value);
    return 0;
}

uint32_t hal_read_smc_tray_state(GuestVa state, GuestVa change_count) {
    // The two outputs are checked separately, so a bad address for one does not keep the other
    // from being written.
    if (guest_word_ok(state, "HalReadSMCTrayState")) store32(state, 16);  // tray closed, media present
    if (guest_word_ok(change_count, "HalReadSMCTrayState")) store32(change_count, 0);
    return 0;
}

uint32_t hal_read_smbus_value(uint32_t device, uint32_t command, uint32_t read_word, GuestVa value_out) {
    // A null output and an unusable one give different status codes; the remaining paths return
    // success, even for an unknown device or command, which reads as 0.
    if (!value_out) return kStatusInvalidParameter;
    if (!guest_buffer_check(value_out, 4, "HalReadSMBusValue")) return kStatusAccessViolation;
    store32(value_out, 0);
    // Only the low byte of each argument counts: a device of 0x12345620 selects 0x20.
    const uint8_t dev = device & 0xFF, cmd = command & 0xFF;
    uint32_t value = 0;
    switch (dev) {
        case 0x20:  // system management controller
            switch (cmd) {
                case 0x01: value = 0x50; break;  // firmware version
                case 0x03: value = 0x60; break;  // tray state
                case 0x04: value = 0x04; break;  // AV pack
                case 0x09: value = 40; break;    // CPU temperature
                case 0x0A: value = 35; break;    // board temperature
                case 0x10: value = 50; break;    // fan speed
                case 0x0E:
                case 0x11: break;
                default: kernel_log(kLogDebug, "HAL", "HalReadSMBusValue: SMC unknown cmd=0x%02X", cmd); break;
            }
            break;
        case 0x98:  // temperature monitor
            // Commands 0 and 1 repeat the board (35) and CPU (40) temperatures of the controller
            // above, so both sources agree; other commands give 30.
            value = cmd == 0x00 ? 35 : cmd == 0x01 ? 40 : 30;
            break;
        case 0xD4:  // video encoder
            break;
        default: kernel_log(kLogDebug, "HAL", "HalReadSMBusValue: unknown slave=0x%02X cmd=0x%02X", dev, cmd); break;
    }
    // A full 32-bit word is written whatever read_word says; that flag only reaches the log.
    store32(value_out, value);
    kernel_log(kLogTrace, "HAL", "HalReadSMBusValue: slave=0x%02X cmd=0x%02X word=%d -> 0x%X", dev, cmd,
               static_cast<int>(read_word & 0xFF), value);
    return kStatusSuccess;
}

uint32_t hal_write_smbus_value(uint32_t device, uint32_t command, uint32_t write_word, uint32_t value) {
    kernel_log(kLogTrace, "HAL", "HalWriteSMBusValue: slave=0x%02X cmd=0x%02X word=%d val=0x%X (ignored)",
               device & 0xFF, command & 0xFF, static_cast<int>(write_word & 0xFF), value);
    return 0;
}

uint32_t hal_read_write_pci_space(uint32_t bus, uint32_t slot, uint32_t reg, GuestVa buffer, uint32_t length,
                                  uint32_t write) {
    // The flag is the low byte of its argument; higher bits are ignored.
    const bool is_write = (write & 0xFF) != 0;
    // A read fills the buffer with length zero bytes; a write leaves the buffer untouched and has
    // no effect.
    if (!is_write && buffer && guest_buffer_check(buffer, length, "HalReadWritePCISpace"))
        for (uint32_t i = 0; i < length; ++i) store8(buffer + i, 0);
    kernel_log(kLogTrace, "HAL", "HalReadWritePCISpace: bus=%u slot=%u reg=0x%X len=%u %s (stubbed)", bus, slot, reg,
               length, is_write ? "WRITE" : "READ");
    return 0;
}

// Level in, vector out; the IRQL is the level's low byte.
uint32_t hal_get_interrupt_vector(uint32_t level, GuestVa irql_out) {
    // The IRQL output is one byte and may be null. Level 0x103 would store 3 and return 0x103.
    if (irql_out && guest_buffer_check(irql_out, 1, "HalGetInterruptVector")) store8(irql_out, static_cast<uint8_t>(level));
    return level;
}

uint32_t hal_is_reset_or_shutdown_pending() { return 0; }

uint32_t hal_initiate_shutdown() {
    kernel_log(kLogInfo, "HAL", "HalInitiateShutdown (exiting)");
    LOG_INFO(kernel, "[EXIT] HalInitiateShutdown");
    g_kernel_host.exit_process(0);
    return 0;
}

void report_launch_data() {
    // Kernel data holds a pointer to the page, not the page itself; 0 means the title left no
    // launch data.
    GuestVa page = load32(kernel_data_base() + kKernelDataLaunchDataPage);
    if (!page) {
        LOG_INFO(kernel, "no launch data page set");
        return;
    }
    // Covers everything read below: the last of the eight words starts at 1024 + 28 and ends at
    // 1056.
    if (!guest_buffer_check(page, 1024 + 32, "HalReturnToFirmware")) return;
    char path[64];
    // The path starts at byte 8, after the type and title id. The copy stops at a zero byte or
    // after 63 characters, leaving room for the terminator.
    uint32_t n = 0;
    while (n < 63 && (path[n] = static_cast<char>(load8(page + 8 + n))) != 0) ++n;
    path[n] = 0;
    LOG_INFO(kernel, "launch data page 0x%08X: type=%u titleid=0x%08X path='%s'", page, load32(page),
                 load32(page + 4), path);
    char line[128];
    // The prefix is 25 characters and each word adds 9, so the line reaches 97 and fits the 128
    // bytes with its terminator.
    int len = std::snprintf(line, sizeof line, "  [KERNEL]   launch data:");
    for (uint32_t i = 0; i < 8; ++i)
        len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), " %08X", load32(page + 1024 + 4 * i));
    LOG_INFO(kernel, "%s", line);
}

// All reports come before exit_process, since nothing after it can be relied on to run.
uint32_t hal_return_to_firmware(uint32_t routine) {
    report_launch_data();

    LOG_INFO(kernel, "exit requested, guest esp=0x%08X:", cpu.esp);
    // A copy is walked, so the guest's esp stays as it was. The dump covers up to 200 words (800
    // bytes) and stops early where a whole word no longer fits below the upper bound; an esp
    // outside the range prints nothing.
    GuestVa sp = cpu.esp;
    for (int line = 0; line < kStackDumpLines && sp >= kStackDumpLo && sp <= kStackDumpHi - 3; ++line, sp += 4)
        LOG_INFO(kernel, "    GS %08X %08X", sp, load32(sp));

    if (g_kernel_hooks.peek_report) g_kernel_hooks.peek_report("exit peek");
    LOG_INFO(kernel, "HalReturnToFirmware: routine=%u - title is exiting", routine);
    if (g_kernel_hooks.missing_file_summary) g_kernel_hooks.missing_file_summary("firmware");

    uint32_t waited = 0;
    // Holds the exit while a video still plays. The hook is asked again after each sleep, and the
    // limit keeps a video that never ends from blocking the exit.
    while (g_kernel_hooks.movie_is_playing && g_kernel_hooks.movie_is_playing() && waited < kMovieWaitMaxMs) {
        g_kernel_host.sleep_ms(kMovieWaitStepMs);
        // Counts requested sleep time, not measured time, so the real wait can be longer.
        waited += kMovieWaitStepMs;
    }
    if (waited) LOG_INFO(kernel, "waited %dms for the video to finish", static_cast<int>(waited));

    kernel_log(kLogInfo, "HAL", "HalReturnToFirmware: routine=%u (exiting)", routine);
    LOG_INFO(kernel, "[EXIT] HalReturnToFirmware routine=%u", routine);
    g_kernel_host.exit_process(0);
    return 0;
}

// Each row ties a kernel ordinal to the function that serves it; the ordinal is what identifies
// the export, so it must match the function beside it.
constexpr KernelBridgeRow kRows[] = {
    KERNEL_BRIDGE(1, av_get_saved_data_address),
    KERNEL_BRIDGE(2, av_send_tv_encoder_option),
    KERNEL_BRIDGE(3, av_set_display_mode),
    KERNEL_BRIDGE(4, av_set_saved_data_address),
    KERNEL_BRIDGE(9, hal_read_smc_tray_state),
    KERNEL_BRIDGE(44, hal_get_interrupt_vector),
    KERNEL_BRIDGE(45, hal_read_smbus_value),
    KERNEL_BRIDGE(46, hal_read_write_pci_space),
    KERNEL_BRIDGE(49, hal_return_to_firmware),
    KERNEL_BRIDGE(50, hal_write_smbus_value),
    KERNEL_BRIDGE(358, hal_is_reset_or_shutdown_pending),
    KERNEL_BRIDGE(360, hal_initiate_shutdown),
};

}  // namespace

// For example, 0x03C00000 becomes 0x83C00000. Zero stays zero, and an address already in the
// window is not shifted a second time.
GuestVa av_frame_buffer_address(uint32_t frame_buffer) {
    return frame_buffer >= 1 && frame_buffer <= 0x3FFFFFF ? 0x80000000u + frame_buffer : frame_buffer;
}

// The span points at a constant static table, so it stays valid for the whole run.
std::span<const KernelBridgeRow> kernel_exports_hal() { return kRows; }
