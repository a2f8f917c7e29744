// The fixed-function pixel stage: `ps_ffp` variants by the kinds of the bound textures (2D,
// cube, volume), their cache, the per-draw `PixelCB`, and `ffp_bind`, the first call of
// every draw.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_modules.h"
#include "host/movie/d3d8_resources.h"
#include "host/movie/ffp.h"
#include "host/movie/ffp_internal.h"
#include "host/platform/log.h"

namespace movie {
namespace {

// Generates GLSL for the pixel stage, compiles it on demand and fills the constants that steer it.
// Only the sampler kinds are baked into the text; stage operations, fog and alpha test are read
// from PixelCB at run time, so changing them needs no new shader. For each draw, ffp_bind settles
// the vertex stage, derives a signature from the bound textures, fetches the matching shader from
// the global cache and refills the buffer. The cache is emptied by ffp_pixel_cache_clear, which
// the vertex file calls at init and shutdown.
struct PixelVariant {
    uint32_t signature;
    gfx::Shader* shader;
};
struct PixelCache {
    PixelVariant entries[16];
    uint32_t count;
};
PixelCache g_pixel;

constexpr size_t kSourceBytes = 16384;

// The block's members must stay at the offsets ffp_fill_pixel writes by number: colours at 0 and
// 16, FogParams at 32, AlphaRef, AlphaFunc and PSFlags at 48, 52 and 56, StageColor at 64,
// StageAlpha at 128 and AlphaOnly at 192. The text ends inside main, which kTail closes after the
// generated texture fetches.
const char kHead[] = R"(layout(std140, binding = 2) uniform PixelCB {
    vec4 TexFactor;
    vec4 FogColor;
    vec4 FogParams;
    float AlphaRef;
    uint AlphaFunc;
    uint PSFlags;
    uint _pad0;
    uvec4 StageColor[4];
    uvec4 StageAlpha[4];
    uvec4 AlphaOnly;
};
layout(location = 0) in vec4 v_diffuse;
layout(location = 1) in vec4 v_specular;
layout(location = 2) in vec3 v_tex0;
layout(location = 3) in vec3 v_tex1;
layout(location = 4) in vec3 v_tex2;
layout(location = 5) in vec3 v_tex3;
layout(location = 6) in float v_fog;
layout(location = 7) in vec4 v_viewpos;
layout(location = 0) out vec4 o_colour;

)" FFP_FOG_FUNCTION("compute_pfog") R"(
vec4 resolve_arg(uint arg, vec4 current, vec4 texel) {
    uint which = arg & 15u;
    vec4 v = which == 0u ? v_diffuse : which == 2u ? texel : which == 3u ? TexFactor : which == 4u ? v_specular : current;
    if ((arg & 0x10u) != 0u) v = 1.0 - v;
    if ((arg & 0x20u) != 0u) v = v.aaaa;
    return v;
}

vec4 apply_op(uint op, vec4 a1, vec4 a2, float texel_alpha, float current_alpha) {
    switch (op) {
    case 0u: case 1u: case 2u: return a1;
    case 3u: return a2;
    case 4u: return a1 * a2;
    case 5u: return clamp(a1 * a2 * 2.0, 0.0, 1.0);
    case 6u: return clamp(a1 * a2 * 4.0, 0.0, 1.0);
    case 7u: return clamp(a1 + a2, 0.0, 1.0);
    case 8u: return clamp(a1 + a2 - 0.5, 0.0, 1.0);
    case 9u: return clamp((a1 + a2 - 0.5) * 2.0, 0.0, 1.0);
    case 10u: return clamp(a1 - a2, 0.0, 1.0);
    case 11u: return clamp(a1 + a2 - a1 * a2, 0.0, 1.0);
    case 12u: return mix(a2, a1, v_diffuse.a);
    case 13u: return mix(a2, a1, texel_alpha);
    case 14u: return mix(a2, a1, TexFactor.a);
    case 15u: return mix(a2, a1, current_alpha);
    case 24u: return clamp(4.0 * (a1 - 0.5) * (a2 - 0.5), 0.0, 1.0);
    default: return a1 * a2;
    }
}

// Compared in the reference's 8-bit units: an interpolated alpha carries rounding error that
// would otherwise fail equal values.
bool alpha_passes(float alpha) {
    uint a = uint(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5), ref = uint(clamp(AlphaRef, 0.0, 1.0) * 255.0 + 0.5);
    switch (AlphaFunc) {
    case 1u: return false;
    case 2u: return a < ref;
    case 3u: return a == ref;
    case 4u: return a <= ref;
    case 5u: return a > ref;
    case 6u: return a != ref;
    case 7u: return a >= ref;
    default: return true;
    }
}

void main() {
    vec4 current = v_diffuse;
    vec4 texels[4];
)";

// Each stage feeds its result to the next through current, and the first stage with colour
// operation 0 or 1 ends the cascade. Colour and alpha are both worked out before current is
// replaced, so alpha sees the previous stage's value. Operation 24 is a dot product over three
// channels, which the per-channel apply_op cannot give. Specular is added before fog so that fog
// covers it too; a fog factor of 1 leaves the colour unfogged.
const char kTail[] = R"(    for (int i = 0; i < 4; ++i) {
        uint colour_op = StageColor[i].x;
        if (colour_op == 0u || colour_op == 1u) break;
        vec4 texel = texels[i];
        vec4 c1 = resolve_arg(StageColor[i].y, current, texel);
        vec4 c2 = resolve_arg(StageColor[i].z, current, texel);
        vec4 a1 = resolve_arg(StageAlpha[i].x, current, texel);
        vec4 a2 = resolve_arg(StageAlpha[i].y, current, texel);
        vec3 colour;
        if (colour_op == 24u)
            colour = vec3(clamp(4.0 * dot(c1.rgb - 0.5, c2.rgb - 0.5), 0.0, 1.0));
        else
            colour = apply_op(colour_op, c1, c2, texel.a, current.a).rgb;
        uint alpha_op = StageColor[i].w;
        float alpha = alpha_op == 0u || alpha_op == 1u ? current.a : apply_op(alpha_op, a1, a2, texel.a, current.a).a;
        current = vec4(colour, alpha);
    }
    if ((PSFlags & 4u) != 0u) current.rgb = clamp(current.rgb + v_specular.rgb, 0.0, 1.0);
    if ((PSFlags & 2u) != 0u) current.rgb = mix(FogColor.rgb, current.rgb, v_fog);
    if ((PSFlags & 8u) != 0u) {
        float d = (PSFlags & 16u) != 0u ? length(v_viewpos.xyz) : -v_viewpos.z;
        current.rgb = mix(FogColor.rgb, current.rgb, compute_pfog(uint(FogParams.w), d));
    }
    if ((PSFlags & 1u) != 0u && !alpha_passes(current.a)) discard;
    o_colour = current;
}
)";

