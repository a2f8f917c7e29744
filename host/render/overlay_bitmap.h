#pragma once
// A W x H picture of premultiplied ARGB words drawn over the game picture at present time (the
// overlays' panels over a dimmed client).
#include <cstdint>
#include <vector>

struct OverlayBitmap {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

// dst (opaque XRGB) = src + dst x (1 - src alpha), each channel.
inline uint32_t blend_premultiplied(uint32_t src, uint32_t dst) {
    const uint32_t inv = 255 - (src >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s + (d * inv + 127) / 255) & 0xFF) << shift;
    }
    return out;
}
