#pragma once
// The NV2A vertex-program unit on the CPU: instruction fields, the interpreter in its two
// interchangeable forms (fields extracted on every run, or a program decoded once), the
// cross-check between them and the [VSH] disassembly.
//
// Program and constant storage live in Nv2aMethodState and are loaded by the executor.
#include <cstdint>

#include "host/gpu/ffp_transform.h"
#include "host/gpu/nv2a_state.h"

// The fields of one 128-bit instruction (w0 carries nothing used here).
struct VshInstruction {
    uint32_t ilu, mac, const_index, input_index;
    uint32_t a_neg, a_swz[4], a_temp, a_sel;
    uint32_t b_neg, b_swz[4], b_temp, b_sel;
    uint32_t c_neg, c_swz[4], c_temp, c_sel;
    uint32_t mac_mask, temp_dst, ilu_mask, out_mask, out_kind, out_addr, out_ilu, relative, final;
};
VshInstruction vsh_instruction(const uint32_t w[4]);

// Which operands an instruction reads: bit 0 A, bit 1 B, bit 2 C.
uint32_t vsh_operand_usage(uint32_t mac, uint32_t ilu);

// One operand of a decoded instruction.
struct VshDecodedOperand {
    const float* direct;  // constant operand without relative addressing (vsh_decode only)
    uint8_t sel;          // 1 temporary, 2 input, 3 constant
    uint8_t index;        // temporary (0..12), input, or constant index
    uint8_t neg, relative, identity;
    uint8_t swz[4];
};

constexpr uint8_t kVshNoRegister = 255;

// One instruction as the interpreter and the shader generator consume it: masks already
// cleared where the unit writes nothing, destinations resolved.
struct VshDecoded {
    uint8_t mac, ilu, mac_mask, ilu_mask;  // mac_mask 0 for nop and arl, ilu_mask 0 for nop
    uint8_t mac_dst, ilu_dst;  // temporaries 0..12, kVshNoRegister: none
    uint8_t out_mask, out_kind, out_ilu, usage, final;  // out_kind 1 output register, 0 constant
    uint16_t out_addr;
    VshDecodedOperand a, b, c;
};
// Decodes one instruction; constant operands are left without their `direct` row, which only
// vsh_decode fills in (it belongs to the executor's constant file).
VshDecoded vsh_decode_instruction(const uint32_t w[4]);

struct VshProgram {
    VshDecoded ins[kVshSlots];
    uint32_t count = 0;
    uint32_t generation = 0;
    bool valid = false;
};

// The decoded program of the current start slot, rebuilt when the program generation moved.
const VshProgram& vsh_decode();
// Drops the decoded program (after the method state is reset).
void vsh_decode_reset();

// Runs the current program on 16 input registers. 1 when it reached its final instruction;
// 0 when it ran off the program (the record is then not valid). `point_size`, when given,
// receives the point-size output (o6.x), which has no place in the record.
int nv2a_vsh_interp(const Float4 inputs[16], TransformedVertex* out, float* point_size = nullptr);
int vsh_run_fields(const Float4 inputs[16], TransformedVertex* out, float* point_size = nullptr);
int vsh_run_decoded(const Float4 inputs[16], TransformedVertex* out, float* point_size = nullptr);

// Constant `index`, or constant 0 when the index is out of range.
const float* vsh_constant(uint32_t index);

// The [VSH] listing of the program at `slot` on standard error.
void vsh_disassemble(uint32_t slot);
// The operand text of the listing ("-c[a0.x+5].wzyx").
void vsh_listing_operand(char* buf, uint32_t size, uint32_t sel, uint32_t temp, uint32_t input, uint32_t constant,
                      uint32_t relative, uint32_t neg, const uint32_t swz[4]);

// ZUZAZE_VSH_DUMP (read at the first use after each hand-in) and the upload messages it enables.
bool vsh_dump_enabled();
void vsh_dump_constant(uint32_t index);          // the first 96 constants above 63
void vsh_dump_dropped_constant(uint32_t index);  // the first 8 writes past the last constant

// The address register from a float: floor(x + 0.001), clamped to a range far outside the
// constant file; NaN gives 0.
int32_t vsh_address_from_float(float x);
