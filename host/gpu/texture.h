#pragma once
// Texture sampling for the software rasteriser: texel fetch in the NV2A's own formats straight
// from guest memory (swizzled and linear colour formats, 8-bit palettes, DXT1/3/5 blocks, YUV
// 4:2:2), the address modes, three samplers and the texture-stage fetch of the register
// combiner path.
//
// Every function may run on the push-buffer thread and the raster workers at once; the only
// mutable state (the DXT block cache) is per thread.
//
// The samplers that read a stage of the executor's state (by its number, or stage 0) have an
// overload reading the stage a TextureStageState describes instead: a draw held while later
// draws change the executor's stages is shaded under the copy taken when it was issued.
#include <cstdint>

#include "host/gpu/nv2a_state.h"
#include "host/gpu/texture_shadow.h"

// Filter switches, read at the first use after each hand-in: ZUZAZE_TEX_BILINEAR (on unless
// exactly "0"), ZUZAZE_TEX_ANISO (16 for values >= 16, 8 for 8..15, otherwise 0 = off).
struct TextureSwitches {
    bool bilinear = false;
    int aniso = 0;
};
const TextureSwitches& texture_switches();
int texture_aniso_level(const char* value);

// Address modes of SET_TEXTURE_ADDRESS.
enum : uint32_t { kTexWrap = 1, kTexMirror = 2, kTexBorder = 4 };

// Reduces a coordinate by its address mode against its size (0 for a size of 0).
int texture_address_reduce(int c, uint32_t mode, uint32_t size);

// Texel (x, y) of a texture described by `t`, whose data starts `offset` bytes after its
// address: 1 and an ARGB word, or 0 (invalid stage, unsupported format, no palette, data
// outside guest memory).
int texel_fetch_state(const TextureStageState& t, uint32_t offset, int x, int y, uint32_t* argb);
// The same for texture stage `stage` (0-3) of the executor's state.
int texel_fetch(int stage, uint32_t offset, int x, int y, uint32_t* argb);

// Texel (x, y) of a DXT1 (0x0C), DXT3 (0x0E) or DXT5 (0x0F) texture at host address `base`,
// `width` texels wide. The caller has made sure the block lies in readable memory.
int dxt_decode_texel(const uint8_t* base, uint32_t format, int x, int y, uint32_t width, uint32_t* argb);

// Integer bilinear sample of stage 0 at texel coordinates (s, t): adds the four weighted
// byte sums (weights summing to 65536) into acc[0..3], acc[i] for bits 8i..8i+7 of the ARGB
// word. 0 when any corner cannot be fetched (acc is then unchanged).
int texel_bilinear_u8(float s, float t, uint32_t acc[4]);
int texel_bilinear_u8(const TextureStageState& stage0, float s, float t, uint32_t acc[4]);

// Float bilinear sample at texel coordinates; out = R, G, B, A in 0..1. A corner that cannot
// be fetched counts as white.
void texel_bilinear_f32(int stage, uint32_t offset, float s, float t, float out[4]);
void texel_bilinear_f32(const TextureStageState& ts, uint32_t offset, float s, float t, float out[4]);

// Texel-space derivatives of a pixel's coordinates.
struct TexFootprint {
    float dsdx = 0, dtdx = 0, dsdy = 0, dtdy = 0;
};

// Anisotropic footprint: the sample count for the level and the step between samples along
// the major axis; sample k lies at (s, t) + step * (k + 0.5) - axis * 0.5.
struct AnisoSamples {
    int count = 1;
    float step_s = 0, step_t = 0, first_s = 0, first_t = 0;  // first = offset of sample 0
};
AnisoSamples texture_aniso_footprint(const TexFootprint& fp, int level);

// The plain pipeline's filtered stage-0 texel at (s, t): one integer bilinear sample, or
// with anisotropy on and a footprint given the average over the footprint, rounded. 0 when a
// sample cannot be fetched.
int texel_filtered_u8(float s, float t, const TexFootprint* fp, uint32_t* argb);
int texel_filtered_u8(const TextureStageState& stage0, float s, float t, const TexFootprint* fp, uint32_t* argb);

