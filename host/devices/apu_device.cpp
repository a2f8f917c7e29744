/*
 * Runs the emulated sound chip from creation to shutdown: one record holds its registers, and a
 * frame thread works on that record until it is told to quit. A guest access to the no-access
 * register window faults into apu_mmio_trap, which decodes the instruction and ends in
 * apu_window_read or apu_window_write, where the offset picks a register or a method. Status bits
 * set by device events turn into the interrupt line in apu_irq_recompute, and apu_irq_post carries
 * a raised line to the title's routine. The current record, the guest base and the line are
 * process-wide, so one device is current at a time.
 */
#include "host/devices/apu_device.h"
#include "host/devices/apu_voice_vector.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "host/core/bus_address.h"
#include "host/core/cpu_context.h"
#include "host/core/crash_report.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/interrupt_lines.h"
#include "host/core/memory_layout.h"
#include "host/devices/apu_diag.h"
#include "host/devices/apu_methods.h"
#include "host/devices/apu_mixdown.h"
#include "host/devices/apu_thread.h"
#include "host/devices/apu_voice.h"
#include "host/devices/device_config.h"
#include "host/devices/device_env.h"
#include "host/devices/mmio_decode.h"
#include "host/devices/wav_dump.h"
#include "host/platform/audio_out.h"
#include "host/platform/fault.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"
#include "host/platform/vm.h"

namespace {

// The record the trap handler works on. While it is null, apu_mmio_trap answers 0 and the access
// is not emulated.
MCPXAPUState* g_state = nullptr;
// The record apu_init made and its frame thread, until apu_shutdown ends them.
MCPXAPUState* g_threaded = nullptr;
HostThreadHandle g_frame_thread = 0;
// Set by apu_state_create and left in place by apu_shutdown, so bus addresses can still be
// translated after the device has ended.
uint8_t* g_base = nullptr;
// Holds 0 or 1. Atomic because a trapped status write recomputes it on the thread that made the
// access while apu_irq_post reads it.
std::atomic<uint32_t> g_line{0};
// Negative until the window's trap is registered. The registration outlives the record, so a
// second device reuses it.
int g_trap_id = -1;
LogLimit g_decode_fail_lines{20};

// Deliveries put off for the gate or a raised IRQL before the routine runs regardless.
constexpr uint32_t kIrqPatience = 50;

void trace_register_read(uint32_t offset, int width, uint64_t value) {
    LOG_DEBUG(apu, "read  [0x%05llX] size=%u -> 0x%08llX", static_cast<unsigned long long>(offset),
                 static_cast<unsigned>(width), static_cast<unsigned long long>(value));
}

// Ends the parked state once SECTL has a running bit and the FECTL mode is not 0x80. It only
// changes the flag; the caller must call wake_thread afterwards.
void start_check(MCPXAPUState* s) {
    const uint32_t sectl = s->reg(apu_reg::kSectl);
    const uint32_t fectl = s->reg(apu_reg::kFectl);
    if (!(sectl & kApuSectlRunning) || (fectl & kApuFectlMode) == 0x80) return;
    bool expected = true;
    // Two threads may write the control registers at once; the exchange lets one of them through,
    // so the start is logged and handed over once.
    if (!s->not_started.compare_exchange_strong(expected, false)) return;
    LOG_INFO(apu, "started by the title (SECTL=%08X FECTL=%08X)", sectl, fectl);
    // The parked thread tests the flag and waits under the state lock: passing through the
    // lock before the wake makes sure it is either about to see the flag or already waiting.
    { std::lock_guard<std::mutex> parked(s->lock); }
}

void wake_thread(MCPXAPUState* s) { s->wake.notify_all(); }

}  // namespace

bool apu_trace_on() { return device_config().apu_trace; }

// Folds every negative setting into -1, so callers can test for one value.
int apu_solo_voice() {
    const int32_t solo = device_config().apu_solo;
    return solo < 0 ? -1 : solo;
}

MCPXAPUState* apu_state() { return g_state; }
int apu_irq_line() { return static_cast<int>(g_line.load()); }

