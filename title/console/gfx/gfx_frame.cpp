// Render targets, the viewport, clears and presentation.
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

namespace {

// Surface format word: colour format, zeta format, 1 for rows or 2 for a swizzled target
// (with log2 of its size), no anti-aliasing.
uint32_t surface_format_word(const Resource& colour, const Resource* depth) {
    const FormatInfo ci = format_info(colour.format);
    const uint32_t zeta = depth ? format_info(depth->format).zeta : 2;
    uint32_t word = ci.surface_color | zeta << 4;
    if (ci.layout == Layout::Swizzled)
        word |= 2u << 8 | log2_of(colour.width) << 16 | log2_of(colour.height) << 24;
    else
        word |= 1u << 8;
    return word;
}


// A surface the device can render into (colour), or hold as its depth buffer.
bool colour_target_ok(GuestVa s) {
    const Resource* r = resource_of(s);
    return r && r->type == kTypeSurface && format_info(r->format).surface_color;
}
bool depth_target_ok(GuestVa s) {
    const Resource* r = resource_of(s);
    return r && r->type == kTypeSurface && is_depth_format(r->format);
}

// Replaces a target the device holds a reference on.
void hold(GuestVa* slot, GuestVa surface) {
    if (surface) resource_add_ref(surface);
    if (*slot) resource_release(*slot);
    *slot = surface;
}

// The flip marker: presentation interval in bits 5-7, bit 8 for at once, bit 0 set. An
// interval word of 0x80000000 presents at once; 0 is the default of one vertical blank.
uint32_t flip_marker(uint32_t interval) {
    if (interval == 0x80000000u) return 1u << 8 | 1u;
    return ((interval ? interval : 1) & 7) << 5 | 1u;
}

uint32_t clamp_u(uint32_t v, uint32_t hi) { return v < hi ? v : hi; }

// Hands a surface of the device to the caller with a reference added (0 and not found when the
// device has none).
void hand_out(GuestVa surface, GuestVa out) {
    if (surface) resource_add_ref(surface);
    if (out) store32(out, surface);
    cpu.eax = surface ? kOk : kErrNotFound;
}

// A target is used with the texture it is a level of: locking either waits for the GPU.
void target_mark_used(GuestVa surface) {
    resource_mark_used(surface);
    if (const Resource* r = resource_of(surface); r && r->parent) resource_mark_used(r->parent);
}

}  // namespace

void push_surface(PbWriter& w) {
    const Device& d = device();
    const Resource& c = *resource_of(d.render_target);
    const Resource* z = d.depth_target ? resource_of(d.depth_target) : nullptr;
    w.method(0x0200, 6);
    w.word(c.width << 16);
    w.word(c.height << 16);
    w.word(surface_format_word(c, z));
    w.word((c.pitch & 0xFFFF) | (z ? z->pitch : 0) << 16);
    w.word(load32(d.render_target + kHdrData));
    w.word(d.depth_target ? load32(d.depth_target + kHdrData) : 0);
}

float depth_format_max_of_target() {
    const Resource* z = device().depth_target ? resource_of(device().depth_target) : nullptr;
    return depth_format_max(z ? z->format : 0x2A);
}

void push_viewport(PbWriter& w) {
    // The depth range in depth-buffer units, as the viewport constants scale z: the GPU's
    // renderers take the depth buffer's scale from it.
    const Viewport& v = device().viewport;
    const float zmax = depth_format_max_of_target();
    w.method(0x0394, 2);
    w.f32(v.min_z * zmax);
    w.f32(v.max_z * zmax);
    GroupWords constants;
    build_viewport_constants(constants);
    send_all(w, constants);
    // The composite matrix holds the viewport's scale.
    viewport_changed();
}

}  // namespace guest::gfx

using namespace guest::gfx;

// (out): the colour target, with a reference added.
GUEST_FUNCTION(GfxGetRenderTarget, 0x1EDF80) {
    hand_out(device().render_target, stack_arg32(0));
    ret(4);
}

// (out): the depth target with a reference added, or 0 when the device renders without one.
GUEST_FUNCTION(GfxGetDepthStencilSurface, 0x1EDFA0) {
    hand_out(device().depth_target, stack_arg32(0));
    ret(4);
}

// (colour or 0 to keep the current one, depth or 0 for none): the surface methods follow, and
// the viewport covers the new target.
GUEST_FUNCTION(GfxSetRenderTarget, 0x1ED360) {
    Device& d = device();
    const GuestVa colour = stack_arg32(0), depth = stack_arg32(1);
    cpu.eax = kErrInvalidCall;
    if (d.object && (!colour || colour_target_ok(colour)) && (!depth || depth_target_ok(depth))) {
        if (colour) hold(&d.render_target, colour);
        hold(&d.depth_target, depth);
        const Resource& c = *resource_of(d.render_target);
        d.viewport = Viewport{0, 0, c.width, c.height, 0.0f, 1.0f};
        PbWriter w = pb_begin(kSurfaceWords + kViewportWords);
        push_surface(w);
        push_viewport(w);
        pb_end(w);
        cpu.eax = kOk;
    }
    ret(8);
}

