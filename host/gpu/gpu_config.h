#pragma once
// The graphics emulation's run-time switches, each in its own type. The program builds them once
// (app/host_config.h) and hands them in before the GPU starts; a test hands in its own. Every
// member starts at what the GPU does when nothing is set. The switch structures of the walker,
// the rasteriser, the texture unit and the vertex-program batch are derived from these.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "host/platform/decided_per_generation.h"

struct GpuConfig {
    // The push-buffer walker and the method executor.
    bool pb_exec = false;            // ZUZAZE_PB_EXEC: set at all
    bool pb_scan = false;            // ZUZAZE_PB_SCAN: set at all
    bool walk_dma = false;           // ZUZAZE_PB_WALK=dma
    bool const_fast = true;          // ZUZAZE_PB_CONST_FAST: off when beginning with '0'
    bool fence_exec = false;         // ZUZAZE_FENCE_EXEC: set at all
    bool exec_verbose = false;       // ZUZAZE_PB_EXEC_VERBOSE: set at all
    bool nv2a_trace = false;         // ZUZAZE_NV2A_TRACE: set at all
    bool flip_pacing_set = false;    // ZUZAZE_FLIP_PACING set: "" or "0" off, "edge" edge, else on
    std::string flip_pacing;
    uint32_t report_ms = 10000;      // ZUZAZE_PB_REPORT_MS, at least 100
    uint64_t scanout_stall_ms = 250;     // ZUZAZE_SCANOUT_STALL_MS
    uint64_t scanout_idle_ms = 3;        // ZUZAZE_SCANOUT_IDLE_MS, 1..33
    uint64_t scanout_flip_gate_ms = 100; // ZUZAZE_SCANOUT_FLIP_GATE_MS, 0..500
    bool raster_test = false;        // ZUZAZE_RASTER_TEST: set at all
    bool swizzled_rt = true;         // ZUZAZE_SWIZZLED_RT: off when beginning with '0'
    std::string dsp_ack;             // ZUZAZE_DSP_ACK: command words completed at once
    std::string poke;                // ZUZAZE_POKE: guest globals held at a value

    // The reports and dumps.
    std::string peek;                // ZUZAZE_PEEK
    std::string peek_chain;          // ZUZAZE_PEEK_CHAIN
    std::string fb_dump;             // ZUZAZE_FB_DUMP
    std::string fb_dump_flips;       // ZUZAZE_FB_DUMP_FLIPS
    std::string tex_dump;            // ZUZAZE_TEX_DUMP
    uint32_t tex_dump_every = 0;     // ZUZAZE_TEX_DUMP_EVERY
    std::string frame_trace;         // ZUZAZE_FRAME_TRACE
    bool frame_trace_methods = false;  // ZUZAZE_FRAME_TRACE_METHODS: set at all
    bool find_nan = false;           // ZUZAZE_FIND_NAN: set at all
    bool find_quad = false;          // ZUZAZE_FIND_QUAD: set at all
    bool tex_state = false;          // ZUZAZE_TEX_STATE: set at all
    bool unhandled_all = false;      // ZUZAZE_PB_UNHANDLED_ALL: set at all

    // The rasteriser, its transform and its textures.
    std::optional<int32_t> raster_threads;  // ZUZAZE_RASTER_THREADS; unset: the cores less four
    bool no_vsh = false;             // ZUZAZE_NO_VSH: set at all
    bool no_combiners = false;       // ZUZAZE_NO_COMBINERS: set at all
    bool ffp_inline = true;          // ZUZAZE_FFP_INLINE: off when beginning with '0'
    bool ffp_trace = false;          // ZUZAZE_FFP_TRACE: set at all
    bool ffp_flip_normals = false;   // ZUZAZE_FFP_FLIP_NORMALS: set at all
    bool strip_alt_winding = false;  // ZUZAZE_STRIP_ALT_WINDING: set and not "0"
    int32_t vsh_traces = 0;          // ZUZAZE_VSH_TRACE
    bool vsh_check = false;          // ZUZAZE_VSH_CHECK: beginning with '1'
    bool vsh_decoded_off = false;    // ZUZAZE_VSH_DECODED: beginning with '0'
    bool vsh_dump = false;           // ZUZAZE_VSH_DUMP: set at all
    bool clip_near_z = true;         // ZUZAZE_CLIP_NEAR_Z: off when beginning with '0'
    bool tex_bilinear = false;       // ZUZAZE_TEX_BILINEAR: set and not "0"
    std::string tex_aniso;           // ZUZAZE_TEX_ANISO: 8 or 16

    // The vertex-program batch a renderer may run on its own GPU.
    bool gpuvs = false;              // ZUZAZE_D3D11_GPUVS: a number other than 0
    bool gpuvs_set = false;          // (the GPU back end turns it on where unset)
    bool gvs_ffp = false;            // ZUZAZE_GVS_FFP: set, not beginning with '0'
    bool gvs_verify = false;         // ZUZAZE_GPUVS_VERIFY: a number other than 0
    bool gvs_stats = false;          // ZUZAZE_GVS_STATS: set, not beginning with '0'
};

// Takes the switches; the GPU reads them from here on (the derived structures at their next use).
void gpu_configure(const GpuConfig& config);
const GpuConfig& gpu_config();

namespace gpu_detail {
extern std::atomic<uint32_t> config_generation;
}  // namespace gpu_detail
// Counts the hand-ins, from 1. What a part of the GPU derives from the switches (the
// rasteriser's, the texture unit's, the vertex programs' and the batch's switches) it derives
// again at its first use after this has moved on. (The walker's switches, asked several times a
// method word, are marked outdated by the hand-in itself, for a test of one flag.)
inline uint32_t gpu_config_generation() { return gpu_detail::config_generation.load(std::memory_order_acquire); }
template <class Decide>
void decide_per_gpu_config(DecidedPerGeneration& d, Decide&& decide) {
    decide_per_generation(d, gpu_config_generation(), static_cast<Decide&&>(decide));
}
