// Decoding of the instruction words and the GLSL text of a program. The text keeps the vertex
// unit's register model: temporaries R0..R12 (R12 is the position output), inputs v0..v15, the
// constant array c, the address register a0 and the output registers as locals copied out at
// the end.
#include "host/movie/vertex_programs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace movie {
namespace {

// Turns instruction words into shader source in two passes. Decoding pulls bit fields into
// opcodes, operands and destinations and collects a mask of the input registers named. Generation
// then walks the decoded instructions and prints the MAC statement of each before its ILU
// statement. Operands are first printed into small local strings, built into an expression and
// assigned under the write mask. All output goes through one bounded appender, so the emitters
// don't check the remaining room themselves. The fields here are bit positions counted from bit 0
// of an instruction's first word.
struct OperandFields {
    uint32_t negate, kind, reg, swizzle[4];  // swizzle positions of x, y, z, w
};
// Rows are operands a, b and c, picked by the index given to vsh_decode_operand. Input and
// constant numbers have no column, because the three operands share one field for each.
constexpr OperandFields kOperands[3] = {
    {8, 6, 2, {38, 36, 34, 32}},
    {55, 53, 49, {47, 45, 43, 41}},
    {40, 66, 62, {60, 58, 56, 68}},
};

// Opcode 0 means this half of the instruction does nothing; the zero mask then keeps
// vsh_emit_destination from printing an assignment.
VshDestination destination(uint32_t op, uint32_t temp, uint32_t output, uint32_t mask) {
    if (op == 0) return {-1, kVshNoOutput, 0};
    return {static_cast<int>(temp), vsh_output_register(output), mask};
}

// One operand as text into `out` (which holds the longest one with room to spare).
void source_text(const VshOperand& o, bool scalar, char* out, size_t capacity) {
    char buffer[64];
    VshText t{buffer, 0, sizeof buffer};
    buffer[0] = 0;
    vsh_emit_source(t, o, scalar);
    std::snprintf(out, capacity, "%s", buffer);
}

}  // namespace

int text_append(VshText& t, const char* format, ...) {
    // Testing for zero capacity first keeps capacity - 1 from wrapping. Once the buffer is full,
    // each further append is dropped here.
    if (t.capacity == 0 || t.length >= t.capacity - 1) return 0;
    va_list a;
    va_start(a, format);
    const size_t room = t.capacity - t.length;
    const int n = std::vsnprintf(t.buffer + t.length, room, format, a);
    va_end(a);
    if (n < 0) {
        t.buffer[t.length] = 0;
        return -1;
    }
    // vsnprintf returns the length it wanted, which may exceed the room. A cut-off text therefore
    // pins the length to capacity - 1, where the terminator stands.
    t.length = static_cast<size_t>(n) < room ? t.length + static_cast<size_t>(n) : t.capacity - 1;
    return n;
}

// Reads `len` bits, fewer than 32, and may run over into the next word. For position 62 and length
// 4, the shift is 30: two bits come from the top of word 1 and two from the bottom of word 2,
// moved up by 2.
uint32_t vsh_field(const uint32_t* w, uint32_t pos, uint32_t len) {
    const uint32_t word = pos / 32, shift = pos % 32;
    uint64_t v = w[word] >> shift;
    if (shift + len > 32 && word < 3) v |= static_cast<uint64_t>(w[word + 1]) << (32 - shift);
    return static_cast<uint32_t>(v & ((1u << len) - 1));
}

// Lets through 0 and 3 to 12, the numbers that vsh_output_name has names for; 1, 2 and 13 to 15
// become no output.
uint32_t vsh_output_register(uint32_t field) {
    field &= 15;
    return field == 0 || (field >= 3 && field <= 12) ? field : kVshNoOutput;
}

const char* vsh_output_name(uint32_t reg) {
    static const char* const kNames[13] = {"oPos", nullptr, nullptr, "oD0", "oD1", "oFog", "oPts",
                                           "oB0",  "oB1",   "oT0",   "oT1", "oT2", "oT3"};
    return reg < 13 ? kNames[reg] : nullptr;
}

