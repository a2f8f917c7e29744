#pragma once
// Entries of the world library's default render pipelines and of the pipeline-reference
// extension of worlds and sectors, with the records they use.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/instanced_names.h"  // the standard render node and the shader cache

GUEST_EXTERN(EngWorldModulePipelinesCreate, 0x18F56F)   // () -> 1 or 0
GUEST_EXTERN(EngWorldModulePipelinesDestroy, 0x18F474)  // ()
GUEST_EXTERN(EngSetDefaultModelPipeline, 0x18F3E0)      // (pipeline or 0) -> stored
GUEST_EXTERN(EngSetDefaultSectorPipeline, 0x18F396)
GUEST_EXTERN(EngSetDefaultMaterialPipeline, 0x18F42A)
GUEST_EXTERN(EngBuildGenericMaterialPipeline, 0x18F5E0)  // () -> 1 or 0
GUEST_EXTERN(EngBuildGenericModelPipeline, 0x18F699)
GUEST_EXTERN(EngBuildGenericSectorPipeline, 0x18F740)
GUEST_EXTERN(EngDestroyGenericMaterialPipeline, 0x18F497)  // ()
GUEST_EXTERN(EngDestroyGenericModelPipeline, 0x18F4DF)
GUEST_EXTERN(EngDestroyGenericSectorPipeline, 0x18F527)
GUEST_EXTERN(EngBuildOverrideModelPipeline, 0x191E0A)  // () -> 1 or 0
GUEST_EXTERN(EngBuildOverrideSectorPipeline, 0x191D28)
GUEST_EXTERN(EngDestroyOverrideModelPipeline, 0x191EA4)  // ()
GUEST_EXTERN(EngDestroyOverrideSectorPipeline, 0x191DBD)

GUEST_EXTERN(EngWorldPipelineStreamSize, 0x18F895)    // (world, offset, size) -> 8 or 0
GUEST_EXTERN(EngWorldPipelineStreamWrite, 0x18F844)   // (stream, length, world, offset, size)
GUEST_EXTERN(EngWorldPipelineStreamRead, 0x18F800)    // (stream, length, world, offset, size)
GUEST_EXTERN(EngSectorPipelineStreamSize, 0x18F95C)   // (sector, offset, size) -> 8 or 0
GUEST_EXTERN(EngSectorPipelineStreamWrite, 0x18F905)  // (stream, length, sector, offset, size)
GUEST_EXTERN(EngSectorPipelineStreamRead, 0x18F8C1)   // (stream, length, sector, offset, size)

namespace eng_world_pipes {
// The pipeline module's part of EngGlobals: its offset lives at 0x3F3038.
inline constexpr GuestVa kPipelinePartOffset = 0x3F3038;
inline constexpr uint32_t kCurrentModel = 0x40, kCurrentSector = 0x44, kCurrentMaterial = 0x48,
                          kGenericModel = 0x4C, kGenericSector = 0x50, kGenericMaterial = 0x54,
                          kOverrideModel = 0x58, kOverrideSector = 0x5C, kOverrideMaterial = 0x60;
// The id of the module that owns a pipeline, and that module's number for it.
inline constexpr uint32_t kPipelineOwner = 44, kPipelineOwnerNumber = 48;
inline constexpr uint32_t kOwnerWorldLibrary = 2;
// Pipeline words of worlds and sectors.
inline constexpr uint32_t kWorldPipeline = 120, kSectorPipeline = 136;
// What the reader leaves for the world reader.
inline constexpr GuestVa kWorldOwnerRead = 0x3BC9CC, kWorldNumberRead = 0x3BC9D4, kSectorOwnerRead = 0x3BC9C8,
                         kSectorNumberRead = 0x3BC9D0;
}  // namespace eng_world_pipes

// Node definitions the default pipelines are built from, by their getters.
