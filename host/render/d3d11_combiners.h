#pragma once
// Register-combiner shaders: one pixel-shader variant per combiner configuration with its
// words compiled in (only the constant colours stay in a uniform block), their vertex shader
// and input layout, and the block of combiner constants.
#include <cstdint>

#include "host/gpu/nv2a_state.h"
#include "host/platform/gfx_device.h"

// The vertex outputs the combiner pixel shaders read, written by the combiner vertex shader
// and by the GPU vertex-program template.
#define RC_VERTEX_OUTPUTS                                \
    "out gl_PerVertex { vec4 gl_Position; };\n"          \
    "layout(location = 0) out vec4 o_c;\n"               \
    "layout(location = 1) out vec4 o_d1;\n"              \
    "layout(location = 2) out vec4 o_t0;\n"              \
    "layout(location = 3) out vec4 o_t1;\n"              \
    "layout(location = 4) out vec4 o_t2;\n"              \
    "layout(location = 5) out vec4 o_t3;\n"              \
    "layout(location = 6) out float o_fog;\n"

// The combiner constant block (uniform block binding 1, std140, 368 bytes).
struct RcConstants {
    uint32_t hdr[4];   // control word, texture-stage program, final0, final1
    uint32_t hdr2[4];  // final constants 0 and 1, 0, 0
    float fogc[4];
    float uvs[4][4];   // per stage: coordinate scale x, y; 1 when its texture resolved
    uint32_t stg[16][4];
    float bmat[4][4];  // per stage: bump matrix m00, m01, m11, m10
    float blum[4][4];  // per stage: luminance scale and offset
    uint32_t sbits[4][4];  // per stage: signed channels (bit 0 red, 1 green, 2 blue, 3 alpha), alpha kill
};
static_assert(sizeof(RcConstants) == 560);

struct RcObjects {
    gfx::Shader* vs;
    gfx::InputLayout* layout;
    gfx::Buffer* cb;
};

// Creates the vertex shader, the input layout and the constant buffer on first call.
const RcObjects& rc_init();

// The pixel shader of the state's variant, compiled on a miss; the last result stays
// available to the GPU vertex-program draw.
gfx::Shader* rc_variant_get(const CombinerState& cs);
gfx::Shader* rc_variant_last();

// The variant's prefix (placed after the #version line) and the full source (tests).
void rc_variant_prefix(const CombinerState& cs, char* out, uint32_t size);

// The text of the combiner shaders, for validation.
extern const char* const kRcVs;
extern const char* const kRcPsBody;  // after the #version line and a variant prefix

// What tests look at, and the reset of the module.
struct RcProbe {
    uint32_t variants_compiled;
};
RcProbe rc_probe();
void rc_reset();
