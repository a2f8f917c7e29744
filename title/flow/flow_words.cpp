// The accessors of the game-flow globals' option, restart, marker and counter words, the whole-
// block copies of the globals and their saved copy, and the time mark of a demonstration match.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_accessors.h"
#include "title/flow/flow_block.h"
#include "title/flow/flow_names.h"
#include "title/math/math_names.h"

using namespace flow_block;

// The getters and setters each serve one 32-bit word of the block, named by its address. A setter
// takes the new value as its single stack argument, the way set_marker_seconds calls
// SetFlowMarker.
GUEST_FUNCTION(GetFlowWordE, 0x0E9CA7) { get_word(kFlowWordE); }
GUEST_FUNCTION(SetFlowWordE, 0x0E9CB1) { set_word(kFlowWordE); }
GUEST_FUNCTION(GetFlowWordM, 0x0E9CBE) { get_word(kFlowWordM); }
GUEST_FUNCTION(SetFlowWordM, 0x0E9CC8) { set_word(kFlowWordM); }
GUEST_FUNCTION(GetFlowOptionC, 0x0E9D1F) { get_word(kFlowOptionC); }
GUEST_FUNCTION(SetFlowOptionC, 0x0E9D29) { set_word(kFlowOptionC); }
GUEST_FUNCTION(GetFlowOptionB, 0x0E9D36) { get_word(kFlowOptionB); }
GUEST_FUNCTION(SetFlowOptionB, 0x0E9D40) { set_word(kFlowOptionB); }
GUEST_FUNCTION(GetFlowOptionD, 0x0E9D4D) { get_word(kFlowOptionD); }
GUEST_FUNCTION(SetFlowOptionD, 0x0E9D57) { set_word(kFlowOptionD); }
GUEST_FUNCTION(GetFlowOptionA, 0x0E9F3F) { get_word(kFlowOptionA); }
GUEST_FUNCTION(SetFlowOptionA, 0x0E9F49) { set_word(kFlowOptionA); }

// The word is stored as given but read back through IsRestartPenalty, which compares with 1, so a
// stored 2 reads as 0.
GUEST_FUNCTION(SetRestartIsPenalty, 0x0E9E2B) { set_word(kRestartIsPenalty); }

// (): 1 only when the word is exactly 1.
GUEST_FUNCTION(IsRestartPenalty, 0x0E9E38) {
    cpu.eax = load32(kRestartIsPenalty) == 1 ? 1 : 0;
    ret();
}

// restart_camera hands this word and the next one to the award routines: the counted player goes
// first and decides which side gets the kick, the spot player goes second.
GUEST_FUNCTION(GetRestartSpotPlayer, 0x0E9E4F) { get_word(kRestartSpotPlayer); }
GUEST_FUNCTION(SetRestartSpotPlayer, 0x0E9E59) { set_word(kRestartSpotPlayer); }
GUEST_FUNCTION(GetRestartCountedPlayer, 0x0E9E66) { get_word(kRestartCountedPlayer); }
GUEST_FUNCTION(SetRestartCountedPlayer, 0x0E9E70) { set_word(kRestartCountedPlayer); }

GUEST_FUNCTION(GetFlowMarker, 0x0E9E7D) { get_word(kFlowMarker); }

// (): one frame off the marker; the new value.
GUEST_FUNCTION(CountDownFlowMarker, 0x0E9E87) {
    // There is no floor at zero: 0 becomes 0xFFFFFFFF, which the signed test in decide_restart
    // reads as -1, so a marker that has run out still counts as run out on the following passes.
    store32(kFlowMarker, load32(kFlowMarker) - 1);
    cpu.eax = load32(kFlowMarker);
    ret();
}

// The unit is frames, not seconds: AwardFreeKick loads refresh rate x 6, which is 360 at 60 Hz.
GUEST_FUNCTION(SetFlowMarker, 0x0E9E9E) { set_word(kFlowMarker); }

GUEST_FUNCTION(GetFlowPosAddr, 0x0E9EAB) {
    // This is the address of the spot inside the block, not a copy, so a write through it moves
    // the restart spot.
    cpu.eax = kFlowPos;
    ret();
}

// (x, y, z): the restart spot, with 1.0 as its fourth float.
GUEST_FUNCTION(SetFlowPos, 0x0E9EB5) {
    // No frame is entered here, so the arguments are read relative to the stack pointer. They are
    // fetched before call_cdecl starts, while the offsets still hold.
    call_cdecl(*this, gva::Vec4Set, gva::SetFlowPos, {kFlowPos, stack_arg32(0), stack_arg32(1), stack_arg32(2)});
    ret();
}

GUEST_FUNCTION(GetFlowCounterF, 0x0EA1BA) { get_word(kFlowCounterF); }
GUEST_FUNCTION(SetFlowCounterF, 0x0EA1C4) { set_word(kFlowCounterF); }

// (n)
GUEST_FUNCTION(SubFlowCounterF, 0x0EA1D1) {
    // Nothing is checked: taking 5 from 3 leaves 0xFFFFFFFE, which a signed reader sees as -2.
    store32(kFlowCounterF, load32(kFlowCounterF) - stack_arg32(0));
    ret();
}

// (n)
GUEST_FUNCTION(AddFlowCounterF, 0x0EA1E3) {
    store32(kFlowCounterF, load32(kFlowCounterF) + stack_arg32(0));
    ret();
}

