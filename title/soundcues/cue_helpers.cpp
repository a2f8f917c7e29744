// Small helpers the cue code shares: the one conversion of a sound setting into a playback
// level, a cue id drawn from a cue list without repeating the list's recent ones, the crowd set
// of a side or a player's side, and a sound id split into its loaded bank and sound number for
// the code that starts sounds on the engine itself.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetSideTeamId, 0x0EA565)

// Routines of the match code and the object set-up, beside this one.
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(TeamGetField00, 0x15AB9A)  // (team id) -> word +0 of the team's record, its crowd set

using namespace cues;

namespace guest {
namespace {
// The level rule: the setting's step, the level of the top step (10), the level lost per step
// below it and the level of step 0 (title image).
constexpr GuestVa kLevelStep = 0x231210, kLevelTop = 0x2311C8, kLevelPerStep = 0x23ED20, kLevelFloor = 0x2311D8;
constexpr int32_t kTopStep = 10;
// A player record's side word.
constexpr uint32_t kPlayerSide = 688;
}  // namespace
}  // namespace guest

// (setting f32): n = setting / step, truncated; the floor level for n = 0, else the top level
// less (10 - n) steps' worth (nothing clamps n). The level on the x87 stack.
GUEST_FUNCTION(VolumeStepToLevel, 0x13EDD7) {
    frame_enter(8);
    const GuestVa steps = cpu.ebp - 4, below_top = cpu.ebp - 8;
    fld_f32(arg_addr(0));
    fdiv(K(guest::kLevelStep));
    call(gva::CrtFloatToInt, gva::VolumeStepToLevel);
    store32(steps, cpu.eax);
    if (load32(steps) == 0) {
        fld_f32(guest::kLevelFloor);
    } else {
        store32(below_top, static_cast<uint32_t>(guest::kTopStep - load_s32(steps)));
        fild32(below_top);
        fmul(K(guest::kLevelPerStep));
        fsubr(K(guest::kLevelTop));
    }
    frame_leave();
    ret();
}

// (list): a random entry's cue id, or the next one after it that is not in the list's history
// ring when it is; recorded in the ring.
GUEST_FUNCTION(PickCueAvoidRecent, 0x13E285) {
    frame_enter(8);
    const GuestVa index = cpu.ebp - 4, cue = cpu.ebp - 8, self = gva::PickCueAvoidRecent;
    const int32_t r = static_cast<int32_t>(call_cdecl(*this, gva::CrtRand, self));
    const int32_t count = load_s16(arg32(0) + kListCount);
    // A list without entries draws entry 0, as the random pick does, where the console's
    // division faulted (no list of the title is empty). The remainder is taken wide, so that no
    // draw can overflow it.
    store32(index, count != 0 ? static_cast<uint32_t>(static_cast<int64_t>(r) % count) : 0);
    store32(cue, load32(load32(arg32(0) + kListEntries) + kListEntryBytes * load32(index) + kEntryCue));
    if (call_cdecl(*this, gva::IsCueInHistory, self, {arg32(0), load32(cue)}) != 0)
        store32(cue, call_cdecl(*this, gva::NextFreshCue, self, {arg32(0), load32(index)}));
    call_cdecl(*this, gva::RecordCueInHistory, self, {arg32(0), load32(cue)});
    guest::answer(load32(cue));
}

// (side): word +0 of the record of the side's team, its crowd set.
GUEST_FUNCTION(CrowdSetOfSide, 0x13EC6E) {
    frame_enter();
    const GuestVa self = gva::CrowdSetOfSide;
    const uint32_t team = call_cdecl(*this, gva::GetSideTeamId, self, {arg32(0)});
    guest::answer(call_cdecl(*this, gva::TeamGetField00, self, {team}));
}

// (player, own): the crowd set of the player's side (own non-zero) or of the other side; 0 for
// an index that names no player.
GUEST_FUNCTION(CrowdSetOfPlayer, 0x13E3E2) {
    frame_enter(4);
    const GuestVa record = cpu.ebp - 4, self = gva::CrowdSetOfPlayer;
    store32(record, call_cdecl(*this, gva::GetPlayer, self, {arg32(0)}));
    if (call_cdecl(*this, gva::IsPlayer, self, {load32(record)}) == 0) return guest::answer(0);
    const uint32_t side = load32(load32(record) + guest::kPlayerSide);
    guest::answer(call_cdecl(*this, gva::CrowdSetOfSide, self, {arg32(1) != 0 ? side : 1 - side}));
}

// (id): the loaded bank object of the id's bank (0 while it is not loaded); no range test.
GUEST_FUNCTION(SoundIdBank, 0x13D469) {
    cpu.eax = load32(bank_entry(static_cast<uint32_t>(load_s16(sound_id_entry(stack_arg32(0)) + kIdBank))) + kBankObject);
    ret();
}

// (id): the id's sound number in its bank, sign-extended; no range test.
GUEST_FUNCTION(SoundIdIndex, 0x13D493) {
    cpu.eax = static_cast<uint32_t>(static_cast<int32_t>(load_s16(sound_id_entry(stack_arg32(0)) + kIdNumber)));
    ret();
}
