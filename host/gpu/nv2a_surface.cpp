// Colour-surface geometry and address translation, derived from the method state.
#include "host/gpu/nv2a_surface.h"

#include "host/core/bus_address.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_formats.h"

uint32_t nv2a_translate_address(uint32_t a) { return bus_to_guest(a); }

// The low half of each clip word is the origin and the high half the size, both scaled by fx or
// fy. With surface_clip_h 0x02800000 and mode 1, fx is 2 and clip_width is 640 * 2 = 1280; mode 2
// doubles the rows as well.
void surface_clip_update() {
    Nv2aMethodState& s = nv2a_state();
    const uint32_t aa = (s.surface_format >> 12) & 0xF;
    const uint32_t fx = aa ? 2 : 1, fy = aa == 2 ? 2 : 1;
    s.aa_x = static_cast<float>(fx);
    s.aa_y = static_cast<float>(fy);
    s.clip_x = (s.surface_clip_h & 0xFFFF) * fx;
    s.clip_width = (s.surface_clip_h >> 16) * fx;
    s.clip_y = (s.surface_clip_v & 0xFFFF) * fy;
    s.clip_height = (s.surface_clip_v >> 16) * fy;
}

uint32_t surface_bytes_per_pixel() {
    return surface_bytes_per_pixel_of(nv2a_state().surface_format & 0xF, nv2a_state().color_pitch, nv2a_state().clip_width);
}

bool surface_swizzled() { return gpu_switches().swizzled_rt && ((nv2a_state().surface_format >> 8) & 0xF) == 2; }

// A field of 9 gives 1 << 9 = 512.
uint32_t surface_swizzled_width() { return 1u << ((nv2a_state().surface_format >> 16) & 0xF); }

uint32_t surface_swizzled_height() { return 1u << ((nv2a_state().surface_format >> 24) & 0xF); }

uint32_t surface_refusal_method(uint32_t first) {
    const Nv2aMethodState& s = nv2a_state();
    // 0x0210 is also the answer when no sizing method has been recorded yet.
    return gpu_surface_range_ok(first, 1) && s.surface_extent_method ? s.surface_extent_method : 0x0210;
}
