#pragma once
// The call steps the graphics driver's routines repeat.
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/driver/driver_statics.h"
#include "title/flow/flow_calls.h"

namespace guest::driver_steps {
using namespace ::eng_driver;

// The driver's extension of a surface.
inline GuestVa ext_of(GuestVa surface) { return surface + load32(kSurfaceExtOffset); }

// A library call (stdcall): the arguments pushed right to left, the routine pops them.
inline uint32_t call_lib(GuestVa target, std::initializer_list<uint32_t> args, GuestVa return_va) {
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) push32(*it);
    call(target, return_va);
    return cpu.eax;
}

// Library render state `state` = value through the calling file's copy (cdecl, 8 bytes).
inline void lib_state(GuestVa copy, int32_t state, uint32_t value, GuestVa return_va) {
    call_cdecl(copy, return_va, {static_cast<uint32_t>(state), value});
}
// Texture-stage state `state` of `stage` = value through the calling file's copy (12 bytes).
inline void stage_state(GuestVa copy, uint32_t stage, int32_t state, uint32_t value, GuestVa return_va) {
    call_cdecl(copy, return_va, {stage, static_cast<uint32_t>(state), value});
}
}  // namespace guest::driver_steps
