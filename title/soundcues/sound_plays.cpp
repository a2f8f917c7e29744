// Sounds played through the sound play layer: by sound id (the id table names the bank and the
// sound number in it) or by an offset into a sound group, each as a play, an unstarted instance
// or a queue on a reserved slot; PlaySfx plays at the user's sound level. With sound off, an id
// out of range or the sound's bank not loaded nothing reaches the engine and the answer is 0.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/common/guest_conventions.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/soundcues_names.h"

using namespace cues;

namespace guest {
namespace {
// The engine's object of a loaded bank, 0 while it is not loaded.
GuestVa bank_object(int32_t bank) { return load32(bank_entry(static_cast<uint32_t>(bank)) + kBankObject); }

// The id table entry of a sound id that can be played now, or 0.
GuestVa playable_id(Routine& rt, uint32_t id, GuestVa self) {
    if (load32(kSoundObject) == 0) return 0;
    if (call_cdecl(rt, gva::CueIdValid, self, {id}) == 0) return 0;
    const GuestVa entry = sound_id_entry(id);
    return bank_object(load_s16(entry + kIdBank)) != 0 ? entry : 0;
}
uint32_t id_object(GuestVa entry) { return bank_object(load_s16(entry + kIdBank)); }
uint32_t id_number(GuestVa entry) { return static_cast<uint32_t>(static_cast<int32_t>(load_s16(entry + kIdNumber))); }

// A group's sound: the bank object (0 when nothing can be played) and the sound number.
struct GroupSound {
    GuestVa object;
    uint32_t number;
};
GroupSound group_sound(Routine& rt, uint32_t group, uint32_t offset, GuestVa self) {
    if (load32(kSoundObject) == 0) return {0, 0};
    if (call_cdecl(rt, gva::SoundGroupIdValid, self, {group}) == 0 || load32(kGroupTable) == 0) return {0, 0};
    const GuestVa entry = load32(kGroupTable) + kGroupEntryBytes * group;
    const GuestVa object = bank_object(load_s16(entry + kGroupBank));
    if (object == 0) return {0, 0};
    const int32_t first = load_s16(entry + kGroupFirst);
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(first) + offset);
    if (n < first || n > load_s16(entry + kGroupLast)) return {0, 0};
    return {object, static_cast<uint32_t>(n)};
}
}  // namespace
}  // namespace guest

// (group): the count of sounds in the group, whether sound is on or off.
GUEST_FUNCTION(SoundGroupCount, 0x13771B) {
    frame_enter();
    if (call_cdecl(*this, gva::SoundGroupIdValid, gva::SoundGroupCount, {arg32(0)}) == 0 || load32(kGroupTable) == 0)
        return guest::answer(0);
    const GuestVa entry = load32(kGroupTable) + kGroupEntryBytes * arg32(0);
    guest::answer(static_cast<uint32_t>(load_s16(entry + kGroupLast) + 1 - load_s16(entry + kGroupFirst)));
}

// (group): 1 for the group id -1 alone.
GUEST_FUNCTION(SoundGroupIdValid, 0x137770) {
    const int32_t group = static_cast<int32_t>(stack_arg32(0));
    cpu.eax = group >= -1 && group <= -1 ? 1 : 0;
    ret();
}

// (group, offset, slot, priority, flags): the started instance, or 0.
GUEST_FUNCTION(PlayGroupSound, 0x137797) {
    frame_enter();
    const GuestVa self = gva::PlayGroupSound;
    const guest::GroupSound s = guest::group_sound(*this, arg32(0), arg32(1), self);
    if (s.object == 0) return guest::answer(0);
    guest::answer(call_cdecl(*this, gva::SndSetPlay, self, {s.object, s.number, arg32(2), arg32(3), arg32(4)}));
}

