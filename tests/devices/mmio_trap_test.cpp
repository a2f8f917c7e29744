// The decoder against the code g++ really emits for our guest-memory accessors: every accessor
// runs once on plain guest memory and once on a trapped (no-access) device page backed by a
// fake register file; results and final contents must agree, and any instruction the decoder
// refuses fails the test with its bytes.
#include <setjmp.h>
#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/core/crash_report.h"
#include "host/core/guest_memory.h"
#include "host/devices/mmio_decode.h"
#include "host/platform/fault.h"
#include "tests/support/guest_window.h"

namespace {

// Both runs of an accessor use the same offset, one from kPlain and one from kTrapped, so
// afterwards the page at kPlain and g_regs can be compared byte for byte.
constexpr GuestVa kPlain = 0x00100000;
constexpr GuestVa kTrapped = 0xFED00000;

// Stands for the contents of the trapped page: the decoder's callbacks read and write here, while
// the no-access page itself is never filled.
uint8_t g_regs[4096];
// Goes up by one for each access the decoder accepts. The test asks only that it rose, so an
// accessor may take one faulting instruction or several.
int g_emulated = 0;
sigjmp_buf g_escape;
// An x86 instruction has at most 15 bytes, so 16 bytes from the faulting one hold it whole, with
// the start of what follows.
uint8_t g_refused[16];

// v starts at zero and only its low w bytes are filled, so a narrow read is zero-extended: bytes
// 34 12 with w = 2 give 0x1234. Sign extension is left to the decoder, as the width is all this
// callback learns.
uint64_t regs_read(void*, uint32_t off, int w) {
    uint64_t v = 0;
    std::memcpy(&v, g_regs + off, static_cast<size_t>(w));
    return v;
}
// Only the low w bytes of v are stored. The neighbouring registers must keep their values, or the
// comparison of the whole page fails.
void regs_write(void*, uint32_t off, uint64_t v, int w) { std::memcpy(g_regs + off, &v, static_cast<size_t>(w)); }

// Runs inside the fault handler. An accepted instruction returns 1; a refused one never returns
// but jumps to the sigsetjmp in accessor_matches_plain_memory, since running the same instruction
// again would only fault again.
int fake_trap(ucontext_t* ctx, GuestVa va, bool, void*) {
    if (mmio_decode_insn(ctx, va - kTrapped, nullptr, regs_read, regs_write)) {
        ++g_emulated;
        return 1;
    }
    // The bytes are saved before the jump because ctx belongs to the signal frame that siglongjmp
    // abandons.
    std::memcpy(g_refused, reinterpret_cast<const void*>(fault_rip(ctx)), sizeof(g_refused));
    siglongjmp(g_escape, 1);
}

// The trapped page answers the fake register file for one test only: the page lies where the
// USB controller's registers do, and a trap left behind would take their faults.
class MmioTrap : public testing::Test {
protected:
    // The order matters: the guest window has to exist before its page can be protected, and the
    // handlers must be in place before the first access faults.
    void SetUp() override {
        test_guest_window();
        crash_handlers_install();
        ASSERT_EQ(mprotect(guest_ptr(kTrapped), 4096, PROT_NONE), 0);
        trap_ = device_trap_register(kTrapped, 4096, fake_trap, nullptr);
        ASSERT_GE(trap_, 0);
    }
    // Also runs when an assertion in SetUp failed, hence the check of trap_. Giving the page its
    // access rights back makes it plain memory for later tests in the same process.
    void TearDown() override {
        if (trap_ >= 0) device_trap_unregister(trap_);
        mprotect(guest_ptr(kTrapped), 4096, PROT_READ | PROT_WRITE);
    }
    // -1 means nothing is registered; 0 is a valid handle.
    int trap_ = -1;
};

// Keeps each accessor a function of its own, so the plain and the trapped run execute the same
// machine instructions and the compiler cannot fold a known address into them.
#define NI __attribute__((noinline))
using OpFn = uint64_t (*)(GuestVa a, uint64_t x);
struct Op {
    const char* name;
    OpFn fn;
};

// Loads
NI uint64_t op_load8(GuestVa a, uint64_t) { return load8(a); }
NI uint64_t op_load16(GuestVa a, uint64_t) { return load16(a); }
NI uint64_t op_load32(GuestVa a, uint64_t) { return load32(a); }
NI uint64_t op_load64(GuestVa a, uint64_t) { return load64(a); }
// Widening through int64_t puts the sign into all 64 bits: a byte 0x80 must come back as
// 0xFFFFFFFFFFFFFF80.
NI uint64_t op_load_s8(GuestVa a, uint64_t) { return static_cast<uint64_t>(int64_t{load_s8(a)}); }
NI uint64_t op_load_s16(GuestVa a, uint64_t) { return static_cast<uint64_t>(int64_t{load_s16(a)}); }
NI uint64_t op_load_s32(GuestVa a, uint64_t) { return static_cast<uint64_t>(int64_t{load_s32(a)}); }
// Replaces bits 8 to 15 of x and keeps the rest, which lets the compiler load straight into a
// high-byte register such as AH. With x = 0xFFFFFFFF80000000 and a byte 0x12 the result is
// 0xFFFFFFFF80001200.
NI uint64_t op_load8_hi(GuestVa a, uint64_t x) { return (x & ~0xFF00ull) | (uint64_t{load8(a)} << 8); }
// Stores of registers and of constants
NI uint64_t op_store8(GuestVa a, uint64_t x) { store8(a, static_cast<uint8_t>(x)); return 0; }
NI uint64_t op_store16(GuestVa a, uint64_t x) { store16(a, static_cast<uint16_t>(x)); return 0; }
NI uint64_t op_store32(GuestVa a, uint64_t x) { store32(a, static_cast<uint32_t>(x)); return 0; }
NI uint64_t op_store64(GuestVa a, uint64_t x) { store64(a, x); return 0; }
NI uint64_t op_store8_imm(GuestVa a, uint64_t) { store8(a, 0x5A); return 0; }
NI uint64_t op_store16_imm(GuestVa a, uint64_t) { store16(a, 0x1234); return 0; }
NI uint64_t op_store32_imm(GuestVa a, uint64_t) { store32(a, 0x80000001u); return 0; }
// All ones fits a sign-extended 32-bit immediate, so one store instruction can carry it; the
// constant of op_store64_big does not fit.
NI uint64_t op_store64_imm(GuestVa a, uint64_t) { store64(a, ~0ull); return 0; }
NI uint64_t op_store64_big(GuestVa a, uint64_t) { store64(a, 0x0123456789ABCDEFull); return 0; }
// Read-modify-write with a register
#define RMW_REG(name, T, bits, expr) \
    NI uint64_t op_##name##bits(GuestVa a, uint64_t x) { store##bits(a, static_cast<T>(expr)); return 0; }
// expr is a bare operator pasted between the load and x, so one line yields the 8, 16, 32 and
// 64-bit forms. Narrow operands are promoted to int and cut back by the cast in RMW_REG: 0xFF +
// 0x03 stores 0x02.
#define RMW_REG_ALL(name, expr) \
    RMW_REG(name, uint8_t, 8, load8(a) expr static_cast<uint8_t>(x)) \
    RMW_REG(name, uint16_t, 16, load16(a) expr static_cast<uint16_t>(x)) \
    RMW_REG(name, uint32_t, 32, load32(a) expr static_cast<uint32_t>(x)) \
    RMW_REG(name, uint64_t, 64, load64(a) expr x)
RMW_REG_ALL(or, |)
RMW_REG_ALL(and, &)
RMW_REG_ALL(xor, ^)
RMW_REG_ALL(add, +)
RMW_REG_ALL(sub, -)
// Read-modify-write with constants
NI uint64_t op_or32_imm(GuestVa a, uint64_t) { store32(a, load32(a) | 4); return 0; }
// 0x10000 needs a 32-bit immediate, whereas the 4 in op_or32_imm fits the sign-extended 8-bit
// form.
NI uint64_t op_or32_imm_big(GuestVa a, uint64_t) { store32(a, load32(a) | 0x10000); return 0; }
NI uint64_t op_and16_imm(GuestVa a, uint64_t) { store16(a, load16(a) & 0xFFFE); return 0; }
NI uint64_t op_xor8_imm(GuestVa a, uint64_t) { store8(a, load8(a) ^ 0x80); return 0; }
NI uint64_t op_and64_imm(GuestVa a, uint64_t) { store64(a, load64(a) & ~0x3ull); return 0; }
NI uint64_t op_inc8(GuestVa a, uint64_t) { store8(a, load8(a) + 1); return 0; }
NI uint64_t op_inc16(GuestVa a, uint64_t) { store16(a, load16(a) + 1); return 0; }
NI uint64_t op_inc32(GuestVa a, uint64_t) { store32(a, load32(a) + 1); return 0; }
NI uint64_t op_dec64(GuestVa a, uint64_t) { store64(a, load64(a) - 1); return 0; }
NI uint64_t op_not32(GuestVa a, uint64_t) { store32(a, ~load32(a)); return 0; }
NI uint64_t op_neg32(GuestVa a, uint64_t) { store32(a, 0u - load32(a)); return 0; }
NI uint64_t op_not8(GuestVa a, uint64_t) { store8(a, static_cast<uint8_t>(~load8(a))); return 0; }
NI uint64_t op_shr32(GuestVa a, uint64_t) { store32(a, load32(a) >> 1); return 0; }
NI uint64_t op_shl32(GuestVa a, uint64_t) { store32(a, load32(a) << 3); return 0; }
// The signed load makes the shift arithmetic: 0x80000000 becomes 0xE0000000.
NI uint64_t op_sar32(GuestVa a, uint64_t) { store32(a, static_cast<uint32_t>(load_s32(a) >> 2)); return 0; }
// The mask keeps the shift defined in C++. For seed 1 the count is 0, which must leave the
// register as it was.
NI uint64_t op_shl32_cl(GuestVa a, uint64_t x) { store32(a, load32(a) << (x & 31)); return 0; }
NI uint64_t op_shr16(GuestVa a, uint64_t) { store16(a, static_cast<uint16_t>(load16(a) >> 4)); return 0; }
NI uint64_t op_set_bit(GuestVa a, uint64_t x) { store32(a, load32(a) | (1u << (x & 31))); return 0; }
NI uint64_t op_clear_bit(GuestVa a, uint64_t x) { store32(a, load32(a) & ~(1u << (x & 31))); return 0; }
// Increments through guest_ptr
NI uint64_t op_ptr_inc8(GuestVa a, uint64_t) { ++*guest_ptr(a); return 0; }
NI uint64_t op_ptr_inc32(GuestVa a, uint64_t) { ++*reinterpret_cast<uint32_t*>(guest_ptr(a)); return 0; }
NI uint64_t op_ptr_add64(GuestVa a, uint64_t x) { *reinterpret_cast<uint64_t*>(guest_ptr(a)) += x; return 0; }
NI uint64_t op_ptr_dec16(GuestVa a, uint64_t) { --*reinterpret_cast<uint16_t*>(guest_ptr(a)); return 0; }
// Compares and bit tests that feed a branch
NI uint64_t op_cmp32_imm(GuestVa a, uint64_t) { return load32(a) == 7 ? 3 : 5; }
NI uint64_t op_cmp32_reg(GuestVa a, uint64_t x) { return load32(a) < static_cast<uint32_t>(x) ? 3 : 5; }
NI uint64_t op_cmp8_imm(GuestVa a, uint64_t) { return load8(a) > 0x80 ? 3 : 5; }
// Signed, unlike op_cmp32_reg, so the branch rests on the sign and overflow flags instead of
// carry.
NI uint64_t op_cmp64_reg(GuestVa a, uint64_t x) { return static_cast<int64_t>(load64(a)) < static_cast<int64_t>(x) ? 3 : 5; }
NI uint64_t op_test_bit15(GuestVa a, uint64_t) { return (load32(a) & 0x8000) ? 3 : 5; }
NI uint64_t op_test_bit31(GuestVa a, uint64_t) { return (load32(a) & 0x80000000u) ? 3 : 5; }
NI uint64_t op_test_reg(GuestVa a, uint64_t x) { return (load32(a) & static_cast<uint32_t>(x)) ? 3 : 5; }
NI uint64_t op_test16(GuestVa a, uint64_t) { return (load16(a) & 0x0101) ? 3 : 5; }
NI uint64_t op_zero64(GuestVa a, uint64_t) { return load64(a) == 0 ? 3 : 5; }

// Name and function come from one token, so a failure message always names the accessor that ran.
#define OP(n) {#n, op_##n}
const Op kOps[] = {
    OP(load8), OP(load16), OP(load32), OP(load64), OP(load_s8), OP(load_s16), OP(load_s32), OP(load8_hi),
    OP(store8), OP(store16), OP(store32), OP(store64),
    OP(store8_imm), OP(store16_imm), OP(store32_imm), OP(store64_imm), OP(store64_big),
    OP(or8), OP(or16), OP(or32), OP(or64), OP(and8), OP(and16), OP(and32), OP(and64),
    OP(xor8), OP(xor16), OP(xor32), OP(xor64), OP(add8), OP(add16), OP(add32), OP(add64),
    OP(sub8), OP(sub16), OP(sub32), OP(sub64),
    OP(or32_imm), OP(or32_imm_big), OP(and16_imm), OP(xor8_imm), OP(and64_imm),
    OP(inc8), OP(inc16), OP(inc32), OP(dec64), OP(not32), OP(neg32), OP(not8),
    OP(shr32), OP(shl32), OP(sar32), OP(shl32_cl), OP(shr16), OP(set_bit), OP(clear_bit),
    OP(ptr_inc8), OP(ptr_inc32), OP(ptr_add64), OP(ptr_dec16),
    OP(cmp32_imm), OP(cmp32_reg), OP(cmp8_imm), OP(cmp64_reg),
    OP(test_bit15), OP(test_bit31), OP(test_reg), OP(test16), OP(zero64),
};

// The same seed gives identical pages. For i = 16 and seed 1 the sum is 693, XOR 2 gives 695,
// stored as 0xB7. The i >> 3 term keeps the pattern from repeating every 256 bytes.
void fill(uint8_t* p, uint32_t seed) {
    for (int i = 0; i < 4096; ++i) p[i] = static_cast<uint8_t>((i * 37 + seed * 101) ^ (i >> 3));
}

// One accessor on the trapped page against the same accessor on plain memory. Alone in its
// function, so that the escape from a refused instruction clobbers nothing of the loops.
NI void accessor_matches_plain_memory(const Op& op, uint32_t off, uint32_t seed, uint64_t x) {
    fill(guest_ptr(kPlain), seed);
    fill(g_regs, seed);
    // One case with the register word zero, for the ZF paths.
    if (seed == 3) {
        // Eight bytes cover the widest accessor. Both copies are cleared, as they must start
        // equal.
        std::memset(guest_ptr(kPlain) + off, 0, 8);
        std::memset(g_regs + off, 0, 8);
    }
    // The plain run gives the expected result and also leaves the expected contents in the page at
    // kPlain.
    const uint64_t want = op.fn(kPlain + off, x);
    const int before = g_emulated;
    // Returns 0 when set and non-zero after a refusal. The second argument saves the signal mask,
    // so the jump out of the handler also restores it and later cases can fault again.
    if (sigsetjmp(g_escape, 1)) {
        std::string bytes;
        char b[4];
        for (uint8_t c : g_refused) std::snprintf(b, sizeof(b), "%02X ", c), bytes += b;
        // FAIL returns from this function only, so the loops go on with the next case.
        FAIL() << op.name << ": the decoder refused " << bytes;
    }
    const uint64_t got = op.fn(kTrapped + off, x);
    // Without this check a page that had lost its protection would go unnoticed as such.
    EXPECT_GT(g_emulated, before) << op.name << " did not fault";
    EXPECT_EQ(got, want) << op.name << " at +" << std::hex << off << " seed " << seed;
    // The whole page is compared, so a store of the wrong width or at the wrong offset is caught
    // as well.
    EXPECT_EQ(std::memcmp(g_regs, guest_ptr(kPlain), 4096), 0)
        << op.name << " at +" << std::hex << off << " seed " << seed;
}

TEST_F(MmioTrap, EveryAccessorFormOnATrappedPageMatchesPlainMemory) {
    const uint32_t offsets[] = {0x10, 0x108, 0x7F8};
    // Indexed by seed: seed 3 pairs the zeroed word with a value whose top bit is set. The low
    // five bits give shift counts of 3, 0, 7 and 1.
    const uint64_t xs[] = {0x3, 0xFFFFFFFF80000000ull, 0x7, 0x8000000000000001ull};
    for (const Op& op : kOps)
        for (uint32_t off : offsets)
            for (uint32_t seed = 0; seed < 4; ++seed) accessor_matches_plain_memory(op, off, seed, xs[seed]);
}

// A bounce-buffered "system call" into a trapped page reaches the device through the same
// emulated stores instead of failing with EFAULT.
TEST_F(MmioTrap, BounceBufferWritesReachTheDevice) {
    // Cleared first, so that the letters found below can only come from this write.
    std::memset(g_regs, 0, sizeof(g_regs));
    // Plays the system call: fills at most 8 bytes of the buffer it is given and returns the
    // count, as read does.
    auto fill_abc = [](void* buf, size_t n, void*) -> ssize_t {
        std::memcpy(buf, "abcdefgh", n < 8 ? n : 8);
        return n < 8 ? static_cast<ssize_t>(n) : 8;
    };
    EXPECT_EQ(fault_bounce_write(guest_ptr(kTrapped + 0x20), 8, fill_abc, nullptr), 8);
    EXPECT_EQ(std::memcmp(g_regs + 0x20, "abcdefgh", 8), 0);
}

}  // namespace
