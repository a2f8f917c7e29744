#pragma once
// The graphics library's own interface, for its routines and for the state and draw routines
// built on them: the device, the push buffer, fences and resource objects.
//
// Push buffer. The GPU's methods go into a ring in contiguous memory. A routine reserves the
// words it will write (pb_begin), writes them through the PbWriter and ends (pb_end), which
// moves the library's put position and DMA_PUT to the end of what was written. A reservation
// that would not fit before the ring's end writes a jump to the ring's start where the put
// position is and continues there. A reservation never covers a word the walker has not passed
// (DMA_GET): it waits for room instead.
//
// Fences. fence_insert pushes the back-end semaphore release (0x1D70) with the next value and
// stores the value at device +0x30 (the fence mirror reads it there). A fence counts as passed
// once the walker has passed its words; the library then writes its value into the completion
// word (device +0x34 names it), unless the executor already has. Waits share the host's GPU wait
// loop and its stall limit.
//
// Resources. Every resource starts with the 20-byte header that the title's texture-header
// fill writes itself, so a header the title filled binds exactly like a created texture:
//   +0  common word: references in bits 0-15, the resource type in bits 16-19
//   +4  data: physical address of the first texel, vertex or palette entry
//   +8  lock: the fence after the resource's last use by the GPU (0 when never used)
//   +12 format word: the GPU's texture-format word (stage method 0x1B04): DMA context 1,
//       2 dimensions, the format in bits 8-15, the level count in bits 16-19 and, for
//       swizzled and block formats, log2 of width and height in bits 20-23 and 24-27
//   +16 size word of linear formats: width - 1 in bits 0-11, height - 1 in bits 12-23 and
//       pitch / 64 - 1 in bits 24-31; 0 for other formats
// Created objects are kObjectBytes long and come from the library's object pool; the library
// keeps what else it knows of them (sizes, levels, the memory they own) on the host side.
#include <cstdint>
#include <vector>

#include "host/core/gpu_fence_wait.h"
#include "host/core/translated.h"

namespace guest::gfxlib {

// ---- Results --------------------------------------------------------------------------------
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kErrInvalidCall = 0x8876086C;   // a request the library cannot serve
inline constexpr uint32_t kErrOutOfMemory = 0x8007000E;   // no contiguous memory for it
inline constexpr uint32_t kErrNotFound = 0x88760866;      // nothing of that kind exists

// ---- Resource objects -----------------------------------------------------------------------
inline constexpr uint32_t kHdrCommon = 0, kHdrData = 4, kHdrLock = 8, kHdrFormat = 12, kHdrSize = 16;
inline constexpr uint32_t kHeaderBytes = 20;
inline constexpr uint32_t kObjectBytes = 32;
inline constexpr uint32_t kRefMask = 0xFFFF;

enum ResourceType : uint32_t {
    kTypeVertexBuffer = 1,
    kTypeTexture = 4,
    kTypeSurface = 5,
    kTypePalette = 6,
};
inline constexpr uint32_t common_word(ResourceType type, uint32_t refs) { return uint32_t{type} << 16 | refs; }
inline ResourceType type_of(GuestVa object) { return static_cast<ResourceType>((load32(object) >> 16) & 0xF); }

// The header words of a texture or surface.
uint32_t texture_format_word(uint32_t format, uint32_t levels, uint32_t width, uint32_t height);
uint32_t linear_size_word(uint32_t width, uint32_t height, uint32_t pitch);
// Fills a 20-byte header with one reference: the common body of the header fill and creation.
void header_fill(GuestVa header, ResourceType type, uint32_t data, uint32_t format_word, uint32_t size_word);

// What the library knows of an object it created.
struct Resource {
    ResourceType type = kTypeTexture;
    uint32_t format = 0;       // library format; palettes: the size code
    uint32_t width = 0, height = 0, levels = 1;
    uint32_t pitch = 0;        // bytes per row of level 0 (or of the surface)
    uint32_t bytes = 0;        // bytes of data (every level)
    GuestVa allocation = 0;    // contiguous block the object owns, freed with it (0: none)
    GuestVa parent = 0;        // a texture level's surface: the texture, which it holds a reference on
    uint32_t level = 0;
    uint32_t multisample = 0x11;
};

// The library's record of an object it created; null for any other address (a header the
// title filled, or nothing at all).
Resource* resource_of(GuestVa object);
// A new object from the pool with one reference and its header filled; 0 when the pool cannot
// grow.
GuestVa object_new(const Resource& r, uint32_t data, uint32_t format_word, uint32_t size_word);
// The same over fresh contiguous memory of r.bytes, which the object owns (r.allocation is set
// here); 0 when either the memory or the object is refused. `caller` is the routine's entry.
GuestVa object_with_data(Resource r, uint32_t format_word, uint32_t size_word, GuestVa caller);
// Adds a reference; returns the count.
uint32_t resource_add_ref(GuestVa object);
// Drops a reference; the last one waits for the GPU's last use, frees what the object owns and
// returns the object to the pool. Returns the references left.
uint32_t resource_release(GuestVa object);

// Contiguous memory through the kernel, as the console library takes it; 0 when refused.
// `caller` is the library routine's own entry address.
GuestVa contiguous_alloc(uint32_t bytes, GuestVa caller);
void contiguous_free(GuestVa va, GuestVa caller);
inline uint32_t physical_of(GuestVa contiguous) { return contiguous - 0x80000000u; }
inline GuestVa contiguous_of(uint32_t physical) { return physical + 0x80000000u; }

// ---- Device -----------------------------------------------------------------------------------
// The guest device object (its address is also at the library's device word, which the boot
// registers with the fence mirror).
inline constexpr GuestVa kDeviceWord = kGpuDevicePointer;
inline constexpr uint32_t kDevCommon = 0x00, kDevIssuedFence = 0x30, kDevCompletionAddress = 0x34,
                          kDevCompletionWord = 0x38;
inline constexpr uint32_t kMaxBuffers = 3;

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float min_z = 0.0f, max_z = 1.0f;
};

