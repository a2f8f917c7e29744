// The texture decoder on arbitrary stage descriptions and texel data: every format, pitch,
// palette and address mode decodes or is refused without reading outside guest memory.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/core/guest_memory.h"
#include "host/gpu/texture.h"
#include "tests/support/guest_window.h"

namespace {
constexpr GuestVa kTexels = 0x00200000;
constexpr uint32_t kSide = 64;
}  // namespace

// Input: ten description words (the address and palette are taken as offsets into the texel
// data, width and height kept below 64), then the texel data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test_guest_window();
    if (size < 40) return 0;
    uint32_t desc[10];
    std::memcpy(desc, data, 40);
    data += 40;
    size -= 40;
    if (size > 0x40000) size = 0x40000;
    std::memset(guest_memory_base + kTexels, 0, 0x80000);
    std::memcpy(guest_memory_base + kTexels, data, size);
    desc[0] = kTexels + desc[0] % 0x40000;
    desc[1] = desc[1] % kSide;
    desc[2] = desc[2] % kSide;
    desc[9] = kTexels + desc[9] % 0x40000;
    static std::vector<uint32_t> out(kSide * kSide);
    nv2a_decode_texture_rgba(desc, out.data());
    return 0;
}
