#pragma once
// The back end's GLSL 4.50 shaders: the screen-space vertex pair that draws every batch and
// the blit pair that reduces scaled targets.
#include <cstdint>

struct GlslSource {
    const char* name;
    const char* stage;  // glslang's stage name: "vert" or "frag"
    const char* text;
};

// The GLSL of Params, the constant buffer of every draw (binding 0).
#define D3D11_PARAMS_BLOCK                                                                    \
    "layout(std140, binding = 0) uniform Params {\n"                                          \
    "    vec2 size; float zscale; float aref;\n"                                              \
    "    uint atest; uint afunc; uint textured; uint pad;\n"                                  \
    "    vec2 invtex; vec2 pad2;\n"                                                           \
    "};\n"

extern const char* const kScreenVs;
extern const char* const kScreenPs;
extern const char* const kBlitVs;
extern const char* const kBlitPs;

// Every shader of the back end, for validation.
const GlslSource* d3d11_glsl_sources(uint32_t* count);

// Params, the constant buffer of every draw (uniform block binding 0, std140).
struct D3d11Params {
    float size[2];
    float zscale;
    float aref;
    uint32_t atest, afunc, textured, pad;
    float invtex[2];
    float pad2[2];
};
static_assert(sizeof(D3d11Params) == 48);
