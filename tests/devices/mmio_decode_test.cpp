// The decoder on hand-assembled instructions: register rules, flags, lengths and refusals.
#include "host/devices/mmio_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/platform/fault.h"

namespace {

// Stands in for a register block. Reads return value whatever the offset, and writes are only
// logged, so a read-modify-write shows its result in the log and not in value.
struct FakeDevice {
    uint64_t value = 0;
    std::string log;
};

// Logs width in bytes and offset in hex, "r4@10 " for a 4-byte read at 0x10. The value is returned
// whole, without being cut to the width.
uint64_t dev_read(void* d, uint32_t off, int width) {
    auto* dev = static_cast<FakeDevice*>(d);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "r%d@%X ", width, off);
    dev->log += buf;
    return dev->value;
}

// Prints all 64 bits of the value, so bits left above the access width would show: storing AH from
// kRax must log w1@10=77 and nothing more.
void dev_write(void* d, uint32_t off, uint64_t v, int width) {
    auto* dev = static_cast<FakeDevice*>(d);
    char buf[48];
    std::snprintf(buf, sizeof(buf), "w%d@%X=%llX ", width, off, static_cast<unsigned long long>(v));
    dev->log += buf;
}

// Bit positions of the flags in EFLAGS.
constexpr uint64_t CF = 0x1, PF = 0x4, AF = 0x10, ZF = 0x40, SF = 0x80, OF = 0x800;
// Register numbers as instructions encode them, which is what fault_reg takes. They are not
// indexes into gregs.
constexpr int RAX = 0, RCX = 1, RSP = 4, R8 = 8;

// One instruction with the machine state before and after it. Registers left out of regs_in start
// at 0, those left out of regs_out are not compared, and flags are compared only if either flag
// field is nonzero.
struct Case {
    const char* name;
    std::vector<uint8_t> insn;
    uint64_t device_value;
    std::vector<std::pair<int, uint64_t>> regs_in;   // register number, value
    std::vector<std::pair<int, uint64_t>> regs_out;
    const char* accesses;                             // expected device log
    int advance;                                      // expected Rip advance
    uint64_t flags_in = 0;
    uint64_t flags_out = 0;                           // checked when flags_in or flags_out set
};

// Owns the code bytes that the saved Rip points into, so it must stay alive, with code unchanged,
// for as long as uc is used. A copy's uc would still point into the first object's buffer.
struct Ctx {
    ucontext_t uc{};
    std::vector<uint8_t> code;
};

// Builds the state a fault would leave. RDI stays 0 and no memory is touched through it, because
// the device offset is handed to the decoder directly.
void prepare(Ctx& c, const Case& k) {
    std::memset(&c.uc, 0, sizeof(c.uc));
    c.code = k.insn;
    // An x86 instruction is at most 15 bytes long, so 16 bytes of padding keep a decoder that
    // looks ahead inside the buffer. This has to come before Rip is set, since growing the vector
    // may move its bytes.
    c.code.resize(c.code.size() + 16, 0xCC);
    fault_rip(&c.uc) = reinterpret_cast<uint64_t>(c.code.data());
    fault_eflags(&c.uc) = k.flags_in;
    for (auto [r, v] : k.regs_in) fault_reg(&c.uc, r) = v;
}

// Eight different bytes, so a load that merges into the wrong part of the register is visible at
// once.
const uint64_t kRax = 0x1122334455667788ull;

