// The decoder of trapped device-register instructions on arbitrary instruction bytes and
// registers: it emulates or refuses, and a refusal leaves the context untouched with no
// device access.
#include <sys/ucontext.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/devices/mmio_decode.h"

namespace {

struct FakeDevice {
    uint64_t value = 0;
    int accesses = 0;
};

uint64_t device_read(void* d, uint32_t offset, int width) {
    auto* dev = static_cast<FakeDevice*>(d);
    if (width != 1 && width != 2 && width != 4 && width != 8) std::abort();
    dev->accesses++;
    return dev->value ^ offset;
}

void device_write(void* d, uint32_t, uint64_t, int width) {
    auto* dev = static_cast<FakeDevice*>(d);
    if (width != 1 && width != 2 && width != 4 && width != 8) std::abort();
    dev->accesses++;
}

}  // namespace

// Input: 16 instruction bytes, then the window offset (4), the device value (8) and the
// general registers (8 each) as far as the input goes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    // The trap only ever sees instructions the processor fetched, which are at most 15 bytes
    // long; bytes strung together beyond that (16 REX prefixes, say) never reach it. The
    // buffer holds the longest such run of prefixes and an opcode with its operands.
    auto* code = static_cast<uint8_t*>(std::calloc(32, 1));
    std::memcpy(code, data, 16);
    data += 16;
    size -= 16;
    auto take = [&](void* out, size_t n) {
        const size_t k = size < n ? size : n;
        std::memcpy(out, data, k);
        data += k;
        size -= k;
    };
    uint32_t offset = 0;
    FakeDevice dev;
    take(&offset, 4);
    take(&dev.value, 8);
    ucontext_t ctx;
    std::memset(&ctx, 0, sizeof ctx);
    for (int r = 0; r < 16; ++r) {
        uint64_t v = 0;
        take(&v, 8);
        ctx.uc_mcontext.gregs[mmio_reg_slot(r)] = static_cast<greg_t>(v);
    }
    ctx.uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(code);
    ucontext_t before;
    std::memcpy(&before, &ctx, sizeof ctx);
    const int ok = mmio_decode_insn(&ctx, offset & 0xFFFFF, &dev, device_read, device_write);
    if (!ok && (dev.accesses != 0 || std::memcmp(&before.uc_mcontext.gregs, &ctx.uc_mcontext.gregs,
                                                 sizeof ctx.uc_mcontext.gregs) != 0))
        std::abort();
    if (ok) {
        const auto advanced = ctx.uc_mcontext.gregs[REG_RIP] - before.uc_mcontext.gregs[REG_RIP];
        if (advanced < 1 || advanced > 32) std::abort();
    }
    std::free(code);
    return 0;
}
