// Player rumble: from a player record to its pad, one of the title's vibration patterns by
// strength, started on both motors at the highest priority while the rumble option is on.
#include "host/core/translated.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"

namespace guest {
namespace {
constexpr GuestVa kOptions = 0x389BD4;  // bit 8: rumble allowed
constexpr uint32_t kRumbleOption = 8;
constexpr uint32_t kControllingPad = 692;  // player record word: pad 0..3 or -1
constexpr GuestVa kPatternLight = 0x249324;
constexpr GuestVa kPatternMedium = 0x24932C;
constexpr GuestVa kPatternStrong = 0x249334;
constexpr GuestVa kPatternFixed = 0x24933C;

// Steps shared by both player routines: false when rumble is off or no pad controls the
// player; otherwise eax holds the player's pad.
inline bool player_pad(Routine& rt, GuestVa self) {
    if ((load32(kOptions) & kRumbleOption) == 0) return false;
    push32(arg32(0));
    rt.call(gva::PlayerIsControlled, self);
    pop_args(4);
    if (cpu.eax == 0) return false;
    push32(arg32(0));
    rt.call(gva::GetPlayerPad, self);
    pop_args(4);
    return true;
}

inline void rumble_pad(Routine& rt, uint32_t pad, GuestVa pattern, uint32_t param, GuestVa self) {
    push32(param);
    push32(pattern);
    push32(pad);
    rt.call(gva::RumblePad, self);
    pop_args(12);
}

inline void set_motor(Routine& rt, uint32_t motor) {
    push32(255);
    push32(arg32(2));
    push32(arg32(1));
    push32(motor);
    push32(arg32(0));
    rt.call(gva::PadSetRumble, gva::RumblePad);
    pop_args(20);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(GetPlayerPad, 0x0734B0) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kControllingPad);
    frame_leave();
    ret();
}

GUEST_FUNCTION(RumblePad, 0x07335B) {
    frame_enter();
    if (arg32(1) != 0 && arg32(0) <= 3) {
        push32(0);
        push32(arg32(0));
        call(gva::PadIsMotorAvailable, gva::RumblePad);
        pop_args(8);
        if (cpu.eax != 0) {
            set_motor(*this, 0);
            set_motor(*this, 1);
        }
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(RumbleForPlayer, 0x073250) {
    frame_enter(4);
    if (player_pad(*this, gva::RumbleForPlayer)) {
        store32(cpu.ebp - 4, cpu.eax);
        const uint32_t strength = arg32(1);
        const GuestVa pattern = strength <= 8 ? kPatternLight : strength <= 11 ? kPatternMedium : kPatternStrong;
        rumble_pad(*this, load32(cpu.ebp - 4), pattern, 7, gva::RumbleForPlayer);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(RumbleForPlayerFixed, 0x0732D5) {
    frame_enter(4);
    if (player_pad(*this, gva::RumbleForPlayerFixed)) {
        store32(cpu.ebp - 4, cpu.eax);
        rumble_pad(*this, load32(cpu.ebp - 4), kPatternFixed, 55, gva::RumbleForPlayerFixed);
    }
    frame_leave();
    ret();
}

GUEST_FUNCTION(ResetAllPadRumble, 0x07332E) {
    for (uint32_t pad = 0; pad < 4; ++pad) {
        push32(pad);
        call(gva::PadStopAllRumble, gva::ResetAllPadRumble);
        pop_args(4);
    }
    ret();
}
