/*
 * Builds the guest window in one pass and records it in g_mem. Init turns the image into a checked
 * plan, maps RAM, publishes the base, loads the title and writes the main TIB, then adds the
 * contiguous window, devices, kernel page, mirrors and tiled alias. The order counts, since the
 * kernel page and the alias both depend on how the contiguous window was mapped. A bad plan or
 * missing RAM ends the layout, while a later view that fails is logged and leaves its pointer
 * null. thread_tib_create afterwards copies the main TIB and TLS block written here.
 */
#include "host/core/core_config.h"
#include "host/core/memory_layout.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/core/contig_arena.h"
#include "host/core/cpu_context.h"
#include "host/core/ext_vma.h"
#include "host/core/guest_heap.h"
#include "host/core/guest_memory.h"
#include "host/core/icall.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

MemoryLayoutHooks memory_layout_hooks;
uint8_t* guest_ram_view = nullptr;
uint32_t guest_ram_size = 0;

namespace {

GuestMemory g_mem;
// Set by the first init call whatever its outcome and not cleared by shutdown, so a failed or
// released layout cannot be built again in the same process.
bool g_initialized = false;
std::string g_failure;  // why the layout failed, for the user
// Set once everything is mapped, after the push-buffer poller has started and reads the
// aperture through nv2a_reg_ptr: the release publishes the layout's pointers with it.
std::atomic<bool> g_ready{false};

constexpr uint32_t kMiB = 1u << 20;
// Byte offset of the probed word, the same in both views. It lies below the kernel page, which
// begins 0x10000 into the window, so the probe does not touch that page.
constexpr uint32_t kTiledCheckOffset = 0x1000;
constexpr uint32_t kTiledCheckPattern = 0xA5C30F17;

// Meaningful only straight after the call that failed, before another library call changes errno.
unsigned long err() { return static_cast<unsigned long>(errno); }

// Commits a plain zeroed region at guest va; null on failure.
uint8_t* commit_at(GuestVa va, uint32_t size) {
    uint8_t* p = g_mem.base + va;
    return vm_commit(p, size) ? p : nullptr;
}

// Uses the plan's sizes and offsets without checking them again, so the image must be the one
// xbe_plan_layout accepted. It writes through guest_ptr, so RAM must be mapped and the base
// published.
void load_image(const XbeLayoutPlan& plan, const uint8_t* image) {
    std::memcpy(guest_ptr(kGuestHeaderCopyVa), image, plan.header_copy_size);
    LOG_INFO(core, "  XBE header: %u bytes at %p (Xbox VA 0x%08X)", plan.header_copy_size,
                 static_cast<void*>(guest_ptr(kGuestHeaderCopyVa)), kGuestHeaderCopyVa);
    LOG_INFO(core, "  XBE sections: %u (headers at file offset 0x%08X)", plan.section_count,
                 plan.section_headers_offset);
    for (const XbeSection& s : plan.sections) {
        // Clearing the whole virtual size first leaves zeros where the file holds less than the
        // section: with vsize 0x2000 and copy_size 0x1800, the last 0x800 bytes stay zero.
        // Clearing after the copy would wipe the data.
        std::memset(guest_ptr(s.va), 0, s.vsize);
        std::memcpy(guest_ptr(s.va), image + s.raw_offset, s.copy_size);
        LOG_INFO(core, "  [%2u] %-12s VA=0x%08X vsize=%-8u raw=0x%08X rsize=%-8u%s", s.index, s.name.c_str(),
                     s.va, s.vsize, s.raw_offset, s.raw_size, s.raw_size < s.vsize ? " (BSS)" : "");
    }
    LOG_INFO(core, "  Loaded %zu/%u sections (%zu bytes total)", plan.sections.size(), plan.section_count,
                 static_cast<size_t>(plan.bytes_copied));
}

// Sets the main thread's starting esp and fs base and fills the block fs points to. From there
// fs:[0x28] leads to the thread record, whose word at +0x28 leads to the toolkit region. It runs
// after load_image because the TLS template is read from guest memory.
void write_main_tib(const XbeLayoutPlan& plan) {
    const GuestVa tk = plan.toolkit;
    const GuestVa tib = kGuestMainTibVa;
    cpu.esp = plan.stack_base + plan.stack_size - 16;
    cpu.fs_base = tib;
    LOG_INFO(core, "  Stack: %u KB at Xbox VA 0x%08X (ESP = 0x%08X)", plan.stack_size / 1024,
                 plan.stack_base, cpu.esp);
    std::memset(guest_ptr(tib), 0, 64);
    store32(tib + 0x00, 0xFFFFFFFF);
    // Holds the top of the stack, equal to the starting esp, only for a title without TLS;
    // otherwise the TLS branch below replaces it with the end of the TLS block.
    store32(tib + 0x04, plan.stack_base + plan.stack_size - 16);
    store32(tib + 0x08, plan.stack_base);
    store32(tib + 0x18, tib);
    store32(tib + 0x20, tk + kToolkitProcessorBlockOffset);
    store32(tib + 0x28, tk + kToolkitThreadRecordOffset);
    std::memset(guest_ptr(tk + kToolkitProcessorBlockOffset), 0, 1024);
    store32(tk + kToolkitThreadRecordOffset + 0x28, tk);

    // The TLS index is negative and counts words back from fs:[4]. With tls_size 0x40, fs:[4] is
    // block + 0x40 and the index is -16, so the lookup lands 0x40 bytes lower, on the block's
    // first word, which points to the 64 zeroed bytes in the toolkit region.
    if (plan.tls_size) {
        const GuestVa block = plan.tls_block_va;
        std::memset(guest_ptr(block), 0, plan.tls_size);
        std::memset(guest_ptr(tk + kToolkitTlsZeroAreaOffset), 0, 64);
        // Comes before the store into the block's first word, which the template would otherwise
        // overwrite. memmove allows the template and the block to overlap.
        std::memmove(guest_ptr(block), guest_ptr(plan.tls_template_src), plan.tls_template_bytes);
        store32(block, tk + kToolkitTlsZeroAreaOffset);
        store32(tib + 0x04, block + plan.tls_size);
        LOG_INFO(core, "  TLS: %u-byte block at 0x%08X, fs:[4] = 0x%08X (index will be %d)", plan.tls_size,
                     block, block + plan.tls_size, -static_cast<int>(plan.tls_size / 4));
    }
    LOG_INFO(core, "  TIB: fake TIB at VA 0x%X, TLS at 0x%08X, RW data at 0x%08X", tib,
                 tk + kToolkitThreadRecordOffset, tk);
}

// A shared section is tried first because map_tiled_alias has to map the same memory a second
// time. The private commit serves the same addresses but leaves contig_shared false, which rules
// the alias out. If both fail, contig_view stays null and the layout goes on.
void map_contiguous_window() {
    uint8_t* want = g_mem.base + kContigWindowVa;
    if (vm_shared_create("guest_contiguous", kContigWindowSize, &g_mem.contig_section) &&
        vm_map_shared(want, g_mem.contig_section, 0, kContigWindowSize)) {
        g_mem.contig_view = want;
        g_mem.contig_shared = true;
    } else if (vm_commit(want, kContigWindowSize)) {
        g_mem.contig_view = want;
    }
    if (g_mem.contig_view) {
        LOG_INFO(core, "  Contiguous window: %u MB at Xbox VA 0x%08X", kContigWindowSize / kMiB,
                     kContigWindowVa);
        return;
    }
    LOG_WARN(core, "WARNING: contiguous window at 0x%08X (native %p) failed (error %lu); pinned physical allocations "
                 "will fault",
                 kContigWindowVa, static_cast<void*>(want), err());
    VmRegion r;
    if (vm_query(want, &r))
        LOG_INFO(core, "    occupant: base %p size 0x%zx state %d kind %d", static_cast<void*>(r.base), r.size,
                     static_cast<int>(r.state), static_cast<int>(r.kind));
}

// The APU registers lie inside the MCPX aperture, so without it there is nothing to trap.
// apu_trapped is set only when the hook reports success, whether the call comes from map_devices
// or later from memory_layout_arm_apu_trap.
bool arm_apu_trap() {
    if (!g_mem.mcpx || !memory_layout_hooks.apu_trap_arm ||
        !memory_layout_hooks.apu_trap_arm(guest_ptr(kApuRegistersVa), kApuRegistersSize))
        return false;
    g_mem.apu_trapped = true;
    return true;
}

void map_devices() {
    g_mem.nv2a = commit_at(kNv2aApertureVa, kNv2aApertureSize);
    // Both switches are recorded before the poller starts at the end of this function, so it finds
    // them settled.
    g_mem.pushbuffer_trace = core_config().pushbuffer_trace;
    g_mem.register_trace = core_config().nv2a_trace;
    if (g_mem.nv2a)
        LOG_INFO(core, "  NV2A register aperture: %u MB at Xbox VA 0x%08X (zeroed, no register semantics)",
                     kNv2aApertureSize / kMiB, kNv2aApertureVa);
    else
        LOG_WARN(core, "WARNING: NV2A aperture at 0x%08X failed (error %lu); D3D register access will fault",
                     kNv2aApertureVa, err());

    g_mem.mcpx = commit_at(kMcpxApertureVa, kMcpxApertureSize);
    if (g_mem.mcpx) {
        // Without this setting no trap is armed here and the codec bit stays clear, so the APU and
        // AC97 registers remain plain zeroed memory.
        if (core_config().apu_ready) {
            if (arm_apu_trap())
                LOG_INFO(core, "  APU: 0x%08X..0x%08X trapped for MMIO (GP/EP DSP memory left as RAM)",
                             kApuRegistersVa, kApuRegistersVa + kApuRegistersSize - 1);
            // Must precede the AC97 trap: the status word is 0x130 bytes into the bus-master page,
            // so once that page is armed this store would itself hit the write trap.
            store32(kAc97GlobalStatusVa, load32(kAc97GlobalStatusVa) | 0x100);  // codec ready
            if (memory_layout_hooks.ac97_trap_arm) memory_layout_hooks.ac97_trap_arm(guest_ptr(kAc97BusMasterVa));
            LOG_INFO(core, "  AC97: codec reported ready at 0x%08X (the sound library will initialise)",
                         kAc97GlobalStatusVa);
        }
        LOG_INFO(core, "  MCPX device aperture: %u MB at Xbox VA 0x%08X (APU/AC97/USB/NIC, zeroed)",
                     kMcpxApertureSize / kMiB, kMcpxApertureVa);
    } else {
        LOG_WARN(core, "WARNING: MCPX aperture at 0x%08X failed (error %lu); USB/audio register access will fault",
                     kMcpxApertureVa, err());
    }

    g_mem.flash = commit_at(kFlashApertureVa, kFlashApertureSize);
    if (g_mem.flash)
        LOG_INFO(core, "  Flash ROM aperture: %u MB at Xbox VA 0x%08X (zeroed, not a real BIOS image)",
                     kFlashApertureSize / kMiB, kFlashApertureVa);
    else
        LOG_WARN(core, "WARNING: flash aperture at 0x%08X failed (error %lu); a title reading flash will fault",
                     kFlashApertureVa, err());

    // Started last because it receives both pointers and may read the aperture at once, well
    // before g_ready is set. The MCPX pointer can be null here; without the NV2A aperture the
    // poller is not started at all.
    if (g_mem.nv2a && memory_layout_hooks.pushbuffer_poller_start)
        memory_layout_hooks.pushbuffer_poller_start(g_mem.nv2a, g_mem.mcpx);
}

void map_kernel_page() {
    // The page lies 0x10000 into the contiguous window, so its memory already exists when the
    // window does. Otherwise 64 KB is committed for it alone.
    uint8_t* page = g_mem.contig_view ? g_mem.base + kKernelPageVa : commit_at(kKernelPageVa, 0x10000);
    if (!page) {
        LOG_WARN(core, "WARNING: could not map Xbox kernel VA 0x%08X", kKernelPageVa);
        return;
    }
    g_mem.kernel_page = page;
    std::memset(page, 0, 4096);
    // A PE file keeps the offset of its PE header at 0x3C. The value leads to 0x80, still inside
    // the page just cleared, so code that follows it reads zeros instead of faulting.
    store32(kKernelPageVa + 0x3C, 0x80);
    LOG_INFO(core, "  Kernel: fake PE header at Xbox VA 0x%08X (native %p)", kKernelPageVa,
                 static_cast<void*>(page));
}

// Maps the RAM section again at multiples of its size, so a write through one view shows in the
// others. Sums are 64-bit so that a range end cannot wrap. With 64 MB of RAM the 28th mirror
// covers 0x70000000..0x73FFFFFF, below the windows tested here, so the skip branches matter only
// if the RAM size or the mirror count grows.
void map_mirrors() {
    const uint64_t ram = g_mem.ram_size;
    int mapped = 0;
    for (uint32_t k = 1; k <= kRamMirrorCount; ++k) {
        const uint64_t r = k * ram;
        if (r < uint64_t{kTiledAliasVa} + ram && r + ram > kTiledAliasVa) {
            LOG_INFO(core, "  Mirror %d: skipped, overlaps the tiled aperture at 0x%08X", k, kTiledAliasVa);
        } else if (r <= 0x83FFFFFF && r + ram > kContigWindowVa) {
            LOG_INFO(core, "  Mirror %d: skipped, overlaps the contiguous window at 0x%08X", k,
                         kContigWindowVa);
        } else if (r <= 0xFF0FFFFF && r + ram > kNv2aApertureVa) {
            LOG_INFO(core, "  Mirror %d: skipped, overlaps the device apertures at 0x%08X", k,
                         kNv2aApertureVa);
        } else if (vm_map_shared(g_mem.base + r, g_mem.ram_section, 0, ram)) {
            g_mem.mirrors[k - 1] = g_mem.base + r;
            mapped++;
        } else {
            LOG_ERROR(core, "Mirror %d: FAILED at %p (error %lu)", k, static_cast<void*>(g_mem.base + r),
                         err());
        }
    }
    // The extra one is the base view: 28 mirrors give 29 * 64 = 1856 MB.
    LOG_INFO(core, "  RAM mirror: %d/%d views mapped (covers %d MB)", mapped, kRamMirrorCount,
                 static_cast<int>((mapped + 1) * (ram / kMiB)));
}

void map_tiled_alias() {
    // The alias cannot be longer than the section behind it, so the window size caps it.
    const uint32_t size = g_mem.ram_size < kContigWindowSize ? g_mem.ram_size : kContigWindowSize;
    uint8_t* want = g_mem.base + kTiledAliasVa;
    if (!g_mem.contig_shared || !vm_map_shared(want, g_mem.contig_section, 0, size)) {
        // When the window is not shared no mapping was attempted and errno would be stale, so
        // EINVAL is reported in its place.
        LOG_WARN(core, "WARNING: tiled aperture at 0x%08X failed (error %lu); rendering writes will fault",
                     kTiledAliasVa, g_mem.contig_shared ? err() : static_cast<unsigned long>(EINVAL));
        if (!g_mem.contig_shared)
            LOG_WARN(core, "WARNING: tiled aperture alias not checked: contiguous window is not mapped");
        return;
    }
    g_mem.tiled_view = want;
    // The two views alias, which the compiler cannot know: go through volatile so every
    // access really happens, in order.
    volatile uint32_t* contig = reinterpret_cast<volatile uint32_t*>(guest_ptr(kContigWindowVa + kTiledCheckOffset));
    volatile uint32_t* tiled = reinterpret_cast<volatile uint32_t*>(guest_ptr(kTiledAliasVa + kTiledCheckOffset));
    // The probe overwrites a word in use, so its value is kept and written back whatever the
    // result. A mismatch only warns, and tiled_view stays set.
    const uint32_t kept = *contig;
    *tiled = kTiledCheckPattern;
    const uint32_t seen = *contig;
    if (seen == kTiledCheckPattern)
        LOG_INFO(core, "  Tiled aperture alias verified (tiled 0x%08X == contiguous 0x%08X)",
                     kTiledAliasVa + kTiledCheckOffset, kContigWindowVa + kTiledCheckOffset);
    else
        LOG_WARN(core, "WARNING: tiled aperture does NOT alias the contiguous window (wrote A5C30F17, read %08X) -- "
                     "the GPU will sample empty textures",
                     seen);
    *contig = kept;
    LOG_INFO(core, "  Tiled aperture: %u MB at Xbox VA 0x%08X (aliases the contiguous window)", size / kMiB,
                 kTiledAliasVa);
}

}  // namespace

