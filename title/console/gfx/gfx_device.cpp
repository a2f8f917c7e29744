// The adapter and its display modes, the device's creation, reset and release, the push-buffer
// size and the gamma ramp.
#include <cstdio>
#include <cstring>
#include <new>

#include "host/core/guest_atomic.h"
#include "host/gpu/nv2a_register_map.h"
#include "host/kernel/kernel_call.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

namespace {

constexpr uint32_t kDefaultPushBufferBytes = 0x80000;
constexpr uint32_t kMinPushBufferBytes = 0x4000;
constexpr uint32_t kMaxSide = 4096;

// The display modes: standard definition in the four back-buffer formats the library offers
// (30 X8R8G8B8, 18 A8R8G8B8, 17 R5G6B5, 28 X1R5G5B5), all linear. No mode carries flags: the
// library offers neither interlaced nor wide-screen modes.
struct Mode {
    uint32_t width, height, format;
};
constexpr Mode kModes[] = {{640, 480, 30}, {640, 480, 18}, {640, 480, 17}, {640, 480, 28},
                           {720, 480, 30}, {720, 480, 18}, {720, 480, 17}, {720, 480, 28}};
constexpr uint32_t kModeCount = sizeof(kModes) / sizeof(kModes[0]);
constexpr uint32_t kRefreshHz = 60;

// The presentation record.
constexpr uint32_t kPpWidth = 0x00, kPpHeight = 0x04, kPpFormat = 0x08, kPpBackBuffers = 0x0C,
                   kPpMultisample = 0x10, kPpAutoDepth = 0x20, kPpDepthFormat = 0x24, kPpInterval = 0x30;

Device g_device;
uint32_t g_push_buffer_size = kDefaultPushBufferBytes;

struct Request {
    uint32_t width, height, format, buffers, multisample, depth_format, interval;
};

// What the presentation record asks for, or false when the library cannot serve it.
bool read_request(GuestVa params, Request* r) {
    if (!params) return false;
    r->width = load32(params + kPpWidth);
    r->height = load32(params + kPpHeight);
    r->format = load32(params + kPpFormat);
    const uint32_t back = load32(params + kPpBackBuffers);
    r->buffers = (back ? back : 1) + 1;
    r->multisample = load32(params + kPpMultisample);
    r->depth_format = load32(params + kPpAutoDepth) ? load32(params + kPpDepthFormat) : 0;
    r->interval = load32(params + kPpInterval);
    if (!r->width || !r->height || r->width > kMaxSide || r->height > kMaxSide) return false;
    if (r->buffers > kMaxBuffers) return false;
    if (!format_info(r->format).surface_color) return false;
    return !r->depth_format || is_depth_format(r->depth_format);
}

// Gives back the device's own blocks: its frame buffers, its push buffer and its object.
void device_blocks_free(GuestVa caller) {
    Device& d = g_device;
    for (GuestVa b : d.buffer_block)
        if (b) contiguous_free(b, caller);
    if (d.pb_block) contiguous_free(d.pb_block, caller);
    if (d.object) {
        // The poller's fence mirror follows the device word into the block: the word stops
        // naming the block, and a mirror step that found it before has left it, before the
        // block goes back (else the step could write a completion word into its next owner).
        if (load32(kDeviceWord) == d.object) guest_atomic32(kDeviceWord).store(0, std::memory_order_seq_cst);
        gpu_device_block_quiesce();
        contiguous_free(d.object, caller);
    }
}

// Gives back everything the device holds; the walker must have passed all its words.
void device_free(GuestVa caller) {
    Device& d = g_device;
    // The title may still hold the front or back surface: each takes the frame buffer it shows
    // with it, freed when its last reference goes, so no surface outlives its memory.
    for (GuestVa s : {d.back_surface, d.front_surface}) {
        Resource* r = s ? resource_of(s) : nullptr;
        if (!r || r->allocation) continue;
        for (GuestVa& b : d.buffer_block)
            if (b && physical_of(b) == load32(s + kHdrData)) {
                r->allocation = b;
                b = 0;
                break;
            }
    }
    for (GuestVa* s : {&d.render_target, &d.depth_target, &d.back_surface, &d.front_surface, &d.depth_surface})
        if (*s) resource_release(*s);
    device_blocks_free(caller);
    uint8_t gamma[768];
    std::memcpy(gamma, d.gamma, sizeof(gamma));
    const uint32_t gamma_flags = d.gamma_flags;
    d = Device{};
    std::memcpy(d.gamma, gamma, sizeof(gamma));
    d.gamma_flags = gamma_flags;
}

// The frame buffers, the depth surface and their objects; false when memory ran out.
bool frame_buffers_make(const Request& r) {
    Device& d = g_device;
    const FormatInfo fi = format_info(r.format);
    d.width = r.width;
    d.height = r.height;
    d.format = r.format;
    d.pitch = linear_pitch(fi, r.width);
    d.multisample = r.multisample;
    d.interval = r.interval;
    d.buffers = r.buffers;
    for (uint32_t i = 0; i < d.buffers; ++i)
        if (!(d.buffer_block[i] = contiguous_alloc(d.pitch * d.height, gva::GfxCreateDevice))) return false;
    Resource colour;
    colour.type = kTypeSurface;
    colour.format = r.format;
    colour.width = r.width;
    colour.height = r.height;
    colour.pitch = d.pitch;
    colour.bytes = d.pitch * d.height;
    colour.multisample = r.multisample;
    const uint32_t format_word = texture_format_word(r.format, 1, r.width, r.height);
    const uint32_t size_word = linear_size_word(r.width, r.height, d.pitch);
    d.back_index = 0;
    d.back_surface = object_new(colour, physical_of(d.buffer_block[0]), format_word, size_word);
    d.front_surface = object_new(colour, physical_of(d.buffer_block[d.buffers - 1]), format_word, size_word);
    if (!d.back_surface || !d.front_surface) return false;
    if (r.depth_format) {
        const FormatInfo zi = format_info(r.depth_format);
        Resource depth = colour;
        depth.format = r.depth_format;
        depth.pitch = linear_pitch(zi, r.width);
        depth.bytes = depth.pitch * r.height;
        d.depth_surface = object_with_data(depth, texture_format_word(r.depth_format, 1, r.width, r.height),
                                           linear_size_word(r.width, r.height, depth.pitch), gva::GfxCreateDevice);
        if (!d.depth_surface) return false;
    }
    return true;
}

uint32_t device_create(GuestVa params) {
    Device& d = g_device;
    Request r;
    if (d.object || !read_request(params, &r)) return kErrInvalidCall;
    const uint32_t pb_bytes = g_push_buffer_size;
    d.object = contiguous_alloc(0x1000, gva::GfxCreateDevice);
    if (d.object) d.pb_block = contiguous_alloc(pb_bytes, gva::GfxCreateDevice);
    // Each fence holds four words of the ring while it is pending. The host's memory, like the
    // guest's, may run out (the user's address-space limit): the title is told so.
    const uint32_t slots = pb_bytes / 16 + 1;
    d.pending.reset(new (std::nothrow) Device::Pending[slots]());
    if (!d.object || !d.pb_block || !d.pending || !frame_buffers_make(r)) {
        device_free(gva::GfxCreateDevice);
        return kErrOutOfMemory;
    }
    d.pending_slots = slots;
    d.refs = 1;
    store32(d.object + kDevCommon, 1);
    store32(d.object + kDevIssuedFence, 0);
    store32(d.object + kDevCompletionAddress, d.object + kDevCompletionWord);
    store32(d.object + kDevCompletionWord, 0);
    d.pb_base = physical_of(d.pb_block);
    d.pb_end = d.pb_base + pb_bytes;
    d.put = d.pb_base;
    // The poller's fence mirror reads the block through this word: the block is filled first.
    guest_store_release32(kDeviceWord, d.object);
    // The walker starts where the ring starts: GET first, so it resynchronises there.
    guest_store_release32(nv2a::kApertureBase + nv2a::kUserDmaGet, d.pb_base);
    guest_store_release32(nv2a::kApertureBase + nv2a::kUserDmaPut, d.pb_base);

    push32(physical_of(d.buffer_block[d.buffers - 1]));
    push32(d.pitch);
    push32(d.format);
    push32(0);  // the mode word: the encoder keeps the console's standard
    push32(0);  // step
    push32(nv2a::kApertureBase);
    kernel_call_export(KernelExport::AvSetDisplayMode, gva::GfxCreateDevice);

    d.render_target = d.back_surface;
    resource_add_ref(d.render_target);
    d.depth_target = d.depth_surface;
    if (d.depth_target) resource_add_ref(d.depth_target);
    d.viewport = Viewport{0, 0, d.width, d.height, 0.0f, 1.0f};
    draw_state_reset();
    // The states whose start value is not 0: points of one pixel, scaled by distance as 1 / 1
    // (scale A), no larger than 64 pixels.
    store32(kGfxRenderStateArray + 4 * kRsPointSize, f32_bits(1.0f));
    store32(kGfxRenderStateArray + 4 * kRsPointScaleA, f32_bits(1.0f));
    store32(kGfxRenderStateArray + 4 * kRsPointSizeMax, f32_bits(64.0f));
    // Every group goes out before the first draw.
    store32(kGfxDirtyFlags, ~0u);
    PbWriter w = pb_begin(kSurfaceWords + kViewportWords);
    push_surface(w);
    push_viewport(w);
    pb_end(w);
    return kOk;
}

}  // namespace