// 32-bit loads clear the upper half of the register while 8- and 16-bit loads merge: 0xAB into AH
// turns ...667788 into ...66AB88. With a REX prefix the same ModRM byte names SPL instead. CF, ZF,
// SF and OF are worked out; PF and AF keep their incoming state, as the "or" row shows. For the
// cmp row, 0x10 - 0x80 borrows (CF), gives 0x90 (SF) and leaves the signed byte range (OF). Rows
// with other addressing forms check the length, as the offset stays 0x10.
const Case kCases[] = {
    {"mov al,[rdi]", {0x8A, 0x07}, 0xAB, {{RAX, kRax}}, {{RAX, 0x11223344556677ABull}}, "r1@10 ", 2},
    {"mov ah,[rdi]", {0x8A, 0x27}, 0xAB, {{RAX, kRax}}, {{RAX, 0x112233445566AB88ull}}, "r1@10 ", 2},
    {"rex mov spl,[rdi]", {0x40, 0x8A, 0x27}, 0xAB, {{RAX, kRax}, {RSP, 0x7000}},
     {{RAX, kRax}, {RSP, 0x70AB}}, "r1@10 ", 3},
    {"mov eax,[rdi] zero-extends", {0x8B, 0x07}, 0xDEADBEEF, {{RAX, kRax}}, {{RAX, 0xDEADBEEFull}}, "r4@10 ", 2},
    {"mov ax,[rdi] merges", {0x66, 0x8B, 0x07}, 0xBEEF, {{RAX, kRax}}, {{RAX, 0x112233445566BEEFull}}, "r2@10 ", 3},
    {"mov r8d,[rdi] (REX.R)", {0x44, 0x8B, 0x07}, 0x5, {{R8, ~0ull}}, {{R8, 5}}, "r4@10 ", 3},
    {"mov [rdi],ah stores bits 8-15", {0x88, 0x27}, 0, {{RAX, kRax}}, {}, "w1@10=77 ", 2},
    {"mov qword [rdi],rax", {0x48, 0x89, 0x07}, 0, {{RAX, kRax}}, {}, "w8@10=1122334455667788 ", 3},
    {"or dword [rdi],4", {0x83, 0x0F, 0x04}, 0x10, {}, {}, "r4@10 w4@10=14 ", 3, CF | OF | PF | AF, PF | AF},
    {"cmp byte [rdi],0x80", {0x80, 0x3F, 0x80}, 0x10, {}, {}, "r1@10 ", 3, ZF, CF | SF | OF},
    {"test dword [rdi],0x80000000", {0xF7, 0x07, 0x00, 0x00, 0x00, 0x80}, 0x80000001, {}, {}, "r4@10 ", 6,
     ZF | CF | OF, SF},
    {"test [rdi],al", {0x84, 0x07}, 0xF0, {{RAX, 0x0F}}, {}, "r1@10 ", 2, SF, ZF},
    {"mov qword [rdi],-1", {0x48, 0xC7, 0x07, 0xFF, 0xFF, 0xFF, 0xFF}, 0, {}, {}, "w8@10=FFFFFFFFFFFFFFFF ", 7},
    {"mov word [rdi],0x1234", {0x66, 0xC7, 0x07, 0x34, 0x12}, 0, {}, {}, "w2@10=1234 ", 5},
    {"mov byte [rdi],0x5A", {0xC6, 0x07, 0x5A}, 0, {}, {}, "w1@10=5A ", 3},
    {"movzx eax,word [rdi]", {0x0F, 0xB7, 0x07}, 0xFFFF, {{RAX, kRax}}, {{RAX, 0xFFFF}}, "r2@10 ", 3},
    {"movzx eax,byte [rdi]", {0x0F, 0xB6, 0x07}, 0x80, {{RAX, kRax}}, {{RAX, 0x80}}, "r1@10 ", 3},
    {"movsx eax,byte [rdi]", {0x0F, 0xBE, 0x07}, 0x80, {{RAX, kRax}}, {{RAX, 0xFFFFFF80ull}}, "r1@10 ", 3},
    {"movsx rax,word [rdi]", {0x48, 0x0F, 0xBF, 0x07}, 0x8000, {}, {{RAX, 0xFFFFFFFFFFFF8000ull}}, "r2@10 ", 4},
    {"movsxd rax,[rdi]", {0x48, 0x63, 0x07}, 0x80000000, {}, {{RAX, 0xFFFFFFFF80000000ull}}, "r4@10 ", 3},
    {"add eax,[rdi] carries", {0x03, 0x07}, 0xFFFFFFFF, {{RAX, 1}}, {{RAX, 0}}, "r4@10 ", 2, SF, CF | ZF},
    {"cmp eax,[rdi] leaves eax", {0x3B, 0x07}, 2, {{RAX, 1}}, {{RAX, 1}}, "r4@10 ", 2, 0, CF | SF},
    {"sub [rdi],eax borrows", {0x29, 0x07}, 0, {{RAX, 1}}, {}, "r4@10 w4@10=FFFFFFFF ", 2, 0, CF | SF},
    {"add [rdi],eax overflows", {0x01, 0x07}, 0x7FFFFFFF, {{RAX, 1}}, {}, "r4@10 w4@10=80000000 ", 2, 0, SF | OF},
    {"xor byte [rdi],al", {0x30, 0x07}, 0xFF, {{RAX, 0xFF}}, {}, "r1@10 w1@10=0 ", 2, CF, ZF},
    {"and word [rdi],0xFFFE (imm16)", {0x66, 0x81, 0x27, 0xFE, 0xFF}, 0x8001, {}, {}, "r2@10 w2@10=8000 ", 5, 0, SF},
    {"add qword [rdi],-1 (imm32 sign-extended)", {0x48, 0x81, 0x07, 0xFF, 0xFF, 0xFF, 0xFF}, 1, {}, {},
     "r8@10 w8@10=0 ", 7, 0, CF | ZF},
    {"inc dword [rdi] keeps CF", {0xFF, 0x07}, 0x7FFFFFFF, {}, {}, "r4@10 w4@10=80000000 ", 2, CF, CF | SF | OF},
    {"dec byte [rdi]", {0xFE, 0x0F}, 1, {}, {}, "r1@10 w1@10=0 ", 2, 0, ZF},
    {"not dword [rdi] keeps flags", {0xF7, 0x17}, 0x0F0F0F0F, {}, {}, "r4@10 w4@10=F0F0F0F0 ", 2, CF | ZF, CF | ZF},
    {"neg dword [rdi]", {0xF7, 0x1F}, 1, {}, {}, "r4@10 w4@10=FFFFFFFF ", 2, 0, CF | SF},
    {"shr dword [rdi],1", {0xD1, 0x2F}, 3, {}, {}, "r4@10 w4@10=1 ", 2, 0, CF},
    {"shl dword [rdi],3", {0xC1, 0x27, 0x03}, 0x20000001, {}, {}, "r4@10 w4@10=8 ", 3, 0, CF},
    {"sar dword [rdi],2", {0xC1, 0x3F, 0x02}, 0x80000000, {}, {}, "r4@10 w4@10=E0000000 ", 3, 0, SF},
    {"shl dword [rdi],cl", {0xD3, 0x27}, 1, {{RCX, 4}}, {}, "r4@10 w4@10=10 ", 2, 0, 0},
    {"disp32 through SIB", {0x8B, 0x84, 0x24, 0x10, 0x00, 0x00, 0x00}, 7, {}, {{RAX, 7}}, "r4@10 ", 7},
    {"RIP-relative", {0x8B, 0x05, 0x00, 0x00, 0x00, 0x00}, 7, {}, {{RAX, 7}}, "r4@10 ", 6},
    {"SIB with no base", {0x8B, 0x04, 0x25, 0x00, 0x00, 0x00, 0x00}, 7, {}, {{RAX, 7}}, "r4@10 ", 7},
    {"disp8", {0x8B, 0x47, 0x08}, 7, {}, {{RAX, 7}}, "r4@10 ", 3},
    {"rep prefix is skipped", {0xF3, 0x8B, 0x07}, 7, {}, {{RAX, 7}}, "r4@10 ", 3},
};

