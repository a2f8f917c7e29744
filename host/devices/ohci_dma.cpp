/*
 * Moves data between the title's USB descriptors and the emulated pads. A walk starts at an
 * interrupt-table entry or a given ED, follows the ED links, and hands each queued TD to
 * ohci_process_td; the resulting condition code is stored in the TD, which is then chained to the
 * done queue. Every descriptor and buffer access passes through ohci_dma_resolve, whose page table
 * ohci_dma_write32_pinned also uses without resolving anew. Control transfers span several TDs, so
 * their progress is held per pad between calls. ohci_dma_forget drops both the kept pages and that
 * progress.
 */
#include "host/devices/device_config.h"
#include "host/devices/ohci_dma.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/core/bus_address.h"
#include "host/core/guest_atomic.h"
#include "host/core/guest_memory.h"
#include "host/core/interrupt_lines.h"
#include "host/core/memory_layout.h"
#include "host/devices/device_env.h"
#include "host/devices/host_input.h"
#include "host/devices/usb_pad.h"
#include "host/platform/log.h"

namespace {

// The first resolution of each device page, kept for the run. Filled from the controller
// thread and from the register trap (a signal handler), so it takes no lock: an entry is one
// word, 0 while free, else valid bit | device page << 32 | guest page.
constexpr int kPinnedPages = 512;
std::atomic<uint64_t> g_pinned[kPinnedPages];
LogLimit g_moved_lines{8};
// Keeps an occupied entry nonzero even when device page and guest page are both 0, since 0 means
// free.
constexpr uint64_t kPinValid = 1ull << 63;

// The slot that keeps device_page (its entry in *entry), or the first free one (*entry 0);
// null when the table is full without it.
std::atomic<uint64_t>* pin_slot(uint64_t device_page, uint64_t* entry) {
    // Slots fill from the front and are freed only all together, by ohci_dma_forget, so reaching a
    // free slot means the page is not further on. Freeing a single slot would break this and could
    // let one page be pinned twice.
    for (auto& slot : g_pinned) {
        uint64_t e = slot.load(std::memory_order_acquire);
        if (e == 0 || ((e >> 32) & 0x7FFFFFFF) == device_page) {
            *entry = e;
            return &slot;
        }
    }
    return nullptr;
}

GuestVa pinned_page(uint64_t entry) { return static_cast<GuestVa>(entry & 0xFFFFF) << 12; }

// Takes 64-bit arguments so that g + length cannot wrap for a 32-bit address: 0xFFFFFFFE + 4 stays
// above the limits instead of becoming 2. The range must lie wholly in one of the two areas; one
// that straddles an end is refused.
bool in_ram_or_contig(uint64_t g, uint64_t length) {
    uint64_t ram = guest_ram_size;
    if (g >= kContigWindowVa && g + length <= uint64_t{kContigWindowVa} + kContigWindowSize) return true;
    return ram != 0 && g + length <= ram;
}

// The raw-address test of the list walk: inside the contiguous window or below the RAM size.
bool descriptor_address_ok(uint32_t a) {
    uint64_t ram = guest_ram_size;
    if (ram == 0) return false;
    // An ED or TD is 16 bytes, so the last accepted start is 16 below the end of either area. The
    // sum is widened to 64 bits so an address near 4 GB does not wrap to a small one.
    return (a >= kContigWindowVa && a <= kContigWindowVa + kContigWindowSize - 16) || uint64_t{a} + 16 <= ram;
}

// Control transfer state per pad, in the order setup, setup_valid, response_length,
// response_offset, response. A SETUP TD fills it, IN TDs on endpoint 0 consume the response, and
// an OUT TD on endpoint 0 ends the transfer.
UsbPadControl g_pad_control[4] = {
    {{}, false, -1, 0, {}}, {{}, false, -1, 0, {}}, {{}, false, -1, 0, {}}, {{}, false, -1, 0, {}}};

// Running totals for the status line, shared by both controllers, together with the limits on
// trace lines. ohci_dma_forget leaves them as they are.
struct Counters {
    std::atomic<uint32_t> periodic{0};
    std::atomic<unsigned long> reports{0}, setups{0}, out0{0}, outn{0};
    LogLimit td_lines{80}, ed_lines{60};
};
Counters g_count;

bool rumble_enabled() {
    return device_config().rumble;
}

// Assembles a little-endian word byte by byte, so p needs no alignment.
uint32_t word(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24); }

