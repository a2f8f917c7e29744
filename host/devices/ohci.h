#pragma once
// The console's two OHCI 1.0 USB host controllers behind their 4 KB register pages at guest
// 0xFED00000 and 0xFED08000. The pages have no access rights, so every guest access faults and
// is decoded (mmio_decode_insn) into a register read or write here. One of the two, the served
// controller, is run by the controller thread (ohci_thread.h): frames, root-hub ports, the
// lists of transfer descriptors (ohci_dma.h) and the interrupt to the title.
#include <sys/ucontext.h>

#include <atomic>
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/devices/ohci_register_map.h"
#include "host/platform/log.h"
#include "host/platform/vm.h"

struct UsbConfig {
    std::atomic<bool> enabled{false};
    bool trace = false;
    int served = 0;      // the controller the thread runs (ZUZAZE_USB_HC "1": controller 1)
    int ndp = 4;         // root-hub ports of each controller
    int pad_count = 1;   // pads to announce
    std::atomic<int> pads_connected{0};
    LogLimit read_logs{600}, write_logs{600};
};

struct OhciController {
    GuestVa base = 0;
    int index = 0;
    std::atomic<uint32_t> reg[kOhciRegEnd / 4];
    std::atomic<uint32_t> reads{0}, writes{0};
    LogLimit undecoded{20};
    std::atomic<uint32_t> acks{0};  // writes to HcInterruptStatus
    std::atomic<bool> periodic_slot_logged{false}, periodic_enabled_logged{false};

    uint32_t get(uint32_t offset) const { return reg[offset / 4].load(std::memory_order_acquire); }
    void set(uint32_t offset, uint32_t v) { reg[offset / 4].store(v, std::memory_order_release); }
    // Bits changed by both the thread and guest code change by atomic read-modify-write, so a
    // bit one side sets is never lost to the other side's write.
    void set_bits(uint32_t offset, uint32_t bits) { reg[offset / 4].fetch_or(bits, std::memory_order_acq_rel); }
    void clear_bits(uint32_t offset, uint32_t bits) { reg[offset / 4].fetch_and(~bits, std::memory_order_acq_rel); }
};

UsbConfig& usb_config();
OhciController& ohci_controller(int index);

// Reads the switches (ZUZAZE_USB_TRACE, _HC, _NDP, _PADS) and resets both controllers to their
// power-on registers, and every pad to as first plugged in. Part of usb_init; tests call it alone to get controllers without traps.
void ohci_configure();

// Start-up: does nothing unless ZUZAZE_USB is set; otherwise configures, makes both register
// pages no-access, registers their trap windows and starts the controller thread. Once until
// usb_shutdown. False when the system refused the controller thread (*thread_error, when given,
// receives its code): the pages are then plain memory again and USB is off, and the start of the
// host stops on it.
bool usb_init(int* thread_error = nullptr);
// Stops the controller thread (it has left when this returns), gives both register pages back
// as plain memory at 0 and puts every pad back as first plugged in: a later usb_init starts the
// emulation anew, with the switches in force then.
void usb_shutdown();

// The page protection usb_init uses (vm_protect); tests replace it to make it fail.
using OhciProtectFn = bool (*)(uint8_t* page, size_t size, VmProt prot);
void ohci_protect_override(OhciProtectFn fn);

// Whether USB is on and the guest address lies in one of the two register pages.
bool usb_trap_window(GuestVa va);
// The trap entry of a register page: decodes the faulting instruction into register accesses.
// 1 when emulated; 0 (the first 20 per controller reported) when the instruction is not known.
int usb_mmio_trap(ucontext_t* ctx, GuestVa va);

// MmioReadFn / MmioWriteFn of a controller (width 8 is two 4-byte accesses).
uint64_t ohci_mmio_read(void* controller, uint32_t offset, int width);
void ohci_mmio_write(void* controller, uint32_t offset, uint64_t value, int width);
// Register semantics for widths 1, 2 and 4.
uint32_t ohci_reg_read(OhciController& c, uint32_t offset, int width);
void ohci_reg_write(OhciController& c, uint32_t offset, uint32_t value, int width);