// (viewport): x, y, width, height, minimum and maximum z, kept inside the colour target.
GUEST_FUNCTION(GfxSetViewport, 0x1EDFD0) {
    Device& d = device();
    const GuestVa vp = stack_arg32(0);
    cpu.eax = kErrInvalidCall;
    if (d.object && vp) {
        const Resource& c = *resource_of(d.render_target);
        Viewport v;
        v.x = clamp_u(load32(vp + 0), c.width);
        v.y = clamp_u(load32(vp + 4), c.height);
        v.width = clamp_u(load32(vp + 8), c.width - v.x);
        v.height = clamp_u(load32(vp + 12), c.height - v.y);
        v.min_z = loadf32(vp + 16);
        v.max_z = loadf32(vp + 20);
        d.viewport = v;
        PbWriter w = pb_begin(kViewportWords);
        push_viewport(w);
        pb_end(w);
        cpu.eax = kOk;
    }
    ret(4);
}

// (out): the viewport as set.
GUEST_FUNCTION(GfxGetViewport, 0xFE10080C) {
    const GuestVa out = stack_arg32(0);
    const Viewport& v = device().viewport;
    if (out) {
        store32(out + 0, v.x);
        store32(out + 4, v.y);
        store32(out + 8, v.width);
        store32(out + 12, v.height);
        storef32(out + 16, v.min_z);
        storef32(out + 20, v.max_z);
    }
    cpu.eax = kOk;
    ret(4);
}

// (rectangle count, rectangles, flags, colour, depth, stencil): clears the viewport of the
// targets. Flags: 0xF0 the colour channels, 1 depth, 2 stencil; the rectangles are not used.
GUEST_FUNCTION(GfxClear, 0x1F27E0) {
    Device& d = device();
    uint32_t flags = stack_arg32(2) & 0xF3;
    const uint32_t colour = stack_arg32(3), stencil = stack_arg32(5);
    float z = f32_from_bits(stack_arg32(4));
    cpu.eax = kErrInvalidCall;
    if (d.object) {
        const Resource* depth = d.depth_target ? resource_of(d.depth_target) : nullptr;
        if (!depth) flags &= 0xF0;
        z = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
        uint32_t zeta = 0;
        if (depth && format_info(depth->format).zeta == 1)
            zeta = static_cast<uint32_t>(z * 65535.0f);
        else
            zeta = static_cast<uint32_t>(z * 16777215.0f) << 8 | (stencil & 0xFF);
        const Viewport& v = d.viewport;
        const uint32_t x1 = v.width ? v.x + v.width - 1 : v.x, y1 = v.height ? v.y + v.height - 1 : v.y;
        PbWriter w = pb_begin(7);
        w.method(0x1D98, 2);
        w.word(v.x | x1 << 16);
        w.word(v.y | y1 << 16);
        w.method(0x1D8C, 3);
        w.word(zeta);
        w.word(colour);
        w.word(flags);
        target_mark_used(d.render_target);
        if (d.depth_target) target_mark_used(d.depth_target);
        pb_end(w);
        cpu.eax = kOk;
    }
    ret(24);
}

// (flags): presents the back buffer: the flip marker with the presentation interval, the flip
// (0x012C, 0x0130), then the next buffer becomes the back buffer. The front-buffer surface
// (index -1) shows the frame just presented; a colour target that was the back buffer moves on
// with it. A present waits for the GPU to pass the present before the last one.
GUEST_FUNCTION(GfxSwapBuffers, 0x1F3A60) {
    Device& d = device();
    cpu.eax = kErrInvalidCall;
    if (d.object) {
        const bool target_is_back = d.render_target == d.back_surface;
        PbWriter w = pb_begin(6 + (target_is_back ? 2 : 0));
        w.one(0x0100, flip_marker(d.interval));
        w.one(0x012C, 0);
        w.one(0x0130, 0);
        resource_mark_used(d.back_surface);
        resource_mark_used(d.front_surface);
        store32(d.front_surface + kHdrData, load32(d.back_surface + kHdrData));
        d.back_index = (d.back_index + 1) % d.buffers;
        const uint32_t back = physical_of(d.buffer_block[d.back_index]);
        store32(d.back_surface + kHdrData, back);
        if (target_is_back) w.one(0x0210, back);
        pb_end(w);
        // At most two frames wait for the GPU: the title does not run further ahead of what is
        // shown than that.
        const uint32_t slot = d.presents++ & 1;
        if (d.present_fence[slot]) fence_wait(d.present_fence[slot]);
        d.present_fence[slot] = fence_insert();
        cpu.eax = kOk;
    }
    ret(4);
}

// (index, type, out): index -1 is the front buffer (the frame last presented), any other the
// back buffer; a reference is added.
GUEST_FUNCTION(GfxGetBackBuffer, 0xFE100808) {
    const Device& d = device();
    hand_out(static_cast<int32_t>(stack_arg32(0)) < 0 ? d.front_surface : d.back_surface, stack_arg32(2));
    ret(12);
}

// (surface, out description): see gfx_names.h for the record.
GUEST_FUNCTION(GfxSurfaceGetDesc, 0xFE100810) {
    const Resource* r = resource_of(stack_arg32(0));
    const GuestVa out = stack_arg32(1);
    cpu.eax = kErrInvalidCall;
    if (r && out) {
        store32(out + 0, r->format);
        store32(out + 4, 1);
        store32(out + 8, 0);
        store32(out + 12, r->bytes);
        store32(out + 16, r->multisample);
        store32(out + 20, r->width);
        store32(out + 24, r->height);
        cpu.eax = kOk;
    }
    ret(8);
}