// Bounded appends: what does not fit is cut.
struct Text {
    char* at;
    size_t left;
    void add(const char* format, ...) {
        if (left <= 1) return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(at, left, format, args);
        va_end(args);
        if (n < 0) return;
        // vsnprintf returns the length it wanted, not what it wrote. With 10 bytes left and 25
        // characters to add, 9 are kept and left becomes 1, the terminator's byte, so later adds
        // return at once.
        const size_t used = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left - 1;
        at += used;
        left -= used;
    }
};

// Defaults for stage state types 1 to 6; index 0 is filler. Stage 0 multiplies texel by current
// and takes the texel's alpha, while later stages get colour operation 1, which ends the cascade.
uint32_t stage_default(uint32_t stage, uint32_t type) {
    static const uint32_t first[7] = {0, 4, 2, 1, 2, 2, 1}, others[7] = {0, 1, 2, 1, 1, 2, 1};
    return stage == 0 ? first[type] : others[type];
}

float colour_channel(uint32_t c, int shift) { return (c >> shift & 255) / 255.0f; }
// Unpacks alpha, red, green, blue from the high byte down into RGBA floats: 0x80FF4000 becomes
// about 1.0, 0.251, 0.0, 0.502.
void put_colour(uint8_t* cb, uint32_t offset, uint32_t c, bool alpha_one) {
    const float v[4] = {colour_channel(c, 16), colour_channel(c, 8), colour_channel(c, 0),
                        alpha_one ? 1.0f : colour_channel(c, 24)};
    std::memcpy(cb + offset, v, 16);
}
void put_u32(uint8_t* cb, uint32_t offset, uint32_t v) { std::memcpy(cb + offset, &v, 4); }
void put_f32(uint8_t* cb, uint32_t offset, float v) { std::memcpy(cb + offset, &v, 4); }
// The state already holds a float's bit pattern, so it is copied unconverted: 0x3F800000 arrives
// as 1.0. Passing it through put_f32 would turn the integer into a huge number.
void put_state_float(uint8_t* cb, uint32_t offset, uint32_t bits) { std::memcpy(cb + offset, &bits, 4); }

}  // namespace

