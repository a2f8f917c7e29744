#pragma once
// The steps of the sector links' release routines, which the unlinking of a model or a light
// runs in place of their calls (call_cdecl_inline, title/common/guest_inline_calls.h) while no
// hook or fake sits at the address; each routine's GUEST_FUNCTION runs the same helper, so the
// steps exist once. The link goes back to its freelist through the return hook, whose usual
// target's steps run in place too (title/engine/core/memory/free_list_steps.h).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_inline_calls.h"
#include "title/engine/core/memory/free_list_steps.h"
#include "title/engine/world/world_tree_steps.h"

namespace guest {
void EngSectorLinkReleaseLight();
void EngSectorLinkReleaseModel();

namespace placementsteps {
// The routines' entries, which their calls push as the return address.
inline constexpr GuestVa kEngSectorLinkReleaseLight = 0x183270, kEngSectorLinkReleaseModel = 0x1832D8;

// A link taken out of the object's list and the sector's list and given to its freelist.
inline void release_link(Routine& rt, GuestVa link, uint32_t freelist_field, GuestVa self) {
    eng_steps::list_unlink(link + eng_world::kLinkObjNext);
    eng_steps::list_unlink(link + eng_world::kLinkNext);
    eng_steps::give_back_entry(rt, load32(eng_steps::placement_part() + freelist_field), link, self);
}
}  // namespace placementsteps

// EngSectorLinkReleaseLight(link) -> 1.
inline void sector_link_release_light_steps(Routine& rt) {
    frame_enter();
    placementsteps::release_link(rt, arg32(0), eng_world::kPartLightLinks, placementsteps::kEngSectorLinkReleaseLight);
    eng_steps::leave_with(1);
}

// EngSectorLinkReleaseModel(link) -> 1. A model's link is released only when it names both its
// model and its sector.
inline void sector_link_release_model_steps(Routine& rt) {
    using namespace eng_world;
    frame_enter();
    if (load32(arg32(0) + kLinkObject) != 0 && load32(arg32(0) + kLinkSector) != 0)
        placementsteps::release_link(rt, arg32(0), kPartModelLinks, placementsteps::kEngSectorLinkReleaseModel);
    eng_steps::leave_with(1);
}

namespace eng_steps {
// Every link of an object's list handed to its release routine (release_links) by a call that
// runs the routine's steps in place: EngSectorLinkReleaseModel's or EngSectorLinkReleaseLight's.
template <GuestFn Release, void (*Steps)(Routine&)>
inline void release_links_in_place(Routine& rt, GuestVa head, GuestVa release, GuestVa self) {
    for_each_link(head, eng_world::kLinkObjNext,
                  [&](GuestVa link) { call_cdecl_inline<Release, 0, Steps>(rt, release, self, {link}); });
}
}  // namespace eng_steps
}  // namespace guest
