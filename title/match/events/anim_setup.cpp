// The animation set-up of the match: the script sets and the animation bank loaded once at
// start-up, then the match code's handlers registered for the script codes 160..219. The
// registration table holds all 60 handlers by guest address, whichever file of the family builds
// each, in the order the title registers them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"

// Routines of the families beside this one.
GUEST_EXTERN(WrapString, 0x161328)

// The registry below, and the handlers by script code.
GUEST_EXTERN(RegisterAnimEventHandlers, 0x08B49E)
GUEST_EXTERN(OnAnimEvent160, 0x08B8DB)
GUEST_EXTERN(OnAnimEvent161, 0x08BF7C)
GUEST_EXTERN(OnAnimEvent162, 0x08BBC6)
GUEST_EXTERN(OnAnimEvent163, 0x08BC46)
GUEST_EXTERN(OnAnimEvent164, 0x08C9DA)
GUEST_EXTERN(OnAnimEvent165, 0x08CA01)
GUEST_EXTERN(OnAnimEvent166, 0x08CA28)
GUEST_EXTERN(OnAnimEvent167, 0x08CB58)
GUEST_EXTERN(OnAnimEvent168, 0x08CF21)
GUEST_EXTERN(OnAnimEvent169, 0x08CF3A)
GUEST_EXTERN(OnAnimEvent170, 0x08CF53)
GUEST_EXTERN(OnAnimEvent171, 0x08CFA3)
GUEST_EXTERN(OnAnimEvent172, 0x08CFCA)
GUEST_EXTERN(OnAnimEvent173, 0x08D020)
GUEST_EXTERN(OnAnimEvent174, 0x08D068)
GUEST_EXTERN(OnAnimEvent175, 0x08D099)
GUEST_EXTERN(OnAnimEvent176, 0x08D251)
GUEST_EXTERN(OnAnimEvent177, 0x08D104)
GUEST_EXTERN(OnAnimEvent178, 0x08D14E)
GUEST_EXTERN(OnAnimEvent179, 0x08D174)
GUEST_EXTERN(OnAnimEvent180, 0x08D2D1)
GUEST_EXTERN(OnAnimEvent181, 0x08D30D)
GUEST_EXTERN(OnAnimEvent182, 0x08D373)
GUEST_EXTERN(OnAnimEvent183, 0x08D3A8)
GUEST_EXTERN(OnAnimEvent184, 0x08D5BF)
GUEST_EXTERN(OnAnimEvent185, 0x08D942)
GUEST_EXTERN(OnAnimEvent186, 0x08D97B)
GUEST_EXTERN(OnAnimEvent187, 0x08DE38)
GUEST_EXTERN(OnAnimEvent188, 0x08DE96)
GUEST_EXTERN(OnAnimEvent189, 0x08D3D3)
GUEST_EXTERN(OnAnimEvent190, 0x08E2FB)
GUEST_EXTERN(OnAnimEvent191, 0x08E30D)
GUEST_EXTERN(OnAnimEvent192, 0x08E4F6)
GUEST_EXTERN(OnAnimEvent193, 0x08E557)
GUEST_EXTERN(OnAnimEvent194, 0x08E582)
GUEST_EXTERN(OnAnimEvent195, 0x08E5AD)
GUEST_EXTERN(OnAnimEvent196, 0x08E6E6)
GUEST_EXTERN(OnAnimEvent197, 0x08EDE5)
GUEST_EXTERN(OnAnimEvent198, 0x08EE1C)
GUEST_EXTERN(OnAnimEvent199, 0x08D205)
GUEST_EXTERN(OnAnimEvent200, 0x08BA29)
GUEST_EXTERN(OnAnimEvent201, 0x08BA7D)
GUEST_EXTERN(OnAnimEvent202, 0x08BAD1)
GUEST_EXTERN(OnAnimEvent203, 0x08BB39)
GUEST_EXTERN(OnAnimEvent204, 0x08BB6D)
GUEST_EXTERN(OnAnimEvent205, 0x08BBA1)
GUEST_EXTERN(OnAnimEvent206, 0x08BB05)
GUEST_EXTERN(OnAnimEvent207, 0x08CAE0)
GUEST_EXTERN(OnAnimEvent208, 0x08EAE7)
GUEST_EXTERN(OnAnimEvent209, 0x08EE31)
GUEST_EXTERN(OnAnimEvent210, 0x08EE5C)
GUEST_EXTERN(OnAnimEvent211, 0x08EEBF)
GUEST_EXTERN(OnAnimEvent212, 0x08EF06)
GUEST_EXTERN(OnAnimEvent213, 0x08EFBD)
GUEST_EXTERN(OnAnimEvent214, 0x08EFF8)
GUEST_EXTERN(OnAnimEvent215, 0x08F1F9)
GUEST_EXTERN(OnAnimEvent216, 0x08F270)
GUEST_EXTERN(OnAnimEvent217, 0x08F295)
GUEST_EXTERN(OnAnimEvent218, 0x08BDD6)
GUEST_EXTERN(OnAnimEvent219, 0x08F2CE)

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
