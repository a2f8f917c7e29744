// The skeleton module's attach, open and close: the module and its node extension registered
// once, the animation freelist and the standard interpolation scheme set up at every open.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/keyframe/keyframe_names.h"
#include "title/engine/skeleton/eng_skeleton.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/dataarray/data_array_names.h"
#include "title/engine/world/world_names.h"

// () -> 1 when the module, the node extension and its stream callbacks were registered. A refused
// module ends it before anything else; the extension's two registrations both run.
GUEST_FUNCTION(EngSkeletonModuleAttach, 0xFE111E28) {
    using namespace eng_skeleton;
    constexpr GuestVa self = gva::EngSkeletonModuleAttach;
    const uint32_t module =
        call_cdecl(*this, gva::EngRegisterModule, self, {0, kModuleId, gva::EngSkeletonModuleOpen, gva::EngSkeletonModuleClose});
    if (static_cast<int32_t>(module) < 0) {
        cpu.eax = 0;
        return ret();
    }
    store32(kNodeExtOffset, call_cdecl(*this, gva::EngNodeRegisterExtension, self, {8, kModuleId, gva::EngSkeletonNodeExtInit, gva::EngSkeletonNodeExtRelease,
                                         gva::EngSkeletonNodeExtCopy}));
    const uint32_t ext_stream =
        call_cdecl(*this, gva::EngNodeRegisterExtStream, self, {kModuleId, gva::EngSkeletonNodeExtStreamRead, gva::EngSkeletonNodeExtStreamWrite,
                     gva::EngSkeletonNodeExtStreamSize});
    cpu.eax = static_cast<int32_t>(ext_stream) >= 0 && static_cast<int32_t>(load32(kNodeExtOffset)) >= 0 ? 1 : 0;
    ret();
}

// (instance, offset, size) -> instance, or 0 when the freelist could not be created; the
// standard scheme is registered either way.
GUEST_FUNCTION(EngSkeletonModuleOpen, 0xFE111E2C) {
    using namespace eng_skeleton;
    constexpr GuestVa self = gva::EngSkeletonModuleOpen;
    const GuestVa instance = stack_arg32(0);
    const GuestVa list = call_cdecl(*this, gva::EngFreeListCreate, self, {kAnimSize, kAnimPerBlock, 0});
    store32(kAnimFreeList, list);
    // The registry copies the record, so it lives on the guest stack for the call only.
    const uint32_t record[kSchemeSize / 4] = {1,
                                              36,
                                              gva::EngStdKeyFrameToMatrix,
                                              gva::EngStdKeyFrameBlend,
                                              gva::EngStdKeyFrameInterpolate,
                                              gva::EngStdKeyFrameAdd,
                                              gva::EngStdKeyFrameSub,
                                              gva::EngStdKeyFrameStreamRead,
                                              gva::EngStdKeyFrameStreamWrite,
                                              gva::EngStdKeyFrameStreamSize};
    cpu.esp -= kSchemeSize;
    for (uint32_t i = 0; i < kSchemeSize / 4; ++i) store32(cpu.esp + 4 * i, record[i]);
    guest::EngInterpSchemeRegister(*this, cpu.esp);
    cpu.esp += kSchemeSize;
    cpu.eax = list != 0 ? instance : 0;
    ret();
}

// (instance, offset, size) -> instance: every scheme unregistered, the freelist destroyed.
GUEST_FUNCTION(EngSkeletonModuleClose, 0xFE111E30) {
    using namespace eng_skeleton;
    const GuestVa instance = stack_arg32(0);
    guest::EngInterpSchemeClear();
    if (const GuestVa list = load32(kAnimFreeList)) {
        call_cdecl(*this, gva::EngFreeListDestroy, gva::EngSkeletonModuleClose, {list});
        store32(kAnimFreeList, 0);
    }
    cpu.eax = instance;
    ret();
}
