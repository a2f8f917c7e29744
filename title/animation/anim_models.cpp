// Animated model instances: one heap block with the header, a part record, an own blend record
// and a matrix per part of its controller's set; the per-frame update that turns blend records
// into a pose; the rest-position and node-id tables; and the set-up of the model's blend records
// and key caches.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleRealloc, 0x073DD0)
GUEST_EXTERN(TitleFree, 0x073E11)

GUEST_EXTERN(EngSkeletonIdToIndex, 0x19FE51)

using namespace anim;
using guest::anim_frame::leave;
using guest::anim_frame::leave_with;

namespace guest {
using namespace anim_model;
namespace {
constexpr uint32_t kBlockKind = 4;
constexpr uint32_t kPerPart = kPartBytes + kBlendBytes + kMatrixBytes;
constexpr uint32_t kMinusOneBits = 0xBF800000u;  // -1.0f, the frame of an empty key cache

GuestVa own_record(GuestVa model, uint32_t i) { return load32(model + kMdlOwnRecords) + kBlendBytes * i; }
void identity(GuestVa q) {
    for (uint32_t c = 0; c < 3; ++c) store32(q + 4 * c, 0);
    store32(q + 12, kOneBits);
}
}  // namespace
}  // namespace guest

// ModelInstanceCreate(set file name, skeleton): the model of the set's parts posing the
// skeleton, every part in its rest pose in its record and its node's key, the skeleton's last
// node turned to the identity; 0, with nothing kept, when its block, its controller or the
// block's enlargement cannot be had.
GUEST_FUNCTION(ModelInstanceCreate, 0x016B7A) {
    constexpr GuestVa self = gva::ModelInstanceCreate;
    frame_enter(16 + 12);
    const GuestVa rotation = cpu.ebp - 16, no_rest = cpu.ebp - 28;
    const GuestVa skeleton = arg32(1);
    const GuestVa header = call_cdecl(*this, gva::TitleAlloc, self,
                                             {0, kModelHeaderBytes, guest::kBlockKind, kModelAllocTag, kModelAllocFile, kModelAllocLine});
    if (header == 0) return leave_with(0);
    store32(header + kMdlSkeleton, skeleton);
    for (uint32_t field : {kMdlFlags, kMdlSpare32, kMdlOverrideMask, kMdlRingRead, kMdlRingWrite, kMdlTransLength,
                           kMdlTransStep, kMdlTransMask})
        store32(header + field, 0);
    const GuestVa controller = call_cdecl(*this, gva::AnimControllerCreate, self, {arg32(0)});
    store32(header + kMdlController, controller);
    if (controller == 0) {
        call_cdecl(*this, gva::TitleFree, self, {header});
        return leave_with(0);
    }
    store32(controller + kCtlModel, header);
    store32(header + kMdlPartCount, call_cdecl(*this, gva::AnimControllerBlendCount, self, {controller}));
    const uint32_t n = load32(header + kMdlPartCount);
    const GuestVa model = call_cdecl(*this, gva::TitleRealloc, self,
                                            {header, 0, kModelHeaderBytes + guest::kPerPart * n, guest::kBlockKind,
                                             kModelGrowTag, kModelGrowFile, kModelGrowLine});
    if (model == 0) {
        call_cdecl(*this, gva::AnimControllerRelease, self, {controller});
        call_cdecl(*this, gva::TitleFree, self, {header});
        return leave_with(0);
    }
    store32(controller + kCtlModel, model);
    store32(model + kMdlPartCount, call_cdecl(*this, gva::AnimControllerBlendCount, self, {controller}));
    store32(model + kMdlParts, model + kModelHeaderBytes);
    store32(model + kMdlOwnRecords, model + kModelHeaderBytes + kPartBytes * n);
    store32(model + kMdlMatrices, model + kModelHeaderBytes + (kPartBytes + kBlendBytes) * n);
    const GuestVa set = call_cdecl(*this, gva::AnimControllerGetSet, self, {controller});
    call_cdecl(*this, gva::ModelInitBlendRecords, self, {model});
    call_cdecl(*this, gva::ModelResetKeyCaches, self, {model});
    guest::identity(rotation);
    for (uint32_t c = 0; c < 3; ++c) store32(no_rest + 4 * c, 0);
    const GuestVa rest = load32(kRestTable);
    for (uint32_t i = 0; i < load32(model + kMdlPartCount); ++i) {
        const GuestVa r = guest::part_record(model, i);
        store32(r + kPrPartner, static_cast<uint32_t>(int32_t{static_cast<int16_t>(
                                    call_cdecl(*this, gva::AnimSetGetPartPartner, self, {set, i}))}));
        const uint32_t id = load32(kNodeIdTable) != 0 ? load32(load32(kNodeIdTable) + 4 * i) : i + 1;
        store32(r + kPrNode, call_cdecl(*this, gva::EngSkeletonIdToIndex, self, {skeleton, id}));
        // Parts beyond the table's entries rest at the origin.
        const GuestVa entry = i < load32(kRestEntryCount) ? rest + kRestEntryBytes * i : no_rest;
        for (uint32_t c = 0; c < 3; ++c) store32(r + kPrRest + 4 * c, load32(entry + 4 * c));
        call_cdecl(*this, gva::ModelSetBoneTransform, self, {model, rotation, entry, i});
        call_cdecl(*this, gva::ModelSetPartPose, self, {model, rotation, entry, i});
    }
    const int32_t nodes = load_s32(skeleton + kSkNodeCount);
    if (nodes > 0) {
        const GuestVa key = skeleton + kSkKeys + static_cast<uint32_t>(nodes - 1) * load32(skeleton + kSkKeyStride);
        guest::identity(key + kKeyRot);
    }
    leave_with(model);
}

