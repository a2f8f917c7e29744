// GLSL of the back end, written with the interfaces and the arithmetic of the Direct3D pairs
// they stand for.
#include "host/render/d3d11_shaders.h"

// Screen pixels to clip space; w = 1/rhw restores perspective; depth clamped to 0..1 here
// because screen-space batches draw with the depth clip off.
const char* const kScreenVs =
    "#version 450\n" D3D11_PARAMS_BLOCK
    "layout(location = 0) in vec3 pos;\n"
    "layout(location = 1) in float rhw;\n"
    "layout(location = 2) in vec4 col;\n"
    "layout(location = 3) in vec2 uv;\n"
    "out gl_PerVertex { vec4 gl_Position; };\n"
    "layout(location = 0) out vec4 v_col;\n"
    "layout(location = 1) out vec2 v_uv;\n"
    "void main() {\n"
    "    float w = abs(rhw) > 1e-12 ? 1.0 / rhw : 1.0;\n"
    "    gl_Position = vec4((pos.x / size.x * 2.0 - 1.0) * w, (1.0 - pos.y / size.y * 2.0) * w,\n"
    "                       clamp(pos.z * zscale, 0.0, 1.0) * w, w);\n"
    "    v_col = col.bgra;  // the packed ARGB word read as bytes B, G, R, A\n"
    "    v_uv = uv * invtex;\n"
    "}\n";

// The alpha test runs on the final colour, after the texture is multiplied in, and compares whole
// numbers: alpha 0.25 becomes int(63.75 + 0.5) = 64, so aref must be on the 0 to 255 scale and
// loses any fraction. An afunc of 7 or more passes. A failing pixel is discarded, so it writes
// neither colour nor depth.
const char* const kScreenPs =
    "#version 450\n" D3D11_PARAMS_BLOCK
    "layout(binding = 0) uniform sampler2D t0;\n"
    "layout(location = 0) in vec4 v_col;\n"
    "layout(location = 1) in vec2 v_uv;\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() {\n"
    "    vec4 c = v_col;\n"
    "    if (textured == 1u) c *= texture(t0, v_uv);\n"
    "    if (atest == 1u) {\n"
    "        int a = int(c.a * 255.0 + 0.5);\n"
    "        int r = int(aref);\n"
    "        bool pass = true;\n"
    "        switch (afunc) {\n"
    "        case 0u: pass = false; break;\n"
    "        case 1u: pass = a < r; break;\n"
    "        case 2u: pass = a == r; break;\n"
    "        case 3u: pass = a <= r; break;\n"
    "        case 4u: pass = a > r; break;\n"
    "        case 5u: pass = a != r; break;\n"
    "        case 6u: pass = a >= r; break;\n"
    "        default: break;\n"
    "        }\n"
    "        if (!pass) discard;\n"
    "    }\n"
    "    o = c;\n"
    "}\n";

// One triangle covering the viewport; texture coordinate (0, 0) at the top left.
const char* const kBlitVs =
    "#version 450\n"
    "out gl_PerVertex { vec4 gl_Position; };\n"
    "layout(location = 0) out vec2 v_uv;\n"
    "void main() {\n"
    "    vec2 q = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
    "    v_uv = q;\n"
    "    gl_Position = vec4(2.0 * q.x - 1.0, 1.0 - 2.0 * q.y, 0.0, 1.0);\n"
    "}\n";

// The averaging comes from the linear sampler that blit_init creates, not from this text. At scale
// 2 the centre of target pixel 0 lies at source position 1.0, on the corner shared by four texels,
// so one fetch weighs those four equally.
const char* const kBlitPs =
    "#version 450\n"
    "layout(binding = 0) uniform sampler2D t0;\n"
    "layout(location = 0) in vec2 v_uv;\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() { o = texture(t0, v_uv); }\n";

// Lists the fixed shaders, which compile as they stand; kGvsTemplate is not among them because it
// needs a body first. count must not be null.
const GlslSource* d3d11_glsl_sources(uint32_t* count) {
    // Static, because the caller gets a pointer to this array and not a copy.
    static const GlslSource sources[] = {
        {"screen_vs", "vert", kScreenVs},
        {"screen_ps", "frag", kScreenPs},
        {"blit_vs", "vert", kBlitVs},
        {"blit_ps", "frag", kBlitPs},
    };
    *count = sizeof sources / sizeof sources[0];
    return sources;
}
