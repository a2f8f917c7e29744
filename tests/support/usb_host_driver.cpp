/*
 * Acts as a minimal OHCI host: builds descriptors in guest memory, hands them to the controller
 * through registers and tail pointers, and learns of completion from the interrupt. allocate must
 * succeed before start, and isr must run on done-head interrupts, since transfers block in
 * wait_retired until isr has recorded their descriptors in retired_, a map shared under lock_.
 * Blocks go back to the arena only in the destructor, so descriptor addresses are not reused
 * within one driver and an old entry cannot pass for a new transfer.
 */
#include "tests/support/usb_host_driver.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "host/core/contig_arena.h"
#include "host/core/guest_atomic.h"
#include "host/core/guest_memory.h"
#include "host/devices/ohci.h"
#include "host/kernel/memory_exports.h"

UsbHostDriver::UsbHostDriver(int controller) : controller_(controller), regs_(kOhciBase[controller & 1]) {}

uint32_t UsbHostDriver::reg(uint32_t offset) const { return load32(regs_ + offset); }
void UsbHostDriver::reg(uint32_t offset, uint32_t value) const { store32(regs_ + offset, value); }

UsbHostDriver::~UsbHostDriver() {
    for (GuestVa va : pages_) contig_free(va);
}

// Blocks of up to a page with a power-of-two alignment are carved from the current pool page;
// others get their own arena block. After an 8-byte block at page offset 0, a 16-aligned request
// lands at offset 0x10. When a block does not fit, a new page is started and the old one's tail is
// left unused. Returns 0 when the arena has no room.
GuestVa UsbHostDriver::alloc(uint32_t size, uint32_t alignment) {
    constexpr uint32_t kPage = 0x1000;
    GuestVa va = 0;
    if (size <= kPage && alignment && alignment <= kPage && !(alignment & (alignment - 1))) {
        GuestVa at = (pool_next_ + alignment - 1) & ~(alignment - 1);
        if (!pool_next_ || at + size > pool_end_) {
            const GuestVa page = contig_alloc_any(kPage, kPage);
            if (!page) return 0;
            pages_.push_back(page);
            pool_end_ = page + kPage;
            at = page;
        }
        va = at;
        pool_next_ = at + size;
    } else {
        va = contig_alloc_any(size, alignment);
        if (!va) return 0;
        pages_.push_back(va);
    }
    std::memset(guest_ptr(va), 0, size);
    return va;
}

uint32_t UsbHostDriver::device_address(GuestVa va) { return guest_physical_address(va); }

// Word 0 holds function address 0, the endpoint number from bit 7 and a maximum packet size of 8
// from bit 16, so endpoint 1 gives 0x00080080. Tail and head both point at the dummy, which the
// controller reads as an empty queue.
void UsbHostDriver::ed_init(Ed& ed, uint32_t endpoint) {
    ed.va = alloc(16);
    ed.dummy = alloc(16);
    store32(ed.va + 0, endpoint << 7 | 8u << 16);
    store32(ed.va + 4, device_address(ed.dummy));
    store32(ed.va + 8, device_address(ed.dummy));
    store32(ed.va + 12, 0);
}

bool UsbHostDriver::allocate() {
    hcca_ = alloc(256, 256);
    if (!hcca_) return false;
    ed_init(control_, 0);
    ed_init(in_, 1);
    ed_init(out_, 2);
    // Both interrupt endpoints are polled from every slot of the interrupt table.
    store32(in_.va + 12, device_address(out_.va));
    for (int i = 0; i < 32; ++i) store32(hcca_ + 4 * i, device_address(in_.va));
    return control_.va && in_.va && out_.va;
}

// The reset comes first because it returns the operational registers to their defaults. The HCCA
// and control list head must be in place before the last write lets the controller process the
// lists.
void UsbHostDriver::start() {
    reg(kHcCommandStatus, kCmdHCR);
    reg(kHcHCCA, device_address(hcca_));
    reg(kHcControlHeadED, device_address(control_.va));
    reg(kHcInterruptEnable, kIntMIE | kIntWDH | kIntRHSC);
    reg(kHcControl, kHcfsOperational | kCtlPLE | kCtlCLE);
}

void UsbHostDriver::isr() {
    uint32_t status = reg(kHcInterruptStatus) & reg(kHcInterruptEnable);
    if (status & kIntWDH) {
        // The controller writes the done head and each condition code with release after what
        // they cover.
        uint32_t done = guest_load_acquire32(hcca_ + 0x84) & ~0xFu;
        std::lock_guard<std::mutex> g(lock_);
        // The done queue is linked by device addresses, which become guest addresses by adding
        // 0x80000000. The condition code is the top four bits of a descriptor's first word, and
        // the count bounds the walk should the links form a loop.
        for (int i = 0; done && i < 256; ++i) {
            GuestVa td = done + 0x80000000u;
            retired_[td] = static_cast<int>(guest_load_acquire32(td) >> 28);
            done = load32(td + 8) & ~0xFu;
        }
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        ++isr_runs_;
    }
    // Writing the bits back clears them. This comes after the walk because the controller may not
    // write a new done head until WDH is cleared.
    reg(kHcInterruptStatus, status);
    retired_cv_.notify_all();
}

