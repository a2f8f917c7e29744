#include "host/devices/device_config.h"
#include "host/devices/ohci_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "host/core/cpu_context.h"
#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/interrupt_lines.h"
#include "host/core/memory_layout.h"
#include "host/devices/host_input.h"
#include "host/devices/ohci_dma.h"
#include "host/devices/usb_pad.h"
#include "host/platform/clock.h"
#include "host/platform/host_thread.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

namespace {

constexpr uint32_t kUsbVector = 1;
std::atomic<int> g_isr_controller{0};
LogLimit g_raised_lines{20};

void announce_port(OhciController& c, uint32_t port) {
    c.set_bits(kHcRhPortStatus1 + 4 * port, kPortCCS | kPortCSC);
    c.set_bits(kHcInterruptStatus, kIntRHSC);
}

// The device left the port: not connected, not enabled, and the change for the title to see.
void vacate_port(OhciController& c, uint32_t port) {
    c.clear_bits(kHcRhPortStatus1 + 4 * port, kPortCCS | kPortPES);
    c.set_bits(kHcRhPortStatus1 + 4 * port, kPortCSC);
    c.set_bits(kHcInterruptStatus, kIntRHSC);
}

uint32_t pad_port(const OhciThreadState& s, int pad) {
    return (s.first_port + static_cast<uint32_t>(pad)) % static_cast<uint32_t>(usb_config().ndp);
}

void pad_arrives(OhciThreadState& s, OhciController& c, int pad) {
    s.pad_host[pad] = host_pad_connection(static_cast<uint32_t>(pad));
    announce_port(c, pad_port(s, pad));
}

// An announced pad whose host device goes away (its controller pulled, or another one in its
// place) leaves its root-hub port, and comes back at a later tick once a device feeds it again.
// A pad announced with nothing behind it (it reports neutral) keeps its port when a controller
// turns up.
void plugs(OhciThreadState& s, OhciController& c) {
    const int connected = usb_config().pads_connected.load();
    for (int pad = 0; pad < connected && pad < 4; ++pad) {
        const uint32_t host = host_pad_connection(static_cast<uint32_t>(pad));
        uint32_t& was = s.pad_host[pad];
        if (host == was) continue;
        const uint32_t port = pad_port(s, pad);
        if (!usb_pad_attached(pad)) {
            usb_pad_plug(pad);
            announce_port(c, port);
            LOG_INFO(usb, "[OHCI0] pad %d arriving on port %u", pad + 1, port + 1);
        } else if (was != 0) {
            usb_pad_unplug(pad);
            vacate_port(c, port);
            LOG_INFO(usb, "[OHCI0] pad %d removed from port %u", pad + 1, port + 1);
            was = 0;
            continue;
        }
        was = host;
    }
}

// Step of the root hub: the first pad once the title listens for port changes, then one more
// 51 ticks after each announced pad is configured; announced pads follow their host devices.
void root_hub(OhciThreadState& s, OhciController& c, uint32_t enable) {
    UsbConfig& u = usb_config();
    const uint32_t ndp = static_cast<uint32_t>(u.ndp);
    if (!s.arrived) {
        if (!(enable & kIntRHSC)) return;
        const int32_t wanted = device_config().usb_port;
        uint32_t port = wanted >= 0 ? static_cast<uint32_t>(wanted) : (ndp >= 4 ? 2 : 0);
        if (port >= ndp) port = ndp - 1;
        s.first_port = port;
        s.arrived = true;
        u.pads_connected = 1;
        pad_arrives(s, c, 0);
        LOG_INFO(usb, "[OHCI0] operational after %u ms; device arriving on port %u", s.wait_counter,
                     port + 1);
        return;
    }
    plugs(s, c);
    int connected = u.pads_connected.load();
    if (connected >= u.pad_count || !usb_pad_configured(connected - 1)) return;
    if (++s.arrival_ticks < 51) return;
    pad_arrives(s, c, connected);
    LOG_INFO(usb, "[OHCI0] pad %d arriving on port %u", connected + 1, pad_port(s, connected) + 1);
    u.pads_connected = connected + 1;
    s.arrival_ticks = 0;
}

void frame(OhciController& c) {
    uint32_t fm = (c.get(kHcFmNumber) + 4) & 0xFFFF;
    c.set(kHcFmNumber, fm);
    if (ohci_dma_resolve(c.get(kHcHCCA)) != 0) ohci_dma_write32(c.get(kHcHCCA) + 0x80, fm);
    c.set_bits(kHcInterruptStatus, kIntSF);
}

void lists(OhciController& c, uint32_t control) {
    uint32_t done = 0;
    if (control & kCtlPLE) {
        if (!c.periodic_enabled_logged.exchange(true))
            LOG_INFO(usb, "[OHCI%d] periodic list enabled (HcControl=%08X HCCA=%08X)", c.index, control,
                         c.get(kHcHCCA));
        ohci_periodic_walk(c, &done);
    }
    struct List {
        uint32_t enable, head, filled;
    };
    for (List l : {List{kCtlBLE, kHcBulkHeadED, kCmdBLF}, List{kCtlCLE, kHcControlHeadED, kCmdCLF}}) {
        if (!(control & l.enable)) continue;
        uint32_t head = c.get(l.head) & ~0xFu;
        if (head == 0 || !ohci_dma_map(head, 16)) continue;
        if (ohci_ed_list_walk(c, head, &done) > 0) c.clear_bits(kHcCommandStatus, l.filled);
    }
    if (done == 0) return;
    // The title follows the done head into the TDs it names.
    if (ohci_dma_resolve(c.get(kHcHCCA)) != 0) ohci_dma_write32_release(c.get(kHcHCCA) + 0x84, done);
    c.set(kHcDoneHead, done);
    c.set_bits(kHcInterruptStatus, kIntWDH);
}

// Whether this thread may run guest code: it needs a guest thread block of its own, which is
// asked for again while the heap has none to give.
bool have_tib(OhciThreadState& s) {
    if (!s.tib) s.tib = thread_tib_create();
    if (s.tib) {
        cpu.fs_base = s.tib;
        return true;
    }
    if (!s.no_tib_logged) {
        s.no_tib_logged = true;
        LOG_INFO(usb, "[OHCI0] no TIB for the controller thread yet; interrupts wait until one is free");
    }
    return false;
}

}  // namespace

