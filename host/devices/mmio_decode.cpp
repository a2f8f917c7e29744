/*
 * Carries out one faulting memory instruction against a device: the caller supplies the device
 * offset, and the decoder supplies width, direction, operation, flags and length. mmio_decode_insn
 * reads prefixes and opcode at the saved instruction pointer, calls the read and write functions,
 * updates registers and flags in the saved context and steps past the instruction. The helpers
 * reproduce x86 arithmetic at widths of 1, 2, 4 and 8 bytes on 64-bit values. An instruction that
 * is not handled returns 0 before any device access or change to the context.
 */
#include "host/devices/mmio_decode.h"

#include "host/platform/fault.h"

namespace {

constexpr uint64_t kCF = 0x001, kZF = 0x040, kSF = 0x080, kOF = 0x800;

// Width 8 is a case of its own because shifting a 64-bit value by 64 is undefined.
uint64_t width_mask(int width) { return width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1; }
uint64_t sign_bit(int width) { return uint64_t{1} << (8 * width - 1); }

uint64_t sign_extend(uint64_t v, int width) {
    if (width >= 8) return v;
    const uint64_t s = sign_bit(width);
    v &= width_mask(width);
    // Flipping the sign bit and subtracting it copies it upward: for one byte, 0x80 becomes 0 and
    // then 0 - 0x80, which is -128, while 0x7F comes back unchanged.
    return (v ^ s) - s;
}

// Only sets bits, so the caller must have cleared the old flags.
void set_zs(uint64_t r, int width, uint64_t& f) {
    if ((r & width_mask(width)) == 0) f |= kZF;
    if (r & sign_bit(width)) f |= kSF;
}

// TEST: CF and OF cleared, ZF and SF from a AND b.
void test_flags(uint64_t a, uint64_t b, int width, uint64_t* eflags) {
    uint64_t f = *eflags & ~kMmioFlagMask;
    set_zs(a & b & width_mask(width), width, f);
    *eflags = f;
}

// Shifts (group 2): 4 SHL, 5 SHR, 6 SAL (= SHL), 7 SAR. Count already masked; count 0 leaves
// the flags as they were.
uint64_t shift_flags(int op, uint64_t a, unsigned count, int width, uint64_t* eflags) {
    const int bits = 8 * width;
    const uint64_t m = width_mask(width);
    a &= m;
    if (count == 0) return a;
    uint64_t r;
    bool cf;
    bool of;
    if (op == 4 || op == 6) {
        // Byte and word operands can meet counts up to 31, beyond their own width; everything is
        // then shifted out.
        r = count >= static_cast<unsigned>(bits) ? 0 : (a << count) & m;
        // CF is the last bit pushed out. SHL of the byte 0x81 by 1 gives 0x02 with CF 1, and OF 1
        // because the new sign bit differs from CF.
        cf = count <= static_cast<unsigned>(bits) && ((a >> (bits - count)) & 1);
        of = count == 1 && (((r & sign_bit(width)) != 0) != cf);  // defined for one bit only
    } else if (op == 5) {
        r = count >= static_cast<unsigned>(bits) ? 0 : a >> count;
        cf = count <= static_cast<unsigned>(bits) && ((a >> (count - 1)) & 1);
        of = count == 1 && (a & sign_bit(width)) != 0;
    } else {
        const int64_t s = static_cast<int64_t>(sign_extend(a, width));
        // Past the operand's width only copies of the sign remain. The byte 0x80 shifted by 9 is
        // treated as shifted by 8: the result is 0xFF and CF is 1.
        const unsigned c = count > static_cast<unsigned>(bits) ? bits : count;
        r = static_cast<uint64_t>(s >> (c >= static_cast<unsigned>(bits) ? bits - 1 : c)) & m;
        cf = (static_cast<uint64_t>(s >> (c - 1)) & 1) != 0;
        of = false;
    }
    uint64_t f = *eflags & ~kMmioFlagMask;
    if (cf) f |= kCF;
    if (of) f |= kOF;
    set_zs(r, width, f);
    *eflags = f;
    return r;
}

// INC / DEC: as ADD / SUB with 1, but CF keeps its value.
uint64_t incdec_flags(bool dec, uint64_t a, int width, uint64_t* eflags) {
    // Saved first, since mmio_alu_flags rewrites CF: incrementing the byte 0xFF gives 0 with ZF
    // set and CF as it was.
    const uint64_t cf = *eflags & kCF;
    uint64_t r = mmio_alu_flags(dec ? 5 : 0, a, 1, width, eflags);
    *eflags = (*eflags & ~kCF) | cf;
    return r;
}

// Immediate of `size` bytes (1, 2 or 4) at p, sign-extended to 64 bits.
uint64_t read_imm(const uint8_t* p, int size) {
    if (size == 1) return sign_extend(p[0], 1);
    if (size == 2) return sign_extend(uint64_t{p[0]} | uint64_t{p[1]} << 8, 2);
    return sign_extend(uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24, 4);
}

}  // namespace

