// Templates and clones of sounds. A template holds one voice per wave step, made from the wave's
// master buffer, which every template of that wave shares by reference count; a clone copies a
// template with private steps and voices duplicated from the template's, so that several clones
// of one sound walk their steps at once.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace guest {
namespace {
GuestVa step_at(GuestVa steps, int32_t i) { return steps + static_cast<uint32_t>(i) * kStepBytes; }

// Gives back one reference of the master buffer of the step's wave; the last one destroys it.
void drop_buffer_ref(Routine& rt, GuestVa bank, GuestVa set, GuestVa step, GuestVa entry) {
    const GuestVa wave = call_cdecl(rt, gva::SndSetFindWave, entry, {set, load32(step + kStepName)});
    if (wave == 0 || load32(wave + kWaveEntryBuffer) == 0) return;
    const GuestVa buffer = load32(wave + kWaveEntryBuffer);
    store32(buffer + kVoiceRefs, load32(buffer + kVoiceRefs) - 1);
    if (load_s32(buffer + kVoiceRefs) == 0) {
        call_cdecl(rt, gva::SndVoiceDestroy, entry, {bank, buffer});
        store32(wave + kWaveEntryBuffer, 0);
    }
}

// Frees a clone's strings of the first count steps, its voices of the first voiced steps, the
// step array, the definition's strings and the definition.
void free_clone_def(Routine& rt, GuestVa bank, GuestVa def, int32_t count, int32_t voiced, GuestVa entry) {
    const GuestVa steps = load32(def + kDefSteps);
    if (steps != 0) {
        for (int32_t i = 0; i < count; ++i) {
            const GuestVa step = step_at(steps, i);
            free_if_set(rt, load32(step + kStepName), entry);
            free_if_set(rt, load32(step + kStepArg), entry);
            if (i < voiced && load32(step + kStepKind) == kStepWave && load32(step + kStepVoice) != 0)
                call_cdecl(rt, gva::SndVoiceReleaseDuplicate, entry, {bank, load32(step + kStepVoice)});
        }
        call_cdecl(rt, gva::SndFree, entry, {steps});
    }
    free_if_set(rt, load32(def + kDefName), entry);
    free_if_set(rt, load32(def + kDefName2), entry);
    call_cdecl(rt, gva::SndFree, entry, {def});
}
}  // namespace
}  // namespace guest

// SndTemplateCreate(bank, set, def, flags): the template, or 0. A failure gives back every voice,
// buffer reference and buffer the creation took.
GUEST_FUNCTION(SndTemplateCreate, 0x0228A0) {
    frame_enter();
    const GuestVa entry = gva::SndTemplateCreate;
    const GuestVa bank = arg32(0), set = arg32(1), def = arg32(2), flags = arg32(3);
    const GuestVa tmpl = guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kInstBytes});
    if (tmpl == 0) return guest::answer(0);
    store32(tmpl + kInstBank, bank);
    store32(tmpl + kInstDef, def);
    store32(tmpl + kInstStep, load32(def + kDefSteps));
    store32(tmpl + kInstFlags, flags);
    int32_t i = 0;
    bool referenced = false;  // whether the failing step took a buffer reference
    for (; i < load_s32(def + kDefStepCount); ++i) {
        const GuestVa step = guest::step_at(load32(def + kDefSteps), i);
        if (load32(step + kStepKind) != kStepWave) continue;
        const GuestVa wave = guest::call_cdecl(*this, gva::SndSetFindWave, entry, {set, load32(step + kStepName)});
        if (wave == 0) break;
        GuestVa buffer = load32(wave + kWaveEntryBuffer);
        if (buffer != 0) {
            store32(buffer + kVoiceRefs, load32(buffer + kVoiceRefs) + 1);
        } else {
            uint32_t f = (load32(wave + kWaveEntryFlags) & 1) != 0 ? kVoiceStreamed : 0;
            if ((flags & kInstOnDemand) == 0) f += kVoiceRetain;
            buffer = guest::call_cdecl(*this, gva::SndVoiceCreate, entry, {bank, load32(wave + kWaveEntryName), f});
            if (buffer == 0) {
                guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgNoBuffer, load32(wave + kWaveEntryName)});
                break;
            }
            store32(wave + kWaveEntryBuffer, buffer);
            store32(wave + kWaveEntryOwner, set);
            store32(buffer + kVoiceRefs, 1);
        }
        referenced = true;
        const GuestVa voice = guest::call_cdecl(*this, gva::SndVoiceDuplicate, entry, {bank, buffer});
        store32(step + kStepVoice, voice);
        if (voice == 0) break;
        referenced = false;
        store32(voice + kVoiceStepCount, load32(step + kStepCount));
        store32(voice + kVoiceState, 0);
    }
    if (i >= load_s32(def + kDefStepCount)) {
        storef32(tmpl + kInstLevelA, 1.0f);
        storef32(tmpl + kInstPanA, 0.0f);
        storef32(tmpl + kInstRatioA, 1.0f);
        storef32(tmpl + kInstLevelB, 1.0f);
        storef32(tmpl + kInstPanB, 0.0f);
        storef32(tmpl + kInstRatioB, 1.0f);
        return guest::answer(tmpl);
    }
    for (int32_t j = 0; j <= i; ++j) {
        const GuestVa step = guest::step_at(load32(def + kDefSteps), j);
        if (load32(step + kStepKind) != kStepWave) continue;
        if (j < i) {
            guest::call_cdecl(*this, gva::SndVoiceReleaseDuplicate, entry, {bank, load32(step + kStepVoice)});
            store32(step + kStepVoice, 0);
        }
        if (j < i || referenced) guest::drop_buffer_ref(*this, bank, set, step, entry);
    }
    guest::call_cdecl(*this, gva::SndFree, entry, {tmpl});
    guest::answer(0);
}