Device& device() { return g_device; }
uint32_t& push_buffer_size() { return g_push_buffer_size; }

void library_reset() {
    constexpr GuestVa self = gva::GfxReleaseDevice;
    device_blocks_free(self);
    g_device = Device{};
    // The dirty flags, the texture-stage states and the render states, as the image holds them.
    for (GuestVa va = kGfxDirtyFlags; va < kGfxRenderStateArray + 4 * kRsFirstComplex; va += 4) store32(va, 0);
    pool_reset(self);
    draw_state_reset();
    g_push_buffer_size = kDefaultPushBufferBytes;
    wait_limit_ms() = kGpuWaitLimitMs;
    log_once_reset();
}

}  // namespace guest::gfx

using namespace guest::gfx;

// (0) -> one adapter.
GUEST_FUNCTION(GfxGetAdapterCount, 0x1F2250) {
    cpu.eax = 1;
    ret(4);
}

// (0) -> the number of display modes.
GUEST_FUNCTION(GfxGetAdapterModeCount, 0x1F2290) {
    cpu.eax = kModeCount;
    ret(4);
}

// (0, n, record): width, height, refresh rate, flags and library format of mode n; a mode past
// the last leaves the record alone and answers failure.
GUEST_FUNCTION(GfxEnumAdapterModes, 0x1F2330) {
    const uint32_t n = stack_arg32(1);
    const GuestVa record = stack_arg32(2);
    if (n >= kModeCount || !record) {
        cpu.eax = kErrInvalidCall;
    } else {
        store32(record + 0, kModes[n].width);
        store32(record + 4, kModes[n].height);
        store32(record + 8, kRefreshHz);
        store32(record + 12, 0);
        store32(record + 16, kModes[n].format);
        cpu.eax = kOk;
    }
    ret(12);
}