// Makes a new record the current device and restarts the counters and log quotas that live outside
// it, so nothing of an earlier device shows in its diagnostics. Output, clock and voice processor
// get their defaults here and can be replaced before the first frame runs.
MCPXAPUState* apu_state_create(uint8_t* guest_base) {
    auto* s = new (std::nothrow) MCPXAPUState();
    if (!s) {
        LOG_ERROR(apu, "Failed to allocate MCPXAPUState");
        return nullptr;
    }
    s->ram = guest_base;
    g_base = guest_base;
    g_state = s;
    g_line.store(0);
    log_limit_reset(g_decode_fail_lines);
    apu_fetch_counters() = ApuFetchCounters{};  // a new device counts its own bad blocks
    apu_voice_diag_reset();
    apu_voice_lines_reset();
    apu_diag_reset();
    s->out = apu_default_output();
    s->now_us = apu_clock_us;
    s->voice_processor = apu_default_voice_processor();
    s->vector_voices = apu_voice_vector_available();
    // The handler ignores its user pointer and looks up g_state at each fault. A registration that
    // carried the record itself would go stale when the record is freed.
    if (g_trap_id < 0) g_trap_id = device_trap_register(kApuWindowVa, kApuWindowSize, [](ucontext_t* ctx, GuestVa va, bool w, void*) {
        return apu_mmio_trap(ctx, va, w);
    }, nullptr);
    return s;
}

MCPXAPUState* apu_init(uint8_t* guest_base, std::string* failure) {
    MCPXAPUState* s = apu_state_create(guest_base);
    if (!s) {
        if (failure) *failure = "its state could not be allocated";
        return nullptr;
    }
    if (apu_solo_voice() >= 0) LOG_INFO(apu, "solo: only voice %d is mixed", apu_solo_voice());
    // Held from the set-up until the wait for parking gives it up, so a thread that takes this
    // lock first gets it when the record is complete and not_started is set.
    std::unique_lock<std::mutex> lock(s->lock);
    apu_voice_processor_init();
    apu_dsp_init(s);
    audio_output_init(s);
    int error = 0;
    const HostThreadHandle thread = host_thread_start_joinable(256 * 1024, apu_thread, s, "apu-frames", &error);
    if (!thread) {
        // No device at all rather than one whose register window answers nobody.
        const std::string why = "its frame thread could not be started: " + platform::thread_error_cause(error);
        LOG_ERROR(apu, "the sound chip cannot run: %s", why.c_str());
        if (failure) *failure = why;
        // The mutex lives inside the record, so it has to be released before the delete; otherwise
        // the unique_lock would unlock freed memory on return.
        lock.unlock();
        // Cleared before the record is freed, so a register access from then on finds no device
        // instead of a dangling pointer.
        g_state = nullptr;
        wav_dump_close();
        audio_out_close();
        delete s;
        return nullptr;
    }
    // Set only once the thread runs. apu_shutdown tells by this pair whether the record is its own
    // to free.
    g_threaded = s;
    g_frame_thread = thread;
    s->not_started.store(true);
    s->wake.notify_all();
    s->parked_cv.wait(lock, [s] { return s->parked; });
    lock.unlock();
    LOG_INFO(apu, "MCPX APU initialized (standalone)");
    LOG_INFO(apu, "  RAM pointer: %p", static_cast<void*>(guest_base));
    LOG_INFO(apu, "  MMIO base: 0xFE800000 (512KB)");
    LOG_INFO(apu, "  VP: %d max voices, %d samples/frame", kApuVoices, kApuFrameSamples);
    return s;
}

// Stops the thread first and frees the record last. The two exchanges empty the globals, so a
// second call takes the branch without a thread and deletes nothing.
void apu_shutdown() {
    MCPXAPUState* s = std::exchange(g_threaded, nullptr);
    const HostThreadHandle thread = std::exchange(g_frame_thread, 0);
    // A record apu_state_create made without a thread stays its maker's to free.
    if (!s || !thread) {
        g_state = nullptr;
        g_line.store(0);
        return;
    }
    {
        // The flags change under the lock a waiting thread tests them with, so the notify below
        // cannot fall between its test and its wait. not_started is cleared too because a parked
        // thread waits on it.
        std::lock_guard<std::mutex> hold(s->lock);
        s->quit.store(true);
        s->not_started.store(false);
    }
    s->wake.notify_all();
    // The frame thread may be inside the title's interrupt routine, whose register accesses
    // trap into this record: the window keeps emulating until the thread has ended.
    host_thread_join(thread);
    g_state = nullptr;
    g_line.store(0);
    wav_dump_close();
    audio_out_close();
    delete s;
}

