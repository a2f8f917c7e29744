#pragma once
// Vertex programs in the manner of the NV2A vertex unit: up to 136 instructions of four words,
// each pairing a multiply-accumulate (MAC) and an inverse-logarithm-unit (ILU) operation on three
// operands. A stored program is decoded, written as a GLSL vertex shader `nv2a_vsh`, compiled and
// cached by a hash of its words; its 192 constant registers live in one uniform block.
#include <cstddef>
#include <cstdint>

#include "host/platform/gfx_device.h"

namespace movie {

constexpr uint32_t kVshMaxInstructions = 136;
constexpr uint32_t kVshSlots = 128;
constexpr uint32_t kVshConstantCount = 192;
constexpr uint32_t kVshEntries = 64;
constexpr uint32_t kVshLayouts = 16;
constexpr uint32_t kVshNoOutput = 255;
// The uniform-block binding of `VSH_Constants`: apart from the other stages' blocks.
constexpr uint32_t kVshConstantBinding = 5;

struct VshProgramSlot {
    uint32_t words[kVshMaxInstructions][4];
    uint32_t count;
    uint32_t valid;
};

enum VshOperandKind : uint32_t { VSH_TEMP = 0, VSH_INPUT = 1, VSH_CONST = 2 };

struct VshOperand {
    uint32_t kind;  // VshOperandKind
    uint32_t reg;
    bool negate;
    uint8_t swizzle[4];  // source component of x, y, z, w: 0 x .. 3 w
    bool relative;
};
struct VshDestination {
    int temp;         // -1 when the operation is absent
    uint32_t output;  // kVshNoOutput when none
    uint32_t mask;    // 8 x, 4 y, 2 z, 1 w
};
struct VshInstruction {
    uint32_t mac_op;
    VshOperand a, b, c;
    VshDestination mac;
    uint32_t ilu_op;
    VshOperand ilu_source;  // a copy of C
    VshDestination ilu;
    uint32_t const_index, input_index;
    bool final;
};
struct VshProgram {
    VshInstruction insns[kVshMaxInstructions];
    uint32_t count;
    uint16_t input_mask;
};

// A bounded text that is always terminated; once full, every later append does nothing.
struct VshText {
    char* buffer;
    size_t length, capacity;
};
int text_append(VshText& t, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Field `len` bits wide at bit `pos` of the instruction's four words read as one 128-bit value.
uint32_t vsh_field(const uint32_t* words, uint32_t pos, uint32_t len);
uint32_t vsh_output_register(uint32_t field);
const char* vsh_output_name(uint32_t reg);  // null for none
// Operand 0 (A), 1 (B) or 2 (C) of one instruction's words.
VshOperand vsh_decode_operand(const uint32_t* words, int which);
void vsh_decode(const uint32_t (*words)[4], uint32_t count, VshProgram* out);

void vsh_emit_source(VshText& t, const VshOperand& o, bool scalar);
void vsh_emit_write_mask(VshText& t, uint32_t mask);
void vsh_emit_destination(VshText& t, const VshDestination& d, const char* expression);
void vsh_emit_mac(VshText& t, const VshInstruction& in);
void vsh_emit_ilu(VshText& t, const VshInstruction& in);
// The program's text and its length (capacity - 1 when it was cut off).
int vsh_generate(const VshProgram& p, char* buffer, size_t capacity);

struct VshShaderEntry {
    uint32_t hash;
    bool used;
    gfx::Shader* shader;
    uint32_t layout_keys[kVshLayouts];
    gfx::InputLayout* layouts[kVshLayouts];
    uint32_t layout_count;
    uint16_t input_mask;
};

// The store: programs enter it here (handle 0x10000 + slot); false for a slot or count out of range.
bool vsh_store_program(uint32_t slot, const uint32_t (*words)[4], uint32_t count);
VshShaderEntry* vsh_compile(const uint32_t (*words)[4], uint32_t count, uint32_t hash);
gfx::InputLayout* vsh_input_layout(VshShaderEntry* entry, uint32_t fvf);
uint32_t vsh_hash(const uint32_t (*words)[4], uint32_t count);

// Inspection for tests: programs compiled, the entry of a hash (null when absent).
uint32_t vsh_compiled_count();
VshShaderEntry* vsh_entry_of(uint32_t hash);

}  // namespace movie
