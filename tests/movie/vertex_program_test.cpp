// Vertex programs: instruction fields decoded from words built field by field, the program's
// stopping rules and input mask, the text of sources, operations and destinations, and whole
// generated programs passing glslang.
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/movie/vertex_programs.h"
#include "tests/movie/vertex_program_words.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace movie;
using testing::HasSubstr;
using testing::Not;
using vsh_words::encode;
using vsh_words::Instruction;
using vsh_words::Operand;

// Inputs and constants carry no register of their own here. The instruction's input and constant
// fields supply it, so two constant operands of one instruction always name the same register.
Operand temp(uint32_t reg) { return {0, reg, false, {0, 1, 2, 3}}; }
Operand input() { return {1, 0, false, {0, 1, 2, 3}}; }
Operand constant() { return {2, 0, false, {0, 1, 2, 3}}; }

// Packs the list into groups of four words, as the decoder expects. A count of 0 means the whole
// list; a smaller one cuts the program short, and a larger one could read past the end of flat.
void decode(const std::vector<Instruction>& list, VshProgram* p, uint32_t count = 0) {
    std::vector<uint32_t> flat;
    for (const Instruction& in : list)
        for (uint32_t w : encode(in)) flat.push_back(w);
    vsh_decode(reinterpret_cast<const uint32_t(*)[4]>(flat.data()), count ? count : list.size(), p);
}

// The generator returns the number of characters without the terminator. Zero or a negative result
// becomes an empty string, and a text of 16384 characters or more would arrive cut off.
std::string text_of(const VshProgram& p) {
    std::vector<char> buffer(16384);
    const int n = vsh_generate(p, buffer.data(), buffer.size());
    return std::string(buffer.data(), n > 0 ? n : 0);
}

TEST(VshDecode, EveryFieldOfOneInstruction) {
    Instruction in;
    in.ilu = 2;
    in.mac = 4;
    in.constant = 100;
    in.input = 7;
    // The three operands have three different kinds, which shows where each register comes from: a
    // uses its own field (5), b the instruction's input (7) and c its constant (100).
    in.a = {0, 5, true, {3, 2, 1, 0}};
    in.b = {1, 0, false, {1, 1, 2, 0}};
    in.c = {2, 0, true, {2, 3, 0, 1}};
    in.mac_out = 9, in.mac_mask = 14, in.mac_temp = 3;  // output 9 and mask 14 agree on bits 72-73
    in.ilu_out = 4, in.ilu_mask = 8, in.ilu_temp = 5;
    auto p = std::make_unique<VshProgram>();
    decode({in}, p.get());
    ASSERT_EQ(p->count, 1u);
    const VshInstruction& d = p->insns[0];
    EXPECT_EQ(d.mac_op, 4u);
    EXPECT_EQ(d.ilu_op, 2u);
    EXPECT_EQ(d.const_index, 100u);
    EXPECT_EQ(d.input_index, 7u);
    EXPECT_EQ(d.a.kind, VSH_TEMP);
    EXPECT_EQ(d.a.reg, 5u);
    EXPECT_TRUE(d.a.negate);
    EXPECT_THAT(d.a.swizzle, testing::ElementsAre(3, 2, 1, 0));
    EXPECT_EQ(d.b.kind, VSH_INPUT);
    EXPECT_EQ(d.b.reg, 7u);
    EXPECT_FALSE(d.b.negate);
    EXPECT_THAT(d.b.swizzle, testing::ElementsAre(1, 1, 2, 0));
    EXPECT_EQ(d.c.kind, VSH_CONST);
    EXPECT_EQ(d.c.reg, 100u);
    EXPECT_TRUE(d.c.negate);
    EXPECT_FALSE(d.c.relative);
    EXPECT_THAT(d.c.swizzle, testing::ElementsAre(2, 3, 0, 1));
    // The ILU has no operand field of its own: its source is taken from operand c, hence constant
    // 100 again.
    EXPECT_EQ(d.ilu_source.reg, 100u);
    EXPECT_EQ(d.mac.temp, 3);
    EXPECT_EQ(d.mac.output, 9u);
    EXPECT_EQ(d.mac.mask, 14u);
    EXPECT_EQ(d.ilu.temp, 5);
    EXPECT_EQ(d.ilu.output, 4u);
    EXPECT_EQ(d.ilu.mask, 8u);
    EXPECT_FALSE(d.final);
    EXPECT_EQ(p->input_mask, 1u << 7);
}

