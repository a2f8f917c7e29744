#pragma once
// Steps the geometry routines share: the native test and a morph target's record.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/geometry_names.h"

namespace guest::eng_steps {
inline bool geometry_is_native(GuestVa g) { return (load32(g + eng_world::kGeoFormat) & eng_world::kFmtNative) != 0; }
inline GuestVa morph_target(GuestVa g, uint32_t i) {
    return load32(g + eng_world::kGeoMorphBlock) + eng_world::kMtSize * i;
}
}  // namespace guest::eng_steps
