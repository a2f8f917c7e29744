// The sound play layer's switch and banks: the sound object made and ended through the two
// routines the start-up hands over, and the title's 312 sound banks, loaded one at a time (the
// engine hands each load's bank object to the completion) and released.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/soundcues_names.h"

// Routines of families above this one.
GUEST_EXTERN(TaskWait, 0x12BD95)

using namespace cues;

namespace guest {
namespace {
// The path buffer a load formats on its frame, and the task waits it gives the completion.
constexpr uint32_t kPathBytes = 132;
constexpr uint32_t kLoadWaits = 1024;

GuestVa loaded_object(uint32_t bank) { return bank_entry(bank) + kBankObject; }

bool bank_id_valid(Routine& rt, uint32_t bank, GuestVa self) {
    return call_cdecl(rt, gva::SoundBankIdValid, self, {bank}) != 0;
}
}  // namespace
}  // namespace guest

// (hooks record or 0): a record's create and destroy routines are kept; the kept create routine,
// when there is one, makes the sound object (again, with 0). 1 when sound is on afterwards.
GUEST_FUNCTION(AudioSystemStart, 0x137445) {
    frame_enter();
    if (arg32(0) != 0) {
        store32(kCreateHook, load32(arg32(0) + 0));
        store32(kDestroyHook, load32(arg32(0) + 4));
    }
    if (load32(kCreateHook) != 0) {
        call_indirect(load32(kCreateHook), gva::AudioSystemStart);
        store32(kSoundObject, cpu.eax);
    }
    guest::answer(load32(kSoundObject) != 0 ? 1 : 0);
}

// (): 1 when sound is on.
GUEST_FUNCTION(IsSoundOn, 0x137484) {
    cpu.eax = load32(kSoundObject) != 0 ? 1 : 0;
    ret();
}

// (): every bank released, the destroy routine run and both routines forgotten; sound goes off
// once the engine's shutdown answers 0. The result of the releases.
GUEST_FUNCTION(SoundStop, 0x137495) {
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4, self = gva::SoundStop;
    store32(result, call_cdecl(*this, gva::SoundBankUnloadAll, self));
    if (load32(kDestroyHook) != 0) call_indirect(load32(kDestroyHook), self);
    store32(kCreateHook, 0);
    store32(kDestroyHook, 0);
    if (load32(kSoundObject) != 0) {
        if (call_cdecl(*this, gva::SndBankShutdown, self, {load32(kSoundObject)}) == 0) store32(kSoundObject, 0);
    }
    guest::answer(load32(result));
}

// (bank): the bank's name for a valid id, else 0; sound need not be on.
GUEST_FUNCTION(SoundBankName, 0x1374F0) {
    frame_enter();
    if (!guest::bank_id_valid(*this, arg32(0), gva::SoundBankName)) return guest::answer(0);
    guest::answer(load32(bank_entry(arg32(0)) + kBankName));
}

// (bank): 1 for the bank ids 0..311.
GUEST_FUNCTION(SoundBankIdValid, 0x13751F) {
    const int32_t bank = static_cast<int32_t>(stack_arg32(0));
    cpu.eax = bank >= 0 && bank < static_cast<int32_t>(kBankCount) ? 1 : 0;
    ret();
}

// (bank): with sound on, no other load in progress and the bank not loaded, the bank's file is
// handed to the engine with the completion below and the task waits for it, at most 1,024 steps
// (the engine completes before it returns, so normally none). 1 when the bank is loaded; a wait
// that runs out leaves the bank marked as loading, which refuses every later load.
GUEST_FUNCTION(SoundBankLoad, 0x137549) {
    frame_enter(kPathBytes + 8);
    const GuestVa path = cpu.ebp - kPathBytes, waits = path - 4, result = path - 8;
    const GuestVa self = gva::SoundBankLoad;
    if (load32(kSoundObject) == 0) return guest::answer(0);
    if (!guest::bank_id_valid(*this, arg32(0), self)) return guest::answer(0);
    if (load32(kBankLoadMarker) != kNoLoad) return guest::answer(0);
    if (load32(guest::loaded_object(arg32(0))) != 0) return guest::answer(0);
    store32(kBankLoadMarker, arg32(0));
    call_cdecl(*this, gva::CrtSprintf, self, {path, kBankPathFormat, arg32(0)});
    call_cdecl(*this, gva::SndSetLoad, self, {load32(kSoundObject), path, gva::SoundBankLoadDone});
    store32(result, 0);
    for (store32(waits, 0); load32(waits) < guest::kLoadWaits; store32(waits, load32(waits) + 1)) {
        if (load32(kBankLoadMarker) == kNoLoad) {
            // The completion clears the mark also when the engine built no bank: the entry is
            // then still empty and the load has failed.
            store32(result, load32(guest::loaded_object(arg32(0))) != 0 ? 1 : 0);
            break;
        }
        call_cdecl(*this, gva::TaskWait, self, {1});
    }
    guest::answer(load32(result));
}

// (bank object): the completion of a load: stored as it comes for the bank being loaded while
// its entry is empty, the load mark cleared; 1 then, else 0 with the mark left.
GUEST_FUNCTION(SoundBankLoadDone, 0x137616) {
    frame_enter();
    const GuestVa self = gva::SoundBankLoadDone;
    if (guest::bank_id_valid(*this, load32(kBankLoadMarker), self) &&
        load32(guest::loaded_object(load32(kBankLoadMarker))) == 0) {
        store32(guest::loaded_object(load32(kBankLoadMarker)), arg32(0));
        store32(kBankLoadMarker, kNoLoad);
        return guest::answer(1);
    }
    guest::answer(0);
}

// (bank): a loaded bank released with sound on; its entry is emptied when the engine answers 0.
// 1 then, else 0.
GUEST_FUNCTION(SoundBankUnload, 0x13766B) {
    frame_enter(4);
    const GuestVa released = cpu.ebp - 4, self = gva::SoundBankUnload;
    if (load32(kSoundObject) == 0 || !guest::bank_id_valid(*this, arg32(0), self) ||
        load32(guest::loaded_object(arg32(0))) == 0)
        return guest::answer(0);
    store32(released, call_cdecl(*this, gva::SndSetDestroy, self, {load32(guest::loaded_object(arg32(0)))}));
    if (load32(released) == 0) store32(guest::loaded_object(arg32(0)), 0);
    guest::answer(load32(released) == 0 ? 1 : 0);
}

// (): every bank tried in order, the loaded ones released; 1 when every unload answered 1.
GUEST_FUNCTION(SoundBankUnloadAll, 0x1376D3) {
    frame_enter(8);
    const GuestVa result = cpu.ebp - 4, bank = cpu.ebp - 8;
    store32(result, 1);
    for (store32(bank, 0); load_s32(bank) < static_cast<int32_t>(kBankCount); store32(bank, load32(bank) + 1)) {
        if (call_cdecl(*this, gva::SoundBankUnload, gva::SoundBankUnloadAll, {load32(bank)}) == 0) store32(result, 0);
    }
    guest::answer(load32(result));
}