// SndTemplateDestroy(tmpl): 0. Voices without the retain bit give their buffer reference back;
// requests for the template still waiting in the bank's slot queues are dropped.
GUEST_FUNCTION(SndTemplateDestroy, 0x022AEF) {
    frame_enter();
    const GuestVa entry = gva::SndTemplateDestroy;
    const GuestVa tmpl = arg32(0), def = load32(tmpl + kInstDef), bank = load32(tmpl + kInstBank);
    guest::drop_bank_requests(bank, tmpl);
    for (int32_t i = 0; i < load_s32(def + kDefStepCount); ++i) {
        const GuestVa step = guest::step_at(load32(def + kDefSteps), i);
        const GuestVa voice = load32(step + kStepVoice);
        if (load32(step + kStepKind) != kStepWave || voice == 0) continue;
        if ((load32(voice + kVoiceFlags) & kVoiceRetain) == 0)
            guest::drop_buffer_ref(*this, bank, load32(tmpl + kInstSet), step, entry);
        guest::call_cdecl(*this, gva::SndVoiceReleaseDuplicate, entry, {bank, voice});
        store32(step + kStepVoice, 0);
    }
    guest::call_cdecl(*this, gva::SndFree, entry, {tmpl});
    guest::answer(0);
}

// SndTemplateClearKeep(tmpl): the retain bit off on every wave step's voice.
GUEST_FUNCTION(SndTemplateClearKeep, 0x022C1B) {
    frame_enter();
    const GuestVa def = load32(arg32(0) + kInstDef);
    for (int32_t i = 0; i < load_s32(def + kDefStepCount); ++i) {
        const GuestVa step = guest::step_at(load32(def + kDefSteps), i);
        const GuestVa voice = load32(step + kStepVoice);
        if (load32(step + kStepKind) == kStepWave && voice != 0)
            store32(voice + kVoiceFlags, load32(voice + kVoiceFlags) & ~kVoiceRetain);
    }
    frame_leave();
    ret();
}

