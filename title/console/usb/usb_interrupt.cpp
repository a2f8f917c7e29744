// The controllers' interrupt routine: root-hub changes (port reset, then enumeration over
// control transfers) and the done queue (input reports, finished rumble transfers).
#include <cstdio>

#include "host/core/guest_atomic.h"
#include "host/devices/ohci_register_map.h"
#include "title/console/usb/usb_names.h"
#include "title/console/usb/usb_state.h"

namespace guest::usb {

namespace {

// The enumeration, one control request after the other. SET_ADDRESS gives each device block
// its own address (block + 1).
constexpr uint8_t kRequests[][8] = {
    {0x00, 0x05, 0x00, 0x00, 0, 0, 0, 0},   // SET_ADDRESS
    {0x80, 0x06, 0x00, 0x01, 0, 0, 18, 0},  // GET_DESCRIPTOR device
    {0x80, 0x06, 0x00, 0x02, 0, 0, 32, 0},  // GET_DESCRIPTOR configuration
    {0x00, 0x09, 0x01, 0x00, 0, 0, 0, 0},   // SET_CONFIGURATION 1
    {0xC1, 0x06, 0x00, 0x42, 0, 0, 16, 0},  // vendor: the input-device descriptor (type 0x42)
};
constexpr uint8_t kSteps = sizeof kRequests / sizeof kRequests[0];
constexpr uint8_t kPadInterfaceClass = 0x58;
constexpr uint32_t kCcDeviceNotResponding = 5;  // the transfer found no device at its address

uint8_t address_of(int block) { return static_cast<uint8_t>(block + 1); }
int controller_of(int block) { return block / kRootPorts; }

// Builds the request as OHCI transfer descriptors: the setup packet, a data stage when the request
// carries data, and a status stage. The step must index kRequests.
void request_queue(int block) {
    Device& d = library().devices[block];
    const GuestVa blk = block_va(block);
    const uint8_t* r = kRequests[d.step];
    for (int i = 0; i < 8; ++i) store8(blk + kBlkSetup + static_cast<uint32_t>(i), r[i]);
    // The table leaves the address byte of SET_ADDRESS at zero; block 0 sends 1 here, block 1
    // sends 2.
    if (d.step == 0) store8(blk + kBlkSetup + 2, address_of(block));
    // Bytes 6 and 7 hold the length in little-endian order: 18 and 0 give 18, while SET_ADDRESS
    // gives 0 and gets no data stage.
    const uint32_t length = r[6] | r[7] << 8;
    const bool in = r[0] & 0x80;
    TdSpec tds[3];
    int n = 0;
    tds[n++] = {kTdSetup, device_address(blk + kBlkSetup), 8};
    if (length) tds[n++] = {(in ? kTdIn : kTdOut) | kTdData1 | kTdRounding, device_address(blk + kBlkControlData), length};
    // The status stage runs against the data direction, so a read ends with an empty OUT. Requests
    // without data have bit 7 clear and end with an IN.
    tds[n++] = {(in ? kTdOut : kTdIn) | kTdData1, 0, 0};
    // Remembered so that control_done advances on the final descriptor, not on the setup or data
    // stage retiring before it.
    d.last_control_td = td_queue(block, kBlkControlEd, d.control, tds, n);
    // Tells the controller that the control list has work, so this comes after the descriptors are
    // queued.
    store32(controller_regs(controller_of(block)) + kHcCommandStatus, kCmdCLF);
}

// Checks the answer of the request just finished; false when the device is no game pad.
bool answer_ok(int block) {
    Device& d = library().devices[block];
    const GuestVa data = block_va(block) + kBlkControlData;
    switch (d.step) {
    case 0:
        // The device has taken its new address, so the control endpoint must follow it there
        // before the next request is queued.
        ed_set(block, kBlkControlEd, address_of(block), false);
        return true;
    case 1:
        return load8(data + 0) == 18 && load8(data + 1) == 1;
    case 2:
        // The interface descriptor follows the 9-byte configuration descriptor, and its class is
        // at offset 5, which makes byte 14 of the answer.
        return load8(data + 1) == 2 && load8(data + 9 + 5) == kPadInterfaceClass;
    case 4:
        if (load8(data + 1) != 0x42) return false;
        d.subtype = load8(data + 5);
        return true;
    default:
        return true;
    }
}

// Last step of enumeration: claims a title port and starts the input reports. A device refused
// here stays Failed until its root port reports a change.
void device_ready(int block, int ports) {
    Library& lib = library();
    Device& d = lib.devices[block];
    const int p = title_port_of(block % kRootPorts, ports);
    if (lib.ports[p].device >= 0) {  // the other controller has a pad there already
        d.stage = Stage::Failed;
        return;
    }
    d.stage = Stage::Ready;
    d.title_port = static_cast<int8_t>(p);
    lib.ports[p] = Port{};
    lib.ports[p].device = block;
    lib.insertions |= 1u << p;
    ed_set(block, kBlkInEd, address_of(block), false);
    ed_set(block, kBlkOutEd, address_of(block), false);
    report_queue(block);
}

// Reached on a transfer error and also on a wrong answer, where the printed condition is 0.
// Leaving the Enumerating stage lets enumeration_next turn to another waiting port.
void device_failed(int block, uint32_t cc) {
    Device& d = library().devices[block];
    std::fprintf(stderr, "  [USBLIB] HC%d port %d: request %02X %02X failed (condition %u)\n", controller_of(block),
                 block % kRootPorts + 1, kRequests[d.step][0], kRequests[d.step][1], cc);
    d.stage = Stage::Failed;
    ed_flush(block, kBlkControlEd);
    ed_set(block, kBlkControlEd, 0, true);
}

void device_gone(int block) {
    Library& lib = library();
    Device& d = lib.devices[block];
    // Just a Ready device owns a title port; for other stages title_port must not be used as an
    // index.
    if (d.stage == Stage::Ready) {
        Port& port = lib.ports[d.title_port];
        // A rumble request still pending gets its final status here, since its transfer will no
        // longer be reported through feedback_done.
        if (port.feedback) store32(port.feedback, kErrorDeviceNotConnected);
        port = Port{};
        lib.insertions &= ~(1u << d.title_port);
        lib.removals |= 1u << d.title_port;
    }
    for (uint32_t ed : {kBlkControlEd, kBlkInEd, kBlkOutEd}) {
        ed_set(block, ed, 0, true);
        ed_flush(block, ed);
    }
    d.stage = Stage::Empty;
    d.title_port = -1;
}

void control_done(int block, GuestVa td, uint32_t cc, int ports) {
    Device& d = library().devices[block];
    if (d.stage != Stage::Enumerating) return;
    // Tested before the descriptor comparison, because an error in the setup or data stage must
    // end the enumeration as well.
    if (cc != 0) return device_failed(block, cc);
    if (td != d.last_control_td) return;
    if (!answer_ok(block)) return device_failed(block, cc);
    if (++d.step < kSteps) return request_queue(block);
    ed_set(block, kBlkControlEd, address_of(block), true);
    device_ready(block, ports);
}

void report_done(int block, GuestVa td, uint32_t cc) {
    Library& lib = library();
    Device& d = lib.devices[block];
    if (d.stage != Stage::Ready) return;
    const GuestVa buf = block_va(block) + kBlkInReport;
    const uint32_t cbp = load32(td + 4);
    // The current buffer pointer reads zero once the buffer is filled; otherwise it points at the
    // next byte, so a pointer 8 past the start means 8 bytes moved.
    const uint32_t moved = cbp ? cbp - device_address(buf) : kReportLength;
    if (cc == 0 && moved >= kReportLength && load8(buf + 1) >= kReportLength) {
        Port& port = lib.ports[d.title_port];
        bool changed = false;
        // The 18 bytes after the two-byte header, offsets 2 to 19, are the pad state.
        for (uint32_t i = 0; i < 18; ++i) {
            const uint8_t b = load8(buf + 2 + i);
            changed |= port.report[i] != b;
            port.report[i] = b;
        }
        // The packet number moves when the state differs, while the report count also grows for
        // identical reports.
        if (changed) ++port.packet;
        ++port.reports;
    } else if (cc != 0) {
        ed_flush(block, kBlkInEd);
    }
    // Queued again after short and failed reports too; without this a Ready pad would deliver no
    // further input.
    report_queue(block);
}

void feedback_done(int block, uint32_t cc) {
    Library& lib = library();
    Device& d = lib.devices[block];
    if (d.stage != Stage::Ready) return;
    if (cc != 0) ed_flush(block, kBlkOutEd);
    Port& port = lib.ports[d.title_port];
    if (port.feedback)
        store32(port.feedback, cc == 0                        ? kErrorSuccess
                               : cc == kCcDeviceNotResponding ? kErrorDeviceNotConnected
                                                              : kErrorGenFailure);
    // Cleared so that a later completion or an unplug does not write to this status word again.
    port.feedback = 0;
}

void done_queue(int controller, int ports) {
    const Library& lib = library();
    const GuestVa hcca = lib.area + kAreaHcca + 0x100u * static_cast<uint32_t>(controller);
    const GuestVa first = block_va(controller * kRootPorts), end = first + kRootPorts * kBlockSize;
    // The controller pushes each retired TD in front of the queue: collect, then take them in
    // the order they finished. It writes the done head, and each TD's condition code, with
    // release after what they cover.
    GuestVa tds[64];
    int n = 0;
    // The low four bits are not address bits, as descriptors are 16-byte aligned; offset 8 holds
    // the link to the next one. The walk ends at 64 entries or at an address outside this
    // controller's blocks.
    for (uint32_t dev = guest_load_acquire32(hcca + 0x84) & ~0xFu; dev && n < 64;
         dev = load32(tds[n - 1] + 8) & ~0xFu) {
        const GuestVa td = guest_address(dev);
        if (td < first || td >= end) break;
        tds[n++] = td;
    }
    // A queue reading C, B, A is handled as A, B, C. No link is read after this point, so the
    // handlers are free to queue new transfers.
    while (n-- > 0) {
        const GuestVa td = tds[n];
        const int block = static_cast<int>((td - lib.area - kAreaBlocks) / kBlockSize);
        // The position inside the block tells which endpoint the descriptor belongs to: control
        // first, then input, then rumble.
        const uint32_t offset = (td - lib.area - kAreaBlocks) % kBlockSize;
        const uint32_t cc = guest_load_acquire32(td) >> 28;
        if (offset < kBlkInTds)
            control_done(block, td, cc, ports);
        else if (offset < kBlkOutTds)
            report_done(block, td, cc);
        else
            feedback_done(block, cc);
    }
}

void root_hub(int controller, int ports) {
    const GuestVa regs = controller_regs(controller);
    for (int r = 0; r < ports; ++r) {
        const GuestVa port = regs + kHcRhPortStatus1 + 4u * static_cast<uint32_t>(r);
        const uint32_t status = load32(port);
        if (!(status & kPortCSC)) continue;
        // The change bit is cleared by writing one to it.
        store32(port, kPortCSC);
        const int block = controller * kRootPorts + r;
        // A quick unplug and replug can show as one change with a device connected, so the old
        // state is torn down even then.
        if (library().devices[block].stage != Stage::Empty) device_gone(block);
        if (!(status & kPortCCS)) continue;
        store32(port, 1u << 4);  // SetPortReset; the port is enabled when the reset completes
        store32(port, kPortPRSC);
        library().devices[block].stage = Stage::Waiting;
    }
}

// Devices answer at address 0 until SET_ADDRESS: enumerate one at a time per controller.
void enumeration_next(int controller) {
    Library& lib = library();
    int waiting = -1;
    for (int r = 0; r < kRootPorts; ++r) {
        const int b = controller * kRootPorts + r;
        // Two devices listening at address 0 would both take the same requests, so a waiting port
        // must hold back until this one is Ready or Failed.
        if (lib.devices[b].stage == Stage::Enumerating) return;
        if (waiting < 0 && lib.devices[b].stage == Stage::Waiting) waiting = b;
    }
    if (waiting < 0) return;
    Device& d = lib.devices[waiting];
    d.stage = Stage::Enumerating;
    d.step = 0;
    d.subtype = 0;
    ed_flush(waiting, kBlkControlEd);
    ed_set(waiting, kBlkControlEd, 0, false);
    request_queue(waiting);
}

}  // namespace

void report_queue(int block) {
    const TdSpec td = {kTdIn | kTdRounding, device_address(block_va(block) + kBlkInReport), kReportLength};
    td_queue(block, kBlkInEd, library().devices[block].in, &td, 1);
}

// Serves both controllers, which share the vector. Returns 1 when either had work.
uint32_t interrupt_service() {
    uint32_t claimed = 0;
    for (int c = 0; c < kControllers; ++c) {
        const GuestVa regs = controller_regs(c);
        // Takes the pending events that are also enabled; the mask keeps the low seven event bits
        // and drops the master enable bit.
        const uint32_t status = load32(regs + kHcInterruptStatus) & load32(regs + kHcInterruptEnable) & 0x7F;
        if (!status) continue;
        claimed = 1;
        uint32_t ports = load32(regs + kHcRhDescriptorA) & 0xFF;
        if (ports > kRootPorts) ports = kRootPorts;
        {
            std::lock_guard<std::mutex> g(library().lock);
            // Finished transfers come before root-hub changes, so they are credited to the device
            // that made them and not to its successor on the port.
            if (status & kIntWDH) done_queue(c, static_cast<int>(ports));
            if (status & kIntRHSC) root_hub(c, static_cast<int>(ports));
            // Run after both kinds of event, since a new connection and a finished enumeration can
            // each let a waiting device start.
            enumeration_next(c);
        }
        // Acknowledged last: the controller does not write a new done head until this bit is
        // cleared, so the queue stays stable while it is read.
        store32(regs + kHcInterruptStatus, status);
    }
    return claimed;
}

}  // namespace guest::usb

// (interrupt object, context); claims the interrupt when a controller had work.
GUEST_FUNCTION(UsbInterrupt, 0xFE101820) {
    cpu.eax = guest::usb::interrupt_service();
    ret(8);
}
