// The ball and its shadow drawn inside the caller's view update: each group only while it stands
// and the game flags let it be drawn (bit 0x10000000 with bit 2 for the ball, bit 4 for the
// shadow); the shadow not in replay mode 1, with render states 6, 8 and 12 of its own (12 put
// back, 6 and 8 left at 1). The ball's id, when it has one, goes to an empty routine. Each call
// inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/world/model_names.h"
#include "title/match/state/match_block.h"
#include "title/match/state/state_names.h"

// Routines of families beside and above this one.
GUEST_EXTERN(StateBGetMode, 0x132796)
GUEST_EXTERN(GetCameraWord91C, 0x0A55C1)

using namespace match_block;

namespace guest {
namespace {
constexpr uint32_t kDrawBall = 0x10000002, kDrawShadow = 0x10000004;
constexpr uint32_t kNoId = 0xFFFFFFFF;

// Whether the flags let the group be drawn and the group stands.
bool may_draw(Routine& rt, uint32_t flags, GuestVa group, GuestVa self) {
    return call_cdecl(rt, gva::TestGameFlags, self, {flags}) != 0 && load32(group) != 0;
}

void set_state(Routine& rt, uint32_t state, uint32_t value, GuestVa self) {
    call_cdecl(rt, gva::EngSetRenderState, self, {state, value});
}
}  // namespace
}  // namespace guest

// (): the ball with render state 8 at 1; its id outside the replay modes 4 and 2.
GUEST_FUNCTION(RenderMatchModelGroup1, 0x09736F) {
    constexpr GuestVa self = gva::RenderMatchModelGroup1;
    frame_enter();
    const uint32_t mode = call_cdecl(*this, gva::StateBGetMode, self);
    if (guest::may_draw(*this, guest::kDrawBall, kModelGroup1, self)) {
        guest::set_state(*this, 8, 1, self);
        call_cdecl(*this, gva::EngModelGroupRender, self, {load32(kModelGroup1)});
        if (load32(kRenderId) != guest::kNoId && mode != 4 && mode != 2)
            call_cdecl(*this, gva::EmptyStub, self, {load32(kRenderId)});
    }
    frame_leave();
    ret();
}

// (): the ball without a render state; its id in the replay modes 4 and 2 while the camera word
// is 2. Reached only through a routine pointer.
GUEST_FUNCTION(RenderMatchModelGroup1Plain, 0x0973D7) {
    constexpr GuestVa self = gva::RenderMatchModelGroup1Plain;
    frame_enter();
    const uint32_t mode = call_cdecl(*this, gva::StateBGetMode, self);
    const uint32_t camera = call_cdecl(*this, gva::GetCameraWord91C, self);
    if (guest::may_draw(*this, guest::kDrawBall, kModelGroup1, self)) {
        call_cdecl(*this, gva::EngModelGroupRender, self, {load32(kModelGroup1)});
        if (load32(kRenderId) != guest::kNoId && (mode == 4 || mode == 2) && camera == 2)
            call_cdecl(*this, gva::EmptyStub, self, {load32(kRenderId)});
    }
    frame_leave();
    ret();
}

// (): the shadow with states 6 at 1, 8 at 0 and 12 at 1; 12 put back after it, 6 and 8 left at 1.
// Replay mode 1 draws no shadow (asked only once the flags and the group allow it).
GUEST_FUNCTION(RenderMatchModelGroup2, 0x097443) {
    constexpr GuestVa self = gva::RenderMatchModelGroup2;
    frame_enter(4);
    const GuestVa saved = cpu.ebp - 4;
    if (guest::may_draw(*this, guest::kDrawShadow, kModelGroup2, self) &&
        call_cdecl(*this, gva::StateBGetMode, self) != 1) {
        guest::set_state(*this, 6, 1, self);
        guest::set_state(*this, 8, 0, self);
        call_cdecl(*this, gva::EngGetRenderState, self, {12, saved});
        guest::set_state(*this, 12, 1, self);
        call_cdecl(*this, gva::EngModelGroupRender, self, {load32(kModelGroup2)});
        guest::set_state(*this, 12, load32(saved), self);
        guest::set_state(*this, 6, 1, self);
        guest::set_state(*this, 8, 1, self);
    }
    frame_leave();
    ret();
}
