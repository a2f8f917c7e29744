// The vectorised spans' integer vector constants, out of sight of the code that reads them.
#include "host/gpu/raster_span_constants.h"

namespace span_simd {
namespace {
constexpr VectorConstant repeated(uint64_t v) { return {{v, v, v, v, v, v, v, v}}; }
}  // namespace
const VectorConstant kLow16 = repeated(0x0000FFFF0000FFFF);
const VectorConstant kRgb = repeated(0x00FFFFFF00FFFFFF);
const VectorConstant kBytes80 = repeated(0x8080808080808080);
const VectorConstant kHighBytes = repeated(0xFF00FF00FF00FF00);
const VectorConstant kWords8000 = repeated(0x8000800080008000);
const VectorConstant kWords257 = repeated(0x0101010101010101);
const VectorConstant kNibbles = repeated(0x000F000F000F000F);
}  // namespace span_simd
