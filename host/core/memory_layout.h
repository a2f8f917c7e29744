#pragma once
// The guest memory window: one 4 GB reservation in which guest address v is the host byte at
// guest_memory_base + v, with the title image loaded into it. xbox_MemoryLayoutInit builds it
// once per process from the title image; the rest of the host and all translated code reach
// guest memory only through the base it publishes.
//
// Guest address map (64 MB of RAM):
//   0x00000000..0x03FFFFFF  RAM: main TIB at 0x4000, XBE headers at 0x10000, the sections,
//                           the toolkit region, the main stack, then the guest heap
//   k * 0x04000000, k=1..28 RAM mirrors (0x04000000..0x73FFFFFF)
//   0x74000000..0x7FFDFFFF  extended VMA when enabled
//   0x80000000..0x83FFFFFF  contiguous window (fake kernel page at 0x80010000)
//   0xF0000000..0xF3FFFFFF  tiled alias of the contiguous window
//   0xFD000000..0xFDFFFFFF  NV2A register aperture
//   0xFE800000..0xFEFFFFFF  MCPX device aperture (APU, AC97, USB)
//   0xFF000000..0xFF0FFFFF  flash aperture
#include <cstddef>
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/core/xbe_image.h"
#include "host/platform/vm.h"

inline constexpr uint32_t kGuestRamSize = 64u << 20;
inline constexpr uint32_t kRamMirrorCount = 28;
inline constexpr GuestVa kContigWindowVa = 0x80000000;
inline constexpr uint32_t kContigWindowSize = 64u << 20;
inline constexpr GuestVa kKernelPageVa = 0x80010000;
inline constexpr GuestVa kTiledAliasVa = 0xF0000000;
inline constexpr GuestVa kNv2aApertureVa = 0xFD000000;
inline constexpr uint32_t kNv2aApertureSize = 16u << 20;
inline constexpr GuestVa kMcpxApertureVa = 0xFE800000;
inline constexpr uint32_t kMcpxApertureSize = 8u << 20;
inline constexpr GuestVa kApuRegistersVa = 0xFE800000;
inline constexpr uint32_t kApuRegistersSize = 0x30000;
inline constexpr GuestVa kAc97BusMasterVa = 0xFEC00000;
inline constexpr GuestVa kAc97GlobalStatusVa = 0xFEC00130;
inline constexpr GuestVa kFlashApertureVa = 0xFF000000;
inline constexpr uint32_t kFlashApertureSize = 1u << 20;
inline constexpr GuestVa kUserSpaceEnd = 0x7FFE0000;

// Layout of the process; fixed once xbox_MemoryLayoutInit has succeeded.
struct GuestMemory {
    uint8_t* base = nullptr;
    uint8_t* ram_view = nullptr;
    uint32_t ram_size = 0;
    VmShared ram_section;
    const char* reservation = "";

    GuestVa image_lo = 0, image_hi = 0;
    GuestVa code_lo = 0, code_hi = 0;
    GuestVa toolkit = 0;
    GuestVa stack_base = 0;
    uint32_t stack_size = 0;
    GuestVa heap_start = 0;
    uint32_t tls_size = 0;
    GuestVa tls_template_va = 0;

    // Kernel imports of the title, for the kernel call layer: VA and count of the thunk table.
    GuestVa kernel_thunk_va = 0;
    uint32_t kernel_thunk_count = 0;

    // Certificate title name, for the game window.
    bool has_title = false;
    char16_t title_name[kXbeTitleChars + 1] = {};

    VmShared contig_section;
    uint8_t* contig_view = nullptr;   // non-null = contiguous window present
    bool contig_shared = false;       // the window is the shared view (the tiled alias works)
    uint8_t* tiled_view = nullptr;
    uint8_t* nv2a = nullptr;
    uint8_t* mcpx = nullptr;
    uint8_t* flash = nullptr;
    uint8_t* kernel_page = nullptr;
    uint8_t* mirrors[kRamMirrorCount] = {};
    bool apu_trapped = false;

    // Trace switches of the push-buffer poller, decided with the NV2A aperture.
    bool pushbuffer_trace = false;
    bool register_trace = false;
};

// Calls into modules built elsewhere; each stays null until its module sets it, and the layout
// skips a null one.
struct MemoryLayoutHooks {
    // Makes the APU registers no-access and routes their faults to the audio processor.
    // Returns true when armed. Called only when ZUZAZE_AC97_READY is set.
    bool (*apu_trap_arm)(uint8_t* apu_registers, size_t size) = nullptr;
    // Arms the AC97 bus-master write trap on its page and prints its own lines.
    void (*ac97_trap_arm)(uint8_t* bus_master_page) = nullptr;
    // Starts the push-buffer poller once the NV2A aperture exists; stop waits for it.
    void (*pushbuffer_poller_start)(uint8_t* nv2a, uint8_t* mcpx) = nullptr;
    void (*pushbuffer_poller_stop)() = nullptr;
    // Arms the ZUZAZE_WATCH write watch at the end of the layout.
    void (*watch_arm)() = nullptr;
};

extern MemoryLayoutHooks memory_layout_hooks;

extern uint8_t* guest_ram_view;
extern uint32_t guest_ram_size;

// Builds the layout from the title image. Returns 1 on success, 0 on failure (the host then
// exits with code 1). A second call prints a line and returns 0.
int xbox_MemoryLayoutInit(const uint8_t* image, size_t size);

// Releases the whole window.
void xbox_MemoryLayoutShutdown();

// True once xbox_MemoryLayoutInit has succeeded (and before shutdown).
bool memory_layout_ready();

const GuestMemory& guest_memory_state();

// Host pointer to the NV2A aperture at the byte offset, or null when the aperture is missing
// or offset + 4 exceeds it.
uint8_t* nv2a_register_ptr(uint32_t offset);

// Private TIB and TLS block for a host thread that runs guest code. Returns its guest VA, or 0
// when the title has no TLS or the heap is full (the thread then shares the main TIB).
GuestVa thread_tib_create();
