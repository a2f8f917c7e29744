// Bringing the engine up and down: EngInit installs the function tables of the global block,
// chooses the free-list hooks, creates the extension-entry list and registers the thirteen core
// modules; the device is then opened (the driver fills the device record and its function
// table), started (every module opens, in registration order), stopped (every module closes,
// last first) and closed, and EngTerm empties every registry. The state word at +0x14C and the
// open-device count guard the order.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/surface/surface_steps.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngDriverGetDeviceRecord, 0x1A94C0)
GUEST_EXTERN(EngStringFuncsInit, 0x1BFFA0)
GUEST_EXTERN(EngFileFuncsSetDefaults, 0x1AF98A)
GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)
GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)
GUEST_EXTERN(EngRegistryEntriesCreate, 0x1B9FE0)
GUEST_EXTERN(EngRegistryEntriesDestroy, 0x1BA00A)
GUEST_EXTERN(EngDeviceControl, 0x1A3410)
GUEST_EXTERN(EngRegisterCoreModules, 0x1A3AED)
GUEST_EXTERN(EngDeviceAttach, 0x1A394B)
GUEST_EXTERN(EngPlainAllocHook, 0x1A3CCB)
GUEST_EXTERN(EngPlainFreeHook, 0x1A3CE0)

// The core modules' open and close routines.
GUEST_EXTERN(EngErrorModuleOpen, 0x1B5AF0)
GUEST_EXTERN(EngErrorModuleClose, 0x1B5B2E)
GUEST_EXTERN(EngVectorModuleOpen, 0x1B01A8)
GUEST_EXTERN(EngVectorModuleClose, 0x1B0193)
GUEST_EXTERN(EngPaletteModuleOpen, 0x1C0250)
GUEST_EXTERN(EngPaletteModuleClose, 0x1C0265)
GUEST_EXTERN(EngMatrixModuleOpen, 0x1A42CE)
GUEST_EXTERN(EngMatrixModuleClose, 0x1A4285)
GUEST_EXTERN(EngNodeModuleOpen, 0x1AE6A0)
GUEST_EXTERN(EngNodeModuleClose, 0x1AE70A)
GUEST_EXTERN(EngViewModuleOpen, 0x1AC7C9)
GUEST_EXTERN(EngViewModuleClose, 0x1AC780)
GUEST_EXTERN(EngPipelineModuleOpen, 0x1B9410)
GUEST_EXTERN(EngPipelineModuleClose, 0x1B942D)
GUEST_EXTERN(EngDefaultPipelinesOpen, 0x1B19E7)
GUEST_EXTERN(EngDefaultPipelinesClose, 0x1B186F)
GUEST_EXTERN(EngResCacheOpen, 0x1BA450)
GUEST_EXTERN(EngResCacheClose, 0x1BA5D0)

namespace guest {
namespace {
struct CoreModule {
    uint32_t part_size, id;
    GuestVa open, close;
};
// In registration order; ReturnOne runs between the eleventh and the twelfth.
constexpr CoreModule kCoreModules[13] = {
    {8, 0x40F, gva::EngErrorModuleOpen, gva::EngErrorModuleClose},
    {16, 0x401, gva::EngVectorModuleOpen, gva::EngVectorModuleClose},
    {0, 0x40D, gva::EngPaletteModuleOpen, gva::EngPaletteModuleClose},
    {24, 0x402, gva::EngMatrixModuleOpen, gva::EngMatrixModuleClose},
    {4, 0x403, gva::EngNodeModuleOpen, gva::EngNodeModuleClose},
    {4, 0x404, gva::EngStreamModuleOpen, gva::EngStreamModuleClose},
    {4, 0x405, gva::EngViewModuleOpen, gva::EngViewModuleClose},
    {544, 0x406, gva::EngImageModuleOpen, gva::EngImageModuleClose},
    {100, 0x407, gva::EngSurfaceModuleOpen, gva::EngSurfaceModuleClose},
    {48, 0x408, gva::EngTextureModuleOpen, gva::EngTextureModuleClose},
    {100, 0x409, gva::EngPipelineModuleOpen, gva::EngPipelineModuleClose},
    {144, 0x40A, gva::EngDefaultPipelinesOpen, gva::EngDefaultPipelinesClose},
    {40, 0x40B, gva::EngResCacheOpen, gva::EngResCacheClose},
};

// EngDeviceControl(device, command, a, b, c) -> 1 or 0
uint32_t device_control(Routine& rt, GuestVa device, uint32_t command, uint32_t a, uint32_t b, uint32_t c,
                        GuestVa return_va) {
    push32(c);
    push32(b);
    push32(a);
    push32(command);
    push32(device);
    rt.call(gva::EngDeviceControl, return_va);
    pop_args(20);
    return cpu.eax;
}

// push object / push registry / call / add esp, 8
uint32_t registry_walk(Routine& rt, GuestVa routine, GuestVa return_va) {
    push32(eng::kGlobals);
    push32(eng::kModuleRegistry);
    rt.call(routine, return_va);
    pop_args(8);
    return cpu.eax;
}

uint32_t call0(Routine& rt, GuestVa routine, GuestVa return_va) {
    rt.call(routine, return_va);
    return cpu.eax;
}
}  // namespace
}  // namespace guest