bool apu_trap_arm(uint8_t* apu_registers, size_t size) { return vm_protect(apu_registers, size, VmProt::None); }

// Returns 0 when there is no record or the instruction could not be decoded. The access itself
// happens inside the decoder through the two callbacks; is_write serves only the trace line.
int apu_mmio_trap(ucontext_t* ctx, GuestVa va, bool is_write) {
    const uint32_t offset = va - kApuWindowVa;
    MCPXAPUState* s = g_state;
    if (!s) return 0;
    const int ok = mmio_decode_insn(ctx, offset, s, apu_trap_read, apu_trap_write);
    if (!ok && log_limit_take(g_decode_fail_lines)) {
        const auto* rip = reinterpret_cast<const uint8_t*>(fault_rip(ctx));
        LOG_INFO(apu, "MMIO decode fail at RIP=%p offset=0x%X: %02X %02X %02X %02X %02X %02X",
                     static_cast<const void*>(rip), offset, rip[0], rip[1], rip[2], rip[3], rip[4], rip[5]);
    }
    if (apu_trace_on() && log_limit_take(s->diag.trap_traces)) {
        // Read after the emulation, so the trace of a write shows what the slot holds afterwards.
        // Offsets past the register slots have no slot to index and print as 0.
        const uint32_t v = offset < kApuRegisterSlots ? s->reg(offset) : 0;
        LOG_INFO(apu, "[APUMMIO] %s 0x%05X = %08X%s", is_write ? "write" : "read ", offset, v,
                     ok ? "" : "  (decode failed)");
    }
    return ok;
}

// Splits an eight-byte access into two register reads, low half first. With 0x11111111 at the
// offset and 0x22222222 four bytes on, the result is 0x2222222211111111.
uint64_t apu_trap_read(void* device, uint32_t offset, int width) {
    auto* s = static_cast<MCPXAPUState*>(device);
    if (width == 8) {
        const uint64_t lo = apu_window_read(s, offset, 4) & 0xFFFFFFFFu;
        const uint64_t hi = apu_window_read(s, offset + 4, 4) & 0xFFFFFFFFu;
        return lo | hi << 32;
    }
    return apu_window_read(s, offset, width);
}

void apu_trap_write(void* device, uint32_t offset, uint64_t value, int width) {
    auto* s = static_cast<MCPXAPUState*>(device);
    if (width == 8) {
        // The low half goes first, so a register at the offset has had its effect before the one
        // at offset + 4 is written.
        apu_window_write(s, offset, value & 0xFFFFFFFFu, 4);
        apu_window_write(s, offset + 4, value >> 32, 4);
        return;
    }
    apu_window_write(s, offset, value, width);
}

// Returns the whole 32-bit slot whatever the width, which is used only for the trace. The acquire
// load pairs with the release stores in apu_register_write.
uint64_t apu_window_read(MCPXAPUState* s, uint32_t offset, int width) {
    if (!s) return 0;
    if (offset >= kApuMethodBase) return offset < kApuMethodEnd ? apu_method_window_read(offset - kApuMethodBase) : 0;
    // The sample counter is kept in an atomic of its own; its register slot holds only the last
    // value written to it.
    const uint64_t v = offset == apu_reg::kSampleCounter ? s->sample_counter.load() : s->reg_acquire(offset);
    if (apu_trace_on()) trace_register_read(offset, width, v);
    return v;
}

// Only the low 32 bits of the value are passed on, and a write at or above kApuMethodEnd is
// dropped.
void apu_window_write(MCPXAPUState* s, uint32_t offset, uint64_t value, int width) {
    if (!s) return;
    if (offset < kApuRegisterSlots)
        apu_register_write(s, offset, static_cast<uint32_t>(value), width);
    else if (offset < kApuMethodEnd)
        apu_method(s, offset - kApuMethodBase, static_cast<uint32_t>(value));
}