// Returns 0 only for a repeated call or for a failure before the base is published. After that
// nothing ends the layout, so a return of 1 can come with a null contig_view, nv2a, mcpx, flash,
// tiled_view or mirror, which users of g_mem must check for.
int xbox_MemoryLayoutInit(const uint8_t* image, size_t size) {
    if (g_initialized) {
        LOG_INFO(core, "xbox_MemoryLayoutInit: already initialized");
        return 0;
    }
    g_initialized = true;

    // Every field of the image is checked before anything is mapped.
    XbeLayoutPlan plan;
    std::string error;
    if (!xbe_plan_layout(image, size, kGuestRamSize, &plan, &error)) {
        LOG_ERROR(core, "ERROR: %s", error.c_str());
        g_failure = error;
        return 0;
    }

    g_mem.ram_size = kGuestRamSize;
    // The guest RAM is a memory file: the user's file-size limit applies to it as to any file.
    if (!vm_shared_create("guest_ram", kGuestRamSize, &g_mem.ram_section)) {
        g_failure = "the guest RAM (a memory file of " + std::to_string(kGuestRamSize / kMiB) +
                    " MB) could not be made: " + platform::error_cause(errno);
        LOG_ERROR(core, "xbox_MemoryLayoutInit: %s", g_failure.c_str());
        return 0;
    }
    uint8_t* base = vm_reserve_window();
    if (!base || !vm_map_shared(base, g_mem.ram_section, 0, kGuestRamSize)) {
        g_failure = std::string(base ? "the guest RAM could not be mapped into the guest window: "
                                     : "the 4 GB guest address window could not be reserved: ") +
                    platform::error_cause(errno);
        LOG_ERROR(core, "xbox_MemoryLayoutInit: failed to map base view (%zu KB): %s",
                  static_cast<size_t>(kGuestRamSize / 1024), g_failure.c_str());
        // A null base means the reservation itself failed and there is no window to release. The
        // section exists in both cases and must be closed.
        if (base) vm_release_window();
        vm_shared_close(&g_mem.ram_section);
        return 0;
    }
    g_mem.base = base;
    g_mem.ram_view = base;
    g_mem.reservation = "whole window held (4 GB + guard, no access where nothing is mapped)";
    // Guest accesses go through this base, so it is set before load_image and write_main_tib run.
    guest_memory_base = base;
    guest_ram_view = base;
    guest_ram_size = kGuestRamSize;
    LOG_INFO(core, "xbox_MemoryLayoutInit: guest window reservation: %s, base %p, %zu MB held",
                 g_mem.reservation, static_cast<void*>(base), kVmWindowSize / kMiB);

    if (core_config().trap_null) {
        const long page = static_cast<long>(vm_page_size());
        // Protection covers whole host pages. A 16 KB page ends at 0x3FFF, just short of the TIB
        // at 0x4000, so it is still accepted; a 64 KB page would take the TIB with it.
        if (page > 0x4000)
            LOG_INFO(core, "  ZUZAZE_TRAP_NULL: not available -- the host page is %ld bytes, so trapping guest page "
                         "zero would also trap the TIB at 0x%08X",
                         page, kGuestMainTibVa);
        else if (vm_protect(base, 4096, VmProt::None))
            LOG_INFO(core, "  guest page 0 is PAGE_NOACCESS (null dereferences fault)");
    }
    LOG_INFO(core, "xbox_MemoryLayoutInit: mapped %zu KB at 0x%p (offset %+td from Xbox base)",
                 static_cast<size_t>(kGuestRamSize / 1024), static_cast<void*>(base), std::ptrdiff_t{0});

    load_image(plan, image);
    g_mem.has_title = plan.has_title;
    std::memcpy(g_mem.title_name, plan.title_name, sizeof g_mem.title_name);
    g_mem.image_lo = plan.image_lo;
    g_mem.image_hi = plan.image_hi;
    g_mem.code_lo = plan.code_lo;
    g_mem.code_hi = plan.code_hi;
    icall_code_range_set(plan.code_lo, plan.code_hi);

    g_mem.toolkit = plan.toolkit;
    g_mem.stack_base = plan.stack_base;
    g_mem.stack_size = plan.stack_size;
    g_mem.heap_start = plan.heap_start();
    LOG_INFO(core, "  Toolkit region: 0x%08X (image ends 0x%08X)%s", plan.toolkit, plan.image_hi,
                 plan.toolkit != kToolkitMinBase ? " -- moved above the image" : "");
    // A plan with less than 8 MB of stack has given the difference to the heap, whose share is
    // free_bytes minus the stack.
    if (plan.stack_size != 8 * kMiB)
        LOG_INFO(core, "  Stack shrunk to %u KB so the heap keeps %u MB", plan.stack_size / 1024,
                     (plan.free_bytes - plan.stack_size) / kMiB);

    g_mem.kernel_thunk_va = plan.thunk_va;
    g_mem.kernel_thunk_count = plan.thunk_count;
    LOG_INFO(core, "  Kernel thunks: %u entries at Xbox VA 0x%08X", plan.thunk_count, plan.thunk_va);

    write_main_tib(plan);
    g_mem.tls_size = plan.tls_size;
    g_mem.tls_template_va = plan.tls_block_va;

    map_contiguous_window();
    map_devices();
    map_kernel_page();

    // The allocators start here: the heap above the main stack, the arena with the fake
    // kernel page claimed so no allocation hands it out.
    guest_heap().configure(g_mem.heap_start, kGuestRamSize, heap_reclaim_enabled() != 0);
    contig_arena().reset(heap_reclaim_enabled() != 0, core_config().contig_avoid_image, plan.image_lo,
                         plan.image_hi);
    // Has to follow the arena's reset, and applies even when the page was committed without the
    // window.
    if (g_mem.kernel_page) contig_claim(kKernelPageVa, 4096);
    LOG_INFO(core, "  Heap: %u MB at Xbox VA 0x%08X-0x%08X", (kGuestRamSize - g_mem.heap_start) / kMiB,
                 g_mem.heap_start, kGuestRamSize);

    map_mirrors();
    // The extended VMA begins where the last mirror ends: (28 + 1) * 64 MB = 0x74000000, below
    // kUserSpaceEnd. The 64-bit product keeps the test right for a count whose 32-bit product
    // would wrap.
    if ((uint64_t{kRamMirrorCount} + 1) * kGuestRamSize < kUserSpaceEnd)
        ext_vma_init(base, kGuestRamSize, (kRamMirrorCount + 1) * kGuestRamSize);
    map_tiled_alias();

    // Armed after the image load and the alias probe, so the layout's own writes do not trip the
    // watch.
    if (memory_layout_hooks.watch_arm) memory_layout_hooks.watch_arm();
    g_ready.store(true, std::memory_order_release);
    LOG_INFO(core, "xbox_MemoryLayoutInit: complete");
    return 1;
}