VshOperand vsh_decode_operand(const uint32_t* w, int which) {
    const OperandFields& f = kOperands[which];
    VshOperand o{};
    o.negate = vsh_field(w, f.negate, 1) != 0;
    for (int i = 0; i < 4; ++i) o.swizzle[i] = static_cast<uint8_t>(vsh_field(w, f.swizzle[i], 2));
    switch (vsh_field(w, f.kind, 2)) {
    case 0:
        o.kind = VSH_TEMP;
        o.reg = vsh_field(w, f.reg, 4);
        break;
    case 1:
        o.kind = VSH_INPUT;
        // The same field serves a, b and c, so one instruction can read only one input register,
        // though each operand may swizzle it differently. The constant index below is shared in
        // the same way.
        o.reg = vsh_field(w, 9, 4);
        break;
    case 2: {
        const uint32_t index = vsh_field(w, 13, 8);
        o.kind = VSH_CONST;
        // An index past the constant array falls back to register 0, which keeps the printed
        // subscript within the declared size.
        o.reg = index >= kVshConstantCount ? 0 : index;
        break;
    }
    default:  // temporary register 0
        o.kind = VSH_TEMP;
        o.reg = 0;
        break;
    }
    return o;
}

// Decodes up to and including the instruction marked final, or to the end of the words. The
// resulting count can thus be smaller than the one passed in, and generation follows the resulting
// one.
void vsh_decode(const uint32_t (*words)[4], uint32_t count, VshProgram* p) {
    std::memset(p, 0, sizeof *p);
    const uint32_t n = count < kVshMaxInstructions ? count : kVshMaxInstructions;
    uint32_t decoded = 0;
    while (decoded < n) {
        const uint32_t* w = words[decoded];
        VshInstruction& in = p->insns[decoded++];
        in.ilu_op = vsh_field(w, 25, 4);
        in.mac_op = vsh_field(w, 21, 4);
        const uint32_t index = vsh_field(w, 13, 8);
        in.const_index = index >= kVshConstantCount ? 0 : index;
        in.input_index = vsh_field(w, 9, 4);
        in.a = vsh_decode_operand(w, 0);
        in.b = vsh_decode_operand(w, 1);
        in.c = vsh_decode_operand(w, 2);
        // The ILU reads operand c. The copy is taken before the relative flag is applied, so the
        // loop below has to mark both.
        in.ilu_source = in.c;
        if (vsh_field(w, 109, 1))
            for (VshOperand* o : {&in.a, &in.b, &in.c, &in.ilu_source})
                if (o->kind == VSH_CONST) o->relative = true;
        in.mac = destination(in.mac_op, vsh_field(w, 76, 4), vsh_field(w, 70, 4), vsh_field(w, 72, 4));
        in.ilu = destination(in.ilu_op, vsh_field(w, 108, 4), vsh_field(w, 96, 4), vsh_field(w, 104, 4));
        // Operands count here even if the opcode ignores them, so a register can be declared and
        // take up space in the input layout without being read by the body.
        for (const VshOperand* o : {&in.a, &in.b, &in.c, &in.ilu_source})
            if (o->kind == VSH_INPUT) p->input_mask = static_cast<uint16_t>(p->input_mask | 1u << o->reg);
        in.final = vsh_field(w, 96, 1) != 0;
        if (in.final) break;
    }
    p->count = decoded;
}

// Prints the operand with its sign in parentheses, so that a further swizzle can follow it. A
// scalar gets only the first swizzle letter; a full operand in plain xyzw order gets none.
void vsh_emit_source(VshText& t, const VshOperand& o, bool scalar) {
    static const char kLetters[] = "xyzw";
    if (o.negate) text_append(t, "(-");
    if (o.kind == VSH_TEMP)
        text_append(t, "R%u", o.reg);
    else if (o.kind == VSH_INPUT)
        text_append(t, "v%u", o.reg);
    else if (o.relative)
        text_append(t, "c[a0 + %u]", o.reg);
    else
        text_append(t, "c[%u]", o.reg);
    const uint8_t* s = o.swizzle;
    if (scalar)
        text_append(t, ".%c", kLetters[s[0] & 3]);
    else if (!(s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] == 3))
        text_append(t, ".%c%c%c%c", kLetters[s[0] & 3], kLetters[s[1] & 3], kLetters[s[2] & 3], kLetters[s[3] & 3]);
    if (o.negate) text_append(t, ")");
}

// Bit 8 is x and bit 1 is w, so mask 10 prints ".xz". A full mask prints nothing; a zero mask
// would leave a lone dot, so callers have to rule it out.
void vsh_emit_write_mask(VshText& t, uint32_t mask) {
    if ((mask & 15) == 15) return;
    text_append(t, ".%s%s%s%s", mask & 8 ? "x" : "", mask & 4 ? "y" : "", mask & 2 ? "z" : "", mask & 1 ? "w" : "");
}

