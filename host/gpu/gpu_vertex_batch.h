#pragma once
// A draw captured for the renderer to transform on its GPU: the vertex program (or the
// fixed-function state), the guest vertex bytes it reads and what the shader template needs.
#include <cstdint>

#include "host/gpu/nv2a_state.h"

struct GpuVertexBatch {
    uint32_t program[kVshSlots][4];
    uint32_t count;
    uint32_t hash;
    uint32_t input_mask;
    uint32_t fixed_function;
    uint8_t* data;
    uint32_t data_size;
    uint32_t index_count;
    float aa_x, aa_y;
    uint32_t fog_mode;
    float fog_param0, fog_param1;
    uint32_t verify;
    float* verify_out;        // 29 floats per vertex, room for kGvsVerifyVertices
    uint32_t* verify_count;   // the back end writes the number of vertices read back
};
