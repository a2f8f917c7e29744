#pragma once
// Register-combiner pixel programs: the pixel-shader handle and the combiner words of render
// states 200-253 decoded into a key, a GLSL shader generated per key, and two caches (128 keys,
// least recently bound replaced; 256 texts, since keys differing in constants share a text).
#include <cstddef>
#include <cstdint>

#include "host/platform/gfx_device.h"

namespace movie {

struct CombinerInput {
    uint32_t reg, alpha_replicate, mapping;
};
struct CombinerOutput {
    uint32_t ab_dest, cd_dest, sum_dest, ab_dot, cd_dot, mux, op;
};
struct CombinerStage {
    CombinerInput rgb[4], alpha[4];
    CombinerOutput rgb_out, alpha_out;
};
struct CombinerKey {
    uint32_t stage_count;
    CombinerStage stages[8];
    CombinerInput final_inputs[7];  // A..G
    uint32_t c0[8], c1[8];
    uint32_t final_c0, final_c1;
    uint32_t texture_modes[4];  // 0 2D, 1 volume, 2 cube, 3 none
    uint32_t handle_high;
};

void combiner_build_key(uint32_t handle, const uint32_t* render_states, CombinerKey* key);
void combiner_decode_states(const uint32_t* render_states, CombinerKey* key);
// The program's text; its length, or -1 when it does not fit `capacity`.
int combiner_generate(const CombinerKey& key, char* buffer, size_t capacity);
// One input as an expression (`part` ".rgb" or ".a"); false when it does not fit.
bool combiner_input_expr(const CombinerInput& in, const char* part, uint32_t stage, char* out, size_t capacity);
const char* combiner_register_name(uint32_t reg);
const char* combiner_scale_prefix(uint32_t op);
const char* combiner_scale_suffix(uint32_t op);

// The key's shader from the key cache, compiled (or taken from the text cache) on a miss; null
// when it cannot be built. The caches keep it.
gfx::Shader* combiner_lookup(const CombinerKey& key);

// Inspection for tests: programs compiled, states that reused a compiled text, the slot of a key
// in the key cache (-1 when absent).
uint32_t combiner_compiled_count();
uint32_t combiner_reused_count();
int combiner_slot_of(const CombinerKey& key);

}  // namespace movie
