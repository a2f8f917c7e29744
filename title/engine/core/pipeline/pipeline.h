#pragma once
// Fixed words and record offsets of the render pipelines, shared by the pipeline routines.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(EngObjectSetNode, 0x1B0BD0)              // (object, node or 0) -> object
GUEST_EXTERN(EngPipelineArrayOpenForWrite, 0x1B63D7)  // (set, slot) -> array or 0
GUEST_EXTERN(EngPipelineExecute, 0x1B6749)            // (pipeline, data, flags) -> pipeline or 0

GUEST_EXTERN(EngObjectUnlinkFromNode, 0x1B0C6A)   // (object)
GUEST_EXTERN(EngPipelineArrayAllocate, 0x1B6274)
GUEST_EXTERN(EngPipelineArrayResize, 0x1B630E)

namespace eng::pipe {
// Module statics.
inline constexpr GuestVa kPartOffset = 0x3F3038;
inline constexpr GuestVa kOpenFlag = 0x3BD88C;
inline constexpr GuestVa kArena = 0x3BD890;
inline constexpr GuestVa kArenaSizeConst = 0x334994;  // title image
inline constexpr GuestVa kNodeLimitConst = 0x334998;  // title image
// Module part.
inline constexpr uint32_t kPartFreeList = 0x00, kPartDefaults = 0x04, kPartWord34 = 0x34, kPartWord38 = 0x38,
                          kPartCapacity = 0x3C;
// Execution globals.
inline constexpr GuestVa kCurrent = 0x3F3020, kSuccess = 0x3F3028, kData = 0x3F3030, kRunArena = 0x3F3034;
// EngPipeline (52 bytes).
inline constexpr uint32_t kLocked = 0, kCount = 4, kFirst = 8, kArrayCount = 12, kState = 16, kArraySet = 20,
                          kWork = 32, kWorkSize = 36, kRecordSize = 52;
inline constexpr uint32_t kReqCount = 24, kReqTable = 28, kStartIndex = 40, kUserA = 44, kUserB = 48;
// A locked pipeline's work buffer per node of the limit: record, output block, work triple.
inline constexpr uint32_t kLockedBytesPerNode = 180, kMaxOutputs = 32, kMaxDecls = 32;
// The scratch area a build lays its tables out in.
inline constexpr GuestVa kScratchTop = 0x3BD894, kScratchFloor = 0x3BD898;
// EngPipelineNode (40 bytes).
inline constexpr uint32_t kNodeDef = 0, kNodeOutCount = 4, kNodeSucc = 8, kNodeDecls = 12, kNodeMasks = 16,
                          kNodePrivate = 20, kNodeSlots = 24, kNodeWorkRec = 28, kNodeBlock = 32,
                          kNodeBlockSize = 36, kNodeSize = 40;
inline constexpr uint32_t kSuccBlock = 128, kWorkRec = 12;
// EngPipelineNodeDef.
inline constexpr uint32_t kDefName = 0, kDefBody = 4, kDefOpen = 8, kDefClose = 12, kDefInit = 16, kDefTerm = 20,
                          kDefFinish = 24, kDefControl = 28, kDefDeclCount = 32, kDefDecls = 36, kDefDeclFlags = 40,
                          kDefOutCount = 44, kDefOuts = 48, kDefPrivateSize = 52, kDefAllocated = 56,
                          kDefUses = 60, kDefHeader = 64;
// EngPipelineArraySet.
inline constexpr uint32_t kSetCleared = 0, kSetCount = 2, kSetPipeline = 4, kSetSlots = 8, kSetMasks = 12,
                          kSetDecls = 16, kSetArrays = 20;
// EngPipelineArray (28 bytes).
inline constexpr uint32_t kArrFlags = 0, kArrStride = 2, kArrData = 4, kArrCursor = 8, kArrCapacity = 12,
                          kArrUsed = 16, kArrDecl = 20, kArrDeclWord = 24, kArraySize = 28;
inline constexpr uint16_t kArrHasData = 1, kArrExternal = 2, kArrInPlace = 4, kArrOpened = 8;

}  // namespace eng::pipe
