#pragma once
// The morph module (id 0x105): every geometry carries a table of interpolators between its morph
// targets, every model which interpolator it plays and how far into it it is.
//
// Geometry extension (12 bytes): +0 count, +4 step callback, +8 table of count interpolators.
// Interpolator (20 bytes): +0 reserved float, +4/+6 start and end target (16 bits), +8
// duration, +12 inverse duration, +16 next interpolator.
// Model extension (12 bytes): +0 current interpolator, +4 time, +8 the geometry it is bound to.
// Model fields: +4 node, +24 geometry, +76 morph flags (bits 0 and 1 set on every change of a
// morph field; bit 2 keeps the node from being marked), +80/+82 start and end target, +84
// duration, +88 inverse duration, +92 time.
#include <cstdint>

#include "host/core/translated.h"

namespace eng_morph {
inline constexpr uint32_t kModuleId = 0x105;
inline constexpr GuestVa kModelExtOffset = 0x3BD76C, kGeomExtOffset = 0x3BD770, kOpenCount = 0x3F2FC4;
inline constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;

inline constexpr uint32_t kCount = 0, kStep = 4, kTable = 8, kExtSize = 12;
inline constexpr uint32_t kReserved = 0, kStart = 4, kEnd = 6, kDuration = 8, kInverse = 12, kNext = 16, kRecord = 20;
inline constexpr uint32_t kCurrent = 0, kTime = 4, kBoundGeometry = 8;
inline constexpr uint32_t kModelNode = 4, kModelGeometry = 24, kMorphFlags = 76, kMorphStart = 80, kMorphEnd = 82,
                          kMorphDuration = 84, kMorphInverse = 88, kMorphTime = 92;
inline constexpr uint32_t kFlagChanged = 3, kFlagKeepNode = 4;
}  // namespace eng_morph

namespace guest::eng_morph_steps {
using namespace ::eng_morph;
inline GuestVa geom_ext(GuestVa geometry) { return geometry + load32(kGeomExtOffset); }
inline GuestVa model_ext(GuestVa model) { return model + load32(kModelExtOffset); }
}  // namespace guest::eng_morph_steps