// The poller reads the NV2A aperture, so it has to stop before the window is released. In g_mem
// the host pointers and the RAM size are reset, while guest addresses such as stack_base keep
// their last values.
void xbox_MemoryLayoutShutdown() {
    if (memory_layout_hooks.pushbuffer_poller_stop) memory_layout_hooks.pushbuffer_poller_stop();
    ext_vma_shutdown();
    vm_release_window();
    vm_shared_close(&g_mem.ram_section);
    vm_shared_close(&g_mem.contig_section);
    const GuestMemory cleared;
    g_mem.base = g_mem.ram_view = g_mem.contig_view = g_mem.tiled_view = nullptr;
    g_mem.nv2a = g_mem.mcpx = g_mem.flash = g_mem.kernel_page = nullptr;
    std::memcpy(g_mem.mirrors, cleared.mirrors, sizeof g_mem.mirrors);
    g_mem.ram_size = 0;
    g_ready.store(false, std::memory_order_release);
    guest_ram_view = nullptr;
    guest_ram_size = 0;
    guest_memory_base = nullptr;
    LOG_INFO(core, "xbox_MemoryLayoutShutdown: released");
}

// The acquire pairs with the release store in init, so a thread that sees true also sees the g_mem
// fields written before it.
bool memory_layout_ready() { return g_ready.load(std::memory_order_acquire); }

