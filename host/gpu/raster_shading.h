#pragma once
// The seam between the pixel pipeline and the texture and register-combiner stages.
//
// Texture sampling and the software register combiners install their routines here; the
// pixel pipeline calls them only for textured or combiner pixels. Without them a textured
// pixel keeps its interpolated diffuse colour (as a failed fetch does) and a combiner pixel
// is shaded by the plain pipeline.
#include <cstdint>

struct RcShading;
struct RcSimdProgram;

// Stage-0 coordinates of one pixel, in texels (already scaled for normalised formats).
struct Stage0Sample {
    float s, t;          // at the pixel centre
    float s_x1, t_x1;    // at the next pixel to the right
    float s_y1, t_y1;    // at the pixel below
    uint8_t clamp_zero;  // screen-space filler: point samples take max(0, coordinate)
    const RcShading* shading;  // the draw's captured state (RasterShading::capture), or null
};

// Everything the combiners read for one pixel. Colours are interpolated without clamping;
// stage coordinates are perspective-correct (s, t, r, q per stage).
struct CombinerPixel {
    float diffuse[4], specular[4];
    float fog[4];  // fog colour RGB, interpolated fog factor in alpha
    float coords[4][4];
    float coords_x1[4][4], coords_y1[4][4];  // at x + 1 and y + 1, for the anisotropic footprint
    int32_t x, y;
    const RcShading* shading;  // the draw's captured state (RasterShading::capture), or null
};

// How the vectorised fetch reads a Stage0Direct, worked out once with it. kFetchAny tests the
// fields for every group. kFetchMortonWrap: a square swizzled texture of up to 256 x 256 with
// the plain pattern, wrapping both ways. kFetchMortonWrapSmall: the same up to 64 x 64, where
// the wrap alone gives what the limits of the texel floor would: the limits, +-1e9, are
// multiples of 64, and so is every float beyond them below 2^31, while NaN and anything
// further convert to 0x80000000.
enum Stage0Fetch : uint8_t { kFetchAny, kFetchMortonWrap, kFetchMortonWrapSmall };

// Stage 0 as the vectorised spans read it straight from memory: a 32-bit ARGB texture lying
// wholly in guest memory, point-sampled, wrapping (power-of-two sizes) or clamping to its
// edge. Texel (x, y) is the word at base + (swizzled ? (morton_x[x] | morton_y[y]) * 4
// : y * pitch + x * 4), ORed with alpha_or. Built before a flush; read-only while it runs.
struct Stage0Direct {
    const uint8_t* base = nullptr;
    int32_t width = 0, height = 0;
    bool wrap_u = false, wrap_v = false;
    bool swizzled = false;
    uint32_t pitch = 0;
    const uint32_t* morton_x = nullptr;  // width entries
    const uint32_t* morton_y = nullptr;  // height entries
    // When the tables hold the plain pattern (the low `interleaved` bits of x on the even bits
    // and of y on the odd ones, the larger side's further bits above them) the vectorised
    // fetch computes the entries instead of looking them up; -1: it looks them up.
    int32_t interleaved = -1;
    uint32_t alpha_or = 0;
    float scale_s = 1.0f, scale_t = 1.0f;  // the combiner path's coordinates times these are texels
    Stage0Fetch fetch = kFetchAny;
};

// The fetch kind of a filled-in Stage0Direct.
inline Stage0Fetch stage0_fetch_kind(const Stage0Direct& d) {
    if (!d.swizzled || d.interleaved < 0 || d.width != d.height || d.width > 256 || !d.wrap_u || !d.wrap_v)
        return kFetchAny;
    return d.width <= 64 ? kFetchMortonWrapSmall : kFetchMortonWrap;
}

struct TriangleSetup;
struct PixelTarget;
struct RasterCounters;

struct RasterShading {
    // Captures what stage0_texel and combine read of the executor's state for the draws set up
    // until the next bind (at the bind); each of their pixels is handed the capture of its draw.
    // Null: they read the executor's state as it stands.
    void (*capture)(RcShading* out) = nullptr;
    // Stage-0 texel as ARGB; 0 when the fetch failed (the colour then stays unmodulated).
    int (*stage0_texel)(const Stage0Sample& sample, uint32_t* argb) = nullptr;
    // Combined colour (R, G, B, A floats); 0 kills the pixel (a clip-plane stage).
    int (*combine)(const CombinerPixel& pixel, float out_rgba[4]) = nullptr;
    // Fills *out and answers 1 when stage 0 can be read as a Stage0Direct with the results
    // stage0_texel would give; 0 leaves every texel to stage0_texel.
    int (*stage0_direct)(Stage0Direct* out) = nullptr;
    // What combine reads of a CombinerPixel under the current state: bit k (0-3) the
    // coordinates of stage k, bit 4 the neighbours' coordinates. Null: everything.
    uint32_t (*combine_reads)() = nullptr;
    // Prepares the current combiner state for combine_span and answers 1 when combine_span
    // shades it exactly as combine would, with the program and the stages read directly in
    // *program and stages; 0 leaves combiner pixels to combine. The program stays valid until
    // combine_release.
    int (*combine_simd_prepare)(const RcSimdProgram** program, Stage0Direct stages[4]) = nullptr;
    // Called when no binned triangle reads a prepared program any more.
    void (*combine_release)() = nullptr;
    // The combiner pipeline for rows first_row, first_row + stride, ... below row_end of a
    // triangle, eight pixels at a time.
    void (*combine_span)(const TriangleSetup& t, const PixelTarget& pt, int32_t first_row, int32_t row_end,
                         int32_t stride, RasterCounters& c) = nullptr;
};
constexpr uint32_t kCombineReadsNeighbours = 0x10;

// Installs the routines (a null member leaves that path on its fallback). Not to be called
// while a flush runs.
void raster_set_shading(const RasterShading& shading);
const RasterShading& raster_shading();