// The stage-0 texel of the plain (non-combiner) pipeline at texel coordinates (s, t): point
// sampling at (floor(s), floor(t)) unless ZUZAZE_TEX_BILINEAR or ZUZAZE_TEX_ANISO is on, else
// texel_filtered_u8 with the footprint. clamp_zero (the screen-space filler) samples at
// (max(0, s), max(0, t)). 0 when the fetch fails: the caller keeps its untextured colour.
int texture_stage0_texel(float s, float t, const TexFootprint* fp, bool clamp_zero, uint32_t* argb);
// The same for stage 0 as `stage0` describes it.
int texture_stage0_texel(const TextureStageState& stage0, float s, float t, const TexFootprint* fp, bool clamp_zero,
                         uint32_t* argb);

struct Stage0Direct;
// Stage 0 for the vectorised spans (raster_shading.h): 1 with *out filled when the plain
// pipeline samples it by point (no filter switch), it is valid, a 32-bit A8R8G8B8 or X8R8G8B8
// texture (swizzled or linear) of at most 4096 x 4096 that wraps with power-of-two sizes or
// clamps to its edge, and all of it lies in guest memory. The swizzle tables live until the
// next call with another size.
int texture_stage0_direct(Stage0Direct* out);
// The same for a stage of the combiner path, which samples by point unless a filter switch or
// the stage's own filter word asks for bilinear; scale_s and scale_t then hold the size for
// normalised coordinates.
int texture_combiner_stage_direct(int stage, Stage0Direct* out);
// Whether stage `stage` reads its texels as they are: no signed channels and no alpha kill.
bool texture_stage_plain(int stage);

// The combiner path's sampler. (s, t) are normalised for swizzled and DXT formats and in
// texels otherwise; fp may be null.
void texture_sample(int stage, uint32_t offset, float s, float t, const TexFootprint* fp, float out[4]);
void texture_sample(const TextureStageState& ts, uint32_t offset, float s, float t, const TexFootprint* fp,
                    float out[4]);

// What the combiner path's texture stages read of the executor's state, captured with a draw:
// its pixels are fetched under it while later draws change the executor's.
struct TextureStagesState {
    TextureStageState tex[4];
    float bump[4][6] = {};   // per stage: the bump matrix m00, m01, m11, m10, the luminance scale and offset
    uint32_t program = 0;    // the shader stage program (each stage's mode, five bits a stage)
    uint32_t clip_mode = 0;  // the clip-plane stages' comparisons
};
void texture_stages_capture(TextureStagesState* out);

// One texture register of the combiner path. coords are (s, t, r, q) of the stage; right and
// down, when not null, are the coordinates at the neighbouring pixels and give the footprint.
// previous is the register of the stage before (what a bump-environment stage offsets its
// coordinates by). Channels the stage's filter word marks signed are read as two's complement
// over 127. 1 with out filled, 0 when a clip-plane stage, or a texel of alpha 0 under alpha
// kill, kills the pixel.
int rc_stage_fetch(int stage, const float coords[4], const float* right, const float* down, float out[4],
                   const float* previous = nullptr);
// The same under captured state.
int rc_stage_fetch(const TextureStagesState& s, int stage, const float coords[4], const float* right,
                   const float* down, float out[4], const float* previous);

// Perspective-correct coordinates of stage `stage` at the pixel to the right (dir 0) or below
// (dir 1) of the one with barycentric weights `weights`, from a triangle set-up's inverse w
// (3), coordinates over w (3 x 16) and weight gradients (dP0/dx, dP0/dy, dP1/dx, ...).
void texcoord_at_neighbour(const float inv_w[3], const float coords_over_w[48], const float gradients[6], int stage,
                           const float weights[3], int dir, float out[4]);

// Face byte stride of a cube map (each face padded to 128 bytes).
uint32_t texture_cube_face_bytes(const TextureStageState& t);

// Decodes a whole texture into 32-bit ARGB texels, row by row. desc holds the ten words of a
// texture stage description: address (a guest address), width, height, pitch, format, address
// modes U and V, mipmap levels, filter word, palette address. Returns 1, or 0 at the first
// texel that cannot be fetched or when the size is 0 or above 4096. The executor's stage 0 is
// not touched.
int nv2a_decode_texture_rgba(const uint32_t desc[10], uint32_t* out);
