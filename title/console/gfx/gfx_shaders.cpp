// Vertex formats and vertex shaders (declarations, programs, the program slots), program
// constants with their read-back, and the pixel shader.
//
// A vertex format code has bit 0 clear; a shader handle has it set (handle 2n + 1 is the n-th
// shader created, never reused). A declaration is a list of 32-bit tokens: 0x2000000s starts
// stream s, 0x40TT00rr puts register r at the next offset of the stream with the GPU's array
// format byte TT (size << 4 | type), 0xFFFFFFFF ends it.
//
// Program blobs: the first word holds the instruction count in bits 0-15, then come the 128-bit
// instructions, four words each. This layout is an assumption of ours, to be settled against
// the title's own programs.
#include <cstring>

#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

namespace {

constexpr uint32_t kEndToken = 0xFFFFFFFF;
constexpr uint32_t kMaxTokens = 260;
constexpr uint32_t kTypeColour = 0, kTypeFloat = 2;

constexpr uint32_t kFvfPositionMask = 0x00E, kFvfXyz = 0x002, kFvfXyzRhw = 0x004, kFvfNormal = 0x010,
                   kFvfPointSize = 0x020, kFvfDiffuse = 0x040, kFvfSpecular = 0x080;
constexpr uint32_t kArrayWeight = 1, kArrayNormal = 2, kArrayDiffuse = 3, kArraySpecular = 4, kArrayPointSize = 6,
                   kArrayTexture = 9;

void place(VertexLayout& l, uint32_t array, uint32_t stream, uint32_t format_byte) {
    l.stream[array] = static_cast<uint8_t>(stream);
    l.offset[array] = l.stride[stream];
    l.format[array] = static_cast<uint8_t>(format_byte);
    l.stride[stream] = static_cast<uint16_t>(l.stride[stream] + attribute_bytes(format_byte));
}

// A declaration's layout; false for a token the library does not know.
bool layout_of_declaration(GuestVa decl, VertexLayout* out) {
    VertexLayout l;
    uint32_t stream = 0;
    for (uint32_t i = 0; i < kMaxTokens; ++i) {
        const uint32_t t = load32(decl + 4 * i);
        if (t == kEndToken) {
            l.has_diffuse = l.format[kArrayDiffuse] >> 4 != 0;
            *out = l;
            return true;
        }
        if ((t & 0xFFFFFFF0u) == 0x20000000u) {
            stream = t & 0xF;
        } else if ((t & 0xFF00FFF0u) == 0x40000000u && (t >> 16 & 0xF0)) {
            place(l, t & 0xF, stream, t >> 16 & 0xFF);
        } else {
            return false;
        }
    }
    return false;
}

void push_program(PbWriter& w, const std::vector<uint32_t>& words, uint32_t slot) {
    w.one(0x1E9C, slot);
    for (uint32_t i = 0; i < words.size(); i += 32) {
        const uint32_t n = words.size() - i < 32 ? static_cast<uint32_t>(words.size() - i) : 32;
        w.method(0x0B00, n);
        for (uint32_t k = 0; k < n; ++k) w.word(words[i + k]);
    }
}

// A program blob's words; empty (and logged) for a count past the program slots.
std::vector<uint32_t> program_of(GuestVa blob) {
    std::vector<uint32_t> words;
    const uint32_t count = load32(blob) & 0xFFFF;
    if (count == 0 || count > kProgramSlots) {
        log_once(0x50524F47, "vertex program of an instruction count the slots cannot hold:", count);
        return words;
    }
    words.resize(4 * count);
    for (uint32_t i = 0; i < words.size(); ++i) words[i] = load32(blob + 4 + 4 * i);
    return words;
}

VertexShader* shader_of(uint32_t handle) {
    DrawState& g = draw_state();
    const uint32_t n = handle >> 1;
    if (!(handle & 1) || n >= g.shaders.size() || !g.shaders[n].live) return nullptr;
    return &g.shaders[n];
}

// Takes a new layout (and program state): the groups that depend on them become dirty.
void use_layout(const VertexLayout& l, bool program, uint32_t start) {
    DrawState& g = draw_state();
    uint32_t dirty = 0;
    if (l.pretransformed != g.layout.pretransformed || program != g.program_selected ||
        (program && start != g.program_start))
        dirty |= kDirtyTransform;
    if (l.has_diffuse != g.layout.has_diffuse) dirty |= kDirtyLights;
    // The stages' matrices take as many components as each coordinate set holds.
    if (std::memcmp(l.format + 9, g.layout.format + 9, 4) != 0) dirty |= kDirtyCoordinates;
    g.layout = l;
    g.program_selected = program;
    g.program_start = start;
    if (dirty) mark_dirty(dirty);
}

void push_constants(uint32_t gpu_first, const uint32_t (*regs)[4], uint32_t count) {
    PbWriter w = pb_begin(2 + count * 4 + (count * 4 + 31) / 32);
    w.one(0x1EA4, gpu_first);
    for (uint32_t r = 0; r < count; r += 8) {
        const uint32_t n = count - r < 8 ? count - r : 8;
        w.method(0x0B80, 4 * n);
        for (uint32_t k = 0; k < n; ++k)
            for (uint32_t c = 0; c < 4; ++c) w.word(regs[r + k][c]);
    }
    pb_end(w);
}

// GPU constant of register `first` when registers first .. first + count - 1 all exist.
bool constant_range(uint32_t first_word, uint32_t count, uint32_t* gpu) {
    const int32_t first = static_cast<int32_t>(first_word);
    if (first < -96 || first >= 96 || count > static_cast<uint32_t>(96 - first)) return false;
    *gpu = static_cast<uint32_t>(first + 96);
    return true;
}

constexpr uint32_t kOwnConstantMethods[4] = {0x0A50, 0x09D0, 0x0AF0, 0x0A20};  // 56-59

}  // namespace