TEST(VshDecode, OperandCCrossesIntoTheThirdWord) {
    Instruction in;
    in.mac = 1;
    // The third word starts at bit 64, so the register is split two bits and two bits. 13 is 1101
    // in binary, with set bits in both halves, so losing either half changes the result.
    in.c = {0, 13, false, {3, 0, 1, 2}};  // register bits 62-65, swizzle w at 68-69
    auto p = std::make_unique<VshProgram>();
    decode({in}, p.get());
    EXPECT_EQ(p->insns[0].c.reg, 13u);
    EXPECT_THAT(p->insns[0].c.swizzle, testing::ElementsAre(3, 0, 1, 2));
}

TEST(VshDecode, OperandKindsAndConstantIndices) {
    struct Case {
        uint32_t kind, reg, constant;
        uint32_t want_kind, want_reg;
    } cases[] = {
        {3, 9, 0, VSH_TEMP, 0},        // kind 3 reads R0 whatever its register field
        {2, 0, 200, VSH_CONST, 0},     // constants 192 and above read c[0]
        {2, 0, 191, VSH_CONST, 191},
        {0, 12, 0, VSH_TEMP, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " constant " << c.constant);
        Instruction in;
        in.mac = 1;
        in.constant = c.constant;
        in.a = {c.kind, c.reg, false, {0, 1, 2, 3}};
        vsh_words::Words w = encode(in);
        // Forcing 9 into the words makes sure that R0 comes from the rule for kind 3 and not from
        // a field that happened to be zero.
        if (c.kind == 3) vsh_words::put(w, 2, 4, c.reg);  // a register field the kind ignores
        const VshOperand o = vsh_decode_operand(w.data(), 0);
        EXPECT_EQ(o.kind, c.want_kind);
        EXPECT_EQ(o.reg, c.want_reg);
    }
}

// The same program object is decoded into three times, so each decode must start its count afresh.
// The final instruction is itself counted: the bit on index 4 gives 5. A count of 3 ends the
// program before that bit is reached.
TEST(VshDecode, StopsAfterTheFinalBitOrAt136) {
    auto p = std::make_unique<VshProgram>();
    std::vector<Instruction> list(200);
    for (Instruction& in : list) in.mac = 1, in.a = temp(1), in.mac_temp = 2, in.mac_mask = 15, in.mac_out = 15;
    decode(list, p.get());
    EXPECT_EQ(p->count, 136u);
    list[4].final = true;
    decode(list, p.get());
    EXPECT_EQ(p->count, 5u);
    EXPECT_TRUE(p->insns[4].final);
    decode(list, p.get(), 3);
    EXPECT_EQ(p->count, 3u);
}

TEST(VshDecode, RelativeBitAndTheInputMask) {
    Instruction in;
    in.mac = 4;
    in.ilu = 1;
    in.input = 6;
    in.constant = 5;
    in.a = input();
    in.b = constant();
    in.c = constant();
    // One bit serves the whole instruction, but it marks only constant operands: b, c and the ILU
    // source become relative, while the input operand a does not.
    in.relative = true;
    in.ilu_temp = 2;  // the relative bit lies inside the ILU temporary field
    Instruction second;
    second.mac = 2;
    second.input = 11;
    second.a = input();
    second.b = temp(1);
    second.final = true;
    auto p = std::make_unique<VshProgram>();
    decode({in, second}, p.get());
    const VshInstruction& d = p->insns[0];
    EXPECT_FALSE(d.a.relative);  // only constant operands
    EXPECT_TRUE(d.b.relative);
    EXPECT_TRUE(d.c.relative);
    EXPECT_TRUE(d.ilu_source.relative);
    EXPECT_EQ(d.ilu.temp, 2);
    EXPECT_FALSE(p->insns[1].b.relative);
    // The mask gathers the inputs of all decoded instructions, one bit for each register: v6 and
    // v11.
    EXPECT_EQ(p->input_mask, (1u << 6) | (1u << 11));
}