// ModelInstanceDestroy(model): the controller released with its set's reference, the block freed.
GUEST_FUNCTION(ModelInstanceDestroy, 0x016EC8) {
    frame_enter();
    call_cdecl(*this, gva::AnimControllerRelease, gva::ModelInstanceDestroy, {load32(arg32(0) + kMdlController)});
    if (arg32(0) != 0) call_cdecl(*this, gva::TitleFree, gva::ModelInstanceDestroy, {arg32(0)});
    leave();
}

// AnimControllerTick(model) and AnimControllerApply(model): the controller's scripts run, and
// its channels copied into its records (the records answered).
GUEST_FUNCTION(AnimControllerTick, 0x016EF4) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::AnimControllerRunChannels, gva::AnimControllerTick, {load32(arg32(0) + kMdlController)}));
}
GUEST_FUNCTION(AnimControllerApply, 0x016F07) {
    frame_enter();
    leave_with(call_cdecl(*this, gva::AnimControllerApplyChannels, gva::AnimControllerApply, {load32(arg32(0) + kMdlController)}));
}

// ModelUpdate(model): unless suspended (0x10), a pending override (0x4) poses the parts of the
// override mask from the model's own records, then the controller's records pose the others;
// the mask is cleared and a running model transition steps on.
GUEST_FUNCTION(ModelUpdate, 0x016F1A) {
    constexpr GuestVa self = gva::ModelUpdate;
    frame_enter();
    const GuestVa model = arg32(0);
    if (!(load32(model + kMdlFlags) & kMdlSuspended)) {
        if (load32(model + kMdlFlags) & kMdlOverride) {
            store32(model + kMdlFlags, load32(model + kMdlFlags) & ~kMdlOverride);
            call_cdecl(*this, gva::ModelEvaluatePose, self,
                              {model, load32(model + kMdlOwnRecords), load32(model + kMdlOverrideMask)});
        }
        const GuestVa records = call_cdecl(*this, gva::AnimControllerBlendRecords, self, {load32(model + kMdlController)});
        call_cdecl(*this, gva::ModelEvaluatePose, self, {model, records, ~load32(model + kMdlOverrideMask)});
    }
    store32(model + kMdlOverrideMask, 0);
    if (load32(model + kMdlTransLength) != 0) {
        store32(model + kMdlTransStep, load32(model + kMdlTransStep) + 1);
        if (load32(model + kMdlTransStep) == load32(model + kMdlTransLength)) {
            store32(model + kMdlTransStep, 0);
            store32(model + kMdlTransLength, 0);
        }
    }
    leave();
}

// ModelStartTransition(model, length, part mask): a model transition from step 1.
GUEST_FUNCTION(ModelStartTransition, 0x016B50) {
    frame_enter();
    store32(arg32(0) + kMdlTransStep, 1);
    store32(arg32(0) + kMdlTransLength, arg32(1));
    store32(arg32(0) + kMdlTransMask, arg32(2));
    leave();
}