// (memory record or 0, flags, arena size) -> 1 when the engine was initialised, else 0.
// The hooks and the arena size are written only while the engine is not initialised: a second
// call with other flags would otherwise swap the hooks under live lists, and entries would go
// back to the wrong allocator.
GUEST_FUNCTION(EngInit, 0x1A3A25) {
    constexpr GuestVa self = gva::EngInit;
    frame_enter();
    auto leave_with = [](uint32_t v) {
        cpu.eax = v;
        frame_leave();
        ret();
    };
    if (load32(eng::kState) != eng::kStateNone) return leave_with(0);
    const bool plain = (arg32(1) & 1) != 0;
    store32(eng::kTakeHook, plain ? gva::EngPlainAllocHook : gva::EngFreeListAlloc);
    store32(eng::kReturnHook, plain ? gva::EngPlainFreeHook : gva::EngFreeListFree);
    store32(eng::kArenaSize, arg32(2));
    if (call0(*this, gva::EngStringFuncsInit, self) == 0) return leave_with(0);
    push32(arg32(0));
    call(gva::EngSetMemoryFuncs, self);
    pop_args(4);
    if (cpu.eax == 0) return leave_with(0);
    if (call0(*this, gva::EngFileFuncsSetDefaults, self) == 0) return leave_with(0);
    if (call0(*this, gva::EngRegistryEntriesCreate, self) == 0) return leave_with(0);
    if (call0(*this, gva::EngRegisterCoreModules, self) != 0) {
        store32(eng::kState, eng::kStateInitialised);
        return leave_with(1);
    }
    call(gva::EngRegistryEntriesDestroy, self);
    leave_with(0);
}

// () -> 1 when every registration step gave a non-negative value, else 0. Every step runs even
// after one failed.
GUEST_FUNCTION(EngRegisterCoreModules, 0x1A3AED) {
    constexpr GuestVa self = gva::EngRegisterCoreModules;
    uint32_t accumulator = 0;
    for (unsigned i = 0; i < 13; ++i) {
        if (i == 11) accumulator |= call0(*this, gva::ReturnOne, self);
        const CoreModule& m = kCoreModules[i];
        push32(m.close);
        push32(m.open);
        push32(m.id);
        push32(m.part_size);
        call(gva::EngRegisterModule, self);
        pop_args(16);
        accumulator |= cpu.eax;
    }
    cpu.eax = static_cast<int32_t>(accumulator) >= 0 ? 1 : 0;
    ret();
}

// (part size, module id, open, close) -> offset of the module's part, or -1.
GUEST_FUNCTION(EngRegisterModule, 0x1A3516) {
    constexpr GuestVa self = gva::EngRegisterModule;
    frame_enter();
    push32(0);
    push32(arg32(3));
    push32(arg32(2));
    push32(arg32(1));
    push32(arg32(0));
    push32(eng::kModuleRegistry);
    call(gva::EngRegistryAddExtension, self);
    pop_args(24);
    frame_leave();
    ret();
}

// (module id) -> the part offset of that module, or -1.
GUEST_FUNCTION(EngGetModuleOffset, 0x1A3543) {
    constexpr GuestVa self = gva::EngGetModuleOffset;
    frame_enter();
    push32(arg32(0));
    push32(eng::kModuleRegistry);
    call(gva::EngRegistryGetExtOffset, self);
    pop_args(8);
    frame_leave();
    ret();
}

// (open parameter) -> 1 when the driver opened the device, else 0.
GUEST_FUNCTION(EngDeviceOpen, 0x1A3884) {
    constexpr GuestVa self = gva::EngDeviceOpen;
    frame_enter(8);
    const GuestVa err = cpu.ebp - 8;
    if (load32(eng::kState) != eng::kStateInitialised) {
        eng_steps::report_error(*this, err, 1, eng::kErrNotInitialised, 0, 0, self);
        cpu.eax = 0;
    } else if (arg32(0) == 0) {
        eng_steps::report_error(*this, err, 1, eng::kErrBadParameter, 0, 0, self);
        cpu.eax = 0;
    } else if (const GuestVa description = call0(*this, gva::EngDriverGetDeviceRecord, self); description == 0) {
        cpu.eax = 0;
    } else {
        push32(arg32(0));
        push32(description);
        call(gva::EngDeviceAttach, self);
        pop_args(8);
        if (cpu.eax != 0) store32(eng::kState, eng::kStateOpen);
    }
    frame_leave();
    ret();
}