// One result can go to a temporary, an output register or both. The mask stands on both sides, as
// in "R3.xz = (e).xz", so the component counts match; the expression must therefore be a vec4.
void vsh_emit_destination(VshText& t, const VshDestination& d, const char* expression) {
    if (d.mask == 0) return;
    char mask[8];
    VshText m{mask, 0, sizeof mask};
    mask[0] = 0;
    vsh_emit_write_mask(m, d.mask);
    if (d.temp >= 0) text_append(t, "    R%d%s = (%s)%s;\n", d.temp, mask, expression, mask);
    if (const char* name = vsh_output_name(d.output)) text_append(t, "    %s%s = (%s)%s;\n", name, mask, expression, mask);
}

void vsh_emit_mac(VshText& t, const VshInstruction& in) {
    char a[64], b[64], c[64], e[512];
    source_text(in.a, false, a, sizeof a);
    source_text(in.b, false, b, sizeof b);
    source_text(in.c, false, c, sizeof c);
    switch (in.mac_op) {
    case 1: std::snprintf(e, sizeof e, "%s", a); break;
    case 2: std::snprintf(e, sizeof e, "(%s * %s)", a, b); break;
    case 3: std::snprintf(e, sizeof e, "(%s + %s)", a, c); break;
    case 4: std::snprintf(e, sizeof e, "(%s * %s + %s)", a, b, c); break;
    // Dot products give a single float, and .xxxx spreads it over four components so that the
    // write mask can select from it.
    case 5: std::snprintf(e, sizeof e, "dot(%s.xyz, %s.xyz).xxxx", a, b); break;
    case 6: std::snprintf(e, sizeof e, "dot(vec4(%s.xyz, 1.0), %s).xxxx", a, b); break;
    case 7: std::snprintf(e, sizeof e, "dot(%s, %s).xxxx", a, b); break;
    case 8: std::snprintf(e, sizeof e, "vec4(1.0, %s.y * %s.y, %s.z, %s.w)", a, b, a, b); break;
    case 9: std::snprintf(e, sizeof e, "min(%s, %s)", a, b); break;
    case 10: std::snprintf(e, sizeof e, "max(%s, %s)", a, b); break;
    // step(b, a) is 1 when a >= b, so this gives 1 for a < b: with a = 2 and b = 3, step is 0 and
    // the result 1. The next case uses step directly for a >= b.
    case 11: std::snprintf(e, sizeof e, "(1.0 - step(%s, %s))", b, a); break;
    case 12: std::snprintf(e, sizeof e, "step(%s, %s)", b, a); break;
    // Loads the address register and returns, since there is no masked destination to write. The
    // floor matters for negative values: -0.5 becomes -1, where int() alone would give 0.
    case 13: text_append(t, "    a0 = int(floor(%s.x));\n", a); return;
    default: return;
    }
    vsh_emit_destination(t, in.mac, e);
}

void vsh_emit_ilu(VshText& t, const VshInstruction& in) {
    // Opcodes 1 and 7 use several components of the source; the others work on one and spread the
    // result with .xxxx.
    const bool full = in.ilu_op == 1 || in.ilu_op == 7;
    char c[64], e[512];
    source_text(in.ilu_source, !full, c, sizeof c);
    switch (in.ilu_op) {
    case 1: std::snprintf(e, sizeof e, "%s", c); break;
    case 2: std::snprintf(e, sizeof e, "(1.0 / %s).xxxx", c); break;
    case 3: std::snprintf(e, sizeof e, "clamp(1.0 / %s, 5.42101e-36, 1.884467e+19).xxxx", c); break;
    case 4: std::snprintf(e, sizeof e, "inversesqrt(abs(%s)).xxxx", c); break;
    case 5: std::snprintf(e, sizeof e, "exp2(%s).xxxx", c); break;
    // The lower bound is the smallest normal float, so a zero input gives about -126 instead of
    // minus infinity.
    case 6: std::snprintf(e, sizeof e, "log2(max(abs(%s), 1.175494e-38)).xxxx", c); break;
    // The third component is y raised to w, written as exp2(w * log2(y)): x = 1, y = 0.5, w = 2
    // gives 0.25. It is 0 unless x is positive, and the added 1e-30 keeps log2 away from zero.
    case 7:
        std::snprintf(e, sizeof e,
                      "vec4(1.0, max(%s.x, 0.0), (%s.x > 0.0) ? exp2(clamp(%s.w, -128.0, 128.0) * "
                      "log2(max(%s.y, 0.0) + 1e-30)) : 0.0, 1.0)",
                      c, c, c, c);
        break;
    default: return;
    }
    vsh_emit_destination(t, in.ilu, e);
}