bool layout_of_format(uint32_t fvf, VertexLayout* out) {
    if (fvf & 1) {
        const VertexShader* s = shader_of(fvf);
        if (!s) return false;
        *out = s->layout;
        return true;
    }
    VertexLayout l;
    const uint32_t position = fvf & kFvfPositionMask;
    if (position == kFvfXyzRhw) {
        // The reciprocal w is not fetched: positions are already on the screen.
        place(l, 0, 0, 3 << 4 | kTypeFloat);
        l.stride[0] += 4;
        l.pretransformed = true;
    } else if (position) {
        place(l, 0, 0, 3 << 4 | kTypeFloat);
        const uint32_t weights = position > kFvfXyz ? (position - kFvfXyz) / 2 : 0;
        if (weights) place(l, kArrayWeight, 0, weights << 4 | kTypeFloat);
    }
    if (fvf & kFvfNormal) place(l, kArrayNormal, 0, 3 << 4 | kTypeFloat);
    if (fvf & kFvfPointSize) place(l, kArrayPointSize, 0, 1 << 4 | kTypeFloat);
    if (fvf & kFvfDiffuse) place(l, kArrayDiffuse, 0, 4 << 4 | kTypeColour);
    if (fvf & kFvfSpecular) place(l, kArraySpecular, 0, 4 << 4 | kTypeColour);
    const uint32_t sets = (fvf >> 8) & 0xF;
    for (uint32_t i = 0; i < sets; ++i) {
        static constexpr uint32_t kSizes[4] = {2, 3, 4, 1};
        const uint32_t size = kSizes[(fvf >> (16 + 2 * i)) & 3];
        if (i < 4) place(l, kArrayTexture + i, 0, size << 4 | kTypeFloat);
        else l.stride[0] = static_cast<uint16_t>(l.stride[0] + 4 * size);
    }
    l.has_diffuse = (fvf & kFvfDiffuse) != 0;
    *out = l;
    return true;
}

void note_own_constant(uint32_t gpu_register, const float v[4]) {
    DrawState& g = draw_state();
    for (uint32_t c = 0; c < 4; ++c) {
        g.own_constants[gpu_register - 56][c] = f32_bits(v[c]);
        // Programs own the register outside constant mode 0; it returns with mode 0.
        if (g.constant_mode == 0) g.constants[gpu_register][c] = f32_bits(v[c]);
    }
}

}  // namespace guest::gfx

using namespace guest::gfx;

// (vertex format or shader handle). A handle never created, or deleted, keeps the shader in use.
GUEST_FUNCTION(GfxSetVertexShader, 0x1EB260) {
    const uint32_t v = stack_arg32(0);
    DrawState& g = draw_state();
    VertexLayout l;
    if (!layout_of_format(v, &l)) {
        log_once(0x56534800, "vertex shader handle unknown, the previous shader stays:", v);
    } else {
        const VertexShader* s = (v & 1) ? shader_of(v) : nullptr;
        if (s && !s->program.empty() && g.resident != v) {
            g.resident = v;
            PbWriter w = pb_begin(2 + static_cast<uint32_t>(s->program.size()) * 33 / 32 + 1);
            push_program(w, s->program, 0);
            pb_end(w);
        }
        g.vertex_shader = v;
        use_layout(l, s && !s->program.empty(), 0);
    }
    cpu.eax = kOk;
    ret(4);
}

// (declaration, program or 0, out handle, usage) -> 0, or an error with 0 in out.
GUEST_FUNCTION(GfxCreateVertexShader, 0x1EA940) {
    const GuestVa decl = stack_arg32(0), blob = stack_arg32(1), out = stack_arg32(2);
    VertexShader s;
    cpu.eax = kErrInvalidCall;
    if (decl && layout_of_declaration(decl, &s.layout)) {
        if (blob) s.program = program_of(blob);
        if (!blob || !s.program.empty()) {
            s.live = true;
            DrawState& g = draw_state();
            g.shaders.push_back(std::move(s));
            if (out) store32(out, static_cast<uint32_t>(g.shaders.size() - 1) * 2 + 1);
            cpu.eax = kOk;
        }
    }
    if (cpu.eax != kOk && out) store32(out, 0);
    ret(16);
}

