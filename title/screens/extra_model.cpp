// The extra model: one animated engine object (a cycle object) that the game flow loads for an
// entry of a 43-entry table, draws every frame and unloads again. A fiber task advances its
// cycle each frame and, when another part of the title asks for the other of its two rest
// states, walks it pose by pose to that state, one pose at each wrap of the cycle.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/billboard/billboard_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/match/state/state_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/screens_b_names.h"
#include "title/setup/setup_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(TaskCreate, 0x12BBDA)
GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(TaskKillByKey, 0x12BDA6)
GUEST_EXTERN(TimerCreate, 0x15B827)
GUEST_EXTERN(TimerLap, 0x15B8B4)
GUEST_EXTERN(TimerRelease, 0x15B924)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(ClearGameFlags, 0x0E9F98)
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)

namespace guest {
namespace {
// ExtraModelBlock
constexpr GuestVa kObject = 0x34291C, kChildren = 0x342920, kChildCount = 0x342924;
constexpr GuestVa kRecordPointers = 0x342928, kRecordPointerCount = 0x34292C;
constexpr GuestVa kRate = 0x342930, kStepScale = 0x342934, kState = 0x342938, kRequested = 0x34293C;
constexpr GuestVa kStartsInProgress = 0x342940;

constexpr GuestVa kTimer = 0x271F70;
constexpr uint32_t kNoTimer = 0xFFFFFFFF;
constexpr GuestVa kStreamNameSource = 0x27326C, kSlotStreamName = 0x273240;
constexpr GuestVa kCountA = 0x273248, kParamWord0 = 0x27324C, kParamWord1 = 0x273250, kCountB = 0x273258;
constexpr GuestVa kChildNames = 0x271F94, kRecords = 0x271FA0;
constexpr GuestVa kScanFormat = 0x273A78, kTaskLabel = 0x273AE0;
constexpr GuestVa kStringScanSlot = 0x3F324C;  // the engine string table's scan routine
constexpr GuestVa kTicksPerSecond = 0x231248, kWayStepFactor = 0x231AD0;
constexpr GuestVa kReadCallbackNone = 0x0AD25C;  // answers 0: no texture read from files
constexpr GuestVa kStoreFirstModelHere = 0x0AD1C1;  // this module's copy of StoreFirstModel

constexpr uint32_t kModelSlot = 18, kSlotMode = 2, kStreamKind = 2;
constexpr int32_t kTaskKey = 43;
constexpr uint32_t kLoadedFlag = 0x200, kRunningFlag = 0x10000000;

// ExtraModelEntry
constexpr GuestVa kEntries = 0x2737C8;
constexpr uint32_t kEntryCount = 43, kEntryBytes = 16;
constexpr uint32_t kEntryId = 0, kEntryStream = 4, kEntrySecondDivisor = 8, kEntryFirstDivisor = 12;

// The 264-byte records; the rate is the float at +260 of the one the parameter block names.
constexpr uint32_t kRecordBytes = 264, kRecordRate = 260;
constexpr uint32_t kGeometry = 24, kGeometryFlags = 8, kGeometryFlag20 = 0x20;
constexpr uint32_t kTime = 56;  // the cycle object's time
constexpr uint32_t kScannedValues = 2;

// Title heap tags of the two arrays.
constexpr GuestVa kChildTagA = 0x273AA4, kChildTagB = 0x273A80, kRecordTagA = 0x273AD4, kRecordTagB = 0x273AB0;
constexpr uint32_t kChildLine = 876, kRecordLine = 900;

// ExtraModelParams
constexpr uint32_t kParamBytes = 60;
constexpr uint32_t kOne = 0x3F800000, kEighty = 0x42A00000, kPi = 0x40490FDB;

// The poses: 0 rests in state 1, 9 in state 2; 1..8 lead from 1 to 2, 10..17 back.
constexpr uint32_t kRestOne = 0, kRestTwo = 9, kWaySteps = 9;
constexpr GuestVa kForwardCases = 0x0AD77D, kBackwardCases = 0x0AD7A1;
constexpr GuestVa kForwardBodies[kWaySteps] = {0x0AD3E1, 0x0AD418, 0x0AD44F, 0x0AD486, 0x0AD4BD,
                                               0x0AD4F4, 0x0AD52B, 0x0AD55F, 0x0AD593};
constexpr GuestVa kBackwardBodies[kWaySteps] = {0x0AD613, 0x0AD639, 0x0AD660, 0x0AD686, 0x0AD6AC,
                                                0x0AD6D3, 0x0AD6F6, 0x0AD719, 0x0AD73D};

constexpr uint32_t kStateFlat = 20, kStateZ = 8, kStateBlend = 9, kBlendValue = 6;

// The index of `body` among the nine bodies of a way, or kWaySteps.
uint32_t step_of(const GuestVa (&bodies)[kWaySteps], GuestVa body) {
    uint32_t step = 0;
    while (step < kWaySteps && bodies[step] != body) ++step;
    return step;
}

// A 32-bit word taken unsigned: zero-extended into the 8-byte local at `at`, loaded as a 64-bit
// integer, as the compiler converts an unsigned value.
void fild_unsigned(Routine& rt, GuestVa at, uint32_t value) {
    store32(at, value);
    store32(at + 4, 0);
    rt.fild64(at);
}
}  // namespace
}  // namespace guest