// Destination fields may hold anything when no operation is chosen. The decoder replaces them with
// "none" (temporary -1, no output, mask 0), so the filled-in R4 and mask 15 must not come through.
TEST(VshDecode, AbsentOperationsHaveNoDestination) {
    Instruction in;
    in.mac_temp = 4, in.mac_mask = 15, in.mac_out = 15;
    in.ilu_temp = 4, in.ilu_mask = 15;
    auto p = std::make_unique<VshProgram>();
    decode({in}, p.get());
    EXPECT_EQ(p->insns[0].mac.temp, -1);
    EXPECT_EQ(p->insns[0].mac.output, kVshNoOutput);
    EXPECT_EQ(p->insns[0].mac.mask, 0u);
    EXPECT_EQ(p->insns[0].ilu.temp, -1);
}

TEST(VshDecode, OutputRegisterMap) {
    // 255 stands for no output. Fields 1, 2 and 13 to 15 have none, which is why programs here use
    // 13 or 15 to write a temporary alone.
    const uint32_t want[16] = {0, 255, 255, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 255, 255, 255};
    for (uint32_t f = 0; f < 16; ++f) EXPECT_EQ(vsh_output_register(f), want[f]) << f;
}

std::string emitted(void (*emit)(VshText&, const VshInstruction&), const VshInstruction& in) {
    char buffer[1024];
    // An operation without text may leave the buffer untouched, so it has to start as an empty
    // string.
    buffer[0] = 0;
    VshText t{buffer, 0, sizeof buffer};
    emit(t, in);
    return buffer;
}

TEST(VshText, Destinations) {
    // Mask bits run from x = 8 down to w = 1: 10 gives xz, 12 gives xy, and 15 needs no suffix.
    // The temporary is written before the output, and a temporary of -1 is left out.
    struct Case {
        VshDestination d;
        const char* want;
    } cases[] = {
        {{3, 255, 0}, ""},                                              // mask 0 writes nothing
        {{3, 255, 10}, "    R3.xz = (E).xz;\n"},                        // output none
        {{2, 0, 12}, "    R2.xy = (E).xy;\n    oPos.xy = (E).xy;\n"},  // output 0 is oPos
        {{-1, 9, 15}, "    oT0 = (E);\n"},
        {{5, 5, 1}, "    R5.w = (E).w;\n    oFog.w = (E).w;\n"},
    };
    for (const Case& c : cases) {
        char buffer[256];
        buffer[0] = 0;
        VshText t{buffer, 0, sizeof buffer};
        vsh_emit_destination(t, c.d, "E");
        EXPECT_STREQ(buffer, c.want);
    }
}

TEST(VshText, SourcesAndOperations) {
    // Operand b combines negation, a relative constant and a repeated swizzle, so its text shows
    // the nesting of all three. MAC writes R4 and ILU R6, which keeps their destinations apart.
    VshInstruction in{};
    in.a = {VSH_TEMP, 1, false, {0, 1, 2, 3}, false};
    in.b = {VSH_CONST, 5, true, {3, 3, 3, 3}, true};
    in.c = {VSH_INPUT, 2, false, {1, 0, 2, 3}, false};
    in.ilu_source = {VSH_CONST, 7, false, {2, 1, 0, 3}, false};
    in.mac = {4, kVshNoOutput, 15};
    in.ilu = {6, kVshNoOutput, 15};
    // Operation 3 adds a and c, not b. step(b, a) is 1 where a >= b, so 12 is "greater or equal"
    // and 11, its complement, is "less than". Operation 13 ignores the destination and writes a0,
    // with floor before the conversion so that -1.5 gives -2 and not -1.
    const char* const mac[14] = {
        "",
        "    R4 = (R1);\n",
        "    R4 = ((R1 * (-c[a0 + 5].wwww)));\n",
        "    R4 = ((R1 + v2.yxzw));\n",
        "    R4 = ((R1 * (-c[a0 + 5].wwww) + v2.yxzw));\n",
        "    R4 = (dot(R1.xyz, (-c[a0 + 5].wwww).xyz).xxxx);\n",
        "    R4 = (dot(vec4(R1.xyz, 1.0), (-c[a0 + 5].wwww)).xxxx);\n",
        "    R4 = (dot(R1, (-c[a0 + 5].wwww)).xxxx);\n",
        "    R4 = (vec4(1.0, R1.y * (-c[a0 + 5].wwww).y, R1.z, (-c[a0 + 5].wwww).w));\n",
        "    R4 = (min(R1, (-c[a0 + 5].wwww)));\n",
        "    R4 = (max(R1, (-c[a0 + 5].wwww)));\n",
        "    R4 = ((1.0 - step((-c[a0 + 5].wwww), R1)));\n",
        "    R4 = (step((-c[a0 + 5].wwww), R1));\n",
        "    a0 = int(floor(R1.x));\n",
    };
    for (uint32_t op = 0; op < 16; ++op) {
        in.mac_op = op;
        // Operations 14 and 15 have no table entry. The condition keeps the index inside the array
        // and expects no text for them.
        EXPECT_EQ(emitted(vsh_emit_mac, in), op < 14 ? mac[op] : "") << "MAC " << op;
    }
    // Scalar operations read the first component after the swizzle, here z. The guards keep the
    // functions defined: abs before inversesqrt, a small minimum before log2, and 1e-30 added in
    // the last entry so that a y of 0 never reaches log2 as zero.
    const char* const ilu[8] = {
        "",
        "    R6 = (c[7].zyxw);\n",
        "    R6 = ((1.0 / c[7].z).xxxx);\n",
        "    R6 = (clamp(1.0 / c[7].z, 5.42101e-36, 1.884467e+19).xxxx);\n",
        "    R6 = (inversesqrt(abs(c[7].z)).xxxx);\n",
        "    R6 = (exp2(c[7].z).xxxx);\n",
        "    R6 = (log2(max(abs(c[7].z), 1.175494e-38)).xxxx);\n",
        "    R6 = (vec4(1.0, max(c[7].zyxw.x, 0.0), (c[7].zyxw.x > 0.0) ? exp2(clamp(c[7].zyxw.w, -128.0, 128.0) * "
        "log2(max(c[7].zyxw.y, 0.0) + 1e-30)) : 0.0, 1.0));\n",
    };
    for (uint32_t op = 0; op < 16; ++op) {
        in.ilu_op = op;
        EXPECT_EQ(emitted(vsh_emit_ilu, in), op < 8 ? ilu[op] : "") << "ILU " << op;
    }
}

