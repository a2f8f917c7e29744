#pragma once
// The register state of the NV2A 3D (kelvin) class as the method executor keeps it.
//
// One process-wide record, written only by the push-buffer thread. Later stages (transform,
// vertex programs, rasteriser, combiners, back end) read it directly.
#include <cstdint>

// The host depth buffer of a zeta surface: 1280 x 1024 floats, row by row.
constexpr uint32_t kDepthBufferStride = 1280, kDepthBufferRows = 1024;
constexpr uint32_t kDepthBufferEntries = kDepthBufferStride * kDepthBufferRows;

struct Float4 {
    float x = 0, y = 0, z = 0, w = 1;
};

struct TextureStageState {
    uint32_t address = 0;  // translated
    uint32_t width = 0, height = 0, pitch = 0;
    uint32_t format = 0;
    uint32_t wrap_u = 0, wrap_v = 0;
    uint32_t palette = 0;  // translated
    uint32_t mip_levels = 0;
    uint32_t filter = 0;   // bits 28-31: alpha, red, green, blue read as signed
    uint32_t control0 = 0;  // bit 2: alpha kill
    uint32_t border_colour = 0;
    uint32_t border_source = 0;
    uint32_t cube_map = 0;
    uint32_t valid = 0;
};

// Register-combiner words: 0-7 colour input (0AC0), 8-15 alpha input (0260), 16-23 colour
// output (1E40), 24-31 alpha output (0AA0), 32-39 factor 0 (0A60), 40-47 factor 1 (0A80),
// 48-49 final combiner (0288, 028C), 50-51 specular/fog (1E20, 1E24), 52 control (1E60),
// 53 shader stage program (1E70).
struct CombinerState {
    uint32_t w[54] = {};
};

// One vertex attribute array. While a draw reads inline data, offset is a byte offset into
// the inline words.
struct VertexArray {
    uint32_t offset = 0, type = 0, size = 0, stride = 0;
};

struct PresentingSurface {
    uint32_t offset = 0, pitch = 0, clip_x = 0, clip_y = 0, width = 0, height = 0, bpp = 0;
    uint32_t color_format = 0, line_step = 1;
};

struct UnhandledMethod {
    uint32_t method = 0, count = 0, last = 0;
};

constexpr uint32_t kNv2aListMax = 0x10000;
constexpr uint32_t kVshSlots = 136;
constexpr uint32_t kVshConstants = 192;

struct Nv2aMethodState {
    uint32_t shadow[2048] = {};
    bool defaults_applied = false;

    // Surface and its derived geometry.
    uint32_t surface_clip_h = 0, surface_clip_v = 0, surface_format = 0;
    uint32_t color_pitch = 0, color_offset = 0, zeta_offset = 0;
    uint32_t clip_x = 0, clip_width = 0, clip_y = 0, clip_height = 0;
    float aa_x = 0, aa_y = 0;
    // The last of the methods that size the colour surface (clip, format, pitch), named when a
    // surface is refused for its extent.
    uint32_t surface_extent_method = 0;

    PresentingSurface presenting;
    bool walk_in_call = false;  // the push-buffer walk is inside a call (no paced hold there)
    bool flipped_since_choice = false;
    uint32_t last_presented_surface = 0, last_presented_pitch = 0, last_presented_draws = 0;

    uint32_t flip_read = 0, flip_write = 0, flip_modulo = 0, flip_count = 0;

    // Raster state.
    uint32_t alpha_test_enable = 0, blend_enable = 0, depth_test_enable = 0;
    uint32_t alpha_func = 0, alpha_ref = 0;
    uint32_t blend_src = 0, blend_dst = 0, blend_colour = 0, blend_equation = 0;
    uint32_t depth_func = 0, color_mask = 0, depth_write_enable = 0;

    uint32_t fog_mode = 0, fog_enable = 0, fog_colour = 0;
    float fog_param0 = 0, fog_param1 = 0;

    CombinerState combiner;
    bool combiners_configured = false;
    TextureStageState tex[4];

    VertexArray arrays[16];
    Float4 immediate[16];
    uint16_t immediate_mask = 0;

    // Draw assembly.
    uint32_t primitive = 0;
    uint32_t index_count = 0;
    uint32_t inline_word_count = 0;
    uint32_t inline_vertex_count = 0;
    bool inline_source = false;
    uint32_t index_list[kNv2aListMax] = {};
    uint32_t inline_words[kNv2aListMax] = {};

    float composite[16] = {};
    uint32_t composite_loaded = 0;
    uint32_t transform_mode = 0;

    // Vertex-program storage and its load registers.
    uint32_t program[kVshSlots][4] = {};
    uint32_t program_load_slot = 0, program_word = 0, program_start = 0, program_generation = 0;
    uint32_t constants[kVshConstants][4] = {};
    uint32_t constant_load = 0, constant_component = 0, constant_write_enable = 0;

    // Reports and clears.
    uint32_t report_value = 0, pass_count_enable = 0;
    uint64_t report_counter = 0;
    uint32_t zeta_clear = 0, color_clear = 0;
    uint32_t clear_rect_h = 0, clear_rect_v = 0, clear_rect_mask = 0;
    uint32_t shader_clip_mode = 0;
    uint32_t clears = 0;

    uint32_t fence_address = 0;

    UnhandledMethod unhandled[2048];
    uint16_t unhandled_index[2048] = {};
    uint32_t unhandled_rows = 0;
    uint32_t unhandled_total = 0;

    // Diagnostics.
    uint32_t draws = 0, draws_with_coords = 0;
    uint64_t indices = 0;
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;

    // Presentation state shared with the flip and the scan-out decisions.
    uint32_t draws_at_last_presentation = 0;
    uint64_t last_presentation_ns = 0;
    uint64_t last_flip_ns = 0;
    bool idle_flip_pending = false;
    uint32_t idle_flip_draws = 0;
    uint64_t idle_flip_ns = 0;
    uint32_t vblank_snapshot = 0;
};

Nv2aMethodState& nv2a_state();
// Back to power-on state (tests and benchmarks).
void nv2a_state_reset();

inline uint32_t nv2a_shadow(uint32_t method) { return nv2a_state().shadow[(method >> 2) & 0x7FF]; }
