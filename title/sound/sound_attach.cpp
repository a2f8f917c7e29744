// Attaching a sound set to a bank: resident sounds get their templates at once, on-demand sounds
// at their first play (counted in uses, destroyed with the last one). Detaching stops the set's
// instances and drops its templates and master buffers. A sound without a definition gets no
// template.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace {
constexpr GuestVa kMsgNoTemplate = 0x243C68, kMsgNoWave = 0x243C84, kMsgBuildFailed = 0x243CA0;
constexpr uint32_t kEntryOnDemand = 0x2;
}  // namespace

namespace guest {
namespace {
GuestVa sound_entry(GuestVa set, uint32_t i) { return load32(set + kSetSounds) + i * kEntryBytes; }

// Builds the template of sound i when it has none and a definition; whether it has one now.
bool build_template(Routine& rt, GuestVa bank, GuestVa set, uint32_t i, GuestVa entry) {
    const GuestVa e = sound_entry(set, i);
    if (load32(e + kEntryTemplate) == 0 && load32(e + kEntryDef) != 0) {
        store32(e + kEntryTemplate,
                call_cdecl(rt, gva::SndTemplateCreate, entry, {bank, set, load32(e + kEntryDef), load32(e + kEntryFlags)}));
    }
    if (load32(e + kEntryTemplate) == 0) return false;
    store32(load32(e + kEntryTemplate) + kInstSet, set);
    store32(load32(e + kEntryTemplate) + kInstIndex, i);
    return true;
}

GuestVa sound_name(GuestVa set, uint32_t i) {
    const GuestVa def = load32(sound_entry(set, i) + kEntryDef);
    return def == 0 ? 0 : load32(def + kDefName);
}
}  // namespace
}  // namespace guest

// SndSetAttach(bank, set): 0. Resident sounds get templates; on-demand ones forget theirs.
GUEST_FUNCTION(SndSetAttach, 0x01D280) {
    frame_enter();
    const GuestVa entry = gva::SndSetAttach;
    const GuestVa bank = arg32(0), set = arg32(1);
    store32(set + kSetResidentBytes, 0);
    storef32(set + kSetResidentSeconds, 0.0);
    store32(set + kSetBank, bank);
    for (uint32_t i = 0; i < load32(set + kSetSoundCount); ++i) {
        const GuestVa e = guest::sound_entry(set, i);
        if ((load32(e + kEntryFlags) & kEntryOnDemand) != 0) {
            store32(e + kEntryTemplate, 0);
        } else if (!guest::build_template(*this, bank, set, i, entry)) {
            guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgNoTemplate, guest::sound_name(set, i)});
        }
    }
    guest::answer(0);
}

// SndSetLoadWave(bank, set, name): master buffers for the waves of that name that have none,
// the resident totals of the non-streamed ones, and the templates every sound lacks; 0.
GUEST_FUNCTION(SndSetLoadWave, 0x01D364) {
    frame_enter();
    const GuestVa entry = gva::SndSetLoadWave;
    const GuestVa bank = arg32(0), set = arg32(1);
    store32(set + kSetResidentBytes, 0);
    storef32(set + kSetResidentSeconds, 0.0);
    for (uint32_t i = 0; i < load32(set + kSetWaveCount); ++i) {
        const GuestVa wave = load32(set + kSetWaves) + i * kWaveEntryBytes;
        if (load32(wave + kWaveEntryBuffer) != 0 ||
            !guest::names_equal(*this, load32(wave + kWaveEntryName), arg32(2), entry))
            continue;
        const uint32_t flags = (load32(wave + kWaveEntryFlags) & 1) != 0 ? kVoiceStreamed : 0;
        const GuestVa buffer = guest::call_cdecl(*this, gva::SndVoiceCreate, entry, {bank, load32(wave + kWaveEntryName), flags});
        store32(wave + kWaveEntryBuffer, buffer);
        if (buffer == 0) {
            guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgNoWave, load32(wave + kWaveEntryName)});
            continue;
        }
        store32(wave + kWaveEntryOwner, set);
        if ((load32(buffer + kVoiceFlags) & kVoiceStreamed) == 0) {
            store32(set + kSetResidentBytes, load32(set + kSetResidentBytes) + load32(buffer + kBufferBytes));
            fld_f32(set + kSetResidentSeconds);
            fadd(loadf32(buffer + kBufferSeconds));
            fstp_f32(set + kSetResidentSeconds);
        }
    }
    store32(set + kSetBank, bank);
    for (uint32_t i = 0; i < load32(set + kSetSoundCount); ++i) guest::build_template(*this, bank, set, i, entry);
    guest::answer(0);
}

// SndSetBuildTemplates(bank, set): templates for every sound of an attached set that has none; 0.
GUEST_FUNCTION(SndSetBuildTemplates, 0x01D500) {
    frame_enter();
    const GuestVa entry = gva::SndSetBuildTemplates;
    const GuestVa bank = arg32(0), set = arg32(1);
    if (load32(set + kSetBank) != 0) {
        for (uint32_t i = 0; i < load32(set + kSetSoundCount); ++i)
            if (!guest::build_template(*this, bank, set, i, entry))
                guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgBuildFailed, guest::sound_name(set, i)});
    }
    guest::answer(0);
}