// (group, offset, slot): the sound queued on the reserved slot.
GUEST_FUNCTION(QueueGroupSoundOnSlot, 0x13783C) {
    frame_enter();
    const GuestVa self = gva::QueueGroupSoundOnSlot;
    const guest::GroupSound s = guest::group_sound(*this, arg32(0), arg32(1), self);
    if (s.object == 0) return guest::answer(0);
    guest::answer(call_cdecl(*this, gva::SndSetQueue, self, {s.object, s.number, arg32(2)}));
}

// (group, offset, slot, priority, flags): an instance made but not started, or 0.
GUEST_FUNCTION(CreateGroupSoundInstance, 0x1378C8) {
    frame_enter();
    const GuestVa self = gva::CreateGroupSoundInstance;
    const guest::GroupSound s = guest::group_sound(*this, arg32(0), arg32(1), self);
    if (s.object == 0) return guest::answer(0);
    guest::answer(call_cdecl(*this, gva::SndSetPrepare, self, {s.object, s.number, arg32(2), arg32(3), arg32(4)}));
}

// (id, slot, priority, level f32, flags): the instance started at the level, or 0.
GUEST_FUNCTION(PlayCue, 0x13796D) {
    frame_enter();
    const GuestVa self = gva::PlayCue;
    const GuestVa entry = guest::playable_id(*this, arg32(0), self);
    if (entry == 0) return guest::answer(0);
    guest::answer(call_cdecl(*this, gva::SndSetPlayWithLevel, self,
                             {guest::id_object(entry), guest::id_number(entry), arg32(1), arg32(2), arg32(3), arg32(4)}));
}

// (id): 1 for the sound ids 0..5813.
GUEST_FUNCTION(CueIdValid, 0x1379E4) {
    const int32_t id = static_cast<int32_t>(stack_arg32(0));
    cpu.eax = id >= 0 && id < static_cast<int32_t>(kSoundIdCount) ? 1 : 0;
    ret();
}

// (id, slot, priority, flags): PlayCue at the level of the user's sound setting, which is worked
// out first, also while sound is off.
GUEST_FUNCTION(PlaySfx, 0x137A0E) {
    frame_enter(4);
    const GuestVa level = cpu.ebp - 4, self = gva::PlaySfx;
    guest::level_of_setting(*this, kSoundSetting, self);
    fstp_f32(level);
    guest::answer(call_cdecl(*this, gva::PlayCue, self, {arg32(0), arg32(1), arg32(2), load32(level), arg32(3)}));
}

// (id, slot): the sound queued on the reserved slot.
GUEST_FUNCTION(QueueCueOnSlot, 0x137A47) {
    frame_enter();
    const GuestVa self = gva::QueueCueOnSlot;
    const GuestVa entry = guest::playable_id(*this, arg32(0), self);
    if (entry == 0) return guest::answer(0);
    guest::answer(call_cdecl(*this, gva::SndSetQueue, self, {guest::id_object(entry), guest::id_number(entry), arg32(1)}));
}

// (id, slot, priority, flags): an instance made but not started, or 0.
GUEST_FUNCTION(CreateCueInstance, 0x137AA5) {
    frame_enter();
    const GuestVa self = gva::CreateCueInstance;
    const GuestVa entry = guest::playable_id(*this, arg32(0), self);
    if (entry == 0) return guest::answer(0);
    guest::answer(call_cdecl(*this, gva::SndSetPrepare, self,
                             {guest::id_object(entry), guest::id_number(entry), arg32(1), arg32(2), arg32(3)}));
}

// (): the sound object's counter (its word +1872), 0 while sound is off.
GUEST_FUNCTION(SoundObjectCounter, 0x137B18) {
    frame_enter();
    if (load32(kSoundObject) == 0) return guest::answer(0);
    guest::answer(call_cdecl(*this, gva::SndBankGetBufferBytes, gva::SoundObjectCounter, {load32(kSoundObject)}));
}

// (): 0, from the shared stub.
GUEST_FUNCTION(SoundReturnZero, 0x137B44) {
    call(gva::ReturnZero, gva::SoundReturnZero);
    ret();
}
