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

// The method to name when the colour surface whose first byte is at guest address `first` is
// refused: its offset when that byte is already unusable, else the method that set its size.
uint32_t surface_refusal_method(uint32_t first);