const std::string& memory_layout_failure() { return g_failure; }

bool memory_layout_arm_apu_trap() { return memory_layout_ready() && arm_apu_trap(); }

const GuestMemory& guest_memory_state() { return g_mem; }

// Does not ask for g_ready, since the poller starts before it is set. The sum is 64-bit because
// offset 0xFFFFFFFE plus 4 would wrap to 2 and pass; the highest offset accepted is 0xFFFFFC.
uint8_t* nv2a_register_ptr(uint32_t offset) {
    if (!g_mem.nv2a || uint64_t{offset} + 4 > kNv2aApertureSize) return nullptr;
    return g_mem.nv2a + offset;
}

// One allocation holds the 64-byte TIB, the TLS block and 64 zeroed bytes. With tls_size 0x40 the
// block is at va + 0x40 and the zeroed bytes at va + 0x80, 0xC0 bytes in all.
GuestVa thread_tib_create() {
    if (g_mem.tls_size == 0) return 0;
    const uint32_t s = g_mem.tls_size;
    GuestHeap& heap = guest_heap();
    // alloc_locked expects the caller to hold the heap lock; it stays held until the new block is
    // filled.
    std::unique_lock<std::shared_mutex> g(heap.lock());
    const GuestVa va = heap.alloc_locked(64 + s + 64, 16);
    if (!va) return 0;
    const GuestVa tls = va + 64, tls_end = tls + s;
    std::memcpy(guest_ptr(va), guest_ptr(kGuestMainTibVa), 64);
    std::memcpy(guest_ptr(tls), guest_ptr(g_mem.tls_template_va), s);
    std::memset(guest_ptr(tls_end), 0, 64);
    store32(va + 0x00, 0xFFFFFFFF);
    store32(va + 0x04, tls_end);
    // The copied first word still points to the main thread's zero area; this gives the thread its
    // own, directly behind its block.
    store32(tls, tls_end);
    return va;
}