// (adapter, type, window, flags, presentation record, out): a request of a size or format the
// library cannot serve, or one that finds no memory, answers failure and leaves 0 in out.
GUEST_FUNCTION(GfxCreateDevice, 0x1F1E50) {
    const GuestVa out = stack_arg32(5);
    const uint32_t result = device_create(stack_arg32(4));
    if (out) store32(out, result == kOk ? device().object : 0);
    cpu.eax = result;
    ret(24);
}

// (presentation record): takes its presentation interval. The frame buffers stay as they are,
// so a record asking for another size or format is refused.
GUEST_FUNCTION(GfxResetDevice, 0x1ED2B0) {
    Device& d = device();
    const GuestVa params = stack_arg32(0);
    cpu.eax = kErrInvalidCall;
    if (d.object && params && load32(params + kPpWidth) == d.width && load32(params + kPpHeight) == d.height &&
        load32(params + kPpFormat) == d.format) {
        d.interval = load32(params + kPpInterval);
        cpu.eax = kOk;
    }
    ret(4);
}

// () -> references left; the last one waits for the GPU and gives everything back.
GUEST_FUNCTION(GfxReleaseDevice, 0x1EC780) {
    Device& d = device();
    uint32_t left = 0;
    if (d.object && d.refs) {
        left = --d.refs;
        store32(d.object + kDevCommon, left);
        if (!left) {
            gpu_idle();
            device_free(gva::GfxReleaseDevice);
        }
    }
    cpu.eax = left;
    ret(0);
}

// (push-buffer bytes, kick-off bytes): the size of the next device's push buffer. The walker
// sees every routine's words at once, so the kick-off size has nothing to decide.
GUEST_FUNCTION(GfxSetPushBufferSize, 0xFE100800) {
    const uint32_t bytes = stack_arg32(0) & ~0xFFFu;
    push_buffer_size() = bytes < kMinPushBufferBytes ? kMinPushBufferBytes : bytes;
    ret(8);
}

// (flags, ramp of 256 red, 256 green, 256 blue bytes): the display's colour lookup, which the
// scan-out applies to every frame it shows. An identity ramp turns the lookup off.
GUEST_FUNCTION(GfxSetGammaRamp, 0xFE100804) {
    Device& d = device();
    const GuestVa ramp = stack_arg32(1);
    d.gamma_flags = stack_arg32(0);
    if (ramp) {
        for (uint32_t i = 0; i < sizeof(d.gamma); ++i) d.gamma[i] = load8(ramp + i);
        bool identity = true;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t r = d.gamma[i], g = d.gamma[256 + i], b = d.gamma[512 + i];
            identity = identity && r == i && g == i && b == i;
            store32(nv2a::kApertureBase + nv2a::kRamdacGammaTable + 4 * i, r << 16 | g << 8 | b);
        }
        store32(nv2a::kApertureBase + nv2a::kRamdacGammaEnable, identity ? 0 : 1);
    }
    ret(8);
}
