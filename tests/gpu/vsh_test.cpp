// The vertex-program shader generator: pinned HLSL text, the GLSL dialect, and both dialects
// compiled by glslang's validator inside small templates for a set of programs.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/gpu/gpu_vs_batch.h"
#include "host/gpu/vsh_codegen.h"
#include "tests/gpu/vsh_encode.h"
#include "tests/gpu/vsh_glsl_template.h"
#include "tests/support/temp_folder.h"

using namespace vsh_test;

namespace {
// Encodes the instructions into consecutive slots from 0. Bit n of input_mask makes the generator
// fetch V[n]; the mask is passed separately and not worked out from the program, so a test can
// leave fetches out. The program must fit the batch's array, as no bound is checked.
std::unique_ptr<GpuVertexBatch> batch_of(const std::vector<Ins>& prog, uint32_t input_mask) {
    auto b = std::make_unique<GpuVertexBatch>();
    *b = GpuVertexBatch{};
    for (size_t k = 0; k < prog.size(); ++k) {
        const auto w = encode(prog[k]);
        for (int j = 0; j < 4; ++j) b->program[k][j] = w[j];
    }
    b->count = static_cast<uint32_t>(prog.size());
    b->input_mask = input_mask;
    return b;
}

// The buffer of 1 MiB is meant to hold any test program's text, so a return other than 1 counts as
// a failure. The result ends at the terminating zero.
std::string generate(const GpuVertexBatch& b, VshDialect d = VshDialect::Hlsl) {
    std::vector<char> buf(1 << 20);
    EXPECT_EQ(nv2a_vsh_generate(b, buf.data(), buf.size(), d), 1);
    return buf.data();
}

// Expected start of each generated program in HLSL. Inputs that are not fetched read as 0, 0, 0,
// 1, and the colour and texture outputs start with w = 1, so a program that leaves them unwritten
// still has a defined result. Register index 12 is the last one in R and holds the position.
const char kPreambleHlsl[] =
    "  float4 V[16]; float4 R[13]; float4 O[13]; int a0 = 0;\n"
    "  [unroll] for (int ii = 0; ii < 16; ii++) V[ii] = float4(0.0, 0.0, 0.0, 1.0);\n"
    "  [unroll] for (int ij = 0; ij < 13; ij++) { R[ij] = float4(0.0, 0.0, 0.0, 0.0); O[ij] = float4(0.0, 0.0, 0.0, "
    "0.0); }\n"
    "  O[3].w = 1.0; O[4].w = 1.0; O[9].w = 1.0; O[10].w = 1.0; O[11].w = 1.0; O[12].w = 1.0;\n";


// Mask 1 yields a single fetch, for input 0. The identity swizzle adds no suffix, and output
// address 0 is written to R[12] instead of O[0].
TEST(VshGenerator, MoveOfInputZeroToThePosition) {
    auto b = batch_of({mov_to_position()}, 1);
    EXPECT_EQ(generate(*b), std::string(kPreambleHlsl) +
                                "  V[0] = fetch(0u, vi);\n"
                                "  { // slot 0\n"
                                "    float4 m = float4(0.0, 0.0, 0.0, 0.0); float4 il = m;\n"
                                "    float4 a = V[0];\n"
                                "    m = a;\n"
                                "    R[12].xyzw = m.xyzw;\n"
                                "  }\n");
    const std::string glsl = generate(*b, VshDialect::Glsl);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(glsl.rfind("  vec4 V[16]; vec4 R[13]; vec4 O[13]; int a0 = 0;\n"
                         "  for (int ii = 0; ii < 16; ii++) V[ii] = vec4(0.0, 0.0, 0.0, 1.0);\n",
                         0),
              0u);
    EXPECT_NE(glsl.find("    vec4 a = V[0];\n    m = a;\n    R[12].xyzw = m.xyzw;\n"), std::string::npos);
}

// Add uses A and C, so no line for B may appear. Both units are active, so the ILU result goes to
// R[1] although dest is 5, and out_ilu sends it to O[9] as well.
TEST(VshGenerator, MacAndIluTogetherReadAAndCAndIluGoesToR1) {
    Ins i;
    i.mac = 3;  // add
    i.ilu = 4;  // rsq
    i.input = 3;
    i.constant = 7;
    i.a.src = 1;
    i.a.temp = 2;
    i.c.src = 3;
    i.c.sw = {0, 0, 0, 0};
    // In a write mask bit 3 is x and bit 0 is w: 0xC becomes xy, the ILU mask 0x1 becomes w and
    // the output mask 0x3 becomes zw.
    i.mac_mask = 0xC;
    i.dest = 5;
    i.ilu_mask = 0x1;
    i.out_mask = 0x3;
    i.out_reg = 1;
    i.out_addr = 9;
    i.out_ilu = 1;
    i.final = 1;
    auto b = batch_of({i}, 0);
    EXPECT_EQ(generate(*b), std::string(kPreambleHlsl) +
                                "  { // slot 0\n"
                                "    float4 m = float4(0.0, 0.0, 0.0, 0.0); float4 il = m;\n"
                                "    float4 a = R[2];\n"
                                "    float4 c = K(7).xxxx;\n"
                                "    m = a + c;\n"
                                "    il = i_rsq(c.x);\n"
                                "    R[5].xy = m.xy;\n"
                                "    R[1].w = il.w;\n"
                                "    O[9].zw = il.zw;\n"
                                "  }\n");
}

// Covers the corners of operand text: constant 200 lies outside the 192 and becomes K(0), source
// code 0 reads a constant, and temporary 14 has no register and becomes R[0]. A swizzle is left
// out only when it is the identity.
TEST(VshGenerator, OperandTexts) {
    struct Case {
        Op op;
        uint32_t constant, input, relative;
        const char* want;
    } cases[] = {
        {{3, 0, 1, {3, 2, 1, 0}}, 5, 0, 1, "-KR(5, a0).wzyx"},
        {{3, 0, 0, {0, 1, 2, 3}}, 200, 0, 0, "K(0)"},
        {{0, 0, 0, {0, 1, 2, 3}}, 9, 0, 0, "K(9)"},
        {{1, 14, 0, {0, 1, 2, 3}}, 0, 0, 0, "R[0]"},
        {{1, 12, 1, {1, 1, 1, 1}}, 0, 0, 0, "-R[12].yyyy"},
        {{2, 0, 0, {0, 1, 2, 2}}, 0, 11, 0, "V[11].xyzz"},
    };
    for (const Case& c : cases) {
        Ins i;
        i.mac = 1;
        i.a = c.op;
        i.constant = c.constant;
        i.input = c.input;
        i.rel = c.relative;
        // Each case passes through the encoder and the decoder, so the text is tested on operands
        // as they come out of real instruction words.
        const auto w = encode(i);
        const VshDecoded d = vsh_decode_instruction(w.data());
        char buf[64];
        VshText t = vsh_text(buf, sizeof buf);
        vsh_operand_text(t, d.a);
        EXPECT_STREQ(buf, c.want);
    }
}

// Five instructions each break or meet one write rule, and the checks look for text that must be
// present or absent. Searching for fragments keeps the test independent of the rest of the output.
TEST(VshGenerator, WritesFollowTheInterpreterRules) {
    Ins nop_mac_ilu;  // ILU alone writes the temporary destination
    nop_mac_ilu.ilu = 2;
    nop_mac_ilu.c.src = 1;
    nop_mac_ilu.c.temp = 6;  // split across w2 and w3
    // Mask 0x8 is x alone. As no MAC is active, the result goes to dest, R[4], and not to R[1].
    nop_mac_ilu.ilu_mask = 0x8;
    nop_mac_ilu.dest = 4;
    Ins arl;  // arl writes no temporary; dest 13 is no register
    arl.mac = 13;
    arl.a.src = 3;
    arl.mac_mask = 0xF;
    // With a full mask and a valid destination, R[3] would appear in the text if arl wrote
    // temporaries.
    arl.dest = 3;
    Ins to_constant;  // output kind 0 (constant) and an output address above 12 generate nothing
    to_constant.mac = 1;
    to_constant.mac_mask = 0xF;
    to_constant.dest = 13;
    to_constant.out_mask = 0xF;
    to_constant.out_addr = 4;
    Ins high_output = to_constant;
    high_output.out_reg = 1;
    high_output.out_addr = 13;
    high_output.final = 1;
    Ins after_final = mov_to_position();
    auto b = batch_of({nop_mac_ilu, arl, to_constant, high_output, after_final}, 0);
    const std::string text = generate(*b);
    EXPECT_NE(text.find("    float4 c = R[6];\n    il = i_rcp(c.x);\n    R[4].x = il.x;\n"), std::string::npos);
    EXPECT_NE(text.find("    a0 = (int)floor(a.x + 0.001); m = a;\n  }\n"), std::string::npos);
    EXPECT_EQ(text.find("R[3]"), std::string::npos);
    // The dot matters: the preamble declares R[13] and O[13], so the bare names occur in every
    // program. For the same reason the check on output 4 looks for the full xyzw write, because
    // the preamble sets O[4].w.
    EXPECT_EQ(text.find("R[13]."), std::string::npos);
    EXPECT_EQ(text.find("O[4].xyzw"), std::string::npos);
    EXPECT_EQ(text.find("O[13]."), std::string::npos);
    EXPECT_EQ(text.find("slot 4"), std::string::npos);  // nothing after the final instruction
    // An instruction whose writes are all dropped still gets its block, so the final one in slot 3
    // must be there.
    EXPECT_NE(text.find("slot 3"), std::string::npos);
}

TEST(VshGenerator, OverflowAndEmptyBuffers) {
    // Sixteen fetch lines make the text far longer than the small buffer.
    auto b = batch_of({mov_to_position()}, 0xFFFF);
    char small[64];
    EXPECT_EQ(nv2a_vsh_generate(*b, small, sizeof small), 0);
    // Even a failed call must leave a terminated string within the buffer.
    EXPECT_LT(std::strlen(small), sizeof small);
    EXPECT_EQ(nv2a_vsh_generate(*b, small, 0), 0);
    const std::string full = generate(*b);
    // The text plus its terminating zero fits exactly; one byte less must be reported as overflow.
    std::vector<char> exact(full.size() + 1);
    EXPECT_EQ(nv2a_vsh_generate(*b, exact.data(), exact.size()), 1);
    EXPECT_EQ(nv2a_vsh_generate(*b, exact.data(), exact.size() - 1), 0);
    // After an overflow, a later shorter append is ignored too.
    char buf[8];
    VshText t = vsh_text(buf, sizeof buf);
    vsh_text_append(t, "abc");
    // Three characters plus eight exceed the seven that fit beside the terminating zero. The whole
    // append is dropped, not cut short, and the next one is refused although it would fit, so the
    // text never has a gap.
    vsh_text_append(t, "defghijk");
    vsh_text_append(t, "d");
    EXPECT_TRUE(t.overflow);
    EXPECT_STREQ(buf, "abc");
}

// ---------------------------------------------------------------------------------------
// Compilation by glslang's validator.

const char kHlslTemplate[] = R"(ByteAddressBuffer gvs : register(t0);
float4 K(int n) { if (n < 0 || n >= 192) n = 0; return asfloat(gvs.Load4(uint(n) * 16u)); }
float4 KR(int n, int a0) { return K(n + a0); }
float4 fetch(uint attr, uint vi) {
  uint4 desc = gvs.Load4(3072u + attr * 16u);
  if (desc.w != 0u) return asfloat(gvs.Load4(3328u + attr * 16u));
  uint base = desc.x + gvs.Load(3584u + vi * 4u) * desc.y;
  uint size = (desc.z >> 8) & 15u;
  float4 v = float4(0.0, 0.0, 0.0, 1.0);
  if ((desc.z & 15u) == 0u) {
    uint c = gvs.Load(base);
    return float4((c >> 16) & 255u, (c >> 8) & 255u, c & 255u, c >> 24) / 255.0;
  }
  for (uint i = 0u; i < 4u; i++) if (i < size) v[i] = asfloat(gvs.Load(base + i * 4u));
  return v;
}
float4 m_dp3(float4 a, float4 b) { float d = dot(a.xyz, b.xyz); return float4(d, d, d, d); }
float4 m_dph(float4 a, float4 b) { float d = dot(a.xyz, b.xyz) + b.w; return float4(d, d, d, d); }
float4 m_dp4(float4 a, float4 b) { float d = dot(a, b); return float4(d, d, d, d); }
float4 m_min(float4 a, float4 b) { return (a < b) ? a : b; }
float4 m_max(float4 a, float4 b) { return (a > b) ? a : b; }
float4 m_slt(float4 a, float4 b) { return (a < b) ? 1.0 : 0.0; }
float4 m_sge(float4 a, float4 b) { return (a >= b) ? 1.0 : 0.0; }
float4 i_rcp(float x) { float r = (x == 0.0) ? asfloat(0x7F800000u) : 1.0 / x; return float4(r, r, r, r); }
float4 i_rcc(float x) {
  float f = 1.0 / x;
  if (abs(f) < 5.42101e-20) f = (f < 0.0) ? -5.42101e-20 : 5.42101e-20;
  if (abs(f) > 1.884467e19) f = (f < 0.0) ? -1.884467e19 : 1.884467e19;
  return float4(f, f, f, f);
}
float4 i_rsq(float x) { float r = 1.0 / sqrt(abs(x)); return float4(r, r, r, r); }
float4 i_exp(float x) { float f = floor(x); return float4(exp2(f), x - f, exp2(x), 1.0); }
float4 i_log(float x) {
  float a = abs(x);
  if (a == 0.0) return float4(-asfloat(0x7F800000u), 1.0, -asfloat(0x7F800000u), 1.0);
  float e = floor(log2(a));
  return float4(e, a / exp2(e), log2(a), 1.0);
}
float4 i_lit(float4 c) {
  float s = (c.x > 0.0) ? pow(max(c.y, 0.0), clamp(c.w, -127.9961, 127.9961)) : 0.0;
  return float4(1.0, max(c.x, 0.0), s, 1.0);
}
struct VsOut {
  float4 pos : SV_Position; float4 diffuse : COLOR0; float4 specular : COLOR1; float4 fog : TEXCOORD4;
  float4 t0 : TEXCOORD0; float4 t1 : TEXCOORD1; float4 t2 : TEXCOORD2; float4 t3 : TEXCOORD3;
};
VsOut main(uint vi : SV_VertexID) {
  VsOut o;
//@@BODY@@
  o.pos = R[12]; o.diffuse = saturate(O[3]); o.specular = saturate(O[4]); o.fog = O[5];
  o.t0 = O[9]; o.t1 = O[10]; o.t2 = O[11]; o.t3 = O[12];
  return o;
}
)";


