#pragma once
// The fixed-function transform of the NV2A: position by the composite matrix with the
// perspective divide and the viewport offset, per-vertex diffuse lighting, texture
// coordinates passed through, and the fog factor of the pixel stages.
#include <cstdint>

#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_state.h"
#include "host/gpu/transformed_vertex.h"

// 1 with the record filled, 0 when the position cannot be fetched or the divide is undefined.
// `eye_distance`, when given, receives the vertex's distance from the eye while scaled points
// (0x0318) are on, else 0; it has no place in the record.
int ffp_transform_vertex(uint32_t index, TransformedVertex* out, float* eye_distance = nullptr);

// 1 when lighting applied (colour in out[0..3]); 0 when lighting is off, there is no normal
// array, or the position or normal cannot be fetched.
int ffp_light_vertex(uint32_t index, float out[4]);

// Fog factor in [0, 1] of a fog coordinate under the current fog state.
float fog_factor(float coordinate);

// The 768-word constant block of the GPU fixed-function body.
constexpr uint32_t kFfpConstantWords = 768;
void ffp_gpu_constants(uint32_t out[kFfpConstantWords], uint32_t diffuse_attr, uint32_t texcoord_attr);

// Whether some texture stage generates its coordinates or passes them through its texture
// matrix.
bool ffp_stage_coordinates_changed();

// ZUZAZE_FFP_FLIP_NORMALS, read once.
bool ffp_flip_normals();