// Makes googletest print the row's name in place of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DecodeCase : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeCase, EmulatesTheInstruction) {
    const Case& k = GetParam();
    SCOPED_TRACE(k.name);
    Ctx c;
    prepare(c, k);
    // Kept from before the call because the decoder moves Rip past the instruction itself.
    const uint64_t rip0 = fault_rip(&c.uc);
    FakeDevice dev{k.device_value, {}};
    // 0x10 is the offset the decoder must pass on unchanged; it appears as @10 in the expected
    // logs.
    ASSERT_EQ(mmio_decode_insn(&c.uc, 0x10, &dev, dev_read, dev_write), 1);
    EXPECT_EQ(fault_rip(&c.uc) - rip0, static_cast<uint64_t>(k.advance));
    EXPECT_EQ(dev.log, k.accesses);
    for (auto [r, v] : k.regs_out) EXPECT_EQ(fault_reg(&c.uc, r), v) << "register " << r;
    // The whole EFLAGS value is compared, so a stray bit fails too. The "shl by cl" row has both
    // fields at 0 and skips this check.
    if (k.flags_in || k.flags_out) {
        EXPECT_EQ(fault_eflags(&c.uc), k.flags_out);
    }
}

// Googletest allows only letters, digits and underscores in these names, so the index is used and
// SCOPED_TRACE supplies the readable one.
INSTANTIATE_TEST_SUITE_P(Forms, DecodeCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

// A refusal must be decided before the first device access and before any register is written,
// because device reads and writes cannot be taken back.
TEST(MmioDecode, RefusesOtherFormsWithoutTouchingAnything) {
    const std::vector<std::vector<uint8_t>> refused = {
        {0x11, 0x07},                    // adc [rdi],eax
        {0x83, 0x17, 0x01},              // adc dword [rdi],1
        {0x1B, 0x07},                    // sbb eax,[rdi]
        {0xF0, 0x0F, 0xB1, 0x0F},        // lock cmpxchg [rdi],ecx
        {0x0F, 0x10, 0x07},              // movups xmm0,[rdi]
        {0xF7, 0x27},                    // mul dword [rdi]
        {0xFF, 0x17},                    // call [rdi]
        {0xD1, 0x07},                    // rol dword [rdi],1
        {0x2E, 0x8B, 0x07},              // segment override
        {0xA5},                          // movsd (string move)
    };
    for (const auto& bytes : refused) {
        // Nonzero flags and a filled RAX give the comparison below something to lose if the
        // decoder changes state and then refuses.
        Case k{"refused", bytes, 0, {{RAX, kRax}}, {}, "", 0, PF | CF};
        Ctx c;
        prepare(c, k);
        const ucontext_t before = c.uc;
        FakeDevice dev;
        EXPECT_EQ(mmio_decode_insn(&c.uc, 0, &dev, dev_read, dev_write), 0) << std::hex << int(bytes[0]);
        // On x86-64 Linux gregs also holds Rip and EFLAGS, so this one comparison covers the
        // position and the flags as well as the general registers.
        EXPECT_EQ(std::memcmp(&before.uc_mcontext.gregs, &c.uc.uc_mcontext.gregs, sizeof(before.uc_mcontext.gregs)), 0);
        EXPECT_EQ(dev.log, "");
    }
}

// Both callbacks are required whatever the instruction does: this load would only read, yet it is
// refused without a write callback too.
TEST(MmioDecode, MissingCallbackRefuses) {
    Case k{"mov", {0x8B, 0x07}, 0, {}, {}, "", 0};
    Ctx c;
    prepare(c, k);
    FakeDevice dev;
    EXPECT_EQ(mmio_decode_insn(&c.uc, 0, &dev, nullptr, dev_write), 0);
    EXPECT_EQ(mmio_decode_insn(&c.uc, 0, &dev, dev_read, nullptr), 0);
}

}  // namespace
