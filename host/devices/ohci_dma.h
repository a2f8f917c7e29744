#pragma once
// DMA of the OHCI controllers: device addresses of the title's HCCA, endpoint descriptors (ED)
// and transfer descriptors (TD) turned into guest addresses, and the walk of the ED lists that
// carries each TD out against the emulated pads and chains retired TDs into the done queue.
//
// A device address is one the kernel's physical-address conversion handed out: a
// contiguous-window address 0x80000000 + p is handed out as p, any other address as itself.
// The bus-address rule of host/core/bus_address.h tells the two apart (0 stays 0); the first
// resolution of a page is kept for the run, so a DMA page never moves under the title.
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/devices/ohci.h"

GuestVa ohci_dma_resolve(uint32_t device_address);
// Forgets the kept pages and the pads' control transfers: the controllers were reset, and what
// the title hands them next is resolved afresh.
void ohci_dma_forget();
// Host pointer of a resolved range inside guest RAM or the contiguous window, else null.
uint8_t* ohci_dma_map(uint32_t device_address, uint32_t length);
uint32_t ohci_dma_read32(uint32_t device_address);
void ohci_dma_write32(uint32_t device_address, uint32_t value);
// Descriptor words one side publishes with, the other reading them with acquire: the title
// moves TailP (and rewrites HeadP and the info word) after the TDs and buffers they cover; the
// controller writes back a TD's condition code after its data and CBP, and HeadP and the done
// head after the TDs they retire.
uint32_t ohci_dma_read32_acquire(uint32_t device_address);
void ohci_dma_write32_release(uint32_t device_address, uint32_t value);
// The release write through an already kept page only (no memory-class queries, which take the
// heap's lock): for the register trap, which runs in a fault handler. Nothing is written when
// the page was never resolved.
void ohci_dma_write32_pinned(uint32_t device_address, uint32_t value);

// Walks the ED list from first_ed (at most 63 EDs of at most 63 TDs each); retired TDs go to
// the front of *done_head. Returns the number retired.
uint32_t ohci_ed_list_walk(OhciController& c, uint32_t first_ed, uint32_t* done_head);
// OHCI condition codes of a retired TD.
enum OhciCondition : uint32_t {
    kCcNoError = 0,
    kCcStall = 4,
    kCcDeviceNotResponding = 5,
    kCcDataUnderrun = 9,
};
// Carries out one TD; its condition code. A TD whose function address no plugged-in pad
// answers to times out as on the bus: DeviceNotResponding, its buffer untouched.
uint32_t ohci_process_td(OhciController& c, uint32_t ed_info, uint32_t td);
// Walks every ED reachable from the HCCA's 32 interrupt-table entries.
uint32_t ohci_periodic_walk(OhciController& c, uint32_t* done_head);

// The last control request of each pad (what the status line and tests look at).
struct UsbPadControl {
    uint8_t setup[8];
    bool setup_valid;
    int response_length;  // -1: not built yet
    int response_offset;
    uint8_t response[64];
};
const UsbPadControl& ohci_pad_control(int pad);