int mmio_reg_slot(int n) { return fault_reg_slot(n); }

uint64_t mmio_reg_read(const ucontext_t* ctx, int reg, int width, bool rex) {
    // Without a REX prefix the byte registers 4 to 7 are AH, CH, DH and BH, the second byte of
    // registers 0 to 3. With one they are the low bytes of registers 4 to 7.
    if (width == 1 && !rex && reg >= 4 && reg <= 7) {
        const uint64_t v = static_cast<uint64_t>(ctx->uc_mcontext.gregs[mmio_reg_slot(reg - 4)]);
        return (v >> 8) & 0xFF;
    }
    return static_cast<uint64_t>(ctx->uc_mcontext.gregs[mmio_reg_slot(reg)]) & width_mask(width);
}

void mmio_reg_write(ucontext_t* ctx, int reg, int width, bool rex, uint64_t value) {
    if (width == 1 && !rex && reg >= 4 && reg <= 7) {
        uint64_t& r = fault_reg(ctx, reg - 4);
        r = (r & ~uint64_t{0xFF00}) | ((value & 0xFF) << 8);
        return;
    }
    uint64_t& r = fault_reg(ctx, reg);
    // A 32-bit write clears the upper half of the 64-bit register, as the processor does; byte and
    // word writes keep the remaining bits.
    if (width == 4) r = value & 0xFFFFFFFFu;
    else if (width == 8) r = value;
    else r = (r & ~width_mask(width)) | (value & width_mask(width));
}

// Counts the ModRM byte, an optional SIB byte and the displacement. The bytes 44 24 08 have mod 1
// and rm 4, so the length is 1 + 1 + 1 = 3. The REX bits do not alter these rules and need not be
// passed.
int mmio_modrm_length(const uint8_t* modrm) {
    const int mod = modrm[0] >> 6, rm = modrm[0] & 7;
    if (mod == 3) return 1;
    int len = 1;
    const bool sib = rm == 4;
    if (sib) ++len;
    if (mod == 1) len += 1;
    else if (mod == 2) len += 4;
    else if (rm == 5 || (sib && (modrm[1] & 7) == 5)) len += 4;
    return len;
}

// Takes the operation number of the x86 opcodes: 0 ADD, 1 OR, 4 AND, 5 SUB, 6 XOR, 7 CMP. CMP
// returns the difference like SUB, and the caller must not store it. Callers turn away 2 and 3
// beforehand, as the carry coming in is not handled here.
uint64_t mmio_alu_flags(int op, uint64_t a, uint64_t b, int width, uint64_t* eflags) {
    const uint64_t m = width_mask(width), s = sign_bit(width);
    a &= m;
    b &= m;
    uint64_t r = 0;
    uint64_t f = *eflags & ~kMmioFlagMask;
    switch (op) {
    case 0:
        r = (a + b) & m;
        // A sum that wrapped is smaller than either operand: the bytes 0xFF + 0x01 give 0, so CF
        // is set.
        if (r < a) f |= kCF;
        // Overflow needs operands of equal sign and a result of the other sign, as in 0x7F + 0x01
        // = 0x80.
        if (~(a ^ b) & (r ^ a) & s) f |= kOF;
        break;
    case 5:
    case 7:
        r = (a - b) & m;
        if (a < b) f |= kCF;
        // Overflow needs operands of different sign and a result whose sign differs from a, as in
        // 0x80 - 0x01 = 0x7F.
        if ((a ^ b) & (r ^ a) & s) f |= kOF;
        break;
    case 1: r = a | b; break;
    case 4: r = a & b; break;
    case 6: r = a ^ b; break;
    default: break;
    }
    set_zs(r, width, f);
    *eflags = f;
    return r;
}

