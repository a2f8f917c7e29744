/*
 * Emulates the register pages of two OHCI controllers by keeping the pages inaccessible: a guest
 * access faults, usb_mmio_trap picks the controller from the address, and the instruction decoder
 * calls back into ohci_reg_read or ohci_reg_write. The registers are atomics shared with the
 * controller thread, which raises status bits and publishes done queues that guest writes
 * acknowledge here. usb_init configures, then closes the pages, and starts the thread last;
 * usb_shutdown stops the thread before it gives the pages back.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/core/crash_report.h"
#include "host/core/guest_memory.h"
#include "host/devices/device_config.h"
#include "host/devices/device_env.h"
#include "host/devices/mmio_decode.h"
#include "host/devices/ohci.h"
#include "host/devices/ohci_dma.h"
#include "host/devices/ohci_thread.h"
#include "host/devices/usb_pad.h"
#include "host/platform/fault.h"
#include "host/platform/log.h"
#include "host/platform/vm.h"

namespace {

UsbConfig g_config;
OhciController g_controllers[2];

void reset(OhciController& c, int index, int ndp) {
    c.base = kOhciBase[index];
    c.index = index;
    for (auto& r : c.reg) r.store(0);
    c.set(kHcRevision, 0x10);
    c.set(kHcFmInterval, 0x27782EDF);
    c.set(kHcPeriodicStart, 0x3E67);
    c.set(kHcLSThreshold, 0x628);
    // The low byte is the port count, so 4 ports give 0x204; ohci_reg_write keeps that byte when
    // the guest writes the register.
    c.set(kHcRhDescriptorA, static_cast<uint32_t>(ndp) | 0x200);  // NoPowerSwitching
    for (int p = 0; p < ndp; ++p) c.set(kHcRhPortStatus1 + 4 * p, kPortPPS);
    c.reads = c.writes = c.acks = 0;
    log_limit_reset(c.undecoded);
    c.periodic_slot_logged = c.periodic_enabled_logged = false;
}

// The port register write: change bits are write-one-to-clear, the other bits are commands.
uint32_t port_write(uint32_t p, uint32_t value, bool* reset_done) {
    // Clearing comes first so that a reset in the same write can still set its own change bit.
    // Writing 0x10 to 0x00010101 (connected, powered, change pending) gives 0x00110103: enabled,
    // with kPortPRSC added.
    p &= ~(value & 0xFFFF0000);
    if (value & (1u << 0)) p &= ~kPortPES;
    if ((value & (1u << 1)) && (p & kPortCCS)) p |= kPortPES;
    if (value & (1u << 8)) p |= kPortPPS;
    if (value & (1u << 9)) p &= ~kPortPPS;
    if (value & (1u << 4)) {  // SetPortReset: the reset completes at once
        if (p & kPortCCS) p |= kPortPES;
        p |= kPortPRSC;
        *reset_done = true;
    }
    return p;
}

OhciProtectFn g_protect = vm_protect;

int trap_entry(ucontext_t* ctx, GuestVa va, bool, void*) { return usb_mmio_trap(ctx, va); }

}  // namespace

UsbConfig& usb_config() { return g_config; }
OhciController& ohci_controller(int index) { return g_controllers[index & 1]; }

void ohci_configure() {
    UsbConfig& u = g_config;
    const DeviceConfig& c = device_config();
    u.trace = c.usb_trace;
    u.served = c.usb_hc_served ? 1 : 0;
    int ndp = c.usb_ndp;
    int pads = c.usb_pads;
    // Zero means the default: 4 ports, 1 pad. The ports are then raised to at least the pad count,
    // because the thread assigns ports modulo ndp and two pads would otherwise share one.
    u.ndp = ndp ? ndp : 4;
    u.pad_count = pads ? pads : 1;
    if (u.ndp < u.pad_count) u.ndp = u.pad_count;
    u.pads_connected = 0;
    log_limit_reset(u.read_logs);
    log_limit_reset(u.write_logs);
    reset(g_controllers[0], 0, u.ndp);
    reset(g_controllers[1], 1, u.ndp);
    // The controllers' reset is the bus's: the pads behind them are enumerated anew.
    usb_pads_power_on();
    ohci_dma_forget();
}

uint32_t ohci_reg_read(OhciController& c, uint32_t offset, int width) {
    uint32_t r = offset & ~3u;
    uint32_t value = r < kOhciRegEnd ? c.get(r) : 0;
    // Counts reads of every register, not just the frame ones. The frame number is this count
    // divided by 8, so n = 16 reads as frame 2.
    uint32_t n = c.reads.fetch_add(1) + 1;
    // Polling loops that wait for the frame to move make progress with every read.
    if (r == kHcFmNumber) value = (n >> 3) & 0xFFFF;
    // Steps by 977 modulo 0x4000 per read, so successive full-word reads differ: n = 17 gives
    // 16609 & 0x3FFF = 225.
    if (r == kHcFmRemaining) value = (n * 977) & 0x3FFF;
    if (width < 4) {
        // Narrow reads take their bytes out of the aligned word: one byte at 0x49 of a descriptor
        // holding 0x204 is 0x02.
        value >>= 8 * (offset & 3);
        value &= width == 1 ? 0xFF : 0xFFFF;
    }
    if (g_config.trace && log_limit_take(g_config.read_logs))
        LOG_DEBUG(usb, "[OHCI%d] read  +0x%02X = %08X", c.index, offset, value);
    return value;
}

void ohci_reg_write(OhciController& c, uint32_t offset, uint32_t value, int width) {
    c.writes.fetch_add(1);
    uint32_t r = offset & ~3u;
    // 0x60 is the last word before kOhciRegEnd, so the index into c.reg stays at 24 or below.
    if (r > 0x60) return;
    if (g_config.trace && log_limit_take(g_config.write_logs))
        LOG_DEBUG(usb, "[OHCI%d] write +0x%02X = %08X", c.index, offset, value);
    switch (r) {
    case kHcRevision:
    case kHcFmRemaining:
    case kHcFmNumber: return;
    case kHcCommandStatus:
        // Command bits accumulate: asking for the bulk list does not cancel a pending request for
        // the control list. The controller thread clears each one after its list walk.
        c.set_bits(r, value);
        // The reset completes within the write, so a guest waiting for kCmdHCR to drop sees it
        // clear at once. Leaving the operational state also idles ohci_tick; list heads, HCCA and
        // ports keep their values.
        if (value & kCmdHCR) {
            c.clear_bits(kHcCommandStatus, kCmdHCR);
            c.clear_bits(kHcControl, kHcfsMask);  // UsbReset
            c.set(kHcInterruptStatus, 0);
            c.set(kHcInterruptEnable, 0);
        }
        return;
    case kHcInterruptStatus:
        // Both checks matter: the thread stores a done head before it sets WDH, so clearing it on
        // a stray acknowledgement could wipe a batch not yet announced.
        if ((value & kIntWDH) && (c.get(kHcInterruptStatus) & kIntWDH)) {
            // The title took the done queue: the next one may be written. The controller thread
            // wrote this word when it set WDH, so its page is already kept.
            if (GuestVa hcca = c.get(kHcHCCA)) ohci_dma_write32_pinned(hcca + 0x84, 0);
            c.set(kHcDoneHead, 0);
        }
        // Must follow the two stores above. The thread skips its lists while WDH is set, and once
        // the bit drops it may publish a new done head that a late zero would erase.
        c.clear_bits(r, value);
        // ohci_tick holds back a status delivered 200 times without acknowledgement; a change in
        // this count lets it deliver again.
        c.acks.fetch_add(1);
        return;
    case kHcInterruptEnable: c.set_bits(r, value); return;
    case kHcInterruptDisable: c.clear_bits(kHcInterruptEnable, value); return;
    case kHcRhDescriptorA: {
        uint32_t old = c.get(r);
        c.set(r, (value & ~0xFFu) | (old & 0xFF));
        return;
    }
    default: break;
    }
    if (r >= kHcRhPortStatus1) {
        bool reset_done = false;
        // The controller thread changes the same port words when pads come and go, so the update
        // retries on a fresh value instead of overwriting its bits.
        std::atomic<uint32_t>& p = c.reg[r / 4];
        uint32_t old = p.load();
        while (!p.compare_exchange_weak(old, port_write(old, value, &reset_done))) reset_done = false;
        if (reset_done) c.set_bits(kHcInterruptStatus, kIntRHSC);
        return;
    }
    if (width >= 4) {
        c.set(r, value);
        return;
    }
    // Narrow writes replace only their own bytes: 0xAB as one byte at 0x35 turns 0x27782EDF into
    // 0x2778ABDF.
    uint32_t s = 8 * (offset & 3);
    uint32_t m = (width == 1 ? 0xFFu : 0xFFFFu) << s;
    c.set(r, ((value << s) & m) | (c.get(r) & ~m));
}

uint64_t ohci_mmio_read(void* device, uint32_t offset, int width) {
    auto& c = *static_cast<OhciController*>(device);
    if (width == 8) {
        uint64_t high = ohci_reg_read(c, offset + 4, 4);
        return high << 32 | ohci_reg_read(c, offset, 4);
    }
    return ohci_reg_read(c, offset, width);
}

// An 8-byte store is two register writes, low word first: at 0x08 the command takes effect before
// the interrupt acknowledgement.
void ohci_mmio_write(void* device, uint32_t offset, uint64_t value, int width) {
    auto& c = *static_cast<OhciController*>(device);
    if (width == 8) {
        ohci_reg_write(c, offset, static_cast<uint32_t>(value), 4);
        ohci_reg_write(c, offset + 4, static_cast<uint32_t>(value >> 32), 4);
        return;
    }
    ohci_reg_write(c, offset, static_cast<uint32_t>(value), width);
}

bool usb_trap_window(GuestVa va) {
    if (!g_config.enabled.load()) return false;
    for (GuestVa base : kOhciBase)
        if (va >= base && va - base < kOhciPageSize) return true;
    return false;
}

int usb_mmio_trap(ucontext_t* ctx, GuestVa va) {
    if (!usb_trap_window(va)) return 0;
    OhciController& c = g_controllers[va >= kOhciBase[1] ? 1 : 0];
    uint32_t offset = va - c.base;
    if (mmio_decode_insn(ctx, offset, &c, ohci_mmio_read, ohci_mmio_write)) return 1;
    if (log_limit_take(c.undecoded)) {
        uint8_t b[6] = {};
        fault_safe_read(b, reinterpret_cast<const void*>(fault_rip(ctx)), sizeof b);
        LOG_INFO(usb, "[OHCI%d] undecoded access at +0x%03X: %02X %02X %02X %02X %02X %02X", c.index,
                     offset, b[0], b[1], b[2], b[3], b[4], b[5]);
    }
    return 0;
}

// Null puts vm_protect back. The pages are closed and reopened through this one pointer, so it
// should not change between usb_init and usb_shutdown.
void ohci_protect_override(OhciProtectFn fn) { g_protect = fn ? fn : vm_protect; }

namespace {
bool g_initialised = false;
int g_windows[2] = {-1, -1};

// Gives the first n register pages back as plain memory, with nobody trapping them.
void release_windows(int n) {
    for (int j = 0; j < n; ++j) {
        device_trap_unregister(g_windows[j]);
        g_windows[j] = -1;
        g_protect(guest_memory_base + kOhciBase[j], kOhciPageSize, VmProt::ReadWrite);
    }
}
}  // namespace

// True does not mean that USB runs: it is also returned when USB is switched off, guest memory is
// not mapped or a page cannot be closed. Only a thread that fails to start gives false.
bool usb_init(int* thread_error) {
    if (thread_error) *thread_error = 0;
    if (g_initialised) return true;
    g_initialised = true;
    return [thread_error] {
        if (!device_config().usb) return true;
        ohci_configure();
        if (!guest_memory_base) {
            LOG_INFO(usb, "  OHCI: guest memory not mapped yet; disabled");
            return true;
        }
        // Set before the first page is closed, because usb_trap_window turns every address away
        // while it is false.
        g_config.enabled = true;
        for (int i = 0; i < 2; ++i) {
            uint8_t* page = guest_memory_base + kOhciBase[i];
            if (!g_protect(page, kOhciPageSize, VmProt::None)) {
                LOG_ERROR(usb, "OHCI: cannot trap 0x%08X (error %lu); disabled", kOhciBase[i],
                             static_cast<unsigned long>(errno));
                g_config.enabled = false;
                // A half-armed USB would leave controller 0's page faulting with nobody to
                // answer: give it back as plain memory.
                release_windows(i);
                return true;
            }
            g_windows[i] = device_trap_register(kOhciBase[i], kOhciPageSize, trap_entry, &g_controllers[i]);
        }
        LOG_INFO(usb, "  OHCI: two controllers at 0x%08X and 0x%08X, %d ports each, one device on HC0 port 1",
                     kOhciBase[0], kOhciBase[1], g_config.ndp);
        if (ohci_thread_start(thread_error)) return true;
        // Controllers that never run a frame: no emulation at all, and the start is told.
        g_config.enabled = false;
        release_windows(2);
        return false;
    }();
}

void usb_shutdown() {
    if (!g_initialised) return;
    g_initialised = false;
    if (!g_config.enabled.load()) return;
    // Returns only once the thread has left, so no tick touches the registers or pads during the
    // teardown below.
    ohci_thread_stop();
    g_config.enabled = false;
    for (int i = 0; i < 2; ++i) {
        device_trap_unregister(g_windows[i]);
        g_windows[i] = -1;
        g_protect(guest_memory_base + kOhciBase[i], kOhciPageSize, VmProt::ReadWrite);
        // Possible only after the protection change above, since the page is inaccessible until
        // then.
        std::memset(guest_memory_base + kOhciBase[i], 0, kOhciPageSize);
    }
    usb_pads_power_on();
}
