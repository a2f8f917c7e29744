/*
 * Lays out and edits the OHCI structures in the library's contiguous area, and turns handle slots
 * into handle values and back. area_build must run first, because block and device addresses are
 * computed from the area bases it stores. controller_start then points a controller at the
 * finished lists. After that, ed_set opens or skips an endpoint, td_queue appends transfers and
 * ed_flush drops them, while each Ring's tail follows the dummy descriptor that TailP names.
 */
#include "title/console/usb/usb_state.h"

#include "host/core/guest_atomic.h"
#include "host/devices/ohci_register_map.h"

namespace guest::usb {

namespace {
// Endpoint descriptor info words (function address 0 until SET_ADDRESS, skip bit set).
constexpr uint32_t kEdSkip = 1u << 14;
constexpr uint32_t kEdControlInfo = 0u << 7 | 8u << 16 | kEdSkip;                // ep 0, direction from TD
constexpr uint32_t kEdInInfo = 1u << 7 | 2u << 11 | 32u << 16 | kEdSkip;          // ep 1 IN
constexpr uint32_t kEdOutInfo = 2u << 7 | 1u << 11 | 32u << 16 | kEdSkip;         // ep 2 OUT
}  // namespace

Library& library() {
    static Library lib;
    return lib;
}

// The value depends on the slot alone, so a slot that is closed and opened again gives the same
// handle. It is never 0 once the area exists, which leaves 0 free to mean a failed open.
GuestVa handle_value(int slot) { return library().area + kAreaHandles + 16u * static_cast<uint32_t>(slot); }

// Checks only the form of the value, not whether the slot is open. Offset 0x30 from the handle
// table is slot 3; 0x38 is rejected as misaligned, and 0x100 as slot 16, one past the end.
int handle_slot(GuestVa handle) {
    const Library& lib = library();
    if (!lib.area || handle < lib.area + kAreaHandles) return -1;
    const uint32_t offset = handle - (lib.area + kAreaHandles);
    if (offset % 16 || offset / 16 >= kHandles) return -1;
    return static_cast<int>(offset / 16);
}

int handle_port(GuestVa handle) {
    const int slot = handle_slot(handle);
    return slot < 0 ? -1 : library().handle_port[slot];
}

// With four ports, root ports 2, 3, 0, 1 become title ports 0, 1, 2, 3.
int title_port_of(int root_port, int ports) { return ports == kRootPorts ? (root_port + 2) % kRootPorts : root_port; }

void area_build(GuestVa area, uint32_t area_device) {
    Library& lib = library();
    lib.area = area;
    lib.area_device = area_device;
    // Static storage starts these at 0, which would read as a handle open on port 0.
    for (int8_t& p : lib.handle_port) p = -1;
    for (uint32_t i = 0; i < kAreaSize; i += 4) store32(area + i, 0);
    for (int c = 0; c < kControllers; ++c) {
        const GuestVa hcca = area + kAreaHcca + 0x100u * static_cast<uint32_t>(c);
        const int first = c * kRootPorts;
        // The periodic chain IN, OUT of every port in turn, from every interrupt-table slot.
        for (int i = 0; i < 32; ++i) store32(hcca + 4u * static_cast<uint32_t>(i), device_address(block_va(first) + kBlkInEd));
        for (int r = 0; r < kRootPorts; ++r) {
            const int b = first + r;
            const GuestVa blk = block_va(b);
            // Puts the ring tails back to 0, so that they match the dummies written below at the
            // start of each ring.
            lib.devices[b] = Device{};
            const struct {
                uint32_t ed, info;
                Ring& ring;
            } eds[] = {{kBlkControlEd, kEdControlInfo, lib.devices[b].control},
                       {kBlkInEd, kEdInInfo, lib.devices[b].in},
                       {kBlkOutEd, kEdOutInfo, lib.devices[b].out}};
            for (const auto& e : eds) {
                const uint32_t dummy = device_address(blk + e.ring.offset);
                // HeadP equal to TailP is an empty queue, so the controller finds nothing to run
                // here.
                store32(blk + e.ed + 0, e.info);
                store32(blk + e.ed + 4, dummy);
                store32(blk + e.ed + 8, dummy);
            }
            // The last port ends both chains, so block 3 does not lead into block 4, which belongs
            // to the second controller.
            const bool last = r == kRootPorts - 1;
            store32(blk + kBlkControlEd + 12, last ? 0 : device_address(block_va(b + 1) + kBlkControlEd));
            store32(blk + kBlkInEd + 12, device_address(blk + kBlkOutEd));
            store32(blk + kBlkOutEd + 12, last ? 0 : device_address(block_va(b + 1) + kBlkInEd));
        }
    }
}

void controller_start(int controller) {
    const GuestVa regs = controller_regs(controller);
    const Library& lib = library();
    store32(regs + kHcCommandStatus, kCmdHCR);
    store32(regs + kHcHCCA, lib.area_device + kAreaHcca + 0x100u * static_cast<uint32_t>(controller));
    store32(regs + kHcControlHeadED, device_address(block_va(controller * kRootPorts) + kBlkControlEd));
    store32(regs + kHcBulkHeadED, 0);
    // Sources are masked and old status bits cleared before the wanted ones are enabled. HcControl
    // comes last because it starts the controller on the lists set above.
    store32(regs + kHcInterruptDisable, ~0u);
    store32(regs + kHcInterruptStatus, ~0u);
    store32(regs + kHcInterruptEnable, kIntMIE | kIntWDH | kIntRHSC);
    store32(regs + kHcControl, kHcfsOperational | kCtlPLE | kCtlCLE);
}

// Fills the current dummy and moves on. On the control ring with tail 0, three TDs take slots 0 to
// 2 and slot 3 becomes the dummy; the next three take 3, 0 and 1. One slot is always the dummy, so
// a ring holds at most count - 1 pending TDs.
GuestVa td_queue(int block, uint32_t ed_offset, Ring& ring, const TdSpec* tds, int count) {
    const GuestVa blk = block_va(block);
    GuestVa td = 0;
    for (int i = 0; i < count; ++i) {
        td = blk + ring.offset + 16 * ring.tail;
        ring.tail = (ring.tail + 1) % ring.count;
        const GuestVa next = blk + ring.offset + 16 * ring.tail;
        const TdSpec& t = tds[i];
        store32(td + 0, 0xF0000000u | t.control);  // condition code "not accessed"
        store32(td + 4, t.length ? t.buffer : 0);
        store32(td + 8, device_address(next));
        // BufferEnd is the last byte itself: 6 bytes at B end at B + 5. An empty transfer has 0 in
        // both words.
        store32(td + 12, t.length ? t.buffer + t.length - 1 : 0);
    }
    // The controller sees the new TDs from here on: it reads TailP with acquire, and then the
    // TDs and the buffers they name as written above.
    guest_store_release32(blk + ed_offset + 4, device_address(blk + ring.offset + 16 * ring.tail));
    return td;
}

// The ring's tail stays put, so the next td_queue fills the very dummy that HeadP now names.
void ed_flush(int block, uint32_t ed_offset) {
    const GuestVa ed = block_va(block) + ed_offset;
    guest_store_release32(ed + 8, load32(ed + 4) & ~0xFu);  // HeadP = TailP, halt and toggle carry cleared
}

// Endpoint number, direction and packet size are kept: the IN word 0x205080 with address 2 and no
// skip becomes 0x201082. The address must fit in 7 bits, or it would run into the endpoint number.
void ed_set(int block, uint32_t ed_offset, uint8_t address, bool skip) {
    const GuestVa ed = block_va(block) + ed_offset;
    guest_store_release32(ed, (load32(ed) & ~(0x7Fu | kEdSkip)) | address | (skip ? kEdSkip : 0));
}

}  // namespace guest::usb
