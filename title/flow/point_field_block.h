#pragma once
// The point field's globals: 8 x 8 cells over the playing area, each with a vertex buffer of
// 97 x 80 coloured points, the field's vertex program and texture.
//
// PointFieldCell, 44 bytes: +0x00 origin (x0, 0, z0), +0x0C size (w, 0, d), +0x18 bounding
// sphere centre (x, 0, z), +0x24 its radius, +0x28 the vertex buffer (0 = none).
// A point vertex is 12 bytes: x, z (floats), then blue, green, red and 0xFF.
#include "host/core/translated.h"

namespace guest::point_field {
inline constexpr GuestVa kCells = 0x338FC0;
inline constexpr uint32_t kCellBytes = 44, kRowBytes = 8 * kCellBytes;
inline constexpr uint32_t kCentre = 0x18, kRadius = 0x24, kBuffer = 0x28;
inline constexpr GuestVa kProgram = 0x339AC0;  // vertex program handle, 0 until created
inline constexpr GuestVa kTexture = 0x339AC4;  // the field texture (engine texture)
inline constexpr GuestVa kZSteps = 0x249220;   // 80
inline constexpr GuestVa kXSteps = 0x249224;   // 97
inline constexpr GuestVa kHeight = 0x249204;   // 4.0: height of the points over the ground
inline constexpr uint32_t kPointsPerCell = 97 * 80, kVertexBytes = 12;

inline GuestVa cell(uint32_t i, uint32_t j) { return kCells + kRowBytes * i + kCellBytes * j; }
}  // namespace guest::point_field
