#pragma once
// The guest memory window: one 4 GB reservation in which guest address v is the host byte at
// guest_memory_base + v, with the title image loaded into it. xbox_MemoryLayoutInit builds it
// once per process from the title image; the rest of the host and all translated code reach
// guest memory only through the base it publishes. Where everything lies: memory_map.h.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/core/guest_types.h"
#include "host/core/memory_map.h"
#include "host/core/xbe_image.h"
#include "host/platform/vm.h"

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

// Why xbox_MemoryLayoutInit failed, in one line for the user: the image's fault, or what could
// not be had (the guest RAM's memory file, the address window) with the system's words and the
// limit that stopped it. Empty while it has not failed.
const std::string& memory_layout_failure();

// Arms the APU register trap through its hook on a layout already built, as the layout itself
// does when ZUZAZE_AC97_READY is set: from here on the window's accesses reach the audio
// processor. True when armed. The layout is built once per process, so a test program whose
// layout came up without the switch, or whose window a test made plain memory, asks here.
bool memory_layout_arm_apu_trap();

const GuestMemory& guest_memory_state();

// Host pointer to the NV2A aperture at the byte offset, or null when the aperture is missing
// or offset + 4 exceeds it.
uint8_t* nv2a_register_ptr(uint32_t offset);

// Private TIB and TLS block for a host thread that runs guest code. Returns its guest VA, or 0
// when the title has no TLS or the heap is full (the thread then shares the main TIB).
GuestVa thread_tib_create();
