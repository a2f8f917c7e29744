// The animation set-up of the match: the script sets and the animation bank loaded once at
// start-up, then the match code's handlers registered for the script codes 160..219. The
// registration table holds all 60 handlers by guest address, whichever file of the family builds
// each, in the order the title registers them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/events/events_names.h"

// Routines of the families beside this one.
GUEST_EXTERN(WrapString, 0x161328)

namespace guest {
namespace {
// The file names of the title's data: the script sets and the animation bank, each framed by
// WrapString's prefix and suffix in a buffer of 256 bytes.
constexpr GuestVa kSetFileName = 0x264B30, kBankFileName = 0x264B18;
constexpr uint32_t kNameBytes = 256;

// The handler of each script code from 160, in the order of registration.
constexpr uint32_t kFirstCode = 160;
constexpr GuestVa kHandlers[] = {
    gva::OnAnimEvent160, gva::OnAnimEvent161, gva::OnAnimEvent162, gva::OnAnimEvent163, gva::OnAnimEvent164,
    gva::OnAnimEvent165, gva::OnAnimEvent166, gva::OnAnimEvent167, gva::OnAnimEvent168, gva::OnAnimEvent169,
    gva::OnAnimEvent170, gva::OnAnimEvent171, gva::OnAnimEvent172, gva::OnAnimEvent173, gva::OnAnimEvent174,
    gva::OnAnimEvent175, gva::OnAnimEvent176, gva::OnAnimEvent177, gva::OnAnimEvent178, gva::OnAnimEvent179,
    gva::OnAnimEvent180, gva::OnAnimEvent181, gva::OnAnimEvent182, gva::OnAnimEvent183, gva::OnAnimEvent184,
    gva::OnAnimEvent185, gva::OnAnimEvent186, gva::OnAnimEvent187, gva::OnAnimEvent188, gva::OnAnimEvent189,
    gva::OnAnimEvent190, gva::OnAnimEvent191, gva::OnAnimEvent192, gva::OnAnimEvent193, gva::OnAnimEvent194,
    gva::OnAnimEvent195, gva::OnAnimEvent196, gva::OnAnimEvent197, gva::OnAnimEvent198, gva::OnAnimEvent199,
    gva::OnAnimEvent200, gva::OnAnimEvent201, gva::OnAnimEvent202, gva::OnAnimEvent203, gva::OnAnimEvent204,
    gva::OnAnimEvent205, gva::OnAnimEvent206, gva::OnAnimEvent207, gva::OnAnimEvent208, gva::OnAnimEvent209,
    gva::OnAnimEvent210, gva::OnAnimEvent211, gva::OnAnimEvent212, gva::OnAnimEvent213, gva::OnAnimEvent214,
    gva::OnAnimEvent215, gva::OnAnimEvent216, gva::OnAnimEvent217, gva::OnAnimEvent218, gva::OnAnimEvent219,
};
static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == 60);

void leave_with(uint32_t result) {
    cpu.eax = result;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (): eax = 1 when the script sets and the animation bank loaded and the handlers are registered;
// 0 at the first load that fails, with nothing registered. The reset first clears the codes
// 160..254, so a second call registers the same handlers again. The controller the set's load
// makes is only tested, never kept.
GUEST_FUNCTION(InitMatchAnimations, 0x08B410) {
    constexpr GuestVa self = gva::InitMatchAnimations;
    frame_enter(guest::kNameBytes);
    const GuestVa name = cpu.ebp - guest::kNameBytes;
    call_cdecl(*this, gva::AnimSystemReset, self);
    call_cdecl(*this, gva::AnimBankInit, self);
    call_cdecl(*this, gva::WrapString, self, {name, guest::kSetFileName});
    if (call_cdecl(*this, gva::AnimControllerCreate, self, {name}) == 0) return guest::leave_with(0);
    call_cdecl(*this, gva::WrapString, self, {name, guest::kBankFileName});
    if (call_cdecl(*this, gva::AnimBankLoad, self, {name}) == 0) return guest::leave_with(0);
    call_cdecl(*this, gva::RegisterAnimEventHandlers, self);
    guest::leave_with(1);
}

// (): the 60 handlers registered in ascending code order, one call each.
GUEST_FUNCTION(RegisterAnimEventHandlers, 0x08B49E) {
    frame_enter();
    uint32_t code = guest::kFirstCode;
    for (const GuestVa handler : guest::kHandlers)
        call_cdecl(*this, gva::AnimRegisterOpcode, gva::RegisterAnimEventHandlers, {code++, handler});
    frame_leave();
    ret();
}