// Each descriptor fills the current dummy and links to a fresh one. With dummy D and two
// transfers, D and A are filled and returned, and B becomes the new dummy.
std::vector<GuestVa> UsbHostDriver::enqueue(Ed& ed, const std::vector<Td>& tds) {
    std::vector<GuestVa> out;
    GuestVa td = ed.dummy;
    for (size_t i = 0; i < tds.size(); ++i) {
        GuestVa next = alloc(16);
        const Td& t = tds[i];
        store32(td + 0, 0xF0000000u | t.dp << 19 | (t.rounding ? 1u << 18 : 0));  // CC "not accessed"
        store32(td + 4, t.length ? device_address(t.buffer) : 0);
        store32(td + 8, device_address(next));
        // The buffer end is the address of the last byte, not one past it; an empty transfer has
        // zero in both buffer words.
        store32(td + 12, t.length ? device_address(t.buffer) + t.length - 1 : 0);
        out.push_back(td);
        td = next;
    }
    ed.dummy = td;
    // The controller sees the TDs from here on: it reads TailP with acquire, then the TDs.
    guest_store_release32(ed.va + 4, device_address(td));
    return out;
}

// The driver also serves the fuzz targets, which have no test framework: a wait that runs out
// says so on standard error, and the caller's check of the -1 fails the test.
static void wait_ran_out(const char* what, std::chrono::steady_clock::time_point start) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::fprintf(stderr, "%s never came (waited %lld ms)\n", what, static_cast<long long>(waited.count()));
}

// A descriptor collected before this call returns at once, because the wait tests the map first.
int UsbHostDriver::wait_retired(GuestVa td, int timeout_ms) {
    std::unique_lock<std::mutex> g(lock_);
    const auto start = std::chrono::steady_clock::now();
    if (retired_cv_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return retired_.count(td) != 0; }))
        return retired_[td];
    char what[64];
    std::snprintf(what, sizeof what, "the transfer descriptor at 0x%08X retiring", td);
    wait_ran_out(what, start);
    return -1;
}

uint32_t UsbHostDriver::done_head() const { return guest_load_acquire32(hcca_ + 0x84); }

// The controller zeroes the current buffer pointer once the whole buffer has moved; otherwise it
// points at the next byte. If 3 of 8 bytes moved, it stands at buffer + 3 and the result is 3.
uint32_t UsbHostDriver::td_transferred(GuestVa td, GuestVa buffer, uint32_t length) {
    uint32_t cbp = load32(td + 4);
    return cbp == 0 ? length : cbp - device_address(buffer);
}

int UsbHostDriver::wait_for_device(int timeout_ms) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(timeout_ms)) {
        int ndp = static_cast<int>(reg(kHcRhDescriptorA) & 0xFF);
        for (int p = 0; p < ndp; ++p)
            if (reg(kHcRhPortStatus1 + 4 * p) & kPortCCS) return p;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    wait_ran_out("a device on a root-hub port", start);
    return -1;
}

// The first write sets the port's reset bit; the second clears the connect and reset change bits,
// which are cleared by writing ones.
void UsbHostDriver::reset_port(int port) {
    reg(kHcRhPortStatus1 + 4 * port, 1u << 4);
    reg(kHcRhPortStatus1 + 4 * port, kPortCSC | kPortPRSC);
}

// Only the low seven bits change, so endpoint number and packet size survive.
void UsbHostDriver::set_function_address(uint8_t address) {
    for (Ed* ed : {&control_, &in_, &out_}) guest_store_release32(ed->va, (load32(ed->va) & ~0x7Fu) | address);
}

int UsbHostDriver::control(const uint8_t setup[8], uint8_t* data, int length, uint32_t* cc) {
    GuestVa setup_buf = alloc(8), data_buf = length ? alloc(static_cast<uint32_t>(length)) : 0;
    std::memcpy(guest_ptr(setup_buf), setup, 8);
    bool in = setup[0] & 0x80;
    if (length && !in) std::memcpy(guest_ptr(data_buf), data, static_cast<size_t>(length));
    std::vector<Td> tds = {{0, setup_buf, 8, false}};
    if (length) tds.push_back({in ? 2u : 1u, data_buf, static_cast<uint32_t>(length), true});
    // The status stage runs opposite to the data stage: a device-to-host request queues SETUP, IN,
    // OUT, and a request without data ends with IN.
    tds.push_back({in ? 1u : 2u, 0, 0, false});
    std::vector<GuestVa> queued = enqueue(control_, tds);
    for (GuestVa td : queued) {
        int code = wait_retired(td);
        *cc = static_cast<uint32_t>(code);
        if (code != 0) return -1;
    }
    int moved = 0;
    if (length) {
        // Index 1 is the data stage, since SETUP is always queued first.
        moved = static_cast<int>(td_transferred(queued[1], data_buf, static_cast<uint32_t>(length)));
        if (in) std::memcpy(data, guest_ptr(data_buf), static_cast<size_t>(moved));
    }
    return moved;
}

int UsbHostDriver::interrupt_in(uint8_t* buf, int length, uint32_t* cc) {
    GuestVa b = alloc(static_cast<uint32_t>(length));
    // Rounding lets a report shorter than the buffer retire without an underrun error; only the
    // bytes that moved are copied out.
    GuestVa td = enqueue(in_, {{2, b, static_cast<uint32_t>(length), true}})[0];
    int code = wait_retired(td);
    *cc = static_cast<uint32_t>(code);
    if (code != 0) return -1;
    int moved = static_cast<int>(td_transferred(td, b, static_cast<uint32_t>(length)));
    std::memcpy(buf, guest_ptr(b), static_cast<size_t>(moved));
    return moved;
}

int UsbHostDriver::interrupt_out(const uint8_t* buf, int length, uint32_t* cc) {
    GuestVa b = alloc(static_cast<uint32_t>(length));
    std::memcpy(guest_ptr(b), buf, static_cast<size_t>(length));
    GuestVa td = enqueue(out_, {{1, b, static_cast<uint32_t>(length), false}})[0];
    int code = wait_retired(td);
    *cc = static_cast<uint32_t>(code);
    return code == 0 ? length : -1;
}