// (device description, open parameter) -> 1 when the driver opened the device, else 0.
GUEST_FUNCTION(EngDeviceAttach, 0x1A394B) {
    constexpr GuestVa self = gva::EngDeviceAttach;
    frame_enter();
    device_control(*this, arg32(0), 4, eng::kDeviceRecord, eng::kMemoryFuncs, 0, self);
    if (device_control(*this, arg32(0), 0, 0, arg32(1), 0, self) == 0) {
        cpu.eax = 0;
    } else {
        device_control(*this, arg32(0), 11, eng::kDriverFuncTable, 0, eng::kDriverFuncCount, self);
        store32(eng::kOpenDeviceCount, load32(eng::kOpenDeviceCount) + 1);
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// () -> 1 when the driver started and every module opened; a failing open stops the device.
GUEST_FUNCTION(EngDeviceStart, 0x1A37A5) {
    constexpr GuestVa self = gva::EngDeviceStart;
    if (device_control(*this, eng::kDeviceRecord, 2, 0, 0, 0, self) == 0) {
        cpu.eax = 0;
        ret();
        return;
    }
    if (registry_walk(*this, gva::EngRegistryConstruct, self) == 0) {
        device_control(*this, eng::kDeviceRecord, 3, 0, 0, 0, self);
        cpu.eax = 0;
        ret();
        return;
    }
    push32(load32(eng::kDeviceGamma));
    call(gva::EngImageSetGamma, self);
    pop_args(4);
    device_control(*this, eng::kDeviceRecord, 17, 0, 0, 0, self);
    store32(eng::kState, eng::kStateStarted);
    cpu.eax = 1;
    ret();
}

// () -> 1 when the driver accepted the stop; the modules close, last registered first.
GUEST_FUNCTION(EngDeviceStop, 0x1A3744) {
    constexpr GuestVa self = gva::EngDeviceStop;
    device_control(*this, eng::kDeviceRecord, 18, 0, 0, 0, self);
    registry_walk(*this, gva::EngRegistryDestruct, self);
    const uint32_t result = device_control(*this, eng::kDeviceRecord, 3, 0, 0, 0, self);
    if (result == 1) store32(eng::kState, eng::kStateOpen);
    cpu.eax = result;
    ret();
}

// () -> 1 when the driver accepted the close.
GUEST_FUNCTION(EngDeviceClose, 0x1A382C) {
    constexpr GuestVa self = gva::EngDeviceClose;
    const uint32_t result = device_control(*this, eng::kDeviceRecord, 1, 0, 0, 0, self);
    if (result == 1) {
        store32(eng::kOpenDeviceCount, load32(eng::kOpenDeviceCount) - 1);
        store32(eng::kState, eng::kStateInitialised);
    }
    cpu.eax = result;
    ret();
}

// () -> 1 when the engine was shut down (every registry emptied), 0 while a device is open.
GUEST_FUNCTION(EngTerm, 0x1A39EC) {
    constexpr GuestVa self = gva::EngTerm;
    if (load32(eng::kOpenDeviceCount) != 0) {
        cpu.eax = 0;
        ret();
        return;
    }
    call(gva::EngRegistryEntriesDestroy, self);
    store32(eng::kState, eng::kStateNone);
    cpu.eax = 1;
    ret();
}

// (free list) -> a separate block of the list's entry size from the memory table, or 0.
GUEST_FUNCTION(EngPlainAllocHook, 0x1A3CCB) {
    frame_enter();
    eng_steps::mem_alloc(*this, load32(arg32(0) + 16), gva::EngPlainAllocHook);
    frame_leave();
    ret();
}

// (free list, entry) -> free list; the entry goes back to the memory table.
GUEST_FUNCTION(EngPlainFreeHook, 0x1A3CE0) {
    frame_enter();
    eng_steps::mem_free(*this, arg32(1), gva::EngPlainFreeHook);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// () -> the number of open engine devices.
GUEST_FUNCTION(EngGetDeviceOpenCount, 0x1A3502) {
    cpu.eax = load32(eng::kOpenDeviceCount);
    ret();
}

// () -> the engine version, 0x32000.
GUEST_FUNCTION(EngGetVersion, 0x1A350C) {
    cpu.eax = 0x32000;
    ret();
}