// The shell finds the program on the path; its exit status 0 means it is there.
bool validator_present() {
    return std::system("command -v glslangValidator > /dev/null 2>&1") == 0;
}

// Runs the validator on `source`; returns its output on failure, "" on success.
std::string validate(const std::string& source, VshDialect d, const std::string& name) {
    const TempFolder temp("vsh_validate_");
    const std::filesystem::path dir = temp.path();
    const std::filesystem::path file = dir / (name + (d == VshDialect::Hlsl ? ".hlsl" : ".vert"));
    const std::filesystem::path log = dir / (name + ".log");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the validator opens it.
    std::ofstream(file) << source;
    // HLSL needs -D for the language, -e for the entry point and -V to build SPIR-V, whose file is
    // directed into the temporary folder. GLSL is checked without -V, under OpenGL rules, because
    // its template uses gl_VertexID, which Vulkan GLSL does not offer.
    const std::string cmd = std::string("glslangValidator ") + (d == VshDialect::Hlsl ? "-D -V -e main -S vert -o " + (dir / "out.spv").string() + " "
                                                   : std::string("-S vert ")) +
                            file.string() + " > " + log.string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(log);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The source is appended to the log so that a failure shows the shader itself. It also keeps
    // the result from being empty when the validator fails without printing anything.
    return rc == 0 ? "" : out + "\n" + source;
}