// SndSetDetach(set): the set's instances released, its templates and master buffers destroyed; 0.
GUEST_FUNCTION(SndSetDetach, 0x01DF3A) {
    frame_enter();
    const GuestVa entry = gva::SndSetDetach;
    const GuestVa set = arg32(0);
    if (set == 0 || load32(set + kSetBank) == 0) return guest::answer(0);
    const GuestVa bank = load32(set + kSetBank);
    for (GuestVa inst = load32(bank + kBankActive); inst != 0;) {
        const GuestVa next = load32(inst + kInstNext);
        if (load32(inst + kInstSet) == set) guest::call_cdecl(*this, gva::SndInstanceRelease, entry, {inst});
        inst = next;
    }
    for (uint32_t i = 0; i < load32(set + kSetSoundCount); ++i) {
        const GuestVa e = guest::sound_entry(set, i);
        if (load32(e + kEntryTemplate) != 0) guest::call_cdecl(*this, gva::SndTemplateDestroy, entry, {load32(e + kEntryTemplate)});
        store32(e + kEntryTemplate, 0);
    }
    for (uint32_t i = 0; i < load32(set + kSetWaveCount); ++i) {
        const GuestVa wave = load32(set + kSetWaves) + i * kWaveEntryBytes;
        if (load32(wave + kWaveEntryBuffer) != 0)
            guest::call_cdecl(*this, gva::SndVoiceDestroy, entry, {bank, load32(wave + kWaveEntryBuffer)});
        store32(wave + kWaveEntryBuffer, 0);
    }
    store32(set + kSetBank, 0);
    guest::answer(0);
}

// SndSetDropTemplates(set): every template destroyed with its master-buffer uses; 0.
GUEST_FUNCTION(SndSetDropTemplates, 0x01E05E) {
    frame_enter();
    const GuestVa entry = gva::SndSetDropTemplates;
    const GuestVa set = arg32(0);
    for (uint32_t i = 0; set != 0 && i < load32(set + kSetSoundCount); ++i) {
        const GuestVa e = guest::sound_entry(set, i);
        if (load32(e + kEntryTemplate) == 0) continue;
        guest::call_cdecl(*this, gva::SndTemplateClearKeep, entry, {load32(e + kEntryTemplate)});
        guest::call_cdecl(*this, gva::SndTemplateDestroy, entry, {load32(e + kEntryTemplate)});
        store32(e + kEntryTemplate, 0);
    }
    guest::answer(0);
}

// SndSetMarkOnDemandWaves(set): the wave steps of on-demand sounds marked, their waves streamed.
GUEST_FUNCTION(SndSetMarkOnDemandWaves, 0x01E0D6) {
    frame_enter();
    const GuestVa entry = gva::SndSetMarkOnDemandWaves;
    const GuestVa set = arg32(0);
    for (uint32_t i = 0; i < load32(set + kSetSoundCount); ++i) {
        const GuestVa e = guest::sound_entry(set, i), def = load32(e + kEntryDef);
        if ((load32(e + kEntryFlags) & kEntryOnDemand) == 0 || def == 0) continue;
        for (int32_t s = 0; s < load_s32(def + kDefStepCount); ++s) {
            const GuestVa step = load32(def + kDefSteps) + static_cast<uint32_t>(s) * kStepBytes;
            if (load32(step + kStepKind) != kStepWave) continue;
            store32(step + kStepFlags2, load32(step + kStepFlags2) | 2);
            const GuestVa wave = guest::call_cdecl(*this, gva::SndSetFindWave, entry, {set, load32(step + kStepName)});
            if (wave != 0) store32(wave + kWaveEntryFlags, load32(wave + kWaveEntryFlags) | 1);
        }
    }
    frame_leave();
    ret();
}

// SndSetReleaseTemplateUse(inst): one use of each template of the instance's sound given back;
// 1 when that destroyed a template.
GUEST_FUNCTION(SndSetReleaseTemplateUse, 0x01F57A) {
    frame_enter();
    const GuestVa entry = gva::SndSetReleaseTemplateUse;
    const GuestVa inst = arg32(0);
    if (load32(inst + kInstDef) == 0) return guest::answer(0);
    const GuestVa set = load32(inst + kInstSet);
    for (uint32_t i = 0; i < load32(set + kSetSoundCount); ++i) {
        const GuestVa e = guest::sound_entry(set, i), tmpl = load32(e + kEntryTemplate);
        const GuestVa def = load32(e + kEntryDef);
        if (def == 0 || tmpl == 0 ||
            !guest::names_equal(*this, load32(def + kDefName), load32(load32(inst + kInstDef) + kDefName), entry))
            continue;
        store32(tmpl + kInstUses, load32(tmpl + kInstUses) - 1);
        if (load_s32(tmpl + kInstUses) <= 0) {
            guest::call_cdecl(*this, gva::SndTemplateDestroy, entry, {tmpl});
            store32(e + kEntryTemplate, 0);
            return guest::answer(1);
        }
    }
    guest::answer(0);
}

// SndSetSetOnDemand(set, name, mode): mode 1 makes the sound on demand, 0 resident; an attached
// set is detached and attached again under the new policy, a detached one keeps only the flag.
// 0 when the set has no sound table, else 1.
GUEST_FUNCTION(SndSetSetOnDemand, 0x01F63D) {
    frame_enter();
    const GuestVa entry = gva::SndSetSetOnDemand;
    const GuestVa set = arg32(0);
    if (load32(set + kSetSounds) == 0) return guest::answer(0);
    const GuestVa e = guest::call_cdecl(*this, gva::SndSetFindSound, entry, {set, arg32(1)});
    if (e == 0) return guest::answer(1);
    if (arg32(2) == 1) store32(e + kEntryFlags, load32(e + kEntryFlags) | kEntryOnDemand);
    if (arg32(2) == 0) store32(e + kEntryFlags, load32(e + kEntryFlags) & ~kEntryOnDemand);
    const GuestVa bank = load32(set + kSetBank);
    if (bank != 0) {
        guest::call_cdecl(*this, gva::SndSetDetach, entry, {set});
        guest::call_cdecl(*this, gva::SndSetAttach, entry, {bank, set});
    }
    guest::answer(1);
}