void apu_register_write(MCPXAPUState* s, uint32_t offset, uint32_t value, int width) {
    if (apu_trace_on())
        LOG_DEBUG(apu, "write [0x%05llX] size=%u <- 0x%08llX", static_cast<unsigned long long>(offset),
                     static_cast<unsigned>(width), static_cast<unsigned long long>(value));
    switch (offset) {
    case apu_reg::kIrqStatus:
        // Write one to clear; the slot only ever changes by atomic AND/OR, so bits the frame
        // thread sets meanwhile are never lost.
        s->regs[offset].fetch_and(~value);
        // Clearing a cause may lower the line, so it is recomputed at once on the writing thread
        // instead of waiting for the frame thread.
        apu_irq_recompute(s);
        wake_thread(s);
        return;
    case apu_reg::kFectl:
    case apu_reg::kSectl:
        // The store must come before start_check, which reads both control registers back, and the
        // wake must come after it so that the woken thread finds the flag changed.
        s->set_reg_release(offset, value);
        start_check(s);
        wake_thread(s);
        return;
    case apu_reg::kPokeData:
        // Copies the word to the bus address held in kPokeAddr, so the title has to write the
        // address register first. Without a guest base there is no target and only the slot
        // changes.
        if (uint8_t* p = apu_phys_to_host(s->reg(apu_reg::kPokeAddr) & 0x0FFFFFFF)) std::memcpy(p, &value, 4);
        s->set_reg_release(offset, value);
        return;
    case apu_reg::kSampleCounter:
        s->set_reg_release(offset, value);
        // Both places are written because apu_window_read takes the counter from the atomic, not
        // from the slot.
        s->sample_counter.store(value);
        return;
    default:
        s->set_reg_release(offset, value);
    }
}

// The line is up when enable bit 0 is set and some other enabled bit is pending. Enable 0x11 with
// status 0x10 raises it; enable 0x10 with the same status does not, since the master bit is
// missing. Status bit 0 does not count as a cause, so it cannot hold the line up by itself.
void apu_irq_recompute(MCPXAPUState* s) {
    const uint32_t enable = s->reg(apu_reg::kIrqEnable);
    const uint32_t status = s->reg(apu_reg::kIrqStatus);
    uint32_t line = 0;
    if ((enable & 1) && (enable & status & ~1u)) {
        s->regs[apu_reg::kIrqStatus].fetch_or(kApuIrqSummary);
        line = 1;
    } else {
        s->regs[apu_reg::kIrqStatus].fetch_and(~kApuIrqSummary);
    }
    g_line.exchange(line);
}

void apu_irq_raise(MCPXAPUState* s, uint32_t bits) {
    s->regs[apu_reg::kIrqStatus].fetch_or(bits);
    // Set after the status bits, so a thread that sees the request also sees the bits it has to
    // evaluate.
    s->recompute_pending.store(true);
}

// The audio processor sees 28 address bits; at or above 64 MB it reads RAM past the first
// 64 MB when there is any, else the address wraps into the first 64 MB. Below that the bus
// rule chooses RAM or the window's copy.
uint8_t* apu_phys_to_host(uint32_t bus) {
    if (!g_base) return nullptr;
    const uint32_t p = bus & 0x0FFFFFFF;
    // With 64 MB of RAM, bus 0x05000010 is past the end and wraps to offset 0x01000010; with 128
    // MB it is read at 0x05000010 itself.
    if (p >= kGuestRamSize) return p < guest_ram_size ? g_base + p : g_base + (bus & (kGuestRamSize - 1));
    return g_base + bus_to_guest(p);
}

