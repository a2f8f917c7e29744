// The C run-time's sscanf over an arbitrary format and input (the input's text up to its first
// zero byte is the format, the text after it up to the next zero the input), with an argument
// slot for every conversion, each pointing at a buffer of its own: however they are formed, the
// scan leaves its two texts as they were and answers at most one stored field per conversion,
// or -1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/fuzz/guest_fuzz.h"
#include "title/console/crt/crt_names.h"

namespace {
constexpr GuestVa kStackTop = 0x00300000, kFormat = 0x00400000, kInput = 0x00410000, kBuffers = 0x00500000;
constexpr uint32_t kSlots = 32, kBufferBytes = 0x2000, kMaxText = 0x1000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (fuzz_guest_start(kStackTop), true);
    (void)ready;
    if (size > 2 * kMaxText) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const size_t format_n = strnlen(text, size);
    const size_t input_at = std::min(size, format_n + 1);
    const size_t input_n = strnlen(text + input_at, size - input_at);
    if (format_n >= kMaxText || input_n >= kMaxText) return 0;
    if (std::count(text, text + format_n, '%') > static_cast<long>(kSlots)) return 0;  // a slot for every field
    test_guest_clear(kFormat, kMaxText);
    test_guest_clear(kInput, kMaxText);
    guest_write(kFormat, text, static_cast<uint32_t>(format_n));
    guest_write(kInput, text + input_at, static_cast<uint32_t>(input_n));
    uint32_t args[2 + kSlots] = {kInput, kFormat};
    for (uint32_t k = 0; k < kSlots; ++k) args[2 + k] = kBuffers + kBufferBytes * k;
    uint32_t eax = 0;
    guest_call_n(gva::CrtSscanf, args, 2 + kSlots, 0, &eax);
    FUZZ_CHECK(eax == 0xFFFFFFFFu || eax <= kSlots);
    FUZZ_CHECK(std::memcmp(guest_ptr(kFormat), text, format_n) == 0 && load8(kFormat + format_n) == 0);
    FUZZ_CHECK(std::memcmp(guest_ptr(kInput), text + input_at, input_n) == 0 && load8(kInput + input_n) == 0);
    return 0;
}