// A word at g that the other side may read or write at the same time goes through an atomic;
// an unaligned one (which no descriptor holds) is moved as plain bytes.
void store_release(GuestVa g, uint32_t value) {
    if (g & 3)
        std::memcpy(guest_memory_base + g, &value, 4);
    else
        guest_store_release32(g, value);
}

// The guest address of a resolved range inside guest RAM or the contiguous window, else 0.
GuestVa dma_range(uint32_t a, uint32_t length) {
    GuestVa g = ohci_dma_resolve(a);
    if (g == 0 || !guest_memory_base || !in_ram_or_contig(g, length)) return 0;
    return g;
}

}  // namespace

// The pads return to no valid setup and response_length -1, so an IN that follows a reset cannot
// continue a response built before it.
void ohci_dma_forget() {
    for (auto& slot : g_pinned) slot.store(0, std::memory_order_release);
    log_limit_reset(g_moved_lines);
    for (UsbPadControl& pc : g_pad_control) pc = UsbPadControl{{}, false, -1, 0, {}};
}

// Translates the address afresh each time, then lets the kept page win over that result. For
// example, if 0x00123456 first resolves to 0x80123456, the entry holds device page 0x123 and guest
// page 0x80123; later calls join that guest page with the offset 0x456, whatever the translation
// says by then.
GuestVa ohci_dma_resolve(uint32_t a) {
    if (a == 0) return 0;  // no DMA page: nothing to pin
    GuestVa g = bus_to_guest(a);
    for (;;) {
        uint64_t e = 0;
        std::atomic<uint64_t>* slot = pin_slot(a >> 12, &e);
        if (!slot) return g;  // the table is full: pages past the first 512 resolve afresh
        if (e == 0) {
            if (slot->compare_exchange_strong(e, kPinValid | uint64_t{a >> 12} << 32 | (g >> 12))) return g;
            // The winner may have pinned a different page, so the search restarts instead of
            // trusting the slot that was lost.
            continue;  // another thread took the slot first: look again
        }
        GuestVa pinned = pinned_page(e);
        if ((g >> 12) != (pinned >> 12) && log_limit_take(g_moved_lines))
            LOG_INFO(usb, "[OHCI] DMA page %08X now resolves to %08X; keeping %08X (first use)",
                         a & ~0xFFFu, g & ~0xFFFu, pinned);
        return pinned | (a & 0xFFF);
    }
}

void ohci_dma_write32_pinned(uint32_t a, uint32_t value) {
    uint64_t e = 0;
    // pin_slot also succeeds with a free slot, which e == 0 reveals; the page is then not kept and
    // the write is dropped.
    if (a == 0 || !pin_slot(a >> 12, &e) || e == 0) return;
    GuestVa g = pinned_page(e) | (a & 0xFFF);
    if (guest_memory_base && in_ram_or_contig(g, 4)) store_release(g, value);
}

uint8_t* ohci_dma_map(uint32_t a, uint32_t length) {
    const GuestVa g = dma_range(a, length);
    return g ? guest_memory_base + g : nullptr;
}

// An unreachable address reads as 0, which the list walks take as the end of a chain.
uint32_t ohci_dma_read32(uint32_t a) {
    const uint8_t* p = ohci_dma_map(a, 4);
    return p ? word(p) : 0;
}

// A plain store without ordering. A word that tells the title other data is ready needs
// ohci_dma_write32_release after it.
void ohci_dma_write32(uint32_t a, uint32_t value) {
    if (uint8_t* p = ohci_dma_map(a, 4)) std::memcpy(p, &value, 4);
}

uint32_t ohci_dma_read32_acquire(uint32_t a) {
    const GuestVa g = dma_range(a, 4);
    if (!g) return 0;
    return (g & 3) ? word(guest_memory_base + g) : guest_load_acquire32(g);
}

void ohci_dma_write32_release(uint32_t a, uint32_t value) {
    if (const GuestVa g = dma_range(a, 4)) store_release(g, value);
}

// The index wraps to 0-3, so pad 5 names pad 1.
const UsbPadControl& ohci_pad_control(int pad) { return g_pad_control[pad & 3]; }