// () -> the current state; () -> the requested state.
GUEST_FUNCTION(GetExtraModelState, 0x0ACC20) {
    cpu.eax = load32(kState);
    ret();
}
GUEST_FUNCTION(GetRequestedExtraModelState, 0x0ACC2A) {
    cpu.eax = load32(kRequested);
    ret();
}
// (state) -> state: the state the task walks the model to.
GUEST_FUNCTION(RequestExtraModelState, 0x0ACC34) {
    cpu.eax = stack_arg32(0);
    store32(kRequested, cpu.eax);
    ret();
}

// (id) -> 1 when the task was created, else 0 (the model unloaded). The load's result is not
// looked at: an id no entry has still gets the idle task. Already loaded, a nested start or no
// free timer unloads.
GUEST_FUNCTION(StartExtraModelModule, 0x0ACC41) {
    constexpr GuestVa self = gva::StartExtraModelModule;
    frame_enter(4);
    const GuestVa started = cpu.ebp - 4;
    store32(started, 0);
    store32(kStartsInProgress, load32(kStartsInProgress) + 1);
    if ((call_cdecl(*this, gva::GetGameFlags, self) & kLoadedFlag) == 0 && load32(kObject) == 0 &&
        load32(kStartsInProgress) == 1) {
        call_cdecl(*this, gva::LoadExtraModel, self, {arg32(0)});
        if (load32(kTimer) == kNoTimer) store32(kTimer, call_cdecl(*this, gva::TimerCreate, self));
        if (load32(kTimer) != kNoTimer) {
            call_cdecl(*this, gva::TaskKillByKey, self, {static_cast<uint32_t>(kTaskKey)});
            store32(started, call_cdecl(*this, gva::TaskCreate, self,
                                        {kTaskLabel, static_cast<uint32_t>(kTaskKey), 0, gva::ExtraModelTask, 0}));
        }
    }
    if (load32(started) == 0) call_cdecl(*this, gva::ReleaseExtraModelModule, self);
    store32(kStartsInProgress, load32(kStartsInProgress) - 1);
    cpu.eax = load32(started) != 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (id) -> 1 with the model built, both states 1 and flag 0x200 set; else 0 with everything
// unloaded. Textures the model's stream names that the current dictionary lacks are not read
// from files while it loads.
GUEST_FUNCTION(LoadExtraModel, 0x0ACCFC) {
    constexpr GuestVa self = gva::LoadExtraModel;
    frame_enter(16);
    const GuestVa result = cpu.ebp - 4, entry = cpu.ebp - 8, old = cpu.ebp - 12, group = cpu.ebp - 16;
    store32(result, 0);
    store32(entry, call_cdecl(*this, gva::FindExtraModelEntry, self, {arg32(0)}));
    if (load32(entry) != 0 && load32(load32(entry) + kEntryStream) != 0) {
        store32(kSlotStreamName, load32(kStreamNameSource));
        call_cdecl(*this, gva::SlotObjectLoad, self, {kModelSlot, kSlotMode, load32(kSlotStreamName)});
        store32(old, call_cdecl(*this, gva::EngTextureGetReadCallback, self));
        call_cdecl(*this, gva::EngTextureSetReadCallback, self, {kReadCallbackNone});
        store32(group, call_cdecl(*this, gva::LoadStreamObject, self, {kStreamKind, load32(load32(entry) + kEntryStream)}));
        call_cdecl(*this, gva::EngTextureSetReadCallback, self, {load32(old)});
        if (load32(group) != 0) {
            store32(result, call_cdecl(*this, gva::BuildExtraModelObject, self,
                                       {load32(group), load32(entry), kChildNames, kRecords}));
            call_cdecl(*this, gva::EngModelGroupDestroy, self, {load32(group)});
        }
    }
    if (load32(result) != 0) {
        call_cdecl(*this, gva::SetExtraModelState, self, {1});
        call_cdecl(*this, gva::RequestExtraModelState, self, {1});
        call_cdecl(*this, gva::SetGameFlags, self, {kLoadedFlag});
    } else {
        call_cdecl(*this, gva::ReleaseExtraModelModule, self);
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// (id) -> the entry of that id, or 0.
GUEST_FUNCTION(FindExtraModelEntry, 0x0ACDE9) {
    cpu.eax = 0;
    for (uint32_t i = 0; i < kEntryCount; ++i) {
        if (load32(kEntries + kEntryBytes * i + kEntryId) == stack_arg32(0)) {
            cpu.eax = kEntries + kEntryBytes * i;
            break;
        }
    }
    ret();
}

// (state) -> state: the state the model rests in.
GUEST_FUNCTION(SetExtraModelState, 0x0ACE38) {
    cpu.eax = stack_arg32(0);
    store32(kState, cpu.eax);
    ret();
}

// (group, entry, names, records) -> 1 with the cycle object made from the group's first model,
// the two arrays kept and the rate and step scale set; 0 with both arrays freed.
GUEST_FUNCTION(BuildExtraModelObject, 0x0ACE45) {
    constexpr GuestVa self = gva::BuildExtraModelObject;
    frame_enter(kParamBytes + 36);
    const GuestVa params = cpu.ebp - kParamBytes;
    const GuestVa first = params - 4, text = params - 8, scanned = params - 12, failed = params - 16;
    const GuestVa result = params - 20, p1 = params - 24, p2 = params - 28, wide = params - 36;
    for (GuestVa v : {first, text, scanned, failed, result, p1, p2}) store32(v, 0);
    const auto group = [] { return arg32(0); };
    const auto entry = [] { return arg32(1); };

    call_cdecl(*this, gva::EngModelGroupForAllModels, self, {group(), kStoreFirstModelHere, first});
    if (load32(first) != 0 && load32(load32(first) + kGeometry) != 0) {
        call_cdecl(*this, gva::EngGeometryLock, self, {load32(load32(first) + kGeometry), 1});
        const GuestVa geometry = load32(load32(first) + kGeometry);
        store32(geometry + kGeometryFlags, load32(geometry + kGeometryFlags) & ~kGeometryFlag20);
        call_cdecl(*this, gva::EngGeometryUnlock, self, {load32(load32(first) + kGeometry)});
    }
    call_cdecl(*this, gva::EngModelGroupForAllModels, self, {group(), gva::FindModelParamText, text});
    if (load32(text) != 0)
        store32(scanned, call_cdecl_indirect(*this, load32(kStringScanSlot), self, {load32(text), kScanFormat, p1, p2}));

    if (load32(first) != 0 && load32(scanned) == kScannedValues) {
        store32(params + 0, load32(kParamWord0));
        store32(params + 4, load32(kParamWord1));
        fld_f32(p1);
        fdiv(loadf32(entry() + kEntryFirstDivisor));
        call(gva::CrtFloatToInt, self);
        store32(params + 8, cpu.eax);
        fld_f32(p2);
        fdiv(loadf32(entry() + kEntrySecondDivisor));
        call(gva::CrtFloatToInt, self);
        store32(params + 12, cpu.eax);
        store32(params + 16, load32(kCountB));
        store32(params + 20, 0);
        store32(params + 24, load32(kCountA));
        store32(params + 28, 0);
        store32(params + 32, kOne);
        store32(params + 36, kEighty);
        store32(params + 40, 0);
        store32(params + 44, kOne);
        store32(params + 48, 0);
        store32(params + 52, kPi);
        store32(params + 56, 0);

        bool built = false;
        const GuestVa children = call_cdecl(*this, gva::TitleAlloc, self,
                                            {0, load32(kCountA) * 4, 4, kChildTagA, kChildTagB, kChildLine});
        if (children != 0) {
            store32(kChildren, children);
            for (uint32_t i = 0; i < load32(kCountA); ++i) {
                const GuestVa child = call_cdecl(*this, gva::SlotObjectFindChild, self, {kModelSlot, load32(arg32(2) + 4 * i)});
                store32(load32(kChildren) + 4 * i, child);
                if (child == 0) {
                    store32(failed, 1);
                    break;
                }
            }
            const GuestVa recs = call_cdecl(*this, gva::TitleAlloc, self,
                                            {0, load32(kCountB) * 4, 4, kRecordTagA, kRecordTagB, kRecordLine});
            if (recs != 0) {
                store32(kRecordPointers, recs);
                for (uint32_t i = 0; i < load32(kCountB); ++i) {
                    const GuestVa record = arg32(3) + kRecordBytes * i;
                    store32(load32(kRecordPointers) + 4 * i, record);
                    if (record == 0) {
                        store32(failed, 1);
                        break;
                    }
                }
                built = true;
            }
        }
        if (built && load32(failed) == 0) {
            store32(kObject, call_cdecl(*this, gva::EngBillboardFieldCreate, self,
                                        {load32(first), params, load32(kChildren), load32(kRecordPointers)}));
            if (load32(kObject) != 0) {
                store32(kRate, load32(arg32(3) + kRecordBytes * load32(params + 20) + kRecordRate));
                fild_unsigned(*this, wide, load32(params + 0));
                fdivr(loadf32(params + 32));
                fmul(loadf32(kRate));
                fstp_f32(kStepScale);
                store32(kChildCount, load32(kCountA));
                store32(kRecordPointerCount, load32(kCountB));
                store32(result, 1);
            }
        }
    }
    if (load32(result) == 0) {
        if (load32(kChildren) != 0) {
            call_cdecl(*this, gva::TitleFree, self, {load32(kChildren)});
            store32(kChildren, 0);
            store32(kChildCount, 0);
        }
        if (load32(kRecordPointers) != 0) {
            call_cdecl(*this, gva::TitleFree, self, {load32(kRecordPointers)});
            store32(kRecordPointers, 0);
            store32(kRecordPointerCount, 0);
        }
    }
    cpu.eax = load32(result);
    frame_leave();
    ret();
}

// (model, out) -> 0: the model stored and the walk ended after it. The title carries this
// callback at four places (the object set-up trees call their copies StoreFirstItemCallback).
GUEST_FUNCTION(StoreFirstModel, 0x0A66A5, 0x0AD1C1, 0x12D0A6, 0x15680D) {
    store32(stack_arg32(1), stack_arg32(0));
    cpu.eax = 0;
    ret();
}

// (model, out) -> 0: element 0 of the model geometry's first user-data array, or 0; the walk
// ends after the first model.
GUEST_FUNCTION(FindModelParamText, 0x0AD1D9) {
    constexpr GuestVa self = gva::FindModelParamText;
    frame_enter(8);
    const GuestVa geometry = cpu.ebp - 4, count = cpu.ebp - 8;
    store32(arg32(1), 0);
    store32(geometry, load32(arg32(0) + kGeometry));
    if (load32(geometry) != 0) {
        store32(count, call_cdecl(*this, gva::EngGeometryGetDataArrayCount, self, {load32(geometry)}));
        for (int32_t i = 0; i < static_cast<int32_t>(load32(count)); ++i) {
            const GuestVa e = call_cdecl(*this, gva::EngGeometryGetDataArray, self, {load32(geometry), static_cast<uint32_t>(i)});
            if (e != 0) {
                store32(arg32(1), call_cdecl(*this, gva::EngDataArrayGetElement, self, {e, 0}));
                break;
            }
        }
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// The task: from the first frame with game flag 0x10000000 on, the cycle advanced by the step
// scale x the frame's seconds (the poses on a way by the title's factor as well); at each wrap
// of the cycle while the requested state differs, one step of the way towards it.
GUEST_FUNCTION(ExtraModelTask, 0x0AD263) {
    constexpr GuestVa self = gva::ExtraModelTask;
    frame_enter(24);
    const GuestVa dt = cpu.ebp - 4, before = cpu.ebp - 8, after = cpu.ebp - 12, wide = cpu.ebp - 20;
    const auto wait = [&] { call_cdecl(*this, gva::TaskWait, self, {1}); };
    while (call_cdecl(*this, gva::TestGameFlags, self, {kRunningFlag}) == 0) wait();
    call_cdecl(*this, gva::TimerLap, self, {load32(kTimer)});
    for (;;) {
        fild_unsigned(*this, wide, call_cdecl(*this, gva::TimerLap, self, {load32(kTimer)}));
        fdiv(K(kTicksPerSecond));
        fstp_f32(dt);
        if (call_cdecl(*this, gva::TestGameFlags, self, {kLoadedFlag}) != 0 && load32(kObject) != 0) {
            const auto obj = [] { return load32(kObject); };
            store32(before, load32(call_cdecl(*this, gva::EngBillboardFieldSelf, self, {obj()}) + kTime));
            const uint32_t pose = call_cdecl(*this, gva::EngGroupMemberGetWord20, self, {obj()});
            fld_f32(kStepScale);
            fmul(loadf32(dt));
            if (pose != kRestOne && pose != kRestTwo) fmul(K(kWayStepFactor));
            pushf32(st(0));
            fpop();
            push32(obj());
            call(gva::EngBillboardFieldAdvancePhase, self);
            pop_args(8);
            store32(after, load32(call_cdecl(*this, gva::EngBillboardFieldSelf, self, {obj()}) + kTime));
            fld_f32(after);
            if ((fcomp(loadf32(before)) & kBelow) && load32(kState) != load32(kRequested)) {
                const uint32_t k = call_cdecl(*this, gva::EngGroupMemberGetWord20, self, {obj()});
                const auto set_pose = [&](uint32_t p) { call_cdecl(*this, gva::EngObjSetWord20, self, {obj(), p}); };
                const auto set_mode = [&](uint32_t m) { call_cdecl(*this, gva::EngBillboardFieldSetTextureSet, self, {obj(), m}); };
                if (load32(kState) == 1 && load32(kRequested) == 2 && k < kWaySteps) {
                    const GuestVa body = jump_table_entry(kForwardCases, k);
                    const uint32_t step = step_of(kForwardBodies, body);
                    if (step == kWaySteps) return jump_indirect(body);
                    set_pose(kRestOne + 1 + step);
                    set_mode(step + 1 == kWaySteps ? 2 : 1);
                    call_cdecl(*this, gva::EngBillboardFieldSetPhase, self, {obj(), 0});
                    if (step + 1 == kWaySteps) store32(kState, load32(kRequested));
                } else if (load32(kState) == 2 && load32(kRequested) == 1 && k - kRestTwo < kWaySteps) {
                    const GuestVa body = jump_table_entry(kBackwardCases, k - kRestTwo);
                    const uint32_t step = step_of(kBackwardBodies, body);
                    if (step == kWaySteps) return jump_indirect(body);
                    const bool last = step + 1 == kWaySteps;
                    set_pose(last ? kRestOne : kRestTwo + 1 + step);
                    set_mode(last ? 0 : 1);
                    if (last) store32(kState, load32(kRequested));
                }
            }
        }
        wait();
    }
}

// (): with game flag 0x10000000, the model drawn (while loaded) with render states 8 and 20 on
// for the pass and put back after it; state 9 is left at 6.
GUEST_FUNCTION(RenderExtraModelPass, 0x0AD7C5) {
    constexpr GuestVa self = gva::RenderExtraModelPass;
    frame_enter(8);
    const GuestVa saved20 = cpu.ebp - 4, saved8 = cpu.ebp - 8;
    if (call_cdecl(*this, gva::TestGameFlags, self, {kRunningFlag}) != 0) {
        call_cdecl(*this, gva::EngGetRenderState, self, {kStateFlat, saved20});
        call_cdecl(*this, gva::EngGetRenderState, self, {kStateZ, saved8});
        call_cdecl(*this, gva::EngSetRenderState, self, {kStateZ, 1});
        call_cdecl(*this, gva::EngSetRenderState, self, {kStateFlat, 1});
        if (call_cdecl(*this, gva::TestGameFlags, self, {kLoadedFlag}) != 0 && load32(kObject) != 0) {
            call_cdecl(*this, gva::EngSetRenderState, self, {kStateBlend, kBlendValue});
            call_cdecl(*this, gva::EngBillboardFieldRender, self, {load32(kObject)});
        }
        call_cdecl(*this, gva::EngSetRenderState, self, {kStateFlat, load32(saved20)});
        call_cdecl(*this, gva::EngSetRenderState, self, {kStateZ, load32(saved8)});
    }
    frame_leave();
    ret();
}

// () -> what TaskKillByKey(43) answers: flag 0x200 cleared, both arrays freed, the object
// destroyed, slot 18 released, the timer freed and the task killed.
GUEST_FUNCTION(ReleaseExtraModelModule, 0x0AD869) {
    constexpr GuestVa self = gva::ReleaseExtraModelModule;
    call_cdecl(*this, gva::ClearGameFlags, self, {kLoadedFlag});
    if (load32(kChildren) != 0) {
        call_cdecl(*this, gva::TitleFree, self, {load32(kChildren)});
        store32(kChildren, 0);
        store32(kChildCount, 0);
    }
    if (load32(kRecordPointers) != 0) {
        call_cdecl(*this, gva::TitleFree, self, {load32(kRecordPointers)});
        store32(kRecordPointers, 0);
        store32(kRecordPointerCount, 0);
    }
    if (load32(kObject) != 0) {
        call_cdecl(*this, gva::EngBillboardFieldDestroy, self, {load32(kObject)});
        store32(kObject, 0);
    }
    call_cdecl(*this, gva::SlotObjectRelease, self, {kModelSlot});
    if (load32(kTimer) != kNoTimer) {
        call_cdecl(*this, gva::TimerRelease, self, {load32(kTimer)});
        store32(kTimer, kNoTimer);
    }
    cpu.eax = call_cdecl(*this, gva::TaskKillByKey, self, {static_cast<uint32_t>(kTaskKey)});
    ret();
}