void ffp_pixel_source(uint32_t signature, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return;
    buffer[0] = 0;
    Text t{buffer, capacity};
    t.add("#version 450\n");
    for (int s = 0; s < 4; ++s) {
        // Two bits per stage, stage 0 lowest: signature 0x09 gives a cube sampler at stage 0, a
        // volume at stage 1 and 2D at the others.
        const uint32_t kind = signature >> (2 * s) & 3;
        t.add("layout(binding = %d) uniform %s tex%d;\n", s,
              kind == 1 ? "samplerCube" : kind == 2 ? "sampler3D" : "sampler2D", s);
    }
    t.add("%s", kHead);
    for (int s = 0; s < 4; ++s) {
        const uint32_t kind = signature >> (2 * s) & 3;
        t.add("    texels[%d] = texture(tex%d, v_tex%d.%s);\n", s, s, s, kind == 1 || kind == 2 ? "xyz" : "xy");
        // An alpha-only texel is given white colour, so multiplying by it leaves the other
        // argument's colour unchanged.
        t.add("    if (AlphaOnly[%d] != 0u) texels[%d].rgb = vec3(1.0);\n", s, s);
    }
    t.add("%s", kTail);
}

gfx::Shader* ffp_pixel_shader(uint32_t signature) {
    PixelCache& c = g_pixel;
    for (uint32_t i = 0; i < c.count; ++i)
        if (c.entries[i].signature == signature) return c.entries[i].shader;
    gfx::Device* device = d3d8_d3d11_device();
    if (!device) return nullptr;
    std::unique_ptr<char[]> text(new (std::nothrow) char[kSourceBytes]);
    if (!text) return nullptr;
    ffp_pixel_source(signature, text.get(), kSourceBytes);
    char log[1024] = {};
    gfx::Shader* shader = nullptr;
    // A failed compile is not cached, so the same signature is compiled and logged again at the
    // next request.
    if (device->CreatePixelShader(text.get(), &shader, log, sizeof log) < 0) {
        LOG_ERROR(movie, "D3D8: PS compile failed (sig 0x%02X): %s", signature, log[0] ? log : "unknown");
        return nullptr;
    }
    // When full, the oldest compiled entry goes, however recently it was used, because hits do not
    // reorder the list. Eviction waits until the new compile has succeeded.
    if (c.count == 16) {
        gfx::release(c.entries[0].shader);
        std::memmove(c.entries, c.entries + 1, 15 * sizeof c.entries[0]);
        c.count = 15;
    }
    c.entries[c.count++] = {signature, shader};
    return shader;
}

