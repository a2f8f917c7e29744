// The turn, flag and player-word events: an animation turns the player, sets or clears bits of
// his second flag word, stores script values into his words, sets flag bits on his model (read by
// the animation-driven movement events), or does nothing. Each returns 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/common/guest_conventions.h"
#include "title/match/events/event_handler.h"
#include "title/match/events/events_names.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetGameState, 0x06F4E0)

using namespace player_record;
using guest::anim_event::leave_zero;
using guest::anim_event::param;
using guest::anim_event::param_va;

namespace guest {
namespace {
// The second flag word's bits these events set and clear.
constexpr uint32_t kFlag2Bit8 = 8, kFlag2Bit16 = 16;
// The model flag bits read by the animation-driven movement events, and the game state in which
// event 172 leaves them.
constexpr uint32_t kModelBit1 = 1, kModelBit2 = 2, kStateWithoutBit1 = 4;
// The factor of the model's counter-turn.
constexpr GuestVa kTurnFactor = 0x231F90;

// The record's model flag word ORed with bit.
void set_model_bit(GuestVa record, uint32_t bit) {
    const GuestVa flags = load32(record + kModel) + anim::kMdlFlags;
    store32(flags, load32(flags) | bit);
}
}  // namespace
}  // namespace guest

// ObjSetFlags2(record, 8) and ObjClearFlags2(record, 8).
GUEST_FUNCTION(OnAnimEvent164, 0x08C9DA) {
    constexpr GuestVa self = gva::OnAnimEvent164;
    frame_enter();
    call_cdecl(*this, gva::ObjSetFlags2, self, {guest::anim_event::owner(*this, self), guest::kFlag2Bit8});
    leave_zero();
}
GUEST_FUNCTION(OnAnimEvent165, 0x08CA01) {
    constexpr GuestVa self = gva::OnAnimEvent165;
    frame_enter();
    call_cdecl(*this, gva::ObjClearFlags2, self, {guest::anim_event::owner(*this, self), guest::kFlag2Bit8});
    leave_zero();
}

// Two events that take the record and do nothing with it.
GUEST_FUNCTION(OnAnimEvent168, 0x08CF21) {
    frame_enter(4);
    store32(cpu.ebp - 4, guest::anim_event::owner(*this, gva::OnAnimEvent168));
    leave_zero();
}
GUEST_FUNCTION(OnAnimEvent169, 0x08CF3A) {
    frame_enter(4);
    store32(cpu.ebp - 4, guest::anim_event::owner(*this, gva::OnAnimEvent169));
    leave_zero();
}

// +504 = parameter word 0, its raw bits.
GUEST_FUNCTION(OnAnimEvent171, 0x08CFA3) {
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, gva::OnAnimEvent171);
    store32(p + kStepLength, param(0));
    leave_zero();
}

// Model bit 1 while the first channel holds an animation, except in game state 4.
GUEST_FUNCTION(OnAnimEvent172, 0x08CFCA) {
    constexpr GuestVa self = gva::OnAnimEvent172;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    if (call_cdecl(*this, gva::PlayerAnimWord24Set, self, {p}) != 0 &&
        call_cdecl(*this, gva::GetGameState, self) != guest::kStateWithoutBit1)
        guest::set_model_bit(p, guest::kModelBit1);
    leave_zero();
}

// Model bit 2 while the first channel holds an animation, in every game state.
GUEST_FUNCTION(OnAnimEvent173, 0x08D020) {
    constexpr GuestVa self = gva::OnAnimEvent173;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    if (call_cdecl(*this, gva::PlayerAnimWord24Set, self, {p}) != 0) guest::set_model_bit(p, guest::kModelBit2);
    leave_zero();
}

// The turn by p0: the second heading +304 += p0, copied into the heading +320, and the model's
// root turned by -p0 times the title's factor (by zero too).
GUEST_FUNCTION(OnAnimEvent175, 0x08D099) {
    constexpr GuestVa self = gva::OnAnimEvent175;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    fld_f32(p + kAltHeading);
    fadd(loadf32(param_va(0)));
    fstp_f32(p + kAltHeading);
    store32(p + kHeading, load32(p + kAltHeading));
    fld_f32(param_va(0));
    fchs();
    fmul(K(guest::kTurnFactor));
    guest::anim_event::push_st0(*this);
    push32(load32(p + kModel));
    call(gva::ModelTurnRoot, self);
    pop_args(8);
    leave_zero();
}

// +504 = the length of slot D over the count p0 (a signed integer). A count of 0, which only a
// bad animation file gives, stores 0.0 in place of the division's infinity or NaN.
GUEST_FUNCTION(OnAnimEvent177, 0x08D104) {
    constexpr GuestVa self = gva::OnAnimEvent177;
    frame_enter(4);
    const GuestVa len = cpu.ebp - 4;
    const GuestVa p = guest::anim_event::owner(*this, self);
    call_cdecl(*this, gva::Vec3Length, self, {call_cdecl(*this, gva::PlayerVec284Addr, self, {p})});
    fstp_f32(len);
    if (param(0) == 0) {
        store32(p + kStepLength, 0);
        return leave_zero();
    }
    fld_f32(len);
    fild32(param_va(0));
    fdivp(1);
    fstp_f32(p + kStepLength);
    leave_zero();
}

// +504 = 0.
GUEST_FUNCTION(OnAnimEvent178, 0x08D14E) {
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, gva::OnAnimEvent178);
    store32(p + kStepLength, 0);
    leave_zero();
}

// The tracked part's countdown started: second flag bit 16, +588 = p0, +592 = p1, the tracked
// part p2 with its word p3, in this order.
GUEST_FUNCTION(OnAnimEvent181, 0x08D30D) {
    constexpr GuestVa self = gva::OnAnimEvent181;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    call_cdecl(*this, gva::ObjSetFlags2, self, {p, guest::kFlag2Bit16});
    call_cdecl(*this, gva::SetPlayerField588, self, {p, param(0)});
    call_cdecl(*this, gva::SetPlayerField592, self, {p, param(1)});
    call_cdecl(*this, gva::SetPlayerTrackedPart, self, {p, param(2), param(3)});
    leave_zero();
}

// And stopped: bit 16 cleared, +588 = 0.
GUEST_FUNCTION(OnAnimEvent182, 0x08D373) {
    constexpr GuestVa self = gva::OnAnimEvent182;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    call_cdecl(*this, gva::ObjClearFlags2, self, {p, guest::kFlag2Bit16});
    call_cdecl(*this, gva::SetPlayerField588, self, {p, 0});
    leave_zero();
}

// +700 = p0.
GUEST_FUNCTION(OnAnimEvent183, 0x08D3A8) {
    constexpr GuestVa self = gva::OnAnimEvent183;
    frame_enter();
    const GuestVa p = guest::anim_event::owner(*this, self);
    call_cdecl(*this, gva::SetPlayerField700, self, {p, param(0)});
    leave_zero();
}
