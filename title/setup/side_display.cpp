// The squad display: side 0 rebuilt member by member with all 18 members of side team slot 64,
// two of them rebuilt again with other parts, and the 22 player records lined up along the x axis.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/math/math_names.h"
#include "title/setup/side_names.h"

// Routines of families beside this one.
GUEST_EXTERN(GetPlayer, 0x08AEC0)           // (index) -> the player record of 0..21, else 0
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)  // (record) -> record + 236

namespace guest {
namespace {
constexpr GuestVa kDisplayBusy = 0x3B8000, kSpacing = 0x23122C;
constexpr uint32_t kStartX = 0xC4E10000;  // -1800.0
constexpr uint32_t kIndexes = 36, kMembers = 18, kSecondLook = 285;

// SideMemberSetUp (0, k, a, 1, b, c, d, 1, 1).
void set_up_member(Routine& rt, uint32_t k, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    call_cdecl(rt, gva::SideMemberSetUp, gva::SideDisplaySetUp, {0, k, a, 1, b, c, d, 1, 1});
}
}  // namespace
}  // namespace guest

// (): both sides released, side 0's 18 members set up (member 10 with its own parts) with the line-up
// after each, members 5 and 10 rebuilt with the second parts, the line-up again. A second entry
// while it runs returns at once.
GUEST_FUNCTION(SideDisplaySetUp, 0x15A87E) {
    constexpr GuestVa self = gva::SideDisplaySetUp;
    frame_enter();
    if (load32(kDisplayBusy) != 0) {
        frame_leave();
        return ret();
    }
    store32(kDisplayBusy, 1);
    call_cdecl(*this, gva::AllSidesObjectsRelease, self);
    for (uint32_t k = 0; k < kMembers; ++k) {
        if (call_cdecl(*this, gva::SideMemberGetFlag, self, {0, k}) != 0) continue;
        set_up_member(*this, k, 1, k == 10 ? 42 : 41, k == 10 ? 1 : 2, k + 1);
        call_cdecl(*this, gva::LinePlayersUp, self);
    }
    call_cdecl(*this, gva::SideMemberRelease, self, {0, 5});
    call_cdecl(*this, gva::SideMemberRelease, self, {0, 10});
    set_up_member(*this, 5, 2, 41, 1, kSecondLook);
    set_up_member(*this, 10, 2, 41, 1, kSecondLook);
    call_cdecl(*this, gva::LinePlayersUp, self);
    store32(kDisplayBusy, 0);
    frame_leave();
    ret();
}

// (): player i at (-1800 + i x the spacing, 0, 0); x advances for all 36 indexes, found or not.
GUEST_FUNCTION(LinePlayersUp, 0x15A983) {
    constexpr GuestVa self = gva::LinePlayersUp;
    frame_enter(4);
    const GuestVa x = cpu.ebp - 4;
    store32(x, kStartX);
    for (uint32_t index = 0; index < kIndexes; ++index) {
        const GuestVa record = call_cdecl(*this, gva::GetPlayer, self, {index});
        if (record != 0) {
            const GuestVa position = call_cdecl(*this, gva::PlayerPositionAddr, self, {record});
            call_cdecl(*this, gva::Vec4Set, self, {position, load32(x), 0, 0});
        }
        fld_f32(x);
        fadd(K(kSpacing));
        fstp_f32(x);
    }
    frame_leave();
    ret();
}
