#pragma once
// The guest memory map: the one definition of where RAM, its mirrors, the contiguous window and
// the device apertures lie in the 4 GB window.
//
// Guest addresses (64 MB of RAM):
//   0x00000000..0x03FFFFFF  RAM: main TIB at 0x4000, XBE headers at 0x10000, the sections,
//                           the toolkit region, the main stack, then the guest heap
//   k * 0x04000000, k=1..28 RAM mirrors (0x04000000..0x73FFFFFF)
//   0x74000000..0x7FFDFFFF  extended VMA when enabled
//   0x80000000..0x83FFFFFF  contiguous window (fake kernel page at 0x80010000)
//   0xF0000000..0xF3FFFFFF  tiled alias of the contiguous window
//   0xFD000000..0xFDFFFFFF  NV2A register aperture
//   0xFE800000..0xFEFFFFFF  MCPX device aperture (APU, AC97, USB)
//   0xFF000000..0xFF0FFFFF  flash aperture
#include <cstdint>

#include "host/core/guest_types.h"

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
inline constexpr GuestVa kContigWindowEnd = kContigWindowVa + kContigWindowSize;
inline constexpr GuestVa kTiledAliasEnd = kTiledAliasVa + kContigWindowSize;
