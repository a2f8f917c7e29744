#pragma once
// Steps of the surface code that other engine code repeats: the module's part, calls of the
// driver function table, and a surface's format word.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/stream/stream_steps.h"
#include "title/engine/core/surface/surface_names.h"

GUEST_EXTERN(EngRegistryAddExtension, 0x1BA134)
GUEST_EXTERN(EngRegistryGetExtOffset, 0x1BA0FD)

namespace guest::eng_steps {
inline GuestVa surface_part() { return eng::kGlobals + load32(eng_surface::kPartOffset); }
// A call of driver function `slot` with its three words, the slot read at the call.
inline uint32_t driver_call(Routine& rt, uint32_t slot, uint32_t a, uint32_t b, uint32_t c, GuestVa return_va) {
    return call_cdecl_indirect(rt, load32(eng::kDriverFuncTable + 4 * slot), return_va, {a, b, c});
}
// The format word of a surface as creation takes it: format byte << 8 | type byte.
inline uint32_t surface_format_word(GuestVa surface) {
    return static_cast<uint32_t>(load8(surface + eng_surface::kFormat)) << 8 | load8(surface + eng_surface::kType);
}

// The extension wrappers of a record type: (size, id, constructor, destructor, copy) and (id)
// passed on with the type's registry in front.
inline void add_extension(Routine& rt, GuestVa registry, GuestVa self) {
    frame_enter();
    leave_with(call_cdecl(rt, gva::EngRegistryAddExtension, self, {registry, arg32(0), arg32(1), arg32(2), arg32(3), arg32(4)}));
}
inline void extension_offset(Routine& rt, GuestVa registry, GuestVa self) {
    frame_enter();
    leave_with(call_cdecl(rt, gva::EngRegistryGetExtOffset, self, {registry, arg32(0)}));
}
}  // namespace guest::eng_steps