// The tables later instances take their rest positions and node ids from.
GUEST_FUNCTION(ModelSetRestTable, 0x0167E0) {
    frame_enter();
    store32(kRestTable, arg32(0));
    store32(kRestEntryCount, arg32(1));
    leave();
}
GUEST_FUNCTION(ModelResetRestTable, 0x0167F6) {
    frame_enter();
    store32(kRestTable, kBuiltinRestTable);
    store32(kRestEntryCount, kBuiltinRestEntries);
    store32(kNodeIdTable, 0);
    leave();
}
GUEST_FUNCTION(ModelSetNodeIdTable, 0x016819) {
    frame_enter();
    store32(kNodeIdTable, arg32(0));
    leave();
}

// ModelGetBuiltinRestPos(part, out): the built-in rest position (x, y, z) as (x, z, -y).
GUEST_FUNCTION(ModelGetBuiltinRestPos, 0x016826) {
    frame_enter();
    const GuestVa e = kBuiltinRestTable + kRestEntryBytes * arg32(0), out = arg32(1);
    store32(out, load32(e));
    store32(out + 4, load32(e + 8));
    fld_f32(e + 4);
    fchs();
    fstp_f32(out + 8);
    leave();
}

// ModelInitBlendRecords(model): the model's own records cleared, with their cached track
// animations empty and each pointing at its part's mirror partner's record (its own without).
GUEST_FUNCTION(ModelInitBlendRecords, 0x017930) {
    constexpr GuestVa self = gva::ModelInitBlendRecords;
    frame_enter();
    const GuestVa model = arg32(0);
    const GuestVa set = call_cdecl(*this, gva::AnimControllerGetSet, self, {load32(model + kMdlController)});
    for (uint32_t i = 0; i < guest::part_count(model); ++i) {
        const GuestVa r = guest::own_record(model, i);
        store16(r + kBlFlags, 0);
        store16(r + kBlCachedMirror, 0);
        const int16_t p = static_cast<int16_t>(call_cdecl(*this, gva::AnimSetGetPartPartner, self, {set, i}));
        store32(r + kBlPartner, p == -1 ? r : guest::own_record(model, static_cast<uint32_t>(int32_t{p})));
        store32(r + kBlAnimA, 0);
        store32(r + kBlTrackAnimA, 0xFFFFFFFFu);
        store32(r + kBlTimeA, 0);
        store32(r + kBlAnimB, 0);
        store32(r + kBlTrackAnimB, 0xFFFFFFFFu);
        store32(r + kBlTimeB, 0);
        store32(r + kBlWeight, 0);
        store32(r + kBlBlendLength, 0);
        store32(r + kBlBlendStep, 0);
    }
    leave();
}

// ModelSetBlendAll(model, animA, timeA, animB, timeB, weight, mirrorA, mirrorB, blend step,
// blend length, part mask): one blend for every own record, which the next update applies to
// the parts of the mask.
GUEST_FUNCTION(ModelSetBlendAll, 0x017A5B) {
    frame_enter();
    const GuestVa model = arg32(0);
    store32(model + kMdlOverrideMask, arg32(10));
    for (uint32_t i = 0; i < guest::part_count(model); ++i) {
        const GuestVa r = guest::own_record(model, i);
        store32(r + kBlAnimA, arg32(1));
        store32(r + kBlTimeA, arg32(2));
        store32(r + kBlAnimB, arg32(3));
        store32(r + kBlTimeB, arg32(4));
        store32(r + kBlWeight, arg32(5));
        store32(r + kBlBlendStep, arg32(8));
        store32(r + kBlBlendLength, arg32(9));
        uint16_t flags = load16(r + kBlFlags);
        flags = static_cast<uint16_t>(arg32(6) != 0 ? flags | 1 : flags & ~1);
        flags = static_cast<uint16_t>(arg32(7) != 0 ? flags | 2 : flags & ~2);
        store16(r + kBlFlags, flags);
    }
    store32(model + kMdlFlags, load32(model + kMdlFlags) | kMdlOverride);
    store32(model + kMdlFlags, load32(model + kMdlFlags) | kMdlOverrideSet);
    leave();
}

// ModelResetKeyCaches(model): both key caches of every part empty.
GUEST_FUNCTION(ModelResetKeyCaches, 0x017BAF) {
    frame_enter();
    const GuestVa model = arg32(0);
    for (uint32_t i = 0; i < guest::part_count(model); ++i) {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const GuestVa cache = guest::part_record(model, i) + kPrCaches + kCacheBytes * slot;
            store32(cache + kKcAnim, 0xFFFFFFFFu);
            store32(cache + kKcFrame, guest::kMinusOneBits);
        }
    }
    leave();
}
