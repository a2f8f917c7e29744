// A sound instance's two sets of level factors: the level setter re-applies its voices' levels
// at once, the other setters only store (the next levelling uses them); the getters answer on
// the x87 stack. Four small readers of sound data beside them.
#include "host/core/translated.h"
#include "title/sound/sound_voice.h"

using namespace snd;

namespace guest {
namespace {
// A setter: the argument word stored unchanged at the field; eax keeps the record.
void store_field(uint32_t field) {
    frame_enter();
    cpu.eax = arg32(0);
    store32(cpu.eax + field, arg32(1));
    frame_leave();
    ret();
}
// A getter: the float at the field pushed on the x87 stack.
void push_field(Routine& rt, uint32_t field) {
    frame_enter();
    rt.fld_f32(arg32(0) + field);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// SndInstanceSetLevel(instance, level): stored, then every voice of the instance levelled
// again in list order with the instance's bank.
GUEST_FUNCTION(SndInstanceSetLevel, 0x023DC9) {
    frame_enter(4);
    const GuestVa v = cpu.ebp - 4;
    store32(arg32(0) + kInstLevelA, arg32(1));
    for (store32(v, load32(arg32(0) + kInstVoices)); load32(v) != 0; store32(v, load32(load32(v) + kVoiceNext)))
        guest::call_cdecl(*this, gva::SndVoiceApplyParams, gva::SndInstanceSetLevel,
                         {load32(arg32(0) + kInstBank), arg32(0), load32(v)});
    frame_leave();
    ret();
}

GUEST_FUNCTION(SndInstanceSetPan, 0x023E16) { guest::store_field(kInstPanA); }
GUEST_FUNCTION(SndInstanceSetPitch, 0x023E24) { guest::store_field(kInstRatioA); }
GUEST_FUNCTION(SndInstanceSetLevel2, 0x023E32) { guest::store_field(kInstLevelB); }
// ObjSetField36(record, word): the word at +36 (an instance's second pan offset; the effect
// pool's identical routine uses it on its own records).
GUEST_FUNCTION(ObjSetField36, 0x023E40, 0x07A1E7) { guest::store_field(kInstPanB); }
GUEST_FUNCTION(SndInstanceSetPitch2, 0x023E4E) { guest::store_field(kInstRatioB); }

GUEST_FUNCTION(SndInstanceGetLevel, 0x023E5C) { guest::push_field(*this, kInstLevelA); }
GUEST_FUNCTION(SndInstanceGetPan, 0x023E67) { guest::push_field(*this, kInstPanA); }
GUEST_FUNCTION(SndInstanceGetPitch, 0x023E72) { guest::push_field(*this, kInstRatioA); }
GUEST_FUNCTION(SndInstanceGetLevel2, 0x023E7D) { guest::push_field(*this, kInstLevelB); }
GUEST_FUNCTION(SndInstanceGetPan2, 0x023E88) { guest::push_field(*this, kInstPanB); }
GUEST_FUNCTION(SndInstanceGetPitch2, 0x023E93) { guest::push_field(*this, kInstRatioB); }

// SndAddFloatAt60(record, x): x added to the float at +60 of the record's +4.
GUEST_FUNCTION(SndAddFloatAt60, 0x023E9E) {
    frame_enter();
    const GuestVa r = load32(arg32(0) + 4);
    fld_f32(r + 60);
    fadd(loadf32(cpu.ebp + 12));
    fstp_f32(r + 60);
    frame_leave();
    ret();
}

// SndFindMatchingEntry(record): the word of the first entry of the record's set whose
// template has the record's index; 0 when none (or for a null record).
GUEST_FUNCTION(SndFindMatchingEntry, 0x023EB8) {
    frame_enter();
    const GuestVa rec = arg32(0);
    if (rec == 0) return guest::answer(0);
    const GuestVa set = load32(rec + kTemplateSet);
    for (int32_t i = 0; i < load_s32(set + kSetSoundCount); ++i) {
        const GuestVa e = load32(set + kSetSounds) + kEntryBytes * static_cast<uint32_t>(i);
        if (load32(e + kEntryTemplate) == 0 || load32(e + kEntryDef) == 0) continue;
        if (load32(load32(e + kEntryTemplate) + kTemplateIndex) == load32(rec + kTemplateIndex))
            return guest::answer(load32(load32(e + kEntryDef)));
    }
    guest::answer(0);
}

// SndHasData(record): 1 when the record, its first word and that block's +8 are all set.
GUEST_FUNCTION(SndHasData, 0x023F3C) {
    frame_enter();
    const GuestVa rec = arg32(0);
    guest::answer(rec != 0 && load32(rec) != 0 && load32(load32(rec) + 8) != 0 ? 1 : 0);
}

// SndSoundHasStreamedVoice(set, id): 1 when a step of the sound's definition has a streamed
// voice. An id outside the set's id map answers 0 instead of reading past it.
GUEST_FUNCTION(SndSoundHasStreamedVoice, 0x023F63) {
    frame_enter();
    const GuestVa set = arg32(0);
    const uint32_t id = arg32(1);
    if (id >= load32(set + kSetIdCount)) return guest::answer(0);
    const int32_t k = static_cast<int32_t>(load32(load32(set + kSetIds) + 4 * id) - 1);  // wraps, as the guest's
    if (k < 0 || k >= load_s32(set + kSetSoundCount)) return guest::answer(0);
    const GuestVa e = load32(set + kSetSounds) + kEntryBytes * static_cast<uint32_t>(k);
    if (load32(e + kEntryTemplate) == 0 || load32(load32(e + kEntryTemplate)) == 0) return guest::answer(0);
    const GuestVa group = load32(load32(e + kEntryTemplate));
    for (int32_t i = 0; i < load_s32(group + kDefStepCount); ++i) {
        const GuestVa voice = load32(load32(group + kDefSteps) + kStepBytes * static_cast<uint32_t>(i) + kStepVoice);
        if (voice != 0 && (load32(voice + kVoiceFlags) & kVoiceStreamed) != 0) return guest::answer(1);
    }
    guest::answer(0);
}
