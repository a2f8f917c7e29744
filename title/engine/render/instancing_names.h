#pragma once
// Entries of the instancing and light-gathering nodes of the generic model and sector
// pipelines, and of the routines that fill their instance data. The records are in
// instancing_records.h.
#include "host/core/translated.h"
#include "title/engine/world/world_pipeline_names.h"  // the node definitions' getters

// Instance data.
GUEST_EXTERN(EngInstanceBlendMorphTargets, 0x195383)   // (vertices, model, geometry, stride)
GUEST_EXTERN(EngInstanceFillModelVertices, 0x19577D)   // (vertices, model, geometry, stride)
GUEST_EXTERN(EngInstanceBuildMeshes, 0x1958D8)         // (records, header, index out, vertices, stride)
GUEST_EXTERN(EngInstanceFillSectorVertices, 0x196644)  // (vertices, world, sector, stride)
GUEST_EXTERN(EngInstanceBuildSectorMeshes, 0x196891)   // the same routine as EngInstanceBuildMeshes

// Instancing nodes: (node, &run data) -> 1.
GUEST_EXTERN(EngModelInstanceNodeBody, 0x194D20)
GUEST_EXTERN(EngSectorInstanceNodeBody, 0x196090)

// Light-gathering nodes: (node, &run data) -> 1.
GUEST_EXTERN(EngModelLightsNodeBody, 0x195C60)
GUEST_EXTERN(EngSectorLightsNodeBody, 0x196C10)
GUEST_EXTERN(EngCollectModelGlobalLight, 0x195DCE)  // (light, list) -> light
GUEST_EXTERN(EngCollectModelLocalLight, 0x195E4E)   // (light, list) -> light
GUEST_EXTERN(EngLightArrayAdd, 0x195DF4)            // (list, light) -> 1
GUEST_EXTERN(EngSectorCollectLights, 0x196D07)      // (list, sector)
GUEST_EXTERN(EngCollectSectorLight, 0x196D4A)       // (light, list) -> light
GUEST_EXTERN(EngSectorLightArrayAdd, 0x196D70)      // the same routine as EngLightArrayAdd
