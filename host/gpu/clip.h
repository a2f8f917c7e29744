#pragma once
// Near-plane clipping of transformed triangles, in homogeneous space.
#include <cstdint>

#include "host/gpu/ffp_transform.h"

// out = a + (b - a) * t for all 32 floats.
void vertex_lerp(const TransformedVertex& a, const TransformedVertex& b, float t, TransformedVertex* out);

// Receives each triangle that survives clipping.
using ClipTriangleSink = void (*)(const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c,
                                  void* context);

enum class ClipResult { kDrawn, kDroppedNonFinite, kBehindEye };

// Clips against w = 0.001 and, when clip_z is set, against z = k (k the near-plane constant,
// the z of transform constant 59). Unclipped triangles reach the sink as given; clipped ones
// as a fan of up to six triangles in screen space. NaN or infinite plane distances drop the
// triangle; a polygon left with fewer than three vertices lies behind the eye.
ClipResult clip_near_triangle(const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c,
                              float k, bool clip_z, ClipTriangleSink sink, void* context);

// ZUZAZE_CLIP_NEAR_Z: on unless it begins with "0"; read once.
bool clip_near_z_enabled();
