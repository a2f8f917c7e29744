#pragma once
// The real guest memory layout for tests, built once per process from a small synthetic title
// image. Tests that need the layout's regions (mirrors, tiled alias, apertures, the TIB) use
// this; tests that only need plain guest memory use test_guest_window(). Once the layout is
// built, test_guest_window() returns the layout's window, so the two never disagree about
// guest_memory_base.
#include <cstdint>
#include <vector>

#include "host/core/memory_layout.h"

// The synthetic title behind the layout.
namespace test_title {
inline constexpr GuestVa kTextVa = 0x11000;      // executable, 0x2000 bytes, byte i = i * 7
inline constexpr uint32_t kTextSize = 0x2000;
inline constexpr GuestVa kRdataVa = 0x13000;     // kernel thunk table and TLS template
inline constexpr GuestVa kThunkVa = 0x13000;
inline constexpr uint32_t kThunkCount = 5;
inline constexpr GuestVa kTlsStart = 0x13100;    // 0x30 template bytes, byte i = 0xA0 + i
inline constexpr GuestVa kTlsEnd = 0x13130;
inline constexpr uint32_t kTlsZeroFill = 0x10;
inline constexpr GuestVa kDataVa = 0x14000;      // 0x3000 bytes, 0x100 of them from the image
inline constexpr uint32_t kDataSize = 0x3000;
inline constexpr uint32_t kDataRaw = 0x100;
}  // namespace test_title

// The image bytes of the synthetic title; without_tls leaves out its TLS directory.
std::vector<uint8_t> test_title_image(bool with_tls = true);

// Builds the layout on first use (aborts the test program when it fails) and returns it. The
// first call of the process decides whether the title has TLS.
const GuestMemory& test_guest_layout(bool with_tls = true);