TEST(VshText, ProgramLayoutAndTheFullBuffer) {
    Instruction in;
    in.mac = 1;
    in.input = 3;
    in.a = input();
    in.mac_temp = 12, in.mac_mask = 15, in.mac_out = 13;
    in.final = true;
    auto p = std::make_unique<VshProgram>();
    decode({in}, p.get());
    const std::string text = text_of(*p);
    // Locations count the inputs in use, not their registers: v3 is the only one, so it gets
    // location 0, and unused inputs are not declared.
    EXPECT_THAT(text, HasSubstr("layout(location = 0) in vec4 in_v3;"));
    // R12 is only another name for oPos. The program writes the position through its temporary
    // although its output field, 13, means none.
    EXPECT_THAT(text, HasSubstr("    #define R12 oPos\n"));
    EXPECT_THAT(text, HasSubstr("/* --- Program body (1 instructions) --- */"));
    EXPECT_THAT(text, HasSubstr("    R12 = (v3);\n"));
    EXPECT_THAT(text, Not(HasSubstr("in_v0")));
    // A text beyond its buffer is cut off, terminated, and counts capacity - 1.
    char small[100];
    // Unlike snprintf, the result is the length kept, not the length needed. A result of capacity
    // - 1 is therefore the sign that text may have been lost.
    EXPECT_EQ(vsh_generate(*p, small, sizeof small), 99);
    EXPECT_EQ(std::string(small).size(), 99u);
}

TEST(VshText, GeneratedProgramsPassGlslang) {
    if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0) GTEST_SKIP() << "glslangValidator not installed";
    namespace fs = std::filesystem;
    const TempFolder temp("vsh_texts_");
    const fs::path dir = temp.path();
    auto p = std::make_unique<VshProgram>();
    // The second program holds one default instruction, so a program with next to nothing in its
    // body has to compile too.
    const std::vector<Instruction> programs[2] = {vsh_words::every_feature_program(), {Instruction{}}};
    for (int i = 0; i < 2; ++i) {
        decode(programs[i], p.get());
        const std::string text = text_of(*p);
        const fs::path file = dir / ("nv2a_vsh" + std::to_string(i) + ".vert");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the validator opens it. The validator picks the shader stage from the
        // .vert ending.
        std::ofstream(file) << text;
        const std::string cmd = "glslangValidator " + file.string() + " >" + (dir / "log").string() + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << text;
    }
}

}  // namespace