// Names the copy for log lines. Its tests follow the same order as apu_phys_to_host, and both must
// change together or the label will not match the pointer.
const char* apu_phys_kind(uint32_t bus) {
    const uint32_t p = bus & 0x0FFFFFFF;
    if (p >= kGuestRamSize) return p < guest_ram_size ? "ram" : "wrap";
    switch (bus_resolve(p).why) {
    case BusClass::kHeapPhysical: return "named";
    case BusClass::kImageGranule:
    case BusClass::kImage: return "img";
    case BusClass::kContigGranule:
    case BusClass::kContigPage: return "win";
    case BusClass::kCode:
    case BusClass::kBelowHighWater: return "hiwin";
    case BusClass::kStack:
    case BusClass::kAboveHighWater: break;
    }
    return "ram";
}

// Returns -1 when no interrupt object is connected or the call fails, otherwise the routine's
// answer, nonzero for claimed. The first word of the object is the routine's address, loaded here
// for the log line.
int apu_isr_call() {
    const GuestVa object = interrupt_lines().object_for_vector(kApuIrqVector);
    if (!object) return -1;
    const GuestVa routine = load32(object);
    const int r = interrupt_lines().call_isr(kApuIrqVector);
    if (r < 0) return -1;
    if (g_state && log_limit_take(g_state->diag.deliveries))
        LOG_INFO(apu, "interrupt delivered to 0x%08X -> %s", routine, r ? "claimed" : "declined");
    return r;
}

// Drops the result, to fit the routine type that register_isr takes.
void apu_isr_host_routine() { apu_isr_call(); }

namespace {

// Runs the title's routine on an interrupt stack of its own.
void run_isr() {
    const int n = interrupt_lines().stack_claim();
    // Without a free interrupt stack nothing is run. The line stays up, so a later pass of
    // apu_irq_post tries again.
    if (n < 0) return;
    cpu.esp = interrupt_lines().stack_top(n);
    cpu.eax = cpu.ecx = cpu.edx = cpu.ebx = cpu.esi = cpu.edi = 0;
    apu_isr_call();
    interrupt_lines().stack_release(n);
}

// Kept per thread: the first delivery on a thread creates its TIB and points fs_base at it, and
// later ones reuse it.
thread_local bool t_has_tib = false;

}  // namespace

// Works by level, not by edge: while the line stays up, each call tries to deliver again. It
// returns early when no routine is connected or the dispatcher does not know its address.
void apu_irq_post(MCPXAPUState* s, std::unique_lock<std::mutex>& lock) {
    if (!g_line.load()) return;
    const GuestVa object = interrupt_lines().object_for_vector(kApuIrqVector);
    if (!object) return;
    const GuestVa routine = load32(object);
    if (!routine || !dispatch_lookup(routine)) return;
    if (!t_has_tib) {
        const GuestVa tib = thread_tib_create();
        if (!tib) return;
        cpu.fs_base = tib;
        t_has_tib = true;
    }
    // The title's routine may write SECTL or FECTL, and start_check can then take this same
    // non-recursive mutex. Holding it across the call would deadlock the thread on itself.
    lock.unlock();
    interrupt_lines().register_isr(kIrqApu, apu_isr_host_routine);
    if (interrupt_lines().safe_points_enabled()) {
        const int r = interrupt_lines().post(kIrqApu);
        // On 1 the routine runs inside the gate, which must be left afterwards; on 2 it runs
        // without the gate and that is recorded. Any other answer means nothing is run here.
        if (r == 1) {
            run_isr();
            interrupt_lines().gate_leave_deliver();
        } else if (r == 2) {
            interrupt_lines().note_ungated(kIrqApu);
            run_isr();
        }
    } else if (interrupt_lines().gate_enabled()) {
        if (interrupt_lines().gate_try_enter()) {
            s->irq_attempts = 0;
            run_isr();
            interrupt_lines().gate_leave_deliver();
        } else if (++s->irq_attempts > kIrqPatience) {
            // Fifty failed tries are put off and the 51st runs the routine without the gate. The
            // count then starts again from zero.
            s->irq_attempts = 0;
            interrupt_lines().note_ungated(kIrqApu);
            run_isr();
        }
    } else if (!interrupt_lines().irql_any_raised() || ++s->irq_attempts > kIrqPatience) {
        // The count goes up only while an IRQL is raised, because the first test short-circuits
        // the increment.
        s->irq_attempts = 0;
        run_isr();
    }
    lock.lock();
}
