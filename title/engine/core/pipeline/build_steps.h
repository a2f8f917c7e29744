#pragma once
// The records of a pipeline build: the stages' link lists (one link per array definition alive
// at a stage) and the array groups that join the links of one array instance, all taken from
// the top of the scratch area for the length of the build, with the accessors the build's
// routines share.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/pipeline/pipeline_edit_steps.h"

namespace guest::build_steps {
using namespace eng::pipe;

// Build error codes (class 1).
inline constexpr uint32_t kErrStopsRequired = 29, kErrSlotTwice = 30, kErrNoArrayDef = 31, kErrNoRoom = 32;

// EngPipelineNodeDef: slot records and demand modes, exit records.
inline constexpr uint32_t kDefSlotCount = kDefDeclCount, kDefSlots = kDefDecls, kDefSlotModes = kDefDeclFlags,
                          kDefExitCount = kDefOutCount, kDefExits = kDefOuts;
inline constexpr uint32_t kSlotArrayDef = 0, kSlotCreate = 4, kSlotSize = 12;
inline constexpr uint32_t kExitSlotActions = 4, kExitDefault = 8, kExitSize = 12;
enum ExitAction : uint32_t { kPass = 0, kSupply = 1, kStop = 2 };
enum DemandMode : uint32_t { kSupplied = 0, kRequired = 1, kOptional = 2 };

// EngPipelineStage: the exit count and table, the run tables and the build info.
inline constexpr uint32_t kStageExitCount = kNodeOutCount, kStageExits = kNodeSucc, kStageBindings = kNodeDecls,
                          kStageMasks = kNodeMasks, kStagePrivate = kNodePrivate, kStageSlots = kNodeSlots,
                          kStageInfo = kNodeWorkRec;
inline constexpr uint32_t kInfoInDegree = 0, kInfoLinks = 8;

// EngPipelineLinkList (20 bytes) and EngPipelineLink (36 bytes).
inline constexpr uint32_t kListCount = 0, kListCapacity = 4, kListRecordMask = 8, kListLinks = 12, kListStage = 16,
                          kListSize = 20;
inline constexpr uint32_t kLinkArrayDef = 0, kLinkMode = 4, kLinkRefCount = 8, kLinkGroup = 12, kLinkNextInGroup = 16,
                          kLinkList = 20, kLinkExitMask = 24, kLinkRecord = 28, kLinkRequester = 32, kLinkSize = 36;

// EngPipelineArrayGroup (16 bytes).
inline constexpr uint32_t kGroupLinks = 0, kGroupNextMerged = 4, kGroupNextRoot = 8, kGroupParent = 12,
                          kGroupSize = 16;

// EngPipelineArrayBinding (8 bytes) and EngPipelineRequirement (12 bytes).
inline constexpr uint32_t kBindingDef = 0, kBindingAttributes = 4, kBindingSize = 8;
inline constexpr uint32_t kArrayDefAttributes = 8;
inline constexpr uint32_t kReqDef = 0, kReqMode = 4, kReqRecord = 8, kReqSize = 12;

inline GuestVa stage_at(GuestVa pipeline, uint32_t i) { return pipe_edit::node_at(pipeline, i); }
inline uint32_t stage_count(GuestVa pipeline) { return load32(pipeline + kCount); }
inline GuestVa list_of(GuestVa stage) { return load32(load32(stage + kStageInfo) + kInfoLinks); }
inline GuestVa link_at(GuestVa list, uint32_t i) { return load32(list + kListLinks) + kLinkSize * i; }
// The stage an exit leads to, or 0 when it is not connected.
inline GuestVa exit_target(GuestVa pipeline, GuestVa stage, uint32_t exit) {
    const int32_t target = load_s32(load32(stage + kStageExits) + 4 * exit);
    return target == -1 ? 0 : stage_at(pipeline, static_cast<uint32_t>(target));
}
inline GuestVa slot_def(GuestVa def, uint32_t s) { return load32(load32(def + kDefSlots) + kSlotSize * s + kSlotArrayDef); }

// Records {1, code} and gives the code back as the step's result.
inline uint32_t fail(Routine& rt, uint32_t code, GuestVa self) {
    pipe_edit::report(rt, code, self);
    return code;
}

}  // namespace guest::build_steps
