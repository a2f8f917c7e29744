// The graphics library's vertex-shader creation over title data taken from the input: the first
// byte splits the rest into a declaration (tokens up to 0xFFFFFFFF) and a program blob (a count
// word, then four words an instruction). Creation either succeeds with a handle that deletes, or
// answers an error with 0 in the out word; either way it pops its four arguments and nothing
// outside the out word changes.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/guest_fuzz.h"
#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

namespace {
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kDecl = 0x00400000, kBlob = 0x00500000, kOut = 0x00600000;
constexpr uint32_t kMaxPart = 0x4000;  // bytes of each part; the guest window reads 0 past them

uint32_t create_or_delete(GuestVa routine, std::initializer_list<uint32_t> args) {
    // Both routines pop their own arguments: the call's own adjustment then leaves esp that
    // many bytes above where it started.
    const uint32_t before = cpu.esp;
    const uint32_t eax = fuzz_call(routine, args);
    FUZZ_CHECK(cpu.esp == before + 4 * static_cast<uint32_t>(args.size()));
    cpu.esp = before;
    return eax;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (fuzz_guest_start(kStackTop), true);
    (void)started;
    if (size < 1 || size > 1 + 2 * kMaxPart) return 0;
    const size_t split = 1 + (size - 1) * data[0] / 255;
    test_guest_clear(kDecl, kMaxPart + 16);
    test_guest_clear(kBlob, kMaxPart + 16);
    guest_write(kDecl, data + 1, split - 1);
    guest_write(kBlob, data + split, size - split);
    guest_cpu_reset();
    cpu.esp = kStackTop;
    guest::gfx::draw_state_reset();

    store32(kOut, 0xA5A5A5A5);
    store32(kOut + 4, 0x5A5A5A5A);
    const GuestVa blob = (data[0] & 1) ? kBlob : 0;
    if (create_or_delete(gva::GfxCreateVertexShader, {kDecl, blob, kOut, 0}) == 0) {
        FUZZ_CHECK(load32(kOut) != 0);
        create_or_delete(gva::GfxDeleteVertexShader, {load32(kOut)});
    } else {
        FUZZ_CHECK(load32(kOut) == 0);
    }
    FUZZ_CHECK(load32(kOut + 4) == 0x5A5A5A5A);
    return 0;
}