// Finds the pad by function address, moves the data according to the TD's direction bits, then
// updates the TD's buffer pointer. The condition code is only returned; ohci_ed_list_walk stores
// it and retires the TD.
uint32_t ohci_process_td(OhciController& c, uint32_t info, uint32_t td) {
    const bool trace = usb_config().trace;
    uint32_t control = ohci_dma_read32(td), cbp = ohci_dma_read32(td + 4), be = ohci_dma_read32(td + 12);
    uint32_t dp = (control >> 19) & 3;
    // The buffer end is inclusive: cbp 0x1000 with be 0x1007 gives 8 bytes. A cbp of 0, or an end
    // below the start, means an empty transfer. The cap keeps a huge range within int.
    int n = cbp != 0 && be >= cbp ? static_cast<int>(std::min<uint64_t>(uint64_t{be} - cbp + 1, 0x7FFFFFFF)) : 0;
    uint32_t endpoint = (info >> 7) & 0xF, function = info & 0x7F;
    int pad = -1;
    int connected = usb_config().pads_connected.load();
    // An unplugged pad is skipped even if it still holds the address; the first match wins.
    for (int i = 0; i < connected && i < 4; ++i)
        if (usb_pad_attached(i) && usb_pad_address(i) == function) {
            pad = i;
            break;
        }
    if (pad < 0) return kCcDeviceNotResponding;
    if (trace && log_limit_take(g_count.td_lines))
        LOG_DEBUG(usb, "[OHCI%d] TD %08X dp=%u ep=%u cbp=%08X be=%08X len=%d", c.index, td, dp, endpoint,
                     cbp, be, n);
    UsbPadControl& pc = g_pad_control[pad];
    int transferred = 0;
    bool in = false;
    switch (dp) {
    case 0:  // SETUP
        g_count.setups.fetch_add(1);
        if (n >= 8) {
            const uint8_t* p = ohci_dma_map(cbp, 8);
            if (!p) return kCcNoError;
            std::memcpy(pc.setup, p, 8);
            // -1 makes the next IN on endpoint 0 build a new response, dropping what was left of
            // the previous request.
            pc.response_length = -1;
            pc.response_offset = 0;
            pc.setup_valid = true;
            if (trace) {
                UsbSetup s = usb_setup_from_bytes(pc.setup);
                LOG_INFO(usb, "[OHCI%d] SETUP %02X %02X value %04X index %04X len %u", c.index,
                             s.bmRequestType, s.bRequest, s.wValue, s.wIndex, s.wLength);
            }
            transferred = 8;
        }
        break;
    case 2:  // IN
        in = true;
        // Any endpoint other than 0 is served as the pad's interrupt endpoint, with a fresh report
        // for each TD.
        if (endpoint != 0) {
            g_count.reports.fetch_add(1);
            uint8_t report[32];
            int len = usb_pad_interrupt_report(pad, report, sizeof report);
            // A negative length counts as no data, and a report longer than the buffer is cut to
            // n.
            transferred = std::max(0, std::min(len, n));
            if (transferred > 0)
                if (uint8_t* p = ohci_dma_map(cbp, static_cast<uint32_t>(transferred)))
                    std::memcpy(p, report, static_cast<size_t>(transferred));
            break;
        }
        if (!pc.setup_valid) return kCcNoError;
        // The request is carried out once, on its first IN. Later INs only continue from
        // response_offset, so the pad does not see the same request twice.
        if (pc.response_length < 0) {
            UsbSetup s = usb_setup_from_bytes(pc.setup);
            int len = usb_pad_control_request(pad, s, pc.response, sizeof pc.response);
            if (len < 0) {
                LOG_INFO(usb, "[OHCI%d] STALL: unhandled control request %02X %02X value %04X index %04X len %u",
                             c.index, s.bmRequestType, s.bRequest, s.wValue, s.wIndex, s.wLength);
                pc.setup_valid = false;
                return kCcStall;
            }
            pc.response_length = len;
            pc.response_offset = 0;
        }
        // An 18-byte response read through 8-byte TDs goes out as 8, 8 and 2; the last is short
        // and is judged by the check at the end.
        transferred = std::max(0, std::min(n, pc.response_length - pc.response_offset));
        if (transferred > 0)
            if (uint8_t* p = ohci_dma_map(cbp, static_cast<uint32_t>(transferred)))
                std::memcpy(p, pc.response + pc.response_offset, static_cast<size_t>(transferred));
        pc.response_offset += transferred;
        if (trace && transferred > 0)
            LOG_DEBUG(usb, "[OHCI%d] IN ep0 %d bytes (%d/%d)", c.index, transferred, pc.response_offset,
                         pc.response_length);
        break;
    // Takes direction value 1 and also 3. The whole buffer counts as accepted, whether or not its
    // content is used.
    default: {  // OUT
        transferred = n;
        const uint8_t* p = n >= 6 ? ohci_dma_map(cbp, 6) : nullptr;
        // Endpoint 0 data counts as an output report only after a HID SET_REPORT setup (0x21,
        // 0x09); other endpoints need no setup.
        bool take = p && (endpoint != 0 || (pc.setup_valid && pc.setup[0] == 0x21 && pc.setup[1] == 0x09));
        if (take && rumble_enabled() && p[0] == 0 && p[1] >= 6) {
            // Motor strengths are little-endian: bytes 00 06 FF 7F 00 80 give left 32767 and right
            // 32768.
            uint16_t left = static_cast<uint16_t>(p[2] | p[3] << 8), right = static_cast<uint16_t>(p[4] | p[5] << 8);
            if (trace)
                LOG_DEBUG(usb, "[OHCI%d] rumble pad %d left %u right %u (ep %u)", c.index, pad, left, right,
                             endpoint);
            host_pad_rumble(static_cast<uint32_t>(pad), left, right);
        }
        if (endpoint == 0) {
            g_count.out0.fetch_add(1);
            // An OUT on endpoint 0, an empty status stage included, closes the control transfer;
            // further INs move no data until the next SETUP.
            pc.setup_valid = false;
        } else {
            g_count.outn.fetch_add(1);
        }
        break;
    }
    }
    // A pointer of 0 tells the title the whole buffer was used; otherwise it points at the first
    // byte not transferred. With cbp 0x1000 and 2 of 8 bytes moved it becomes 0x1002.
    ohci_dma_write32(td + 4, transferred < n ? cbp + static_cast<uint32_t>(transferred) : 0);
    // Bit 18 is the TD's buffer-rounding flag: with it a short IN is a success, without it an
    // underrun, which halts the endpoint.
    if (in && transferred < n) return (control & (1u << 18)) ? kCcNoError : kCcDataUnderrun;
    return kCcNoError;
}

