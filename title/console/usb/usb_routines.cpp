// The routines the title calls: start-up, the device mask and changes, open and close,
// capabilities, feedback, the pad-state query and the memory-unit unmount.
#include <cstdio>

#include "host/core/title_hooks.h"
#include "host/devices/ohci_register_map.h"
#include "title/console/usb/usb_names.h"
#include "title/console/usb/usb_state.h"

namespace guest::usb {

namespace {

constexpr uint32_t kAreaDelay = 0x238;  // the start-up wait's relative interval
constexpr uint32_t kWaitStepMs = 10;
constexpr uint32_t kWaitForArrivalMs = 100;  // a start with no pad gives up after this
constexpr uint32_t kWaitLimitMs = 2000;      // and one with pads after this at most

// Feedback block fields.
constexpr uint32_t kFeedbackStatus = 0;
constexpr uint32_t kFeedbackMotor0 = 66;
constexpr uint32_t kFeedbackMotor1 = 68;

void sleep_ms(uint32_t ms) {
    const GuestVa interval = library().area + kAreaDelay;
    store64(interval, static_cast<uint64_t>(-static_cast<int64_t>(ms) * 10000));
    push32(interval);
    push32(0);  // not alertable
    push32(0);  // kernel mode
    kernel_call_export(KernelExport::KeDelayExecutionThread, gva::UsbStartup);
}

// True while a device is on a root-hub port but not yet configured (or given up on).
bool enumeration_pending(bool* present) {
    Library& lib = library();
    bool pending = false;
    for (int c = 0; c < kControllers; ++c) {
        const GuestVa regs = controller_regs(c);
        uint32_t ports = load32(regs + kHcRhDescriptorA) & 0xFF;
        if (ports > kRootPorts) ports = kRootPorts;
        for (uint32_t r = 0; r < ports; ++r) {
            if (!(load32(regs + kHcRhPortStatus1 + 4 * r) & kPortCCS)) continue;
            *present = true;
            std::lock_guard<std::mutex> g(lib.lock);
            const Stage s = lib.devices[c * kRootPorts + static_cast<int>(r)].stage;
            pending |= s != Stage::Ready && s != Stage::Failed;
        }
    }
    return pending;
}

// Connects interrupt_service to the controllers' vector.
void interrupt_connect() {
    const GuestVa area = library().area;
    push32(area + kAreaIrql);
    push32(1);  // the controllers' bus interrupt level
    kernel_call_export(KernelExport::HalGetInterruptVector, gva::UsbStartup);
    const uint32_t vector = cpu.eax;
    push32(1);  // shared
    push32(0);  // level sensitive
    push32(load8(area + kAreaIrql));
    push32(vector);
    push32(0);  // context
    push32(gva::UsbInterrupt);
    push32(area + kAreaInterrupt);
    kernel_call_export(KernelExport::KeInitializeInterrupt, gva::UsbStartup);
    push32(area + kAreaInterrupt);
    kernel_call_export(KernelExport::KeConnectInterrupt, gva::UsbStartup);
}

bool pad_type(GuestVa type) { return type == kUsbPadTypeRecord; }

// The port of an open handle whose pad is still there, -1 otherwise. Under the lock.
int open_port(GuestVa handle) {
    const int p = handle_port(handle);
    return p >= 0 && library().ports[p].device >= 0 ? p : -1;
}

}  // namespace

void pad_query() {
    const GuestVa handle = stack_arg32(0), state = stack_arg32(1);
    Library& lib = library();
    {
        std::lock_guard<std::mutex> g(lib.lock);
        const int p = open_port(handle);
        if (p < 0) {
            cpu.eax = kErrorDeviceNotConnected;
        } else {
            store32(state, lib.ports[p].packet);
            for (uint32_t i = 0; i < 18; ++i) store8(state + 4 + i, lib.ports[p].report[i]);
            cpu.eax = kErrorSuccess;
        }
    }
    ret(8);
}

void library_reset() {
    Library& lib = library();
    if (lib.started) {
        for (int c = 0; c < kControllers; ++c) {
            const GuestVa regs = controller_regs(c);
            store32(regs + kHcInterruptDisable, ~0u);
            store32(regs + kHcCommandStatus, kCmdHCR);
        }
        push32(lib.area + kAreaInterrupt);
        kernel_call_export(KernelExport::KeDisconnectInterrupt, gva::UsbStartup);
        wrapped_routine_install(WrappedRoutine::PadQuery, nullptr);
        push32(lib.area);
        kernel_call_export(KernelExport::MmFreeContiguousMemory, gva::UsbStartup);
    }
    std::lock_guard<std::mutex> g(lib.lock);
    lib.started = false;
    lib.area = 0;
    lib.area_device = 0;
    for (Device& d : lib.devices) d = Device{};
    for (Port& p : lib.ports) p = Port{};
    for (int8_t& p : lib.handle_port) p = -1;
    lib.insertions = lib.removals = 0;
}

}  // namespace guest::usb

using namespace guest::usb;