// SndInstanceClone(tmpl): a clone in no list with private steps and voices, or 0. A clone of an
// on-demand template takes one use of it, which its deletion gives back.
GUEST_FUNCTION(SndInstanceClone, 0x022DB5) {
    frame_enter();
    const GuestVa entry = gva::SndInstanceClone;
    const GuestVa tmpl = arg32(0), from = load32(tmpl + kInstDef);
    const GuestVa inst = guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kInstBytes});
    if (inst == 0) return guest::answer(0);
    for (uint32_t o = 0; o < kInstBytes; o += 4) store32(inst + o, load32(tmpl + o));
    for (uint32_t o : {kInstRamps, kInstVoices, kInstNext, kInstPrev, kInstPaused}) store32(inst + o, 0);
    const GuestVa def = guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kDefBytes});
    if (def == 0) {
        guest::call_cdecl(*this, gva::SndFree, entry, {inst});
        return guest::answer(0);
    }
    store32(inst + kInstDef, def);
    store32(def + kDefName, guest::call_cdecl(*this, gva::SndStrDup, entry, {load32(from + kDefName)}));
    if (load32(def + kDefName) == 0) {
        guest::call_cdecl(*this, gva::SndFree, entry, {def});
        guest::call_cdecl(*this, gva::SndFree, entry, {inst});
        return guest::answer(0);
    }
    const int32_t count = load_s32(from + kDefStepCount);
    store32(def + kDefStepCount, static_cast<uint32_t>(count));
    const GuestVa steps = guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {static_cast<uint32_t>(count) * kStepBytes});
    store32(def + kDefSteps, steps);
    if (steps == 0) {
        guest::free_clone_def(*this, load32(inst + kInstBank), def, 0, 0, entry);
        guest::call_cdecl(*this, gva::SndFree, entry, {inst});
        return guest::answer(0);
    }
    for (int32_t i = 0; i < count; ++i) {
        const GuestVa to = guest::step_at(steps, i), src = guest::step_at(load32(from + kDefSteps), i);
        guest::copy_step(to, src);
        for (uint32_t o : {kStepName, kStepArg})
            if (load32(to + o) != 0) store32(to + o, guest::call_cdecl(*this, gva::SndStrDup, entry, {load32(src + o)}));
    }
    store32(inst + kInstStep, steps);
    for (int32_t i = 0; i < count; ++i) {
        const GuestVa step = guest::step_at(steps, i);
        if (load32(step + kStepKind) != kStepWave) continue;
        const GuestVa voice =
            guest::call_cdecl(*this, gva::SndVoiceDuplicate, entry, {load32(inst + kInstBank), load32(step + kStepVoice)});
        store32(step + kStepVoice, voice);
        if (voice == 0) {
            guest::free_clone_def(*this, load32(inst + kInstBank), def, count, i, entry);
            guest::call_cdecl(*this, gva::SndFree, entry, {inst});
            return guest::answer(0);
        }
    }
    if ((load32(tmpl + kInstFlags) & kInstOnDemand) != 0) store32(tmpl + kInstUses, load32(tmpl + kInstUses) + 1);
    guest::answer(inst);
}

// SndInstanceDelete(inst): the clone's steps, voices, definition and record freed. A clone of an
// on-demand template gives its use back, so the template lives as long as its clones.
GUEST_FUNCTION(SndInstanceDelete, 0x022C81) {
    frame_enter();
    const GuestVa entry = gva::SndInstanceDelete;
    const GuestVa inst = arg32(0), def = load32(inst + kInstDef);
    if (load32(kCurrentInstance) == inst) store32(kCurrentInstance, 0);
    if ((load32(inst + kInstFlags) & kInstOnDemand) != 0)
        guest::call_cdecl(*this, gva::SndSetReleaseTemplateUse, entry, {inst});
    if (def != 0) {
        const int32_t count = load_s32(def + kDefStepCount);
        guest::free_clone_def(*this, load32(inst + kInstBank), def, count, count, entry);
    }
    store32(inst + kInstDef, 0);
    guest::call_cdecl(*this, gva::SndFree, entry, {inst});
    frame_leave();
    ret();
}

// SndInstanceFree(inst) = SndInstanceDelete(inst)
GUEST_FUNCTION(SndInstanceFree, 0x02385C) {
    frame_enter();
    guest::call_cdecl(*this, gva::SndInstanceDelete, gva::SndInstanceFree, {arg32(0)});
    frame_leave();
    ret();
}