struct Device {
    GuestVa object = 0;  // 0 while there is no device
    uint32_t refs = 0;

    // Push buffer: physical ring [base, end), the put position, bytes pushed and seen passed.
    GuestVa pb_block = 0;
    uint32_t pb_base = 0, pb_end = 0, put = 0;
    uint64_t pushed = 0, passed = 0;

    // Fences issued and passed, and the pending ones in push order: {value, pushed end}.
    uint32_t issued = 0, completed = 0;
    struct Pending {
        uint32_t fence;
        uint64_t end;
    };
    std::vector<Pending> pending;  // a ring of pending_head .. pending_head + pending_count
    uint32_t pending_head = 0, pending_count = 0;

    // Frame buffers: `buffers` blocks of pitch x height, the back buffer at back_index.
    uint32_t width = 0, height = 0, format = 0, pitch = 0, multisample = 0x11;
    uint32_t buffers = 0, back_index = 0;
    GuestVa buffer_block[kMaxBuffers] = {};
    GuestVa back_surface = 0, front_surface = 0, depth_surface = 0;
    GuestVa render_target = 0, depth_target = 0;  // the device holds a reference on each
    uint32_t interval = 0;                         // presentation interval word
    uint32_t presents = 0;
    uint32_t present_fence[2] = {};                // the fences of the last two presents
    Viewport viewport;
    uint8_t gamma[768] = {};
    uint32_t gamma_flags = 0;
};
Device& device();

// Push-buffer size asked for by the command-buffer call (the next device takes it).
uint32_t& push_buffer_size();

// ---- Push buffer ------------------------------------------------------------------------------
inline constexpr uint32_t method_header(uint32_t method, uint32_t count) { return count << 18 | method; }

struct PbWriter {
    GuestVa at = 0;   // where the next word goes (contiguous window)
    GuestVa end = 0;  // end of the reservation
    void word(uint32_t v) {
        store32(at, v);
        at += 4;
    }
    void f32(float v) { word(f32_bits(v)); }
    // A method header for `count` data words of consecutive methods from `method`.
    void method(uint32_t method, uint32_t count) { word(method_header(method, count)); }
    void one(uint32_t m, uint32_t v) {
        method(m, 1);
        word(v);
    }
};
// Reserves `words` words of the ring; waits while the walker has not passed them. Without a
// device the words go to a scratch block and nothing reaches the GPU.
PbWriter pb_begin(uint32_t words);
// Ends a reservation: the put position and DMA_PUT move to what was written.
void pb_end(const PbWriter& w);

// ---- Fences -----------------------------------------------------------------------------------
// Pushes a fence and returns its value (0 without a device).
uint32_t fence_insert();
// Whether the walker has passed fence f (advancing the completion word first).
bool fence_passed(uint32_t f);
// Waits until fence f is passed, inserting it first when it has not been issued yet.
void fence_wait(uint32_t f);
// Waits until the walker has passed every word pushed so far.
void gpu_idle();
// The GPU uses `object` in work pushed from now on: a later lock waits for the next fence.
inline void resource_mark_used(GuestVa object) { store32(object + kHdrLock, device().issued + 1); }
// Waits for the GPU's last use of `object` (none: returns at once).
void resource_block(GuestVa object);
// Stall limit of the library's waits (tests shorten it).
uint64_t& wait_limit_ms();

// ---- Binding ----------------------------------------------------------------------------------
// Words bind_texture writes at most.
inline constexpr uint32_t kBindTextureWords = 9;
// Points texture stage `stage` (0-3) at the texture described by `header` (a created texture or
// surface, or a header the title filled), or disables the stage for header 0; marks it used.
void bind_texture(PbWriter& w, uint32_t stage, GuestVa header);

// Surface methods 0x0200-0x0214 for the device's current targets, and the viewport: its depth
// range (0x0394, 0x0398) and its constants.
inline constexpr uint32_t kSurfaceWords = 7;
void push_surface(PbWriter& w);
inline constexpr uint32_t kViewportWords = 13;
void push_viewport(PbWriter& w);
// The same constants without marking the transforms for sending again.
void push_viewport_constants(PbWriter& w);

}  // namespace guest::gfxlib
