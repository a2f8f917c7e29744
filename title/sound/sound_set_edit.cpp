// Editing a loaded sound set: adding and removing wave names, and making a new sound that plays
// one wave once (or as its WAVE file loops) and ends when the wave does.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
constexpr uint32_t kDefaultLevel = 0x3F59999A;  // 0.85
constexpr uint32_t kUnitRatio = 0x3F800000;     // 1.0
}  // namespace

// SndSetAddWave(set, name, flags): 0 added, 1 out of memory (also when the name cannot be
// copied: the set keeps no nameless wave), 2 a wave of that name exists.
GUEST_FUNCTION(SndSetAddWave, 0x01ED1F) {
    frame_enter();
    const GuestVa entry = gva::SndSetAddWave;
    const GuestVa set = arg32(0);
    if (load32(set + kSetWaves) == 0) {
        const GuestVa table = guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kWaveEntryBytes});
        if (table == 0) return guest::answer(1);
        store32(set + kSetWaves, table);
    } else {
        if (guest::set_wave_index(*this, set, arg32(1), entry) != kNoIndex) return guest::answer(2);
        const GuestVa table = guest::call_cdecl(*this, gva::SndRealloc, entry,
                                               {load32(set + kSetWaves), (load32(set + kSetWaveCount) + 1) * kWaveEntryBytes});
        if (table == 0) return guest::answer(1);
        store32(set + kSetWaves, table);
    }
    const GuestVa wave = load32(set + kSetWaves) + load32(set + kSetWaveCount) * kWaveEntryBytes;
    store32(wave + kWaveEntryFlags, arg32(2));
    store32(wave + kWaveEntryName, guest::call_cdecl(*this, gva::SndStrDup, entry, {arg32(1)}));
    if (load32(wave + kWaveEntryName) == 0) return guest::answer(1);
    store32(wave + kWaveEntryBuffer, 0);
    store32(set + kSetWaveCount, load32(set + kSetWaveCount) + 1);
    guest::answer(0);
}

// SndSetRemoveWave(set, name): 0 removed (a master buffer it held is dropped, not destroyed),
// 1 no wave table, 2 the table could not shrink (count already lowered), 3 no such wave. The
// last wave leaves the table block in place.
GUEST_FUNCTION(SndSetRemoveWave, 0x01EE35) {
    frame_enter();
    const GuestVa entry = gva::SndSetRemoveWave;
    const GuestVa set = arg32(0);
    if (load32(set + kSetWaves) == 0) return guest::answer(1);
    const uint32_t i = guest::set_wave_index(*this, set, arg32(1), entry);
    if (i == kNoIndex) return guest::answer(3);
    const GuestVa wave = load32(set + kSetWaves) + i * kWaveEntryBytes;
    guest::call_cdecl(*this, gva::SndFree, entry, {load32(wave + kWaveEntryName)});
    store32(wave + kWaveEntryName, 0);
    store32(wave + kWaveEntryFlags, 0);
    store32(wave + kWaveEntryBuffer, 0);
    store32(set + kSetWaveCount, load32(set + kSetWaveCount) - 1);
    if (i < load32(set + kSetWaveCount))
        guest::call_cdecl(*this, gva::CrtMemmove, entry,
                         {wave, wave + kWaveEntryBytes, (load32(set + kSetWaveCount) - i) * kWaveEntryBytes});
    if (load32(set + kSetWaveCount) > 0) {
        const GuestVa table = guest::call_cdecl(*this, gva::SndRealloc, entry,
                                               {load32(set + kSetWaves), load32(set + kSetWaveCount) * kWaveEntryBytes});
        if (table == 0) return guest::answer(2);
        store32(set + kSetWaves, table);
    }
    guest::answer(0);
}

// SndSetAddSoundFromWave(set, name, step flags): a new sound of the wave's name with a wave
// step and an end step, its template and a new id. 0 made, 1 a sound of that name exists, 2 no
// such wave, 3 out of memory (the partly built definition freed).
GUEST_FUNCTION(SndSetAddSoundFromWave, 0x01F327) {
    frame_enter(4);
    const GuestVa def = cpu.ebp - 4, entry = gva::SndSetAddSoundFromWave;
    const GuestVa set = arg32(0);
    if (guest::call_cdecl(*this, gva::SndSetFindSound, entry, {set, arg32(1)}) != 0) return guest::answer(1);
    const GuestVa wave = guest::call_cdecl(*this, gva::SndSetFindWave, entry, {set, arg32(1)});
    if (wave == 0) return guest::answer(2);
    store32(def, guest::call_cdecl(*this, gva::SndDefCreate, entry, {arg32(1)}));
    if (load32(def) == 0) return guest::answer(3);
    auto fail = [&] {
        guest::call_cdecl(*this, gva::SndDefFree, entry, {load32(def)});
        guest::answer(3);
    };
    if (guest::call_cdecl(*this, gva::SndDefInsertStep, entry, {load32(def), 0}) != 0) return fail();
    GuestVa step = load32(load32(def) + kDefSteps);
    store32(step + kStepKind, kStepWave);
    store32(step + kStepName, guest::call_cdecl(*this, gva::SndStrDup, entry, {arg32(1)}));
    if (load32(step + kStepName) == 0) return fail();
    store32(step + kStepLevel, kDefaultLevel);
    store32(step + kStepPan, 0);
    store32(step + kStepRatio, kUnitRatio);
    store32(step + kStepFlags, arg32(2));
    store32(step + kStepCount, 1);
    const GuestVa buffer = load32(wave + kWaveEntryBuffer);
    if (buffer != 0 && load32(buffer + kBufferHandle) != 0 &&
        load_s32(load32(buffer + kBufferHandle) + kHandleLoopCount) >= 0) {
        const GuestVa handle = load32(buffer + kBufferHandle);
        store32(step + kStepStart, load32(handle + kHandleLoopStart));
        store32(step + kStepRestart, load32(handle + kHandleLoopEnd));
        store32(step + kStepCount, load32(handle + kHandleLoopCount));
    }
    if (guest::call_cdecl(*this, gva::SndDefInsertStep, entry, {load32(def), 1}) != 0) return fail();
    step = load32(load32(def) + kDefSteps) + kStepBytes;
    store32(step + kStepKind, kStepEnd);
    store32(step + kStepDelay, buffer != 0 ? load32(buffer + kBufferSeconds) : 0);
    const uint32_t put = guest::call_cdecl(*this, gva::SndSetPutDef, entry, {load32(def), set});
    guest::call_cdecl(*this, gva::SndDefFree, entry, {load32(def)});
    const GuestVa sound = put == 0 ? guest::call_cdecl(*this, gva::SndSetFindSound, entry, {set, arg32(1)}) : 0;
    if (sound == 0) return guest::answer(3);  // the table could not grow or the copy not be made
    if (load32(sound + kEntryTemplate) != 0)
        guest::call_cdecl(*this, gva::SndTemplateDestroy, entry, {load32(sound + kEntryTemplate)});
    store32(sound + kEntryTemplate, guest::call_cdecl(*this, gva::SndTemplateCreate, entry,
                                                     {load32(set + kSetBank), set, load32(sound + kEntryDef),
                                                      load32(sound + kEntryFlags)}));
    if (load32(sound + kEntryTemplate) != 0) {
        store32(load32(sound + kEntryTemplate) + kTemplateSet, set);
        store32(load32(sound + kEntryTemplate) + kTemplateIndex, (sound - load32(set + kSetSounds)) / kEntryBytes);
    }
    guest::call_cdecl(*this, gva::SndSetAssignId, entry, {set, arg32(1), kNoIndex});
    guest::answer(0);
}
