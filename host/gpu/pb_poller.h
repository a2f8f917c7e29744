#pragma once
// The push-buffer poller: one host thread that keeps the NV2A status registers in the state
// the graphics library waits for, completes fences, watches DMA_PUT and runs the walker.
#include <cstdint>

#include "host/gpu/nv2a_fence.h"
#include "host/gpu/nv2a_status_ack.h"

#include "host/core/guest_types.h"

// Starts the poller thread once (returns false when it could not be created or already runs;
// *error, when given, receives the system's code of a refused start, else 0).
bool pb_poller_start(int* error = nullptr);
// The memory layout's form: the NV2A and MCPX aperture pointers of the guest window; without
// the MCPX aperture the APU counter is left alone. A refused thread is logged and kept for
// pb_poller_layout_start_error: the start of the host stops on it, since no fence would ever
// complete.
void pb_poller_layout_start(uint8_t* nv2a, uint8_t* mcpx);
// The system's code of the layout's refused poller start (EAGAIN at the user's process limit);
// 0 when none.
int pb_poller_layout_start_error();
// Sets the stop flag and joins the thread, waiting at most timeout_ms.
void pb_poller_stop(uint32_t timeout_ms = 1000);

// One round of the poller, as the thread runs it (tests drive it directly).
void pb_poller_round();
// Parses ZUZAZE_DSP_ACK and ZUZAZE_POKE; run by pb_poller_start.
void pb_poller_parse_overrides();

// Guest address of the console tick count in the kernel data area (0: none yet).
void pb_poller_set_tick_count_address(GuestVa va);
// Scan-out watched by the framebuffer checksum (written by the display-mode export).
void fb_watch_set(GuestVa address, uint32_t pitch);
// Whether the APU window is trapped (then its counter is not advanced).
void pb_poller_set_apu_trapped(bool trapped);

// Resets the poller's state, override lists and fence registry (tests).
void pb_poller_reset();