// (handle): the handle is not valid from now on; a shader in use stays in use until replaced.
GUEST_FUNCTION(GfxDeleteVertexShader, 0x1EB150) {
    if (VertexShader* s = shader_of(stack_arg32(0))) {
        if (draw_state().resident == stack_arg32(0)) draw_state().resident = 0;
        s->live = false;
        s->program.clear();
        s->program.shrink_to_fit();
    }
    cpu.eax = kOk;
    ret(4);
}

// (handle or 0). The library creates no pixel shaders: any handle but 0 means the fixed stages.
GUEST_FUNCTION(GfxSetPixelShader, 0x1F19D0) {
    const uint32_t h = stack_arg32(0);
    if (h) log_once(0x50534800, "pixel shader handle unknown, the fixed stages draw:", h);
    draw_state().pixel_shader = 0;
    mark_dirty(kDirtyCombiners);
    cpu.eax = kOk;
    ret(4);
}

// (program blob, slot): the program's instructions into the program slots from `slot`.
GUEST_FUNCTION(GfxLoadVertexProgram, 0xFE100828) {
    const GuestVa blob = stack_arg32(0);
    const uint32_t slot = stack_arg32(1);
    cpu.eax = kErrInvalidCall;
    if (blob) {
        const std::vector<uint32_t> words = program_of(blob);
        if (!words.empty() && slot + words.size() / 4 <= kProgramSlots) {
            PbWriter w = pb_begin(2 + static_cast<uint32_t>(words.size()) * 33 / 32 + 1);
            push_program(w, words, slot);
            pb_end(w);
            draw_state().resident = 0;
            cpu.eax = kOk;
        }
    }
    ret(8);
}

// (shader handle, start slot): the shader's declaration with the program loaded at `slot`
// running from there.
GUEST_FUNCTION(GfxSelectVertexProgram, 0xFE10082C) {
    const uint32_t h = stack_arg32(0), start = stack_arg32(1);
    cpu.eax = kErrInvalidCall;
    if (const VertexShader* s = shader_of(h); s && start < kProgramSlots) {
        draw_state().vertex_shader = h;
        use_layout(s->layout, true, start);
        cpu.eax = kOk;
    } else {
        log_once(0x56534801, "vertex shader handle unknown, the previous shader stays:", h);
    }
    ret(8);
}

// (mode): 0 gives the library's own constants 56-59 back to it; other modes hand every
// constant to the programs.
GUEST_FUNCTION(GfxSetShaderConstantMode, 0xFE100830) {
    DrawState& g = draw_state();
    g.constant_mode = stack_arg32(0);
    if (g.constant_mode == 0) {
        PbWriter w = pb_begin(20);
        for (uint32_t k = 0; k < 4; ++k) {
            w.method(kOwnConstantMethods[k], 4);
            for (uint32_t c = 0; c < 4; ++c) {
                w.word(g.own_constants[k][c]);
                g.constants[56 + k][c] = g.own_constants[k][c];
            }
        }
        pb_end(w);
    }
    cpu.eax = kOk;
    ret(4);
}

// (first register -96..95, data, count): four words per register; register r is GPU
// constant r + 96. Registers outside the range are left out.
GUEST_FUNCTION(GfxSetVertexShaderConstant, 0xFE100834) {
    const GuestVa data = stack_arg32(1);
    const uint32_t count = stack_arg32(2);
    DrawState& g = draw_state();
    uint32_t gpu = 0;
    cpu.eax = kErrInvalidCall;
    if (data && constant_range(stack_arg32(0), count, &gpu)) {
        for (uint32_t r = 0; r < count; ++r)
            for (uint32_t c = 0; c < 4; ++c) g.constants[gpu + r][c] = load32(data + 16 * r + 4 * c);
        if (count) push_constants(gpu, &g.constants[gpu], count);
        cpu.eax = kOk;
    }
    ret(12);
}

// (first register, out, count): what was loaded there.
GUEST_FUNCTION(GfxGetVertexShaderConstant, 0xFE100838) {
    const GuestVa out = stack_arg32(1);
    const uint32_t count = stack_arg32(2);
    const DrawState& g = draw_state();
    uint32_t gpu = 0;
    cpu.eax = kErrInvalidCall;
    if (out && constant_range(stack_arg32(0), count, &gpu)) {
        for (uint32_t r = 0; r < count; ++r)
            for (uint32_t c = 0; c < 4; ++c) store32(out + 16 * r + 4 * c, g.constants[gpu + r][c]);
        cpu.eax = kOk;
    }
    ret(12);
}