int mmio_decode_insn(ucontext_t* ctx, uint32_t offset, void* device, MmioReadFn read, MmioWriteFn write) {
    if (!ctx || !read || !write) return 0;
    // Only bytes of the faulting instruction itself are read, and it was just fetched, so
    // every byte read here is mapped.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(fault_rip(ctx));
    int prefixes = 0;
    bool opsize = false, rex = false, rex_w = false, rex_r = false;
    for (;; ++prefixes) {
        const uint8_t b = p[prefixes];
        if (b == 0x66) opsize = true;
        else if (b == 0xF2 || b == 0xF3) {
        } else if (b >= 0x40 && b <= 0x4F) {
            // The mere presence of REX matters, even with no bit set, because it changes which
            // byte registers the codes 4 to 7 name.
            rex = true;
            rex_w = b & 8;
            rex_r = b & 4;
        } else break;
        // An x86 instruction has at most 15 bytes, so a fifteenth prefix leaves no room for an
        // opcode.
        if (prefixes >= 14) return 0;
    }
    const uint8_t* op = p + prefixes;
    const int width = rex_w ? 8 : opsize ? 2 : 4;
    const int imm_full = width == 2 ? 2 : 4;  // imm16, or imm32 sign-extended to 64 bits
    // A reference into the saved context, so flags computed by the helpers take effect when the
    // thread resumes.
    uint64_t& eflags = fault_eflags(ctx);

    const uint8_t opc = op[0];
    const uint8_t* modrm = op + 1;
    int reg = (modrm[0] >> 3) & 7;           // group opcodes: the operation number
    const int gpr = reg + (rex_r ? 8 : 0);   // register operand
    int advance = 0;

    // Handles an operation between the device and an immediate, returning the length from the
    // opcode on, or 0 for a refusal. The immediate follows the address bytes: 83 60 10 01 has L =
    // 2 and one immediate byte, 4 in all.
    auto alu_group = [&](int w, int imm_size) -> int {
        if (reg == 2 || reg == 3) return 0;  // ADC, SBB
        const int L = mmio_modrm_length(modrm);
        const uint64_t imm = read_imm(modrm + L, imm_size);
        const uint64_t v = read(device, offset, w);
        const uint64_t r = mmio_alu_flags(reg, v, imm, w, &eflags);
        if (reg != 7) write(device, offset, r, w);
        return 1 + L + imm_size;
    };

    // In these opcodes the upper bits hold the operation, bit 0 the width and bit 1 the direction.
    // 0x2B is operation 5 at full width into the register, so it computes register minus device;
    // operand order matters for SUB and CMP.
    if (opc <= 0x3B && (opc & 7) <= 3) {
        const int alu = opc >> 3;
        if (alu == 2 || alu == 3) return 0;  // ADC, SBB
        const int w = (opc & 1) ? width : 1;
        const bool to_reg = opc & 2;
        const uint64_t v = read(device, offset, w);
        const uint64_t rv = mmio_reg_read(ctx, gpr, w, rex);
        if (to_reg) {
            const uint64_t r = mmio_alu_flags(alu, rv, v, w, &eflags);
            if (alu != 7) mmio_reg_write(ctx, gpr, w, rex, r);
        } else {
            const uint64_t r = mmio_alu_flags(alu, v, rv, w, &eflags);
            if (alu != 7) write(device, offset, r, w);
        }
        advance = 1 + mmio_modrm_length(modrm);
    } else if (opc == 0x0F) {
        const uint8_t op2 = op[1];
        if (op2 != 0xB6 && op2 != 0xB7 && op2 != 0xBE && op2 != 0xBF) return 0;
        modrm = op + 2;
        // For two-byte opcodes the register field has to be taken again, since the earlier one
        // came from the second opcode byte.
        const int r2 = ((modrm[0] >> 3) & 7) + (rex_r ? 8 : 0);
        const int src_w = (op2 & 1) ? 2 : 1;
        uint64_t v = read(device, offset, src_w) & width_mask(src_w);
        if (op2 >= 0xBE) v = sign_extend(v, src_w);  // MOVSX
        // The mask trims the extended value to the destination: MOVSX of 0x80 into a 32-bit
        // register stores 0xFFFFFF80.
        mmio_reg_write(ctx, r2, width, rex, v & width_mask(width));
        advance = 2 + mmio_modrm_length(modrm);
    } else if (opc == 0x63) {
        // MOVSXD: a dword sign-extended into a 64-bit register; without REX.W a plain load.
        const int src_w = width == 2 ? 2 : 4;
        const uint64_t v = sign_extend(read(device, offset, src_w), src_w);
        mmio_reg_write(ctx, gpr, width, rex, v & width_mask(width));
        advance = 1 + mmio_modrm_length(modrm);
    } else if (opc == 0x80) {
        if (!(advance = alu_group(1, 1))) return 0;
    } else if (opc == 0x81) {
        if (!(advance = alu_group(width, imm_full))) return 0;
    } else if (opc == 0x83) {
        if (!(advance = alu_group(width, 1))) return 0;
    } else if (opc == 0x84 || opc == 0x85) {
        const int w = opc == 0x84 ? 1 : width;
        test_flags(read(device, offset, w), mmio_reg_read(ctx, gpr, w, rex), w, &eflags);
        advance = 1 + mmio_modrm_length(modrm);
    } else if (opc == 0x88 || opc == 0x89) {
        const int w = opc == 0x88 ? 1 : width;
        write(device, offset, mmio_reg_read(ctx, gpr, w, rex), w);
        advance = 1 + mmio_modrm_length(modrm);
    } else if (opc == 0x8A || opc == 0x8B) {
        const int w = opc == 0x8A ? 1 : width;
        mmio_reg_write(ctx, gpr, w, rex, read(device, offset, w));
        advance = 1 + mmio_modrm_length(modrm);
    } else if (opc == 0xC6 || opc == 0xC7) {
        if (reg != 0) return 0;
        const int w = opc == 0xC6 ? 1 : width;
        const int imm_size = opc == 0xC6 ? 1 : imm_full;
        const int L = mmio_modrm_length(modrm);
        // With REX.W the four immediate bytes are sign-extended, so FF FF FF FF writes eight bytes
        // of ones.
        write(device, offset, read_imm(modrm + L, imm_size) & width_mask(w), w);
        advance = 1 + L + imm_size;
    } else if (opc == 0xF6 || opc == 0xF7) {
        const int w = opc == 0xF6 ? 1 : width;
        const int L = mmio_modrm_length(modrm);
        if (reg == 0 || reg == 1) {
            const int imm_size = opc == 0xF6 ? 1 : imm_full;
            test_flags(read(device, offset, w), read_imm(modrm + L, imm_size), w, &eflags);
            advance = 1 + L + imm_size;
        } else if (reg == 2) {  // NOT: no flags
            write(device, offset, ~read(device, offset, w) & width_mask(w), w);
            advance = 1 + L;
        } else if (reg == 3) {  // NEG: as 0 - v, CF = (v != 0)
            const uint64_t v = read(device, offset, w) & width_mask(w);
            // Negating the byte 1 gives 0xFF with CF set, as 0 is less than 1; negating 0 leaves
            // CF clear.
            const uint64_t r = mmio_alu_flags(5, 0, v, w, &eflags);
            write(device, offset, r, w);
            advance = 1 + L;
        } else {
            return 0;  // MUL, IMUL, DIV, IDIV
        }
    } else if (opc == 0xFE || opc == 0xFF) {
        if (reg > 1) return 0;  // calls, jumps and pushes through memory
        const int w = opc == 0xFE ? 1 : width;
        const uint64_t r = incdec_flags(reg == 1, read(device, offset, w), w, &eflags);
        write(device, offset, r, w);
        advance = 1 + mmio_modrm_length(modrm);
    } else if (opc == 0xC0 || opc == 0xC1 || (opc >= 0xD0 && opc <= 0xD3)) {
        if (reg < 4) return 0;  // rotates are not taken
        const int w = (opc & 1) ? width : 1;
        const int L = mmio_modrm_length(modrm);
        unsigned count;
        int imm_size = 0;
        if (opc <= 0xC1) {
            count = modrm[L];
            imm_size = 1;
        } else if (opc <= 0xD1) {
            count = 1;
        } else {
            count = static_cast<unsigned>(fault_reg(ctx, 1) & 0xFF);  // CL
        }
        // The processor uses only the low 5 bits of the count, or 6 for 64-bit operands: a CL of
        // 33 shifts a dword by 1 and a qword by 33.
        count &= w == 8 ? 0x3F : 0x1F;
        const uint64_t v = read(device, offset, w);
        // A zero count keeps the flags and the value, so the device is read but not written.
        if (count) write(device, offset, shift_flags(reg, v, count, w, &eflags), w);
        advance = 1 + L + imm_size;
    } else {
        return 0;
    }
    // Moves past prefixes, opcode, address bytes and immediate; otherwise the resumed thread would
    // run the same instruction and fault again.
    fault_rip(ctx) += static_cast<uint64_t>(prefixes + advance);
    return 1;
}
