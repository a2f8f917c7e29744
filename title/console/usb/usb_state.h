#pragma once
// The library's state: one contiguous area holding what the controllers read (HCCAs, endpoint
// and transfer descriptors, buffers, the interrupt object), and the host-side bookkeeping of
// devices, title ports and handles.
//
// Both controllers get the same setup. Behind every root-hub port sits one device block with a
// control, an interrupt IN and an interrupt OUT endpoint, pre-linked into the controller's
// lists and skipped until a device there is enumerated. Transfer descriptors come from small
// fixed rings per endpoint, queued the OHCI way: the current tail is a dummy that the
// controller never runs; a transfer fills it, links a fresh dummy and only then moves TailP.
//
// The interrupt routine (on the controller's thread or the dispatch-gate holder) and the
// title's calls (on its own threads) meet in the device and port records, under one lock.
#include <cstdint>
#include <mutex>

#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"

namespace guest::usb {

inline constexpr int kControllers = 2;
inline constexpr int kRootPorts = 4;
inline constexpr int kBlocks = kControllers * kRootPorts;
inline constexpr int kTitlePorts = 4;
inline constexpr int kHandles = 16;

// Console status values the routines answer.
inline constexpr uint32_t kErrorSuccess = 0;
inline constexpr uint32_t kErrorIoPending = 997;
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;
inline constexpr uint32_t kErrorGenFailure = 31;

// The contiguous area.
inline constexpr uint32_t kAreaSize = 0x1400;
inline constexpr uint32_t kAreaHcca = 0x000;        // 256 bytes per controller
inline constexpr uint32_t kAreaInterrupt = 0x200;   // the interrupt object (44 bytes)
inline constexpr uint32_t kAreaIrql = 0x230;        // the IRQL the vector query gives
inline constexpr uint32_t kAreaHandles = 0x300;     // 16 bytes per handle: the handle values
inline constexpr uint32_t kAreaBlocks = 0x400;      // device blocks
inline constexpr uint32_t kBlockSize = 0x200;

// A device block.
inline constexpr uint32_t kBlkControlEd = 0x00;
inline constexpr uint32_t kBlkInEd = 0x10;
inline constexpr uint32_t kBlkOutEd = 0x20;
inline constexpr uint32_t kBlkControlTds = 0x40;  // 4 TDs: SETUP, data, status and the dummy
inline constexpr uint32_t kBlkInTds = 0x80;       // 2 TDs
inline constexpr uint32_t kBlkOutTds = 0xA0;      // 2 TDs
inline constexpr uint32_t kBlkSetup = 0xC0;       // 8 bytes
inline constexpr uint32_t kBlkOutReport = 0xC8;   // 6 bytes
inline constexpr uint32_t kBlkControlData = 0xD0; // 64 bytes
inline constexpr uint32_t kBlkInReport = 0x110;   // 32 bytes
inline constexpr uint32_t kReportLength = 20;

enum class Stage : uint8_t {
    Empty,      // nothing on the port
    Waiting,    // reset and enabled; waits for address 0 to be free
    Enumerating,// control transfers under way (step says which)
    Ready,      // configured; its IN report is polled
    Failed,     // a request failed; left alone until it is unplugged
};

// One transfer ring of an endpoint: TDs at ring, count of them, the current dummy.
struct Ring {
    uint32_t offset;  // in the device block
    uint32_t count;
    uint32_t tail = 0;
};

struct Device {
    Stage stage = Stage::Empty;
    uint8_t step = 0;          // enumeration request under way
    uint8_t subtype = 0;       // from the input-device descriptor
    int8_t title_port = -1;
    GuestVa last_control_td = 0;  // the TD whose completion ends the control transfer
    Ring control{kBlkControlTds, 4}, in{kBlkInTds, 2}, out{kBlkOutTds, 2};
};

struct Port {
    int device = -1;         // block index of the configured pad, -1 when none
    uint32_t packet = 0;     // grows whenever the report changes
    uint32_t reports = 0;    // whole input reports taken, changed or not
    uint8_t report[18] = {}; // bytes 2-19 of the last input report
    GuestVa feedback = 0;    // block whose OUT transfer is in flight
};

struct Library {
    std::mutex lock;
    bool started = false;
    GuestVa area = 0;        // guest address of the contiguous area
    uint32_t area_device = 0;// its device (physical) address
    Device devices[kBlocks];
    Port ports[kTitlePorts];
    int8_t handle_port[kHandles];
    uint32_t insertions = 0, removals = 0;  // not yet reported by a device-changes call
};

Library& library();

// Puts the library back as the console starts it: the controllers held in reset with their
// interrupts off, the interrupt disconnected, the area given back, the pad query unwrapped and
// every device, port and handle forgotten. The next start-up begins anew.
void library_reset();

inline GuestVa block_va(int block) { return library().area + kAreaBlocks + kBlockSize * static_cast<uint32_t>(block); }
inline uint32_t device_address(GuestVa va) { return va - library().area + library().area_device; }
inline GuestVa guest_address(uint32_t device) { return device - library().area_device + library().area; }
inline GuestVa controller_regs(int controller) { return controller ? 0xFED08000u : 0xFED00000u; }

// The handle value of a handle slot, and the slot of a handle value (-1: not a handle).
GuestVa handle_value(int slot);
int handle_slot(GuestVa handle);
// The title port of an open handle, -1 when the handle is not open. Under the lock.
int handle_port(GuestVa handle);

// Title port of a root-hub port: the emulation announces pad n + 1 on port (n + 2) mod 4 with
// four ports and on port n with fewer, so the first pad is port 0 and the next port 1.
int title_port_of(int root_port, int ports);

// Lays out the area and links every endpoint into its controller's lists (skipped).
void area_build(GuestVa area, uint32_t area_device);
// Resets a controller and makes it operational on the area's lists and HCCA.
void controller_start(int controller);

// One transfer descriptor to queue.
struct TdSpec {
    uint32_t control;  // direction, toggle and rounding bits
    uint32_t buffer;   // device address of the data, 0 for none
    uint32_t length;
};
inline constexpr uint32_t kTdSetup = 0u << 19 | 2u << 24;           // DATA0
inline constexpr uint32_t kTdOut = 1u << 19;
inline constexpr uint32_t kTdIn = 2u << 19;
inline constexpr uint32_t kTdData1 = 3u << 24;
inline constexpr uint32_t kTdRounding = 1u << 18;

// Queues TDs on an endpoint of a block; returns the guest address of the last one.
GuestVa td_queue(int block, uint32_t ed_offset, Ring& ring, const TdSpec* tds, int count);
// Drops whatever is still queued on an endpoint and clears its halt.
void ed_flush(int block, uint32_t ed_offset);
// Sets or clears the skip bit and the function address of an endpoint.
void ed_set(int block, uint32_t ed_offset, uint8_t address, bool skip);

// The interrupt routine's work over both controllers; 1 when either had something to do.
uint32_t interrupt_service();
// Queues a fresh IN transfer on a ready device's interrupt endpoint. Under the lock.
void report_queue(int block);

// The library's pad-state query, installed under the host's pad-query hook.
void pad_query();

// ---- Kernel calls ----------------------------------------------------------------------------
// The library's calls into the kernel, by export ordinal, made as its import thunks make them:
// the arguments are pushed right to left, the export reads them above the return address that
// the thunk dispatcher has already popped, and removes them itself. As on every thunk call,
// the calling thread hands the guest CPU back for the call and first takes the interrupts
// posted to it (so a start-up that waits on the gate holder still sees its devices arrive).
// Each call pushes the calling routine's own entry address, which the dispatcher pops.

}  // namespace guest::usb
