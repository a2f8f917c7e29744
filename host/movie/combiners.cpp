// Register combiners as GLSL pixel shaders. The generated text follows the combiner's own
// order: registers initialised, each stage's RGB and alpha halves, the final combiner, fog and
// the alpha test.
#include "host/movie/combiners.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_modules.h"
#include "host/movie/d3d8_resources.h"
#include "host/platform/log.h"

namespace movie {
namespace {

// Turns the pixel-shader handle and render states into a bound shader and its uniform block.
// combiner_bind is the per-draw entry: when the state is dirty it decodes a key, looks it up in
// the slot table and, on a miss, generates GLSL, which is compiled unless an equal text already
// was. Everything shared sits in `g`, including the last slot used, so a bind with clean state
// skips decoding and hashing. combiner_init must succeed before a bind has any effect, and a
// change to the combiner words must be reported through combiner_mark_dirty.
constexpr uint32_t kSlots = 128, kTexts = 256;
// Includes the terminator: a program of 16383 characters fits, one of 16384 is refused by Writer.
constexpr size_t kTextBytes = 16384;
// The std140 size of the block that combiner_generate declares: two arrays of eight vec4 (256),
// three vec4 (48), four scalars (16) and one uvec4 (16). fill_cb writes by fixed offsets, so the
// declaration, this size and those offsets change together.
constexpr uint32_t kCbBytes = 336;
// The uniform-block binding of `CombinerCB`: apart from the fixed-function stages' blocks.
constexpr uint32_t kCbBinding = 4;

// One entry of the key cache. Several slots may point at one shader when their texts are equal,
// which is why ownership is recorded per slot.
struct Slot {
    bool used;
    uint32_t hash;
    CombinerKey key;
    gfx::Shader* shader;
    uint32_t last_use;
    bool owns;  // false: the text cache holds the shader
};
// One compiled program, kept until combiner_shutdown. The text is a malloc copy, and the entry
// holds the shader for all the slots that borrow it.
struct Text {
    uint32_t hash;
    size_t length;
    char* text;
    gfx::Shader* shader;
};
// `last` points into `slots` and is null when the current key has no known slot. `uses` counts
// successful binds and is the clock behind `last_use`.
struct CombinerState {
    Slot slots[kSlots];
    Text texts[kTexts];
    uint32_t text_count;
    CombinerKey key;
    bool dirty;
    uint32_t handle;
    uint32_t uses;
    Slot* last;
    gfx::Buffer* cb;
    uint32_t compiled, reused;
};
// Allocated once and never deleted, so no destructor runs on it at process exit; the GPU objects
// are released by combiner_shutdown.
CombinerState& g = *new CombinerState{};

// FNV-1a over raw bytes. Both caches use it only to reject quickly; a memcmp settles equality, so
// a collision costs time and not correctness.
uint32_t fnv1a(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// Bits 0-3 are the register, bit 4 the alpha replicate flag, bits 5-7 the mapping. For example
// 0x3D gives register 13, replicate 1, mapping 1, which in an RGB half becomes "max(1.0 -
// r_r1.aaa, 0.0)".
CombinerInput split_input(uint32_t byte) { return {byte & 15, byte >> 4 & 1, byte >> 5 & 7}; }
CombinerOutput split_output(uint32_t w) {
    return {w & 15, w >> 4 & 15, w >> 8 & 15, w >> 13 & 1, w >> 12 & 1, w >> 14 & 1, w >> 15 & 7};
}

// The environment is read once, at the first compile, so later changes have no effect. Only a
// value starting with '0' turns the cache off; an unset variable leaves v[0] zero, which is not
// the character '0', and the cache stays on.
bool text_cache_on() {
    static const bool on = [] {
        char v[4] = {};
        if (const char* e = std::getenv("ZUZAZE_PS_TEXT_CACHE")) std::strncpy(v, e, sizeof v - 1);
        return v[0] != '0';
    }();
    return on;
}

// Bounded text: every piece must fit, else the whole is refused.
struct Writer {
    char* buffer;
    size_t capacity, length;
    bool ok;
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        // A failure sticks: later pieces are dropped, so callers can add freely and test `ok` once
        // at the end.
        if (!ok) return;
        va_list a;
        va_start(a, fmt);
        const int n = std::vsnprintf(buffer + length, capacity - length, fmt, a);
        va_end(a);
        // vsnprintf returns the length it wanted, without the terminator. With 4 bytes left, a
        // piece of 3 fits and one of 4 is refused, which keeps `length` below `capacity`.
        if (n < 0 || static_cast<size_t>(n) >= capacity - length) {
            ok = false;
            return;
        }
        length += static_cast<size_t>(n);
    }
};

// Unpacks 0xAARRGGBB into r, g, b, a order: 0x80FF0000 becomes 1.0, 0.0, 0.0, 0.502.
void colour_to_floats(uint32_t c, float* out) {
    out[0] = static_cast<float>(c >> 16 & 255) / 255.0f;
    out[1] = static_cast<float>(c >> 8 & 255) / 255.0f;
    out[2] = static_cast<float>(c & 255) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// Stage constants come from the key, so they change only after a dirty rebuild; the fog,
// alpha-test and texture-format values are read live at each bind and need no dirty mark.
void fill_cb(uint8_t* cb, const CombinerKey& k, const uint32_t* rs) {
    std::memset(cb, 0, kCbBytes);
    auto put_u32 = [cb](uint32_t off, uint32_t v) { std::memcpy(cb + off, &v, 4); };
    float f[4];
    for (int s = 0; s < 8; ++s) {
        colour_to_floats(k.c0[s], f);
        std::memcpy(cb + 16 * s, f, 16);
        colour_to_floats(k.c1[s], f);
        std::memcpy(cb + 128 + 16 * s, f, 16);
    }
    colour_to_floats(k.final_c0, f);
    std::memcpy(cb + 256, f, 16);
    colour_to_floats(k.final_c1, f);
    std::memcpy(cb + 272, f, 16);
    colour_to_floats(rs[34], f);
    std::memcpy(cb + 288, f, 16);
    // The reference is scaled to the shader's 0..1 alpha range: 128 becomes about 0.502.
    const float ref = static_cast<float>(rs[24]) / 255.0f;
    std::memcpy(cb + 304, &ref, 4);
    put_u32(308, rs[25]);
    put_u32(312, rs[15] ? 1 : 0);
    put_u32(316, rs[28] ? 1 : 0);
    // One flag per texture unit, matching alpha_only[t] in the shader, which then replaces the
    // sampled rgb with white. Being a uniform, it lets a texture change format without a new
    // program.
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t format = texture_format_of(d3d8_texture_at(s));
        put_u32(320 + 4 * s, format == 25 || format == 31 ? 1 : 0);
    }
}

// A borrowed shader must not be released here, since the text cache and perhaps other slots still
// use it. The reset also clears `used`, making the slot free.
void release_slot(Slot& s) {
    if (s.owns) gfx::safe_release(s.shader);
    s = Slot{};
}

gfx::Shader* compile(const CombinerKey& key, bool* cached);

// The slot is written only after the compile succeeds, so a failure leaves it as it was. A shader
// the text cache did not take is owned by the slot.
Slot* fill_slot(Slot& s, uint32_t h, const CombinerKey& key) {
    bool cached = false;
    gfx::Shader* shader = compile(key, &cached);
    if (!shader) return nullptr;
    s = Slot{true, h, key, shader, g.uses, !cached};
    g.last = &s;
    return &s;
}

// Declares one local per input. Callers rely on all inputs being copied before write_outputs
// assigns a register, so a stage may read and overwrite the same one.
void write_inputs(Writer& w, const CombinerInput* in, const char* const* names, const char* type, const char* part,
                  uint32_t stage, int count) {
    char expr[128];
    for (int i = 0; i < count; ++i) {
        if (!combiner_input_expr(in[i], part, stage, expr, sizeof expr)) w.ok = false;
        w.add("        %s %s = %s;\n", type, names[i], expr);
    }
}

// Destination 0 discards the result. Assignments run in the order AB, CD, sum, so when two share a
// destination the later one stands.
void write_outputs(Writer& w, const CombinerOutput& o, const char* component, const char* const* results) {
    const uint32_t dests[3] = {o.ab_dest, o.cd_dest, o.sum_dest};
    for (int i = 0; i < 3; ++i)
        if (dests[i])
            w.add("        %s%s = %s%s%s;\n", combiner_register_name(dests[i]), component, combiner_scale_prefix(o.op),
                  results[i], combiner_scale_suffix(o.op));
}

}  // namespace

const char* combiner_register_name(uint32_t reg) {
    static const char* const kNames[16] = {"r_zero", "r_c0", "r_c1", "r_fog", "r_v0", "r_v1", "r_zero", "r_zero",
                                           "r_t0",   "r_t1", "r_t2", "r_t3",  "r_r0", "r_r1", "r_ef",   "r_v1r0sum"};
    return reg < 16 ? kNames[reg] : "r_zero";
}

// Pairs with combiner_scale_suffix around a result; both tables must keep balanced parentheses per
// index. Op 3 gives "((ab_rgb - 0.5) * 2.0)".
const char* combiner_scale_prefix(uint32_t op) {
    static const char* const k[8] = {"", "(", "(", "((", "(", "(", "", ""};
    return k[op & 7];
}

const char* combiner_scale_suffix(uint32_t op) {
    static const char* const k[8] = {"", " - 0.5)", " * 2.0)", " - 0.5) * 2.0)", " * 4.0)", " * 0.5)", "", ""};
    return k[op & 7];
}

// Builds the operand first, then wraps it in the mapping's format. A replicated alpha becomes
// ".aaa" in an RGB half so the expression keeps its vec3 type.
bool combiner_input_expr(const CombinerInput& in, const char* part, uint32_t stage, char* out, size_t capacity) {
    char operand[48];
    const bool rgb = std::strcmp(part, ".rgb") == 0;
    const char* component = in.alpha_replicate ? (rgb ? ".aaa" : ".a") : part;
    // Registers 1 and 2 read the uniform arrays directly at the given stage: register 2 in stage 3
    // gives "c1[3]".
    if (in.reg == 1 || in.reg == 2)
        std::snprintf(operand, sizeof operand, "%s[%u]%s", in.reg == 1 ? "c0" : "c1", stage, component);
    else
        std::snprintf(operand, sizeof operand, "%s%s", combiner_register_name(in.reg), component);
    static const char* const kMappings[8] = {"max(%s, 0.0)",          "max(1.0 - %s, 0.0)",
                                             "(2.0 * max(%s, 0.0) - 1.0)", "(1.0 - 2.0 * max(%s, 0.0))",
                                             "(max(%s, 0.0) - 0.5)",  "(0.5 - max(%s, 0.0))",
                                             "%s",                    "(-%s)"};
    const int n = std::snprintf(out, capacity, kMappings[in.mapping & 7], operand);
    return n >= 0 && static_cast<size_t>(n) < capacity;
}

// The low four bits give the stage count, clamped to 1..8, and each nibble from bit 8 up gives a
// texture mode. Handle 0x00330002 means two stages, modes 0 for textures 0 and 1, and mode 3 for
// textures 2 and 3.
void combiner_build_key(uint32_t handle, const uint32_t* rs, CombinerKey* key) {
    std::memset(key, 0, sizeof *key);
    uint32_t count = handle & 15;
    key->stage_count = count == 0 ? 1 : count > 8 ? 8 : count;
    for (int t = 0; t < 4; ++t) key->texture_modes[t] = handle >> (8 + 4 * t) & 15;
    key->handle_high = handle >> 24;
    // Must follow the stage count, which the decoder reads to choose the last stage's constants.
    combiner_decode_states(rs, key);
}

// Reads render states up to index 250. All eight stages are decoded even when fewer run, so
// leftovers in idle stages make a different key, though the generated text, and so the shader, can
// still be the same.
void combiner_decode_states(const uint32_t* rs, CombinerKey* key) {
    for (int s = 0; s < 8; ++s) {
        CombinerStage& st = key->stages[s];
        for (int i = 0; i < 4; ++i) {
            st.rgb[i] = split_input(rs[210 + s] >> (8 * i) & 255);
            st.alpha[i] = split_input(rs[200 + s] >> (8 * i) & 255);
        }
        st.rgb_out = split_output(rs[218 + s]);
        st.alpha_out = split_output(rs[226 + s]);
        key->c0[s] = rs[235 + s];
        key->c1[s] = rs[243 + s];
    }
    for (int i = 0; i < 4; ++i) key->final_inputs[i] = split_input(rs[208] >> (8 * i) & 255);
    // Only three bytes of this word are used: the first two become the E and F factors, the third
    // the final alpha.
    for (int i = 0; i < 3; ++i) key->final_inputs[4 + i] = split_input(rs[209] >> (8 * i) & 255);
    const uint32_t last = key->stage_count >= 1 ? key->stage_count - 1 : 0;
    key->final_c0 = key->c0[last];
    key->final_c1 = key->c1[last];
}

// The text depends on the stage count, texture modes, stage words and final inputs alone.
// Constants stay in the uniform block, and putting one into the text would cost a compile for each
// new value.
int combiner_generate(const CombinerKey& k, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return -1;
    Writer w{buffer, capacity, 0, true};
    buffer[0] = 0;
    w.add("#version 450\n");
    for (int t = 0; t < 4; ++t) {
        const uint32_t m = k.texture_modes[t];
        // Mode 3 declares no sampler, and the matching register below is set to zero, so no
        // texture is fetched for that unit.
        if (m == 3) continue;
        w.add("layout(binding = %d) uniform %s tex%d;\n", t, m == 2 ? "samplerCube" : m == 1 ? "sampler3D" : "sampler2D",
              t);
    }
    w.add("\nlayout(std140, binding = %u) uniform CombinerCB {\n"
          "    vec4 c0[8];\n    vec4 c1[8];\n    vec4 fc0;\n    vec4 fc1;\n    vec4 fog_color;\n"
          "    float alpha_ref;\n    uint alpha_func;\n    uint alpha_test_enable;\n    uint fog_enable;\n"
          "    uvec4 alpha_only;\n};\n",
          kCbBinding);
    w.add("layout(location = 0) in vec4 color0;\nlayout(location = 1) in vec4 color1;\n");
    for (int t = 0; t < 4; ++t) w.add("layout(location = %d) in vec3 tc%d;\n", 2 + t, t);
    w.add("layout(location = 0) out vec4 o_result;\n\n");
    w.add("void main() {\n    /* Register file initialization */\n"
          "    vec4 r_zero = vec4(0.0, 0.0, 0.0, 0.0);\n    vec4 r_c0 = c0[0];\n    vec4 r_c1 = c1[0];\n"
          "    vec4 r_fog = fog_color;\n    vec4 r_v0 = color0;\n    vec4 r_v1 = color1;\n");
    for (int t = 0; t < 4; ++t) {
        const uint32_t m = k.texture_modes[t];
        if (m == 3) {
            w.add("    vec4 r_t%d = vec4(0.0, 0.0, 0.0, 0.0);\n", t);
            continue;
        }
        w.add("    vec4 r_t%d = texture(tex%d, tc%d%s);\n", t, t, t, m == 1 || m == 2 ? "" : ".xy");
        w.add("    if (alpha_only[%d] != 0u) r_t%d.rgb = vec3(1.0);\n", t, t);
    }
    // Has to come after the texture fetches, because r_r0 starts as a copy of r_t0.
    w.add("    vec4 r_r0 = r_t0;\n    vec4 r_r1 = vec4(0.0, 0.0, 0.0, 0.0);\n"
          "    vec4 r_ef = vec4(0.0, 0.0, 0.0, 0.0);\n    vec4 r_v1r0sum = vec4(0.0, 0.0, 0.0, 0.0);\n\n");
    static const char* const kRgbNames[4] = {"a_rgb", "b_rgb", "c_rgb", "d_rgb"};
    static const char* const kAlphaNames[4] = {"a_a", "b_a", "c_a", "d_a"};
    static const char* const kRgbResults[3] = {"ab_rgb", "cd_rgb", "sum_rgb"};
    static const char* const kAlphaResults[3] = {"ab_a", "cd_a", "sum_a"};
    for (uint32_t s = 0; s < k.stage_count; ++s) {
        const CombinerStage& st = k.stages[s];
        // Each half gets its own braces so the same local names can be declared again in the next
        // stage.
        w.add("    /* ---- Stage %u ---- */\n    r_c0 = c0[%u];\n    r_c1 = c1[%u];\n    {\n", s, s, s);
        write_inputs(w, st.rgb, kRgbNames, "vec3", ".rgb", s, 4);
        w.add(st.rgb_out.ab_dot ? "        vec3 ab_rgb = vec3(dot(a_rgb, b_rgb), dot(a_rgb, b_rgb), dot(a_rgb, b_rgb));\n"
                                : "        vec3 ab_rgb = a_rgb * b_rgb;\n");
        w.add(st.rgb_out.cd_dot ? "        vec3 cd_rgb = vec3(dot(c_rgb, d_rgb), dot(c_rgb, d_rgb), dot(c_rgb, d_rgb));\n"
                                : "        vec3 cd_rgb = c_rgb * d_rgb;\n");
        w.add(st.rgb_out.mux ? "        vec3 sum_rgb = (r_r0.a >= 0.5) ? ab_rgb : cd_rgb;\n"
                             : "        vec3 sum_rgb = ab_rgb + cd_rgb;\n");
        write_outputs(w, st.rgb_out, ".rgb", kRgbResults);
        w.add("    }\n    {\n");
        // The RGB half has already written, but only .rgb components, and this half reads only .a,
        // so both halves see the register values from before the stage.
        write_inputs(w, st.alpha, kAlphaNames, "float", ".a", s, 4);
        w.add("        float ab_a = a_a * b_a;\n        float cd_a = c_a * d_a;\n");
        w.add(st.alpha_out.mux ? "        float sum_a = (r_r0.a >= 0.5) ? ab_a : cd_a;\n"
                               : "        float sum_a = ab_a + cd_a;\n");
        write_outputs(w, st.alpha_out, ".a", kAlphaResults);
        w.add("    }\n");
    }
    const uint32_t fs = k.stage_count >= 1 ? k.stage_count - 1 : 0;
    char rgb[128], alpha[128];
    // The E*F product and the clamped v1+r0 sum are computed first, since inputs A to D and the
    // alpha input may name registers 14 and 15, which hold them.
    w.add("    /* ---- Final Combiner ---- */\n    {\n");
    for (int i = 0; i < 2; ++i) {
        if (!combiner_input_expr(k.final_inputs[4 + i], ".rgb", fs, rgb, sizeof rgb) ||
            !combiner_input_expr(k.final_inputs[4 + i], ".a", fs, alpha, sizeof alpha))
            w.ok = false;
        w.add("        vec4 %s = vec4(%s, %s);\n", i ? "f_val" : "e_val", rgb, alpha);
    }
    w.add("        r_ef = e_val * f_val;\n    }\n    r_v1r0sum = clamp(r_v1 + r_r0, 0.0, 1.0);\n\n");
    w.add("    vec4 result;\n    {\n");
    static const char* const kFinal[4] = {"fc_a", "fc_b", "fc_c", "fc_d"};
    write_inputs(w, k.final_inputs, kFinal, "vec3", ".rgb", fs, 4);
    // A blends between B and C, and D is added: A = 1 gives D + B, A = 0 gives D + C.
    w.add("        result.rgb = clamp(fc_d + fc_a * fc_b + (1.0 - fc_a) * fc_c, 0.0, 1.0);\n");
    if (!combiner_input_expr(k.final_inputs[6], ".a", fs, alpha, sizeof alpha)) w.ok = false;
    w.add("        result.a = %s;\n    }\n", alpha);
    // Fog touches rgb only, so the alpha test that follows sees the combiner's own alpha.
    w.add("    if (fog_enable != 0u) result.rgb = mix(fog_color.rgb, result.rgb, r_fog.a);\n");
    // Functions 1 to 7 are tested explicitly; with another value, such as 8, alpha_pass stays true
    // and the pixel is kept.
    w.add("    if (alpha_test_enable != 0u) {\n        bool alpha_pass = true;\n"
          "        if (alpha_func == 1u) alpha_pass = false;\n"
          "        else if (alpha_func == 2u) alpha_pass = result.a < alpha_ref;\n"
          "        else if (alpha_func == 3u) alpha_pass = result.a == alpha_ref;\n"
          "        else if (alpha_func == 4u) alpha_pass = result.a <= alpha_ref;\n"
          "        else if (alpha_func == 5u) alpha_pass = result.a > alpha_ref;\n"
          "        else if (alpha_func == 6u) alpha_pass = result.a != alpha_ref;\n"
          "        else if (alpha_func == 7u) alpha_pass = result.a >= alpha_ref;\n"
          "        if (!alpha_pass) discard;\n    }\n");
    w.add("    o_result = result;\n}\n");
    return w.ok ? static_cast<int>(w.length) : -1;
}

namespace {

// The shader of a key's text: one already compiled from an equal text, else a new one;
// `cached` tells whether the text cache holds it.
gfx::Shader* compile(const CombinerKey& key, bool* cached) {
    *cached = false;
    std::unique_ptr<char[]> text(new (std::nothrow) char[kTextBytes]);
    if (!text) return nullptr;
    const int n = combiner_generate(key, text.get(), kTextBytes);
    if (n < 0) {
        LOG_ERROR(movie, "NV2A combiners: shader text generation failed (buffer overflow)");
        return nullptr;
    }
    const size_t length = static_cast<size_t>(n);
    const bool cache = text_cache_on();
    // Hashing is skipped when the cache is off, as the value is then neither compared nor stored.
    const uint32_t h = cache ? fnv1a(text.get(), length) : 0;
    if (cache)
        for (uint32_t i = 0; i < g.text_count; ++i) {
            Text& t = g.texts[i];
            if (t.hash == h && t.length == length && std::memcmp(t.text, text.get(), length) == 0) {
                *cached = true;
                ++g.reused;
                return t.shader;
            }
        }
    gfx::Device* device = d3d8_d3d11_device();
    if (!device) return nullptr;
    char log[2048] = {};
    gfx::Shader* shader = nullptr;
    if (const HRESULT hr = device->CreatePixelShader(text.get(), &shader, log, sizeof log); hr < 0 || !shader) {
        LOG_ERROR(movie, "NV2A combiners: shader compile failed: %s", log[0] ? log : "unknown error");
        LOG_INFO(movie, "--- Generated shader ---\n%s\n--- End shader ---", text.get());
        return nullptr;
    }
    ++g.compiled;
    // Entries are never evicted. Once the table is full, or if the copy cannot be allocated,
    // `cached` stays false and the shader belongs to its slot, to be released with it.
    if (cache && g.text_count < kTexts) {
        if (char* copy = static_cast<char*>(std::malloc(length + 1))) {
            std::memcpy(copy, text.get(), length + 1);
            g.texts[g.text_count++] = Text{h, length, copy, shader};
            *cached = true;
        }
    }
    LOG_INFO(movie, "NV2A combiners: compiled pixel shader %u; %u states reused an already compiled text",
                 g.compiled, g.reused);
    return shader;
}

}  // namespace

// Linear probing from the hash, wrapping with a mask, which needs kSlots to be a power of two: a
// hash ending in 127 tries slots 127, 0, 1 and so on. The first free slot ends the search and
// receives the new key. Comparing keys as bytes works because they consist of uint32_t fields
// without padding.
gfx::Shader* combiner_lookup(const CombinerKey& key) {
    const uint32_t h = fnv1a(&key, sizeof key);
    for (uint32_t i = 0; i < kSlots; ++i) {
        Slot& s = g.slots[(h + i) & (kSlots - 1)];
        if (!s.used) {
            Slot* made = fill_slot(s, h, key);
            return made ? made->shader : nullptr;
        }
        if (s.hash == h && std::memcmp(&s.key, &key, sizeof key) == 0) {
            s.last_use = g.uses;
            g.last = &s;
            return s.shader;
        }
    }
    // Reached only when all slots are taken by other keys. The smallest `last_use` loses, and on a
    // tie the lowest index.
    Slot* victim = &g.slots[0];
    for (Slot& s : g.slots)
        if (s.last_use < victim->last_use) victim = &s;
    release_slot(*victim);
    // Cleared before the refill: if the compile fails, `last` would otherwise point at an emptied
    // slot and combiner_bind would take its null shader without a new lookup.
    if (g.last == victim) g.last = nullptr;
    Slot* made = fill_slot(*victim, h, key);
    return made ? made->shader : nullptr;
}

HRESULT combiner_init() {
    for (Slot& s : g.slots) release_slot(s);
    std::memset(&g.key, 0, sizeof g.key);
    g.dirty = true;
    g.handle = 0;
    g.uses = 0;
    g.last = nullptr;
    gfx::Device* device = d3d8_d3d11_device();
    if (!device) return E_FAIL;
    if (const HRESULT hr = create_dynamic_constant_buffer(device, kCbBytes, &g.cb); hr < 0) {
        LOG_ERROR(movie, "NV2A combiners: Failed to create constant buffer: 0x%08lX",
                     static_cast<unsigned long>(static_cast<uint32_t>(hr)));
        return hr;
    }
    LOG_INFO(movie, "NV2A combiners: Initialized (cache size=%d)", static_cast<int>(kSlots));
    return S_OK;
}

// Slots go first, releasing the shaders they own and dropping borrowed pointers; each cached
// shader is then released once, through its text entry.
void combiner_shutdown() {
    for (Slot& s : g.slots) release_slot(s);
    g.last = nullptr;
    for (uint32_t i = 0; i < g.text_count; ++i) {
        gfx::safe_release(g.texts[i].shader);
        std::free(g.texts[i].text);
        g.texts[i] = Text{};
    }
    g.text_count = 0;
    gfx::safe_release(g.cb);
    LOG_INFO(movie, "NV2A combiners: Shut down");
}

// Needed after a change to the combiner words or stage constants under an unchanged handle;
// otherwise combiner_bind goes on using the old key.
void combiner_mark_dirty() { g.dirty = true; }

void combiner_set_pixel_shader(uint32_t handle) {
    if (handle != g.handle) g.dirty = true;
    g.handle = handle;
}

// Handle 0 means no combiner program, and the call then leaves the current pixel shader alone.
void combiner_bind() {
    gfx::Context* c = d3d8_context();
    if (g.handle == 0 || !c || !g.cb) return;
    gfx::Shader* shader = nullptr;
    if (g.dirty) {
        combiner_build_key(g.handle, d3d8_render_states(), &g.key);
        g.dirty = false;
        // Forgotten before the lookup so that, if it fails, the next bind finds no last slot and
        // tries the same key again.
        g.last = nullptr;
        shader = combiner_lookup(g.key);
    } else if (g.last) {
        g.last->last_use = g.uses;
        shader = g.last->shader;
    } else {
        shader = combiner_lookup(g.key);
    }
    if (!shader) {
        LOG_ERROR(movie, "NV2A combiners: Failed to get shader, falling back to FFP");
        return;
    }
    c->PSSetShader(shader);
    gfx::MappedSubresource m;
    // A discard map gives no guarantee about the old contents, so fill_cb rewrites the whole block
    // at each bind.
    if (c->Map(g.cb, gfx::MAP_WRITE_DISCARD, &m) >= 0) {
        fill_cb(static_cast<uint8_t*>(m.data), g.key, d3d8_render_states());
        c->Unmap(g.cb);
    }
    c->SetConstantBuffer(kCbBinding, g.cb);
    // Advanced only on a completed bind, so failed ones do not age the cached slots.
    ++g.uses;
}

uint32_t combiner_compiled_count() { return g.compiled; }
uint32_t combiner_reused_count() { return g.reused; }
// Scans the whole table rather than probing, and leaves `last_use` untouched, so asking does not
// alter which slot is replaced next.
int combiner_slot_of(const CombinerKey& key) {
    for (uint32_t i = 0; i < kSlots; ++i)
        if (g.slots[i].used && std::memcmp(&g.slots[i].key, &key, sizeof key) == 0) return static_cast<int>(i);
    return -1;
}

}  // namespace movie
