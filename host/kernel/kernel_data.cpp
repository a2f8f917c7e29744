#include "host/kernel/kernel_config.h"
#include "host/kernel/kernel_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/guest_atomic.h"
#include "host/core/guest_memory.h"
#include "host/kernel/export_table.h"
#include "host/kernel/kernel_hooks.h"
#include "host/platform/log.h"

namespace {

GuestVa g_toolkit_base = kDefaultToolkitBase;

// Launch data page: the console's launch record, a type word, the identifier of the
// launching side and the command line from +1024.
constexpr uint32_t kLaunchPageSize = 7168;
constexpr uint32_t kLaunchCommandLine = 1024;
constexpr uint32_t kLaunchCommandLineMax = 3071;

// A counted 8-bit string: {Length, MaximumLength, Buffer} with the text at text_offset.
void string_record(GuestVa base, uint32_t record, uint32_t text_offset, const char* text) {
    uint32_t len = static_cast<uint32_t>(std::strlen(text));
    store16(base + record, static_cast<uint16_t>(len));
    store16(base + record + 2, static_cast<uint16_t>(len + 1));
    store32(base + record + 4, base + text_offset);
    guest_write(base + text_offset, text, len + 1);
}

GuestVa build_launch_page() {
    const char* cmdline = kernel_config().cmdline.c_str();
    if (!cmdline || !*cmdline || !g_kernel_hooks.heap_alloc) return 0;
    GuestVa page = g_kernel_hooks.heap_alloc(kLaunchPageSize, 4096);
    if (!page) return 0;
    std::memset(guest_ptr(page), 0, kLaunchPageSize);
    store32(page, 3);
    store32(page + 4, 0x45410091);
    size_t n = std::strlen(cmdline);
    if (n > kLaunchCommandLineMax) n = kLaunchCommandLineMax;
    guest_write(page + kLaunchCommandLine, cmdline, n);
    store8(page + kLaunchCommandLine + static_cast<uint32_t>(n), 0);
    LOG_INFO(kernel, "  Launch data: type 3 at 0x%08X, command line %s", page, cmdline);
    return page;
}

}  // namespace

void kernel_data_set_toolkit_base(GuestVa toolkit_base) { g_toolkit_base = toolkit_base; }

GuestVa kernel_data_base() { return g_toolkit_base + kKernelDataOffset; }

GuestVa kernel_data_export_address(uint32_t ordinal) {
    int32_t off = kernel_data_export_offset(ordinal);
    return off < 0 ? 0 : kernel_data_base() + static_cast<uint32_t>(off);
}

void kernel_data_exports_init() {
    const GuestVa b = kernel_data_base();
    auto self = [b](uint32_t off) { store32(b + off, b + off); };

    // Hardware information: flags 0, GPU revision 0xA1, MCP revision 0xB1.
    store32(b + 0x000, 0);
    store8(b + 0x004, 0xA1);
    store8(b + 0x005, 0xB1);
    // Kernel version 1.0.5849.0.
    store16(b + 0x010, 1);
    store16(b + 0x012, 0);
    store16(b + 0x014, 5849);
    store16(b + 0x016, 0);
    // The first tick, before the poller is told where the tick lives: from here on only the
    // poller moves it, and never back past this one.
    guest_store_release32(b + kKernelDataTickCount, g_kernel_host.tick_ms());

    store32(b + kKernelDataLaunchDataPage, build_launch_page());

    // Object types: the title compares object type pointers, so each type word holds its own
    // address; the completion and device types are never compared and stay 0.
    self(0x040);  // PsThreadObjectType
    self(0x050);  // ExEventObjectType
    self(0x090);  // ExMutantObjectType
    self(0x0A0);  // ExSemaphoreObjectType
    self(0x0B0);  // ExTimerObjectType
    self(0x0C0);  // IoFileObjectType
    store32(b + 0x070, 0);
    store32(b + 0x080, 0);
    store32(b + 0x0D0, 10000);  // KeTimeIncrement: one millisecond in 100-ns units
    store32(b + 0x0E0, 0);      // HalBootSMCVideoMode

    // IdexChannelObject: zeroed, with an empty list head at 0x528.
    std::memset(guest_ptr(b + 0x500), 0, 512);
    store32(b + 0x528, b + 0x528);
    store32(b + 0x52C, b + 0x528);
    store32(b + 0x4A0, 3);  // HalDiskCachePartitionCount

    // Keys: the host holds none.
    std::memset(guest_ptr(b + 0x100), 0, 16);
    std::memset(guest_ptr(b + 0x110), 0, 16);
    std::memset(guest_ptr(b + 0x120), 0, 16);
    std::memset(guest_ptr(b + 0x130), 0, 256);
    std::memset(guest_ptr(b + 0x300), 0, 284);

    string_record(b, 0x420, 0x430, "HOLLOWPINE VIRTUAL HDD");
    string_record(b, 0x460, 0x470, "QN0000000000");
    string_record(b, 0x060, 0x4B0, "\\Device\\CdRom0\\default.xbe");

    LOG_INFO(kernel, "  Kernel data exports: initialized at Xbox VA 0x%08X", b);
    if (g_kernel_hooks.tick_count_set) g_kernel_hooks.tick_count_set(b + kKernelDataTickCount);
}
