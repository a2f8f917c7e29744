#pragma once
// Decoder of the host instruction that faulted on a trapped device register window.
//
// The device windows are mapped without access rights; a translated access faults, and the
// device's trap entry calls mmio_decode_insn with the thread's saved registers and the offset
// of the access in the window. The decoder reads the instruction at the saved Rip, performs
// the access through the device callbacks, applies the instruction's effect to the saved
// registers and flags, and moves Rip past it. Only the forms that register accesses compile
// to are taken: MOV loads and stores (also of immediates), MOVZX and MOVSX/MOVSXD loads, the
// ALU operations ADD/OR/AND/SUB/XOR/CMP in all their memory forms, TEST, INC/DEC, NOT/NEG and
// the shifts SHL/SHR/SAR. Anything else is refused before any device access.
#include <sys/ucontext.h>

#include <cstdint>

// Register callbacks of a trapped window: offset in the window, width 1, 2, 4 or 8 bytes;
// values travel in the low bytes of 64 bits.
using MmioReadFn = uint64_t (*)(void* device, uint32_t offset, int width);
using MmioWriteFn = void (*)(void* device, uint32_t offset, uint64_t value, int width);

// 1 when the instruction was recognised and emulated (device accessed, registers and flags
// updated, Rip advanced); 0 when it was not, with the context untouched and no device access.
// 0 at once when either callback is missing.
int mmio_decode_insn(ucontext_t* ctx, uint32_t offset, void* device, MmioReadFn read, MmioWriteFn write);

// Slot in the saved context of general register n (x86 encoding order: 0 rax ... 15 r15).
int mmio_reg_slot(int n);

// Register access with x86-64 rules: width 1 with register 4-7 and no REX prefix names AH, CH,
// DH, BH; a width-4 write zero-extends to 64 bits; widths 1 and 2 merge.
uint64_t mmio_reg_read(const ucontext_t* ctx, int reg, int width, bool rex);
void mmio_reg_write(ucontext_t* ctx, int reg, int width, bool rex, uint64_t value);

// Bytes of the ModRM operand (ModRM, SIB and displacement) starting at `modrm`.
int mmio_modrm_length(const uint8_t* modrm);

// The flags only the emulated instructions change: CF, ZF, SF, OF.
inline constexpr uint64_t kMmioFlagMask = 0x8C1;

// Result of ALU operation `op` (0 ADD, 1 OR, 4 AND, 5 SUB, 6 XOR, 7 CMP) on a and b at `width`
// bytes; CF, ZF, SF and OF of *eflags are set from it (CMP computes like SUB).
uint64_t mmio_alu_flags(int op, uint64_t a, uint64_t b, int width, uint64_t* eflags);
