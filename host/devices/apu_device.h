#pragma once
// The APU device: start-up, the trapped register window, the registers with effects, the
// translation of bus addresses and the interrupt line with its delivery to the title.
#include <sys/ucontext.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "host/devices/apu_state.h"

// Creates the device record, the output and the frame thread and waits until the thread has
// parked. Returns the record, or null after "[APU] Failed to allocate MCPXAPUState" or when the
// system refuses the frame thread (then nothing of the device is left and *failure, when given,
// says why: the start of the host stops on it).
MCPXAPUState* apu_init(uint8_t* guest_base, std::string* failure = nullptr);

// Builds a record without a thread or an output (tests and apu_init): registers, methods and
// the frame step work on it. The record becomes the process's device.
MCPXAPUState* apu_state_create(uint8_t* guest_base);
MCPXAPUState* apu_state();
// Ends the device: the frame thread stops and is joined, the WAV dump and the host output are
// closed and the record is freed (a record of apu_state_create is only let go: its maker frees
// it). The trapped window then emulates nothing until the next start. For a run that starts the
// device again (tests).
void apu_shutdown();

// Fault entry for an address in the 512 KB window: 1 when the access was emulated.
int apu_mmio_trap(ucontext_t* ctx, GuestVa va, bool is_write);

// Makes the register window no-access (the memory layout's hook; the program stops the
// push-buffer poller from advancing the counter word inside it first).
bool apu_trap_arm(uint8_t* apu_registers, size_t size);

uint64_t apu_trap_read(void* device, uint32_t offset, int width);
void apu_trap_write(void* device, uint32_t offset, uint64_t value, int width);
uint64_t apu_window_read(MCPXAPUState* s, uint32_t offset, int width);
void apu_window_write(MCPXAPUState* s, uint32_t offset, uint64_t value, int width);
void apu_register_write(MCPXAPUState* s, uint32_t offset, uint32_t value, int width);

// The interrupt line from APU_IRQ_ENABLE and APU_IRQ_STATUS; sets or clears the summary bit.
void apu_irq_recompute(MCPXAPUState* s);
int apu_irq_line();
// Sets status bits from a device event; the frame thread recomputes the line.
void apu_irq_raise(MCPXAPUState* s, uint32_t bits);
// Delivery once per frame-thread iteration; `lock` (the state lock) is held on entry and exit.
void apu_irq_post(MCPXAPUState* s, std::unique_lock<std::mutex>& lock);
int apu_isr_call();
void apu_isr_host_routine();

// Bus address to host pointer, and the label of the copy chosen.
uint8_t* apu_phys_to_host(uint32_t bus);
const char* apu_phys_kind(uint32_t bus);

bool apu_trace_on();
// ZUZAZE_APU_SOLO: the only voice mixed, or -1 for all.
int apu_solo_voice();