// The two 63-step limits also end the walk when the title's links form a loop.
uint32_t ohci_ed_list_walk(OhciController& c, uint32_t ed, uint32_t* done_head) {
    uint32_t count = 0;
    for (int e = 0; e < 63 && ed != 0 && descriptor_address_ok(ed); ++e) {
        // The title fills TDs and their buffers before it moves TailP, and rewrites HeadP and
        // the skip bit, each with release: what they cover is read after them.
        uint32_t info = ohci_dma_read32_acquire(ed);
        uint32_t tail = ohci_dma_read32_acquire(ed + 4) & ~0xFu;
        uint32_t head = ohci_dma_read32_acquire(ed + 8);
        uint32_t next_ed = ohci_dma_read32(ed + 12) & ~0xFu;
        if (usb_config().trace && log_limit_take(g_count.ed_lines))
            LOG_DEBUG(usb, "[OHCI%d] ED %08X info=%08X head=%08X tail=%08X next=%08X", c.index, ed, info,
                         head, tail, next_ed);
        // Bit 14 of the info word is the skip bit and bit 0 of HeadP the halt bit; either one
        // leaves the queue and HeadP untouched, but the walk still goes on to the next ED.
        if (!(info & (1u << 14)) && !(head & 1)) {
            for (int t = 0; t < 63; ++t) {
                uint32_t td = head & ~0xFu;
                // Head equal to tail means an empty queue: the TD at TailP is a placeholder still
                // owned by the title and must not be processed.
                if (td == tail || td == 0 || !descriptor_address_ok(td)) break;
                // Must be read before the TD is retired, because the same word is reused below as
                // the done queue link.
                uint32_t next = ohci_dma_read32(td + 8) & ~0xFu;
                uint32_t cc = ohci_process_td(c, info, td);
                // The data and CBP are in place before the condition code says the TD is done.
                ohci_dma_write32_release(td, (ohci_dma_read32(td) & 0x0FFFFFFF) | cc << 28);
                // Each TD links to the one retired before it, so the queue runs newest first:
                // after A and then B, the head is B and B points to A.
                ohci_dma_write32(td + 8, *done_head);
                *done_head = td;
                // Bit 1, the data toggle carry, survives the move to the next TD.
                head = (head & 2) | next;
                ++count;
                if (cc != 0) {
                    head |= 1;  // halted until the title clears it
                    break;
                }
            }
            ohci_dma_write32_release(ed + 8, head);
        }
        ed = next_ed;
    }
    return count;
}