// The name also becomes part of a file name and of a shell command, so it must be a plain word.
// The owned batch makes the type movable but not copyable.
struct Program {
    const char* name;
    std::unique_ptr<GpuVertexBatch> batch;
};

std::vector<Program> programs() {
    std::vector<Program> out;
    out.push_back({"move", batch_of({mov_to_position()}, 1)});

    std::vector<Ins> macs;  // every MAC opcode, each with an operand kind of its own
    for (uint32_t op = 1; op <= 15; ++op) {
        Ins i;
        i.mac = op;
        i.input = op & 15;
        i.constant = 100 + op;
        // The three selectors are shifted by one against each other, so A, B and C never share a
        // source kind. Opcode 1, for example, gives input, constant and temporary.
        i.a.src = 1 + op % 3;
        i.a.temp = op % 13;
        i.b.src = 1 + (op + 1) % 3;
        i.b.neg = op & 1;
        i.b.sw = {op & 3, (op + 1) & 3, 2, 0};
        i.c.src = 1 + (op + 2) % 3;
        i.c.temp = 7;
        i.mac_mask = 0xF;
        i.dest = op % 13;
        // Opcode 14 takes A from a constant, as 1 + 14 % 3 is 3, so the flag brings the relative
        // form KR into the text.
        i.rel = op == 14;  // reads a0 written by the arl before it
        i.out_mask = op & 0xF;
        i.out_reg = 1;
        // Addresses above 12 generate no output write, so opcodes 13 to 15 use the position
        // instead.
        i.out_addr = op <= 12 ? op : 0;
        macs.push_back(i);
    }
    macs.back().final = 1;
    // The opcodes read inputs 1 to 15, matching the mask, which leaves out bit 0.
    out.push_back({"mac", batch_of(macs, 0xFFFE)});

    std::vector<Ins> ilus;  // every ILU opcode, alone and beside a MAC
    for (uint32_t op = 1; op <= 7; ++op) {
        // Value 4 is mad, which reads all three operands, so the ILU is compiled beside the
        // fullest MAC text.
        for (uint32_t with_mac : {0u, 4u}) {
            Ins i;
            i.ilu = op;
            i.mac = with_mac;
            i.input = 2;
            i.c.src = 2;
            i.a.src = 3;
            i.b.src = 1;
            i.ilu_mask = 0xF;
            i.mac_mask = 0x3;
            i.dest = 8;
            i.out_mask = 0xA;
            i.out_reg = 1;
            i.out_addr = 3 + op;
            i.out_ilu = 1;
            ilus.push_back(i);
        }
    }
    // None of the instructions in the loop is final, so this one ends the program. It reads input
    // 0, which with input 2 from the loop gives mask 0x5.
    Ins last = mov_to_position();
    last.input = 0;
    ilus.push_back(last);
    out.push_back({"ilu", batch_of(ilus, 0x5)});

    auto ff = std::make_unique<GpuVertexBatch>();
    *ff = GpuVertexBatch{};
    // The batch holds no instructions; the flag alone makes the generator produce text for it. The
    // mask enables inputs 0, 2, 3 and 9 to 12.
    ff->fixed_function = 1;
    ff->input_mask = 1 | 1 << 2 | 1 << 3 | 1 << 9 | 0x1C00;
    out.push_back({"fixed", std::move(ff)});
    return out;
}

// Checks that the text compiles, not what it computes: each program is generated in both dialects
// and spliced into the matching template, so a call to a helper the template lacks fails here. An
// empty string from validate means success.
TEST(VshGenerator, BothDialectsCompileWithGlslang) {
    if (!validator_present()) GTEST_SKIP() << "glslangValidator is not installed (Debian package glslang-tools)";
    for (const Program& p : programs()) {
        for (VshDialect d : {VshDialect::Hlsl, VshDialect::Glsl}) {
            SCOPED_TRACE(std::string(p.name) + (d == VshDialect::Hlsl ? " hlsl" : " glsl"));
            const std::string body = generate(*p.batch, d);
            const std::string src = splice(d == VshDialect::Hlsl ? kHlslTemplate : kVshGlslTemplate, body);
            EXPECT_EQ(validate(src, d, p.name), "");
        }
    }
}
}  // namespace