int ohci_call_isr(int index) {
    GuestVa object = interrupt_lines().object_for_vector(kUsbVector);
    if (!object) return -1;
    GuestVa routine = load32(object);
    if (routine == 0) return -1;
    if (!dispatch_lookup(routine)) {
        LOG_INFO(usb, "[OHCI%d] ISR 0x%08X has no translation", index, routine);
        return -1;
    }
    return interrupt_lines().call_isr(kUsbVector);
}

void ohci_isr_host_routine() { ohci_call_isr(g_isr_controller.load()); }

void ohci_raise(OhciController& c, uint32_t bits) {
    c.set_bits(kHcInterruptStatus, bits);
    uint32_t enable = c.get(kHcInterruptEnable);
    if (!(enable & kIntMIE) || !(bits & enable)) return;
    int result = -1;
    if (interrupt_lines().object_for_vector(kUsbVector)) {
        int stack = interrupt_lines().stack_claim();
        if (stack < 0) {
            LOG_INFO(usb, "[OHCI%d] no worker stack for the ISR", c.index);
        } else {
            cpu.esp = interrupt_lines().stack_top(stack);
            cpu.eax = cpu.ecx = cpu.edx = cpu.ebx = cpu.esi = cpu.edi = 0;
            result = ohci_call_isr(c.index);
            interrupt_lines().stack_release(stack);
        }
    }
    if ((usb_config().trace || result >= 0) && log_limit_take(g_raised_lines))
        LOG_DEBUG(usb, "[OHCI%d] raised %08X -> ISR %s", c.index, bits,
                     result < 0 ? "not callable" : result ? "claimed it" : "declined it");
}

