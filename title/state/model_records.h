#pragma once
// The fields of the engine's models, geometries and materials that the state objects' model
// helpers touch.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/instanced_names.h"
#include "title/engine/world/model_names.h"

namespace model_records {
// EngModel: its geometry.
inline constexpr uint32_t kModelGeometry = eng_world::kModelGeometry;
// EngGeometry: format flags, vertex count (signed), the material list {array of material
// addresses, count (signed)}, the vertex colours (red, green, blue, alpha a vertex) and the
// first texture-coordinate set ({u, v} floats a vertex).
inline constexpr uint32_t kGeoFormat = eng_world::kGeoFormat, kGeoVertexCount = eng_world::kGeoVertCount,
                          kGeoMaterials = eng_world::kGeoMaterials + eng_world::kArrayList,
                          kGeoMaterialCount = eng_world::kGeoMaterials + eng_world::kArrayCount,
                          kGeoColours = eng_world::kGeoColours, kGeoTexCoords = eng_world::kGeoSets;
// EngMaterial: the colour bytes red, green, blue, alpha.
inline constexpr uint32_t kMatColour = eng_inst::kMatColour, kMatAlpha = eng_inst::kMatAlpha;
}  // namespace model_records
