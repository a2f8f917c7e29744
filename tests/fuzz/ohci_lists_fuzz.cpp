// Guest memory as the OHCI list walk reads it: endpoint and transfer descriptors the title's
// USB library builds in contiguous memory, taken from the input. The control and bulk walk
// starts at a descriptor the input picks, the periodic walk at an HCCA the input places; both
// must end at their limits and never reach outside guest memory.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/devices/ohci.h"
#include "host/devices/ohci_dma.h"
#include "tests/support/guest_layout.h"
#include "tests/support/usb_host_driver.h"

namespace {

constexpr uint32_t kArenaSize = 0x2000;

struct Arena {
    GuestVa va = 0;
    uint32_t device = 0;
};

const Arena& arena() {
    static const Arena a = [] {
        test_guest_layout();
        ohci_configure();
        usb_config().pads_connected = 4;
        static UsbHostDriver driver;
        Arena r;
        if (!driver.allocate()) return r;
        r.va = driver.alloc(kArenaSize, 0x1000);
        r.device = r.va ? UsbHostDriver::device_address(r.va) : 0;
        return r;
    }();
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Arena& a = arena();
    if (!a.va || size < 4) return 0;
    // Two bytes pick the first descriptor, two the HCCA; the rest fills the descriptors. A word
    // 0xA0xxxxxx stands for that offset in the arena (so seeds can link descriptors); every
    // other word is taken as it is (a pointer anywhere, unaligned, or a control word).
    const uint32_t first = a.device + (uint32_t{data[0]} << 8 | data[1]) % kArenaSize;
    const uint32_t hcca = a.device + ((uint32_t{data[2]} << 8 | data[3]) % kArenaSize & ~0xFFu);
    const size_t body = size - 4 < kArenaSize ? size - 4 : kArenaSize;
    std::memset(guest_ptr(a.va), 0, kArenaSize);
    std::memcpy(guest_ptr(a.va), data + 4, body);
    for (uint32_t off = 0; off + 4 <= body; off += 4) {
        const uint32_t w = load32(a.va + off);
        if (w >> 24 == 0xA0) store32(a.va + off, a.device + (w & 0xFFFFFF) % kArenaSize);
    }
    OhciController& c = ohci_controller(0);
    uint32_t done = 0;
    ohci_ed_list_walk(c, first, &done);
    c.set(kHcHCCA, hcca);
    ohci_periodic_walk(c, &done);
    return 0;
}