void ffp_pixel_cache_clear() {
    for (uint32_t i = 0; i < g_pixel.count; ++i) gfx::safe_release(g_pixel.entries[i].shader);
    g_pixel.count = 0;
}
uint32_t ffp_pixel_cache_count() { return g_pixel.count; }
// Out of range gives 0, which is also the signature of four 2D stages, so compare the entry with
// the count first.
uint32_t ffp_pixel_cache_signature(uint32_t entry) {
    return entry < g_pixel.count ? g_pixel.entries[entry].signature : 0;
}

uint32_t ffp_signature() {
    uint32_t signature = 0;
    for (uint32_t s = 0; s < 4; ++s) {
        const D3D8Texture* t = d3d8_texture_at(s);
        // An empty stage counts as 2D, so both share a variant. A cube at stage 1 and a volume at
        // stage 2 give 4 + 32 = 0x24.
        const uint32_t kind = !t ? 0 : t->type == kTypeCubeTexture ? 1 : t->type == kTypeVolumeTexture ? 2 : 0;
        signature |= kind << (2 * s);
    }
    return signature;
}

void ffp_fill_pixel(uint8_t* cb) {
    // The mapped memory has undefined contents after a discard, and the writes below skip disabled
    // features and padding.
    std::memset(cb, 0, 208);
    const uint32_t* rs = d3d8_render_states();
    uint32_t flags = 0;
    put_colour(cb, 0, rs[60], false);
    if (rs[28]) {
        put_colour(cb, 16, rs[34], true);
        // Per-pixel fog and interpolated vertex fog exclude each other, so the shader never blends
        // the fog colour twice.
        if (rs[35]) {
            put_state_float(cb, 32, rs[36]);
            put_state_float(cb, 36, rs[37]);
            put_state_float(cb, 40, rs[38]);
            // The mode travels as a float in FogParams.w, and the shader converts it back to an
            // integer.
            put_f32(cb, 44, static_cast<float>(rs[35]));
            flags |= 8;
            if (rs[48]) flags |= 16;
        } else {
            flags |= 2;
        }
    }
    if (rs[15]) {
        put_f32(cb, 48, static_cast<float>(rs[24]) / 255.0f);
        put_u32(cb, 52, rs[25]);
        flags |= 1;
    }
    if (rs[29]) flags |= 4;
    put_u32(cb, 56, flags);
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t format = texture_format_of(d3d8_texture_at(s));
        put_u32(cb, 192 + 4 * s, format == 25 || format == 31 ? 1 : 0);
        const uint32_t* ts = d3d8_stage_states(s);
        uint32_t v[7];
        // A stored zero counts as unset and takes the stage's default.
        for (uint32_t type = 1; type <= 6; ++type) v[type] = ts[type] ? ts[type] : stage_default(s, type);
        // The alpha operation rides in the fourth slot of StageColor; StageAlpha carries only its
        // two arguments.
        const uint32_t colour[4] = {v[1], v[2], v[3], v[4]}, alpha[2] = {v[5], v[6]};
        std::memcpy(cb + 64 + 16 * s, colour, 16);
        std::memcpy(cb + 128 + 16 * s, alpha, 8);
    }
}

void ffp_bind(uint32_t v) {
    gfx::Context* context = d3d8_context();
    if (!context) return;
    // A zero return means no vertex program took the draw, so the fixed-function vertex stage is
    // bound instead.
    if (vsh_bind(v) == 0) ffp_bind_vertex(v);
    gfx::Buffer* pixel_cb = ffp_pixel_cb();
    if (!pixel_cb) return;
    gfx::Shader* shader = ffp_pixel_shader(ffp_signature());
    if (!shader) return;
    context->PSSetShader(shader);
    gfx::MappedSubresource m;
    if (context->Map(pixel_cb, gfx::MAP_WRITE_DISCARD, &m) >= 0) {
        ffp_fill_pixel(static_cast<uint8_t*>(m.data));
        context->Unmap(pixel_cb);
    }
    context->SetConstantBuffer(2, pixel_cb);
}

}  // namespace movie
