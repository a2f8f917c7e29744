#pragma once
// What the method state says about the colour surface: its address as a guest address, its
// geometry after the surface methods, its bytes per pixel.
#include <cstdint>

#include "host/gpu/nv2a_state.h"

// Physical address the title hands over -> guest address of the same bytes (the bus rule of
// host/core/bus_address.h).
uint32_t nv2a_translate_address(uint32_t a);

// Derived surface geometry after 0200/0204/0208, and the colour surface's bytes per pixel.
void surface_clip_update();
uint32_t surface_bytes_per_pixel();

// Whether the colour surface is drawn swizzled: its format says so (bits 8-11 = 2) and the
// swizzled render targets are on (ZUZAZE_SWIZZLED_RT).
bool surface_swizzled();
// The swizzled size its format gives (log2 of the width in bits 16-19, of the height in 24-27).
uint32_t surface_swizzled_width();
uint32_t surface_swizzled_height();

// The method to name when the colour surface whose first byte is at guest address `first` is
// refused: its offset when that byte is already unusable, else the method that set its size.
uint32_t surface_refusal_method(uint32_t first);
