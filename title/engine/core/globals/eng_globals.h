#pragma once
// The engine's global block at guest 0x3F3120 and the statics around it: the fixed fields that
// every engine routine addresses absolutely, and the steps that engine routines repeat (calls
// through the memory table, the reporting of an engine error).
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(EngErrorSet, 0x1B5B43)
GUEST_EXTERN(EngErrorCode, 0x1B5BF0)
GUEST_EXTERN(EngDraw2DIndexedPrimitive, 0x1AFB24)
GUEST_EXTERN(EngGetRenderState, 0x1AFAB4)
GUEST_EXTERN(EngRegisterModule, 0x1A3516)           // (part size, id, open, close) -> offset or -1
GUEST_EXTERN(EngRegistrySetExtCallbackB, 0x1BAD12)  // (registry, id, callback) -> offset or -1
GUEST_EXTERN(EngSetRenderState, 0x1AFA66)

GUEST_EXTERN(EngDeviceClose, 0x1A382C)
GUEST_EXTERN(EngDeviceOpen, 0x1A3884)
GUEST_EXTERN(EngDeviceStart, 0x1A37A5)
GUEST_EXTERN(EngDeviceStop, 0x1A3744)
GUEST_EXTERN(EngGetCurrentVideoMode, 0x1A3667)
GUEST_EXTERN(EngGetFarScreenZ, 0x1AFA5B)
GUEST_EXTERN(EngGetFileFuncs, 0x1AF980)
GUEST_EXTERN(EngGetNearScreenZ, 0x1AFA50)
GUEST_EXTERN(EngGetVideoModeCount, 0x1A3610)
GUEST_EXTERN(EngGetVideoModeInfo, 0x1A363B)
GUEST_EXTERN(EngInit, 0x1A3A25)
GUEST_EXTERN(EngSetVideoMode, 0x1A3692)
GUEST_EXTERN(EngTerm, 0x1A39EC)

namespace eng {
// The block and its fixed fields.
inline constexpr GuestVa kGlobals = 0x3F3120;
inline constexpr GuestVa kCurrentView = kGlobals + 0x000;
inline constexpr GuestVa kDeviceRecord = kGlobals + 0x010;
inline constexpr GuestVa kDeviceGamma = kDeviceRecord + 0x00;
inline constexpr GuestVa kDeviceSystemFunc = kDeviceRecord + 0x04;
inline constexpr GuestVa kDriverFuncTable = kGlobals + 0x048;
inline constexpr uint32_t kDriverFuncCount = 29;
inline constexpr GuestVa kFileFuncs = kGlobals + 0x0C4;
inline constexpr GuestVa kStringFuncs = kGlobals + 0x0F0;
// The string table's slots that engine routines call through.
inline constexpr GuestVa kStrCopy = kStringFuncs + 2 * 4;
inline constexpr GuestVa kStrCopyBounded = kStringFuncs + 3 * 4;
inline constexpr GuestVa kStrFindLastChar = kStringFuncs + 6 * 4;
inline constexpr GuestVa kStrFindChar = kStringFuncs + 7 * 4;
inline constexpr GuestVa kStrCompare = kStringFuncs + 9 * 4;
inline constexpr GuestVa kStrLength = kStringFuncs + 11 * 4;
inline constexpr GuestVa kStrToUpper = kStringFuncs + 12 * 4;
inline constexpr GuestVa kStrToLower = kStringFuncs + 13 * 4;
inline constexpr GuestVa kMemoryFuncs = kGlobals + 0x130;
inline constexpr GuestVa kMemAlloc = kMemoryFuncs + 0x0;
inline constexpr GuestVa kMemFree = kMemoryFuncs + 0x4;
inline constexpr GuestVa kMemRealloc = kMemoryFuncs + 0x8;
inline constexpr GuestVa kMemCalloc = kMemoryFuncs + 0xC;
inline constexpr GuestVa kTakeHook = kGlobals + 0x140;
inline constexpr GuestVa kReturnHook = kGlobals + 0x144;
inline constexpr GuestVa kReservedWord = kGlobals + 0x148;
inline constexpr GuestVa kState = kGlobals + 0x14C;
inline constexpr GuestVa kArenaSize = kGlobals + 0x150;

// Engine states.
inline constexpr uint32_t kStateNone = 0, kStateInitialised = 1, kStateOpen = 2, kStateStarted = 3;

// Statics of the title's data.
inline constexpr GuestVa kOpenDeviceCount = 0x3BD774;
inline constexpr GuestVa kModuleRegistry = 0x334318;
inline constexpr GuestVa kDriverDescription = 0x334580;
inline constexpr GuestVa kDefaultAdapterName = 0x334430;
inline constexpr GuestVa kFreeListChain = 0x3BD89C;  // sentinel: next, then previous at +4
inline constexpr GuestVa kExtEntryList = 0x3BD8A4;
inline constexpr GuestVa kErrorPartOffset = 0x3BD884;
inline constexpr GuestVa kErrorOpenCount = 0x3BD888;

// Engine-wide error codes (bit 31 set).
inline constexpr uint32_t kErrNoError = 0x80000000;
inline constexpr uint32_t kErrNotInitialised = 0x80000001;
inline constexpr uint32_t kErrOutOfMemory = 0x80000013;
inline constexpr uint32_t kErrBadParameter = 0x80000016;
inline constexpr uint32_t kErrRegistrationRefused = 0x80000017;
}  // namespace eng

namespace guest::eng_steps {

// push a / call [slot] / add esp, 4, with the slot read at the moment of the call.
inline uint32_t call_slot1(Routine& rt, GuestVa slot, uint32_t a, GuestVa return_va) {
    push32(a);
    rt.call_indirect(load32(slot), return_va);
    pop_args(4);
    return cpu.eax;
}
inline uint32_t call_slot2(Routine& rt, GuestVa slot, uint32_t a, uint32_t b, GuestVa return_va) {
    push32(b);
    push32(a);
    rt.call_indirect(load32(slot), return_va);
    pop_args(8);
    return cpu.eax;
}

// Through the memory table.
inline uint32_t mem_alloc(Routine& rt, uint32_t bytes, GuestVa return_va) {
    return call_slot1(rt, eng::kMemAlloc, bytes, return_va);
}
inline void mem_free(Routine& rt, GuestVa block, GuestVa return_va) { call_slot1(rt, eng::kMemFree, block, return_va); }

// The engine's reporting pattern: the local record at `record` gets the class and the code
// that EngErrorCode(code, detail) returns, and its address goes to EngErrorSet. Where a routine
// has no detail to give, `detail_count` is 0. The calls push `return_va`.
inline void report_error(Routine& rt, GuestVa record, int32_t error_class, uint32_t code, unsigned detail_count,
                         uint32_t detail, GuestVa return_va) {
    store32(record, static_cast<uint32_t>(error_class));
    if (detail_count) push32(detail);
    push32(code);
    rt.call(gva::EngErrorCode, return_va);
    pop_args(4 + 4 * detail_count);
    store32(record + 4, cpu.eax);
    push32(record);
    rt.call(gva::EngErrorSet, return_va);
    pop_args(4);
}

}  // namespace guest::eng_steps
