// The field accessors of a player record that the player logic keeps: flag words, side and mode,
// the angle and mark floats with their equality tests, the pad words, the hand-over word, the
// restart counter, the move plan, the pad test, vector addresses, the heading and step length,
// the velocity reads, the position stores, and the vector at +208. Plain loads and stores on a
// standard frame, in address order; none tests its record (the extra record of neither side is
// used unchanged). Setters store their argument's 32 bits, floats included.
#include <cstdint>

#include "host/core/translated.h"
#include "title/match/accessor_steps.h"
#include "title/match/player_access.h"
#include "title/match/player_field_steps.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"

using namespace player_record;
using namespace guest::player_access;

GUEST_FUNCTION(ObjSetFlags, 0x0DC950) { set_bits(kFlags); }
GUEST_FUNCTION(ObjClearFlags, 0x0DC96A) { clear_bits(kFlags); }

GUEST_FUNCTION(ObjClearAllFlags, 0x0DC988) {
    frame_enter();
    store32(arg32(0) + kFlags, 0);
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetPlayerSide, 0x0DCAA3) { get_player_side_steps(*this); }

// (record, side): 1 when the record's side word equals side, else 0.
GUEST_FUNCTION(PlayerOnSide, 0x0DCAB1) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kSide) == arg32(1) ? 1 : 0;
    frame_leave();
    ret();
}

// (a, b): 1 when the two side words are equal, else 0 (the extra record's -1 meets no player).
GUEST_FUNCTION(PlayersOnSameSide, 0x0DCACD) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kSide) == load32(arg32(1) + kSide) ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(GetPlayerMode, 0x0DCBD4) { get_word(kMode); }
GUEST_FUNCTION(GetPlayerField540, 0x0DCC89) { get_float(*this, kValueF); }
GUEST_FUNCTION(SetPlayerField540, 0x0DCC97) { set_word(kValueF); }
GUEST_FUNCTION(GetPlayerF520, 0x0DCCA8) { get_float(*this, kMoveHeading); }
GUEST_FUNCTION(PlayerF520Equals, 0x0DCCB6) { float_equals(*this, kMoveHeading); }
GUEST_FUNCTION(GetPlayerF536, 0x0DCCD7) { get_float(*this, kValueE); }
GUEST_FUNCTION(SetPlayerF536, 0x0DCCE5) { set_word(kValueE); }
GUEST_FUNCTION(PlayerF536Equals, 0x0DCCF6) { float_equals(*this, kValueE); }
GUEST_FUNCTION(GetPlayerF532, 0x0DCD17) { get_float(*this, kMarkD); }
GUEST_FUNCTION(PlayerF532Equals, 0x0DCD25) { float_equals(*this, kMarkD); }
GUEST_FUNCTION(SetPlayerF528, 0x0DCD46) { set_word(kMarkC); }
GUEST_FUNCTION(PlayerF528Equals, 0x0DCD57) { float_equals(*this, kMarkC); }
GUEST_FUNCTION(GetPlayerF524, 0x0DCD78) { get_float(*this, kMarkB); }
GUEST_FUNCTION(SetPlayerF524, 0x0DCD86) { set_word(kMarkB); }
GUEST_FUNCTION(PlayerF524Equals, 0x0DCD97) { float_equals(*this, kMarkB); }
GUEST_FUNCTION(GetPlayerPadHeld, 0x0DCE33) { get_word(kPadHeld); }
GUEST_FUNCTION(SetPlayerPadPrevious, 0x0DCE41) { set_word(kPadPrevious); }
GUEST_FUNCTION(SetPlayerField696, 0x0DCE52) { set_word(kHandOver); }

GUEST_FUNCTION(IncPlayerWord564, 0x0DCE63) {
    frame_enter();
    store32(arg32(0) + kRestartCount, load32(arg32(0) + kRestartCount) + 1);
    frame_leave();
    ret();
}

// (record): the plan's frame count cleared, then its planned state.
GUEST_FUNCTION(ClearPlayerFields704And712, 0x0DCF85) {
    frame_enter();
    store32(arg32(0) + kPlanFrames, 0);
    store32(arg32(0) + kPlanState, 0);
    frame_leave();
    ret();
}

// (record): 1 when a pad drives the player (the pad word is not -1), else 0.
GUEST_FUNCTION(PlayerIsControlled, 0x0DCFA4) {
    frame_enter();
    cpu.eax = load32(arg32(0) + kPad) != 0xFFFFFFFFu ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(PlayerVec268Addr, 0x0DD121) { field_address(kTarget); }
GUEST_FUNCTION(PlayerPositionAddr, 0x0DD12E, 0x1727AD) { player_position_addr_steps(*this); }
GUEST_FUNCTION(PlayerVec252Addr, 0x0DD13B) { field_address(kVecB); }
GUEST_FUNCTION(PlayerVec220Addr, 0x0DD148) { field_address(kVecA); }
GUEST_FUNCTION(PlayerVec284Addr, 0x0DD155) { field_address(kStep); }
GUEST_FUNCTION(PlayerVec348Addr, 0x0DD162) { player_vec348_addr_steps(*this); }
GUEST_FUNCTION(PlayerVec300Addr, 0x0DD16F) { field_address(kVecE); }
GUEST_FUNCTION(PlayerVec316Addr, 0x0DD17C) { field_address(kVecF); }
GUEST_FUNCTION(SetPlayerHeading, 0x0DD189) { set_word(kHeading); }
GUEST_FUNCTION(GetPlayerFlags2, 0x0DD2DA) { get_word(kFlags2); }
GUEST_FUNCTION(ObjSetFlags2, 0x0DD2E8) { set_bits(kFlags2); }
GUEST_FUNCTION(ObjClearFlags2, 0x0DD302) { clear_bits(kFlags2); }
GUEST_FUNCTION(SetPlayerF504, 0x0DD320) { set_word(kStepLength); }
GUEST_FUNCTION(GetPlayerVec284X, 0x0DD331) { get_float(*this, kStepX); }
GUEST_FUNCTION(GetPlayerVec284Y, 0x0DD33F) { get_float(*this, kStepY); }
GUEST_FUNCTION(GetPlayerVec284Z, 0x0DD34D) { get_float(*this, kStepZ); }
GUEST_FUNCTION(SetPlayerPosX, 0x0DD35B) { set_word(kPosX); }
GUEST_FUNCTION(SetPlayerPosY, 0x0DD36C) { set_word(kPosY); }
GUEST_FUNCTION(SetPlayerPosZ, 0x0DD37D) { set_word(kPosZ); }

// (record, dx, dy, dz): each component of +208 plus its float, the sum stored as a single; eax 0.
GUEST_FUNCTION(AddPlayerVec208, 0x0DE302) {
    frame_enter();
    for (uint32_t i = 0; i < 3; ++i) {
        fld_f32(arg32(0) + kVec208 + 4 * i);
        fadd(loadf32(arg_addr(1 + i)));
        fstp_f32(arg32(0) + kVec208 + 4 * i);
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (record, x, y, z): the three words stored as given.
GUEST_FUNCTION(SetPlayerVec208, 0x0DE34C) {
    frame_enter();
    for (uint32_t i = 0; i < 3; ++i) store32(arg32(0) + kVec208 + 4 * i, arg32(1 + i));
    frame_leave();
    ret();
}

GUEST_FUNCTION(PlayerVec208Addr, 0x0DE36A) { field_address(kVec208); }