namespace {

// Writes at most one status line in five seconds, for both controllers together, and only when
// usb_stats is on. hcca is the device address, since the reads below resolve it themselves.
void stats_line(OhciController& c, GuestVa hcca) {
    static std::mutex lock;
    static uint64_t last = 0;
    static bool printed = false;
    if (!device_config().usb_stats) return;
    uint64_t now = device_now_ms();
    {
        std::lock_guard<std::mutex> g(lock);
        if (printed && now - last <= 4999) return;
        printed = true;
        last = now;
    }
    std::string line;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "  [OHCI%d] stats: %u periodic transfers; reports %lu setups %lu out0 %lu outN %lu; ctl=%08X ien=%08X "
                  "ists=%08X irql-depth=%d",
                  c.index, g_count.periodic.load(), g_count.reports.load(), g_count.setups.load(), g_count.out0.load(),
                  g_count.outn.load(), c.get(kHcControl), c.get(kHcInterruptEnable), c.get(kHcInterruptStatus),
                  static_cast<int>(interrupt_lines().irql_raise_depth()));
    line += buf;
    uint32_t ctl_head = c.get(kHcControlHeadED) & ~0xFu;
    std::snprintf(buf, sizeof buf, " cmd=%08X ctlhead=%08X", c.get(kHcCommandStatus), ohci_dma_resolve(ctl_head));
    line += buf;
    auto ed_text = [&](const char* fmt, uint32_t ed) {
        std::snprintf(buf, sizeof buf, fmt, ed, ohci_dma_read32(ed), ohci_dma_read32(ed + 8), ohci_dma_read32(ed + 4));
        line += buf;
    };
    uint32_t ed = ctl_head;
    for (int i = 0; i < 4 && ed && descriptor_address_ok(ed); ++i) {
        ed_text(" [cED %08X info=%08X head=%08X tail=%08X]", ed);
        ed = ohci_dma_read32(ed + 12) & ~0xFu;
    }
    uint32_t listed[8];
    int n_listed = 0;
    for (int i = 0; i < 32 && n_listed < 8; ++i) {
        uint32_t v = ohci_dma_read32(hcca + 4 * i);
        for (ed = v & ~0xFu; ed && n_listed < 8 && descriptor_address_ok(ed); ed = ohci_dma_read32(ed + 12) & ~0xFu) {
            // Interrupt-table chains often join, so an ED already listed ends this chain: what
            // follows it was visited before.
            if (std::find(listed, listed + n_listed, ed) != listed + n_listed) break;
            listed[n_listed++] = ed;
            // The low 11 bits are function address and endpoint number. An ED with both 0 takes up
            // a place in the list but is not printed.
            if (ohci_dma_read32(ed) & 0x7FF) ed_text(" | ED %08X info=%08X head=%08X tail=%08X", ed);
        }
    }
    LOG_INFO(usb, "%s", line.c_str());
    if (interrupt_lines().irql_raise_depth() > 0) interrupt_lines().irql_dump_raised();
}

}  // namespace

// Serves all 32 table entries in one call, so an ED linked from several entries is visited once
// for each of them.
uint32_t ohci_periodic_walk(OhciController& c, uint32_t* done_head) {
    GuestVa hcca = ohci_dma_resolve(c.get(kHcHCCA));
    if (hcca == 0) return 0;
    uint32_t count = 0;
    uint32_t hcca_device = c.get(kHcHCCA);
    for (uint32_t i = 0; i < 32; ++i) {
        if (!ohci_dma_map(hcca_device + 4 * i, 4)) continue;
        uint32_t v = ohci_dma_read32(hcca_device + 4 * i);
        // Below 16 nothing is left once the four flag bits are masked off, so the entry has no ED.
        if (v < 16) continue;
        uint32_t ed = v & ~0xFu;
        if (!c.periodic_slot_logged.exchange(true))
            LOG_INFO(usb, "[OHCI%d] periodic slot %u -> ED %08X info=%08X", c.index, i, ed,
                         ohci_dma_read32(ed));
        count += ohci_ed_list_walk(c, ed, done_head);
    }
    g_count.periodic.fetch_add(count);
    stats_line(c, hcca_device);
    return count;
}