// Returns the length of the text, or 0 without a buffer. A text that was cut off returns capacity
// - 1, so a positive result does not prove that it is complete.
int vsh_generate(const VshProgram& p, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return 0;
    buffer[0] = 0;
    VshText t{buffer, 0, capacity};
    text_append(t, "#version 450\n/* Auto-generated NV2A vertex shader */\n");
    text_append(t, "layout(std140, binding = %u) uniform VSH_Constants {\n    vec4 c[%u];\n};\n\n", kVshConstantBinding,
                kVshConstantCount);
    // Inputs take attribute locations in the order of their input-layout elements.
    uint32_t location = 0;
    // Numbers run over used registers only: with inputs 0 and 3, v0 gets location 0 and v3
    // location 1. The input layout has to list its elements in the same ascending order.
    for (uint32_t i = 0; i < 16; ++i)
        if (p.input_mask >> i & 1) text_append(t, "layout(location = %u) in vec4 in_v%u;  /* ATTR%u */\n", location++, i, i);
    // The outputs meet the pixel stages' inputs at their locations.
    text_append(t, "\nout gl_PerVertex { vec4 gl_Position; float gl_PointSize; };\n"
                   "layout(location = 0) out vec4 out_oD0;\nlayout(location = 1) out vec4 out_oD1;\n");
    for (int i = 0; i < 4; ++i) text_append(t, "layout(location = %d) out vec3 out_oT%d;\n", 2 + i, i);
    text_append(t, "layout(location = 6) out float out_oFog;\nlayout(location = 7) out vec4 out_viewpos;\n"
                   "layout(location = 8) out vec4 out_oB0;\nlayout(location = 9) out vec4 out_oB1;\n\n");
    text_append(t, "void main() {\n");
    for (int r = 0; r <= 12; ++r) text_append(t, "    vec4 R%d = vec4(0.0, 0.0, 0.0, 0.0);\n", r);
    text_append(t, "    int a0 = 0;\n\n");
    for (uint32_t i = 0; i < 16; ++i)
        if (p.input_mask >> i & 1) text_append(t, "    vec4 v%u = in_v%u;\n", i, i);
    // Outputs need starting values, because a program may leave some unwritten. Position and the
    // two front colours start with w = 1, the rest at zero.
    text_append(t, "    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n    vec4 oD0 = vec4(0.0, 0.0, 0.0, 1.0);\n"
                   "    vec4 oD1 = vec4(0.0, 0.0, 0.0, 1.0);\n");
    for (const char* name : {"oFog", "oPts", "oB0", "oB1", "oT0", "oT1", "oT2", "oT3"})
        text_append(t, "    vec4 %s = vec4(0.0, 0.0, 0.0, 0.0);\n", name);
    // From here on R12 in the body means oPos, so a write through either name is seen by reads of
    // the other. The define has to come after the declaration of R12 above, which it would
    // otherwise turn into a second oPos.
    text_append(t, "    #define R12 oPos\n\n    /* --- Program body (%u instructions) --- */\n", p.count);
    for (uint32_t j = 0; j < p.count; ++j) {
        const VshInstruction& in = p.insns[j];
        text_append(t, "\n    /* Instruction %u */\n", j);
        if (in.mac_op != 0) vsh_emit_mac(t, in);
        if (in.ilu_op != 0) vsh_emit_ilu(t, in);
    }
    text_append(t, "\n    #undef R12\n\n    gl_Position = oPos;\n");
    // Colours are limited to 0 to 1 only here, on the way out; the body computes with unclamped
    // values.
    for (const char* name : {"oD0", "oD1", "oB0", "oB1"})
        text_append(t, "    out_%s = clamp(%s, 0.0, 1.0);\n", name, name);
    for (int i = 0; i < 4; ++i) text_append(t, "    out_oT%d = oT%d.xyz;\n", i, i);
    text_append(t, "    out_oFog = oFog.x;\n    gl_PointSize = oPts.x;\n    out_viewpos = vec4(0.0, 0.0, 0.0, 1.0);\n}\n");
    return static_cast<int>(t.length);
}

}  // namespace movie