// (0, 0): sets up both controllers and returns once the pads present are configured.
GUEST_FUNCTION(UsbStartup, 0xFE101800) {
    Library& lib = library();
    if (!lib.started) {
        push32(kAreaSize);
        kernel_call_export(KernelExport::MmAllocateContiguousMemory, gva::UsbStartup);
        const GuestVa area = cpu.eax;
        if (!area) {
            std::fprintf(stderr, "  [USBLIB] no contiguous memory for the controllers\n");
            ret(8);
            return;
        }
        push32(area);
        kernel_call_export(KernelExport::MmGetPhysicalAddress, gva::UsbStartup);
        area_build(area, cpu.eax);
        lib.started = true;
        wrapped_routine_install(WrappedRoutine::PadQuery, pad_query);
        interrupt_connect();
        for (int c = 0; c < kControllers; ++c) controller_start(c);
        // The pads there now are in the mask, and, as the console reports the devices it
        // enumerates after boot, each is an insertion at the first device-changes call too:
        // the title opens rumble only for inserted pads.
        for (uint32_t waited = 0; waited < kWaitLimitMs; waited += kWaitStepMs) {
            bool present = false;
            const bool pending = enumeration_pending(&present);
            if (present ? !pending : waited >= kWaitForArrivalMs) break;
            sleep_ms(kWaitStepMs);
        }
    }
    ret(8);
}

// (type) -> bit n set for each title port n with a pad.
GUEST_FUNCTION(UsbGetDeviceMask, 0xFE101804) {
    uint32_t mask = 0;
    if (pad_type(stack_arg32(0))) {
        Library& lib = library();
        std::lock_guard<std::mutex> g(lib.lock);
        for (int p = 0; p < kTitlePorts; ++p)
            if (lib.ports[p].device >= 0) mask |= 1u << p;
    }
    cpu.eax = mask;
    ret(4);
}

// (type, insertion mask, removal mask) -> non-zero when either mask has a bit. Each change is
// reported once.
GUEST_FUNCTION(UsbGetDeviceChanges, 0xFE101808) {
    uint32_t insertions = 0, removals = 0;
    if (pad_type(stack_arg32(0))) {
        Library& lib = library();
        std::lock_guard<std::mutex> g(lib.lock);
        insertions = lib.insertions;
        removals = lib.removals;
        lib.insertions = lib.removals = 0;
    }
    if (stack_arg32(1)) store32(stack_arg32(1), insertions);
    if (stack_arg32(2)) store32(stack_arg32(2), removals);
    cpu.eax = (insertions | removals) != 0;
    ret(12);
}

// (type, port, slot, polling parameters) -> handle, or 0. A port already open gets a second
// handle over the same pad.
GUEST_FUNCTION(UsbOpen, 0xFE10180C) {
    uint32_t handle = 0;
    const uint32_t port = stack_arg32(1);
    if (pad_type(stack_arg32(0)) && port < kTitlePorts) {
        Library& lib = library();
        std::lock_guard<std::mutex> g(lib.lock);
        for (int slot = 0; lib.ports[port].device >= 0 && slot < kHandles; ++slot)
            if (lib.handle_port[slot] < 0) {
                lib.handle_port[slot] = static_cast<int8_t>(port);
                handle = handle_value(slot);
                break;
            }
    }
    cpu.eax = handle;
    ret(16);
}

// (handle)
GUEST_FUNCTION(UsbClose, 0xFE101810) {
    Library& lib = library();
    {
        std::lock_guard<std::mutex> g(lib.lock);
        const int slot = handle_slot(stack_arg32(0));
        if (slot >= 0) lib.handle_port[slot] = -1;
    }
    ret(4);
}

// (handle, record): byte 0 of the record becomes the pad's subtype.
GUEST_FUNCTION(UsbGetCapabilities, 0xFE101814) {
    Library& lib = library();
    {
        std::lock_guard<std::mutex> g(lib.lock);
        const int p = open_port(stack_arg32(0));
        if (p < 0) {
            cpu.eax = kErrorDeviceNotConnected;
        } else {
            store8(stack_arg32(1), lib.devices[lib.ports[p].device].subtype);
            cpu.eax = kErrorSuccess;
        }
    }
    ret(8);
}

// (handle, block): sends the rumble report {0, 6, motor 0, motor 1}; the block's status reads
// 997 until the transfer has finished. A port whose previous block is still in flight takes
// nothing new, so two transfers never share a block.
GUEST_FUNCTION(UsbSetFeedback, 0xFE101818) {
    const GuestVa block = stack_arg32(1);
    Library& lib = library();
    {
        std::lock_guard<std::mutex> g(lib.lock);
        const int p = open_port(stack_arg32(0));
        if (p < 0) {
            cpu.eax = kErrorDeviceNotConnected;
        } else if (lib.ports[p].feedback) {
            cpu.eax = kErrorIoPending;
        } else {
            const int b = lib.ports[p].device;
            const GuestVa report = block_va(b) + kBlkOutReport;
            store8(report + 0, 0);
            store8(report + 1, 6);
            store16(report + 2, load16(block + kFeedbackMotor0));
            store16(report + 4, load16(block + kFeedbackMotor1));
            store32(block + kFeedbackStatus, kErrorIoPending);
            lib.ports[p].feedback = block;
            const TdSpec td = {kTdOut, device_address(report), 6};
            td_queue(b, kBlkOutEd, lib.devices[b].out, &td, 1);
            cpu.eax = kErrorIoPending;
        }
    }
    ret(8);
}

// (port, slot): no memory units are emulated, so none is ever mounted; success.
GUEST_FUNCTION(UsbMuUnmount, 0xFE10181C) {
    cpu.eax = kErrorSuccess;
    ret(8);
}