uint32_t ohci_tick(OhciThreadState& s) {
    UsbConfig& u = usb_config();
    OhciController& c = ohci_controller(u.served);
    uint32_t control = c.get(kHcControl);
    uint32_t enable = c.get(kHcInterruptEnable);
    if ((control & kHcfsMask) != kHcfsOperational) {
        if (s.slow_polling) return kOhciSlowPollMs;
        s.wait_counter += 20;
        if (s.wait_counter <= 30000) return kOhciTickMs;
        // A title whose USB start takes this long still gets its pads, only later.
        s.slow_polling = true;
        LOG_INFO(usb, "[OHCI%d] not operational after %u ms; polling every %u ms", c.index,
                     s.wait_counter, kOhciSlowPollMs);
        return kOhciSlowPollMs;
    }
    if (!(enable & kIntMIE)) return kOhciTickMs;
    root_hub(s, c, enable);
    frame(c);
    if (!(c.get(kHcInterruptStatus) & kIntWDH)) lists(c, control);

    uint32_t pending = c.get(kHcInterruptStatus) & enable & 0x7F;
    if (pending == 0) return kOhciTickMs;
    // The title has acknowledged nothing since the last 200 deliveries of this status: it is
    // not listening to it; deliver again once the status or the acknowledgements change.
    uint32_t acks = c.acks.load();
    bool repeated = s.have_last && pending == s.last_status && acks == s.last_acks;
    if (repeated && s.repeat >= 200) {
        if (!s.unacknowledged_logged) {
            s.unacknowledged_logged = true;
            LOG_INFO(usb, "[OHCI%d] status %08X delivered 200 times with no acknowledgement; holding it until the "
                         "title acknowledges",
                         c.index, pending);
        }
        return kOhciTickMs;
    }
    if (!have_tib(s)) return kOhciTickMs;
    interrupt_lines().register_isr(kIrqOhci, ohci_isr_host_routine);
    g_isr_controller = c.index;

    bool holding;
    if (interrupt_lines().safe_points_enabled()) {
        int r = interrupt_lines().post(kIrqOhci);
        if (r == 0) return kOhciTickMs;  // the gate's holder delivers it
        holding = r == 1;
        if (!holding) interrupt_lines().note_ungated(kIrqOhci);
    } else {
        const InterruptLines& lines = interrupt_lines();
        holding = lines.gate_enabled() ? lines.gate_try_enter() : !lines.irql_any_raised();
        if (!holding) {
            if (++s.hold_off <= 500) {
                if (!s.held_off_logged) {
                    s.held_off_logged = true;
                    LOG_INFO(usb, "[OHCI%d] irq held off by guest IRQL (depth %d, status=0x%02X)", c.index,
                                 static_cast<int>(interrupt_lines().irql_raise_depth()), pending);
                }
                return kOhciTickMs;
            }
            if (!s.never_dropped_logged) {
                s.never_dropped_logged = true;
                LOG_INFO(usb, "[OHCI%d] guest IRQL never dropped (depth %d); delivering anyway", c.index,
                             static_cast<int>(interrupt_lines().irql_raise_depth()));
            }
            interrupt_lines().note_ungated(kIrqOhci);
        }
        s.hold_off = 0;
    }

    if (repeated) {
        ++s.repeat;
    } else {
        s.have_last = true;
        s.last_status = pending;
        s.last_acks = acks;
        s.repeat = 0;
    }
    ohci_raise(c, pending);
    if (holding) interrupt_lines().gate_leave_deliver();
    return kOhciTickMs;
}

namespace {

std::atomic<bool> g_stop{false};
std::atomic<bool> g_running{false};

void controller_thread(void*) {
    OhciThreadState s;
    have_tib(s);  // its own guest thread block before anything else
    uint32_t sleep_ms = kOhciTickMs;
    while (!g_stop.load()) {
        platform_sleep_ms(sleep_ms);
        if (g_stop.load()) break;
        sleep_ms = ohci_tick(s);
    }
    g_running.store(false);
}

}  // namespace

bool ohci_thread_start(int* error) {
    log_limit_reset(g_raised_lines);  // an emulation started anew logs its first interrupts
    g_stop = false;
    g_running = true;
    // The title's interrupt routine runs on this thread: translated code wants a deep host stack.
    int e = 0;
    if (!host_thread_start(size_t{8} << 20, controller_thread, nullptr, "ohci", &e)) {
        g_running = false;
        LOG_ERROR(usb, "OHCI: the controller thread could not be started: %s", platform::thread_error_cause(e).c_str());
        if (error) *error = e;
        return false;
    }
    return true;
}

void ohci_thread_stop() {
    g_stop = true;
    while (g_running.load()) platform_sleep_ms(1);
}
