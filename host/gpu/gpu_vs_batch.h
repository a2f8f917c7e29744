#pragma once
// The GPU vertex-program batch: a draw that needs a vertex transform is captured (program or
// fixed-function state, the guest vertex bytes it touches, constants, attribute descriptions
// and a triangle-list index list) and handed to the renderer instead of being transformed
// vertex by vertex on the CPU. Draws that do not qualify go back to the CPU path with the
// reason counted.
#include <cstdint>

#include "host/gpu/gpu_vertex_batch.h"
#include "host/gpu/nv2a_formats.h"
#include "host/gpu/nv2a_state.h"

// Layout of the staging buffer (byte offsets the shader template reads).
constexpr uint32_t kGvsStagingBytes = 0x600000;
constexpr uint32_t kGvsAttr = 3072;  // 16 x {data offset, stride, min(size, 4) << 8 | type, use immediate}
constexpr uint32_t kGvsImm = 3328;   // 16 x float4
constexpr uint32_t kGvsIdx = 3584;   // triangle-list indices
constexpr uint32_t kGvsMaxIndices = 1571968;
constexpr uint32_t kGvsVerifyVertices = 4096;
constexpr uint32_t kGvsVerifyFloats = 29;

enum GvsSkip : uint32_t {
    kGvsSkipAttr, kGvsSkipSparse, kGvsSkipBig, kGvsSkipOff, kGvsSkipNoProg, kGvsSkipNoRc, kGvsSkipNoBackend,
    kGvsSkipSmall, kGvsSkipZOrigin, kGvsSkipPrim, kGvsSkipNoIdx, kGvsSkipExport, kGvsSkipProbe, kGvsSkipNoMem,
    kGvsSkipReasons
};

struct GvsStats {
    uint64_t checked = 0, ok = 0, mismatching = 0;
    uint64_t verify_checked = 0;
    uint64_t skips[kGvsSkipReasons] = {};
    uint64_t checked_at_last_line = 0;
};
GvsStats& gvs_stats();

// What this path needs of the software rasteriser, which installs it (tests install fakes).
struct GvsHooks {
    // Whether the fixed-function transform runs in software for this draw.
    int (*ffp_inline_enabled)() = nullptr;
    // The vertex attribute that holds stage-0 texture coordinates.
    uint32_t (*texcoord_attr)() = nullptr;
    // Builds the render batch of `vertex_count` triangle-list vertices with `batch` attached
    // and calls the renderer's draw-batch operation.
    void (*submit)(const GpuVertexBatch& batch, uint32_t vertex_count) = nullptr;
    // The CPU transform of vertex `index` into 32 floats (position, diffuse, specular, fog
    // coordinate, 3 unused, 16 texture coordinates); 1 on success. Used by verification.
    int (*transform_vertex)(uint32_t index, float out[32]) = nullptr;
    // Fog factor of a fog coordinate.
    float (*fog_factor)(float fog) = nullptr;
    // Fills the 3072-byte fixed-function constant block for the given attribute numbers.
    void (*ffp_constants)(uint8_t* block, uint32_t diffuse_attr, uint32_t texture_attr) = nullptr;
};
void gvs_set_hooks(const GvsHooks& hooks);

// 1 when the current draw (executor state: primitive, gathered index list) was handed to the
// renderer, 0 when the caller must transform it on the CPU.
int gpu_vertex_program_draw();

// Switches (read at the first use after each hand-in).
struct GvsSwitches {
    bool gpuvs = false, ffp = false, no_vsh = false, verify = false, stats = false, strip_alt = false;
    bool ffp_flip_normals = false;
};
const GvsSwitches& gvs_switches();

// Triangle-list indices of a primitive from its gathered indices (0 when it has none); `out`
// may be null to count only.
uint32_t gvs_triangle_list(uint32_t primitive, const uint32_t* idx, uint32_t n, bool alt_winding, uint32_t* out);

// Back to the first-use state (tests): statistics, captured program, hooks kept.
void gvs_reset();