GUEST_FUNCTION(GetClockTimer, 0x0EA1F5) { get_word(kClockTimer); }
GUEST_FUNCTION(SetClockTimer, 0x0EA1FF) { set_word(kClockTimer); }
GUEST_FUNCTION(GetFlowWordJ, 0x0EA4DC, 0x0EA4F3) { get_word(kFlowWordJ); }
GUEST_FUNCTION(SetFlowWordJ, 0x0EA4E6) { set_word(kFlowWordJ); }
// Nonzero marks a demonstration match: DemoMatchShouldEnd does its tests only then, and the
// controller leaves out replays and the later periods.
GUEST_FUNCTION(GetFlowWordH, 0x0EA4FD) { get_word(kFlowWordH); }
GUEST_FUNCTION(SetFlowWordH, 0x0EA507) { set_word(kFlowWordH); }
GUEST_FUNCTION(GetKickOffCountdown, 0x0EA5F1) { get_word(kKickOffCountdown); }
GUEST_FUNCTION(SetKickOffCountdown, 0x0EA5E4) { set_word(kKickOffCountdown); }
GUEST_FUNCTION(SetFlowWordG, 0x0EA5FB) { set_word(kFlowWordG); }
GUEST_FUNCTION(GetFlowWordG, 0x0EA608) { get_word(kFlowWordG); }
GUEST_FUNCTION(SetLastScoringSide, 0x0EA753) { set_word(kLastScoringSide); }
GUEST_FUNCTION(GetLastScoringSide, 0x0EA760) { get_word(kLastScoringSide); }
GUEST_FUNCTION(IncThrowInCount, 0x0EA76A) { inc_word(kThrowInCount); }
GUEST_FUNCTION(GetThrowInCount, 0x0EA77C) { get_word(kThrowInCount); }
GUEST_FUNCTION(SetThrowInCount, 0x0EA786) { set_word(kThrowInCount); }
GUEST_FUNCTION(IncCornerCount, 0x0EA793) { inc_word(kCornerCount); }
GUEST_FUNCTION(GetCornerCount, 0x0EA7A5) { get_word(kCornerCount); }
GUEST_FUNCTION(SetCornerCount, 0x0EA7AF) { set_word(kCornerCount); }
GUEST_FUNCTION(GetRandomSeed, 0x0EA9AE) { get_word(kRandomSeed); }
GUEST_FUNCTION(SetRandomSeed, 0x0EA9B8) { set_word(kRandomSeed); }
GUEST_FUNCTION(GetFlowChoice, 0x0EA9F3) { get_word(kFlowChoice); }
// The bounds 0 and 3 span the choices the controller tests: 0 lets it carry on, while 1, 2 and 3
// break its waits and play passes.
GUEST_FUNCTION(SetFlowChoice4, 0x0EA9FD) { set_word_in(kFlowChoice, 0, 3); }
GUEST_FUNCTION(GetFlowFloatK, 0x0EAA16) { get_float(*this, kFlowFloatK); }
// The float travels as its raw 32 bits, so the word setter serves; the getter needs get_float to
// return it on the x87 stack.
GUEST_FUNCTION(SetFlowFloatK, 0x0EAA21) { set_word(kFlowFloatK); }

GUEST_FUNCTION(SetTimeMark, 0x0EA524) {
    call(gva::ReadTickCount, gva::SetTimeMark);
    store32(kTimeMark, cpu.eax);
    ret();
}

// (): milliseconds since the mark, across a wrap of the tick count too.
GUEST_FUNCTION(GetElapsedSinceMark, 0x0EA514) {
    call(gva::ReadTickCount, gva::GetElapsedSinceMark);
    // Unsigned subtraction gives the right span over a wrap: with the mark at 0xFFFFFFF0 and the
    // count now 0x10, the result is 0x20, or 32 ms.
    cpu.eax -= load32(kTimeMark);
    ret();
}

// Whole-block copies. The two setters take the block by value: its 456 bytes are their stack
// arguments.
GUEST_FUNCTION(SetFlowBlock, 0x0E9ED3) {
    // On entry the stack pointer is at the return address, so the block passed by value begins 4
    // bytes above it. The address is worked out before call_cdecl pushes its own words.
    call_cdecl(*this, gva::CrtMemcpy, gva::SetFlowBlock, {kBase, cpu.esp + 4, kBytes});
    ret();
}

GUEST_FUNCTION(SetSavedFlowBlock, 0x0E9EEE) {
    call_cdecl(*this, gva::CrtMemcpy, gva::SetSavedFlowBlock, {kSavedBase, cpu.esp + 4, kBytes});
    ret();
}

// (destination)
GUEST_FUNCTION(GetFlowBlockCopy, 0x0E9F09) {
    // The caller supplies the buffer, which must hold all 456 bytes.
    call_cdecl(*this, gva::CrtMemcpy, gva::GetFlowBlockCopy, {stack_arg32(0), kBase, kBytes});
    ret();
}

// (destination)
GUEST_FUNCTION(GetSavedFlowBlockCopy, 0x0E9F24) {
    call_cdecl(*this, gva::CrtMemcpy, gva::GetSavedFlowBlockCopy, {stack_arg32(0), kSavedBase, kBytes});
    ret();
}
