#pragma once
// The NV2A's register map as the console's graphics library sees it: the aperture at guest
// 0xFD000000 and the offsets of the registers it and the host share. No device state: the
// graphics library reads and writes these registers by guest loads and stores.
#include <cstdint>

#include "host/core/guest_types.h"
#include "host/core/memory_map.h"

namespace nv2a {
constexpr GuestVa kApertureBase = kNv2aApertureVa;
constexpr uint32_t kApertureSize = kNv2aApertureSize;

constexpr uint32_t kPmcIntr = 0x000100;
constexpr uint32_t kPbusIntr = 0x001100;
constexpr uint32_t kPfifoIntr = 0x002100;
constexpr uint32_t kPfifoRunout = 0x002400;
constexpr uint32_t kPfifoCache1Status = 0x003214;
constexpr uint32_t kPfbWbc = 0x100410;
constexpr uint32_t kPgraphIntr = 0x400100;
constexpr uint32_t kPgraphFenceCopy = 0x400B10;
constexpr uint32_t kPcrtcIntr = 0x600100;
constexpr uint32_t kPcrtcStart = 0x600800;
// The display's colour lookup: while the enable word is not 0, the scan-out passes every shown
// pixel's red, green and blue through the 256 words of the table (word i: the red, green and
// blue that level i becomes, in bits 16-23, 8-15 and 0-7).
constexpr uint32_t kRamdacGammaEnable = 0x680A00;
constexpr uint32_t kRamdacGammaTable = 0x680C00;
constexpr uint32_t kUserDmaPut = 0x800040;
constexpr uint32_t kUserDmaGet = 0x800044;
}  // namespace nv2a
