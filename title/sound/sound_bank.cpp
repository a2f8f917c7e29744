// The sound device object (bank): the console sound library's device, the slot table the sound
// manager fills, the end-notification and stream slots of the voices with their 56 events,
// the level factors, the folder prefix of sound files, and the registry of up to two banks.
#include <cstdio>

#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/console/audio/audio_names.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/sound/sound_voice.h"
#include "title/sound/wave_support.h"

using namespace snd;

namespace guest {
namespace {
// Length of the zero-terminated text at va, scanning at most `limit` bytes (limit when none).
uint32_t text_length(GuestVa va, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && load8(va + n) != 0) ++n;
    return n;
}

// The system error turned into a failure code: itself when not positive, else 0x8007xxxx.
uint32_t error_code(Routine& rt, GuestVa entry) {
    const uint32_t e = call_stdcall(rt, gva::SysGetLastError, entry);
    return static_cast<int32_t>(e) <= 0 ? e : 0x80070000u | (e & 0xFFFF);
}
}  // namespace
}  // namespace guest

// SndBankRegister(bank): 1 when entered in the registry, 0 when it is full.
GUEST_FUNCTION(SndBankRegister, 0x025633) {
    frame_enter();
    const uint32_t n = load32(kBankCount);
    if (n >= kBankTableEntries) return guest::answer(0);
    store32(kBankTable + 4 * n, arg32(0));
    store32(kBankCount, n + 1);
    guest::answer(1);
}

// SoundSystemCreate(ignored, slots, rate, curve): the title's one bank, or 0 with everything it
// took given back. Slots 0..slots-1 get a ring of 32 requests, the 56 events are made, the
// effects image is downloaded when its file is there, and the engine's file table is filled.
GUEST_FUNCTION(SoundSystemCreate, 0x0250BE) {
    frame_enter(8);
    const GuestVa bank_slot = cpu.ebp - 4, i_slot = cpu.ebp - 8;
    const GuestVa entry = gva::SoundSystemCreate;
    store32(bank_slot, guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kBankBytes}));
    auto fail = [&] {
        guest::call_cdecl(*this, gva::SndBankDestroy, entry, {load32(bank_slot)});
        guest::answer(0);
    };
    if (load32(bank_slot) == 0) return fail();
    store32(load32(bank_slot) + kBankAudioFlags, guest::call_stdcall(*this, gva::SysGetAudioFlags, entry));
    guest::call_stdcall(*this, gva::SndLibSetSpeakerConfig, entry, {0xFFFFFFFFu});
    if (guest::call_cdecl(*this, gva::SndBankRegister, entry, {load32(bank_slot)}) == 0) return fail();
    if (static_cast<int32_t>(guest::call_stdcall(*this, gva::SndLibCreateDevice, entry,
                                                     {0, load32(bank_slot) + kBankDevice, 0})) < 0)
        return fail();
    store32(load32(bank_slot) + kBankSlots, guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {8 * kBankSlotEntries}));
    if (load32(load32(bank_slot) + kBankSlots) == 0) return fail();
    for (uint32_t i = 0; i < kBankSlotEntries; ++i) store32(load32(load32(bank_slot) + kBankSlots) + 8 * i, 0);
    store32(load32(bank_slot) + kBankSlotCount, arg32(1));
    for (store32(i_slot, 0); load32(i_slot) < arg32(1); store32(i_slot, load32(i_slot) + 1)) {
        const GuestVa slot = load32(load32(bank_slot) + kBankSlots) + 8 * load32(i_slot);
        store32(slot, 0);
        const GuestVa ring = guest::call_cdecl(*this, gva::CrtOperatorNew, entry, {16});
        GuestVa made = 0;
        if (ring != 0) made = guest::call_thiscall(*this, gva::SndQueueInit, ring, entry, {kBankRingItems});
        store32(load32(load32(bank_slot) + kBankSlots) + 8 * load32(i_slot) + 4, made);
        if (made == 0) return fail();
    }
    const GuestVa bank = load32(bank_slot);
    store32(bank + kBankRate, arg32(2));
    storef32(bank + kBankFactors + 0, 1.0f);
    storef32(bank + kBankFactors + 4, 0.0f);
    storef32(bank + kBankFactors + 8, 1.0f);
    storef32(bank + kBankFactors + 12, 1.0f);
    storef32(bank + kBankFactors + 16, 0.0f);
    storef32(bank + kBankFactors + 20, 1.0f);
    store32(bank + kBankManagerWord, 0);
    store32(bank + kBankCurve, arg32(3));
    for (uint32_t i = 0; i < kEventCount; ++i)
        store32(kEventTable + 4 * i, guest::call_stdcall(*this, gva::SysCreateEvent, entry, {0, 0, 0, 0}));
    guest::call_cdecl(*this, gva::SndBankLoadEffectsImage, entry, {load32(bank_slot), kEffectsPath});
    guest::call_stdcall(*this, gva::SndLibSetModeConfig, entry);
    guest::call_cdecl(*this, gva::FillFileFuncTable, entry, {2, kSoundFuncs});
    store32(kMainBank, load32(bank_slot));
    guest::answer(load32(bank_slot));
}

// SndDeviceReport(): the device's capabilities and the voice counters to the debug print. A
// destroyed bank is no longer the main bank, so it is never read.
GUEST_FUNCTION(SndDeviceReport, 0x025067) {
    frame_enter(16);
    const GuestVa caps = cpu.ebp - 16;
    const GuestVa entry = gva::SndDeviceReport;
    if (load32(kMainBank) != 0) {
        guest::call_cdecl(*this, gva::SndDeviceGetCaps, entry, {load32(load32(kMainBank) + kBankDevice), caps});
        guest::call_cdecl(*this, gva::EmptyStub, entry,
                         {kReportFormat, load32(kLiveVoices), load32(kLiveStreams), load32(kLiveBuffers),
                          load32(caps), load32(load32(kMainBank) + kBankBufferBytes)});
    }
    frame_leave();
    ret();
}

// SndBankShutdown(bank): closes the 56 events and destroys the bank; the device stays. The
// shutdown request at +16 is raised for whoever reads it, but nothing acknowledges it, so the
// routine goes on at once instead of waiting for it to return to 0.
GUEST_FUNCTION(SndBankShutdown, 0x0255D9) {
    frame_enter();
    const GuestVa entry = gva::SndBankShutdown;
    store32(arg32(0) + kBankShutdown, load32(arg32(0) + kBankShutdown) + 1);
    for (uint32_t i = 0; i < kEventCount; ++i)
        guest::call_stdcall(*this, gva::SysCloseHandle, entry, {load32(kEventTable + 4 * i)});
    guest::call_cdecl(*this, gva::SndBankDestroy, entry, {arg32(0)});
    guest::answer(0);
}

// SndBankDestroy(bank): the rings, the slot table, the two block lists and the bank, and its
// registry entry. Nothing for 0.
GUEST_FUNCTION(SndBankDestroy, 0x025668) {
    frame_enter(4);
    const GuestVa next = cpu.ebp - 4;
    const GuestVa entry = gva::SndBankDestroy;
    const GuestVa bank = arg32(0);
    if (bank == 0) {
        frame_leave();
        return ret();
    }
    if (load32(bank + kBankSlots) != 0) {
        for (uint32_t i = 0; i < load32(bank + kBankSlotCount); ++i) {
            const GuestVa slot = load32(bank + kBankSlots) + 8 * i;
            if (load32(slot + 4) != 0) guest::call_cdecl(*this, gva::CrtOperatorDelete, entry, {load32(slot + 4)});
            store32(slot, 0);
        }
        guest::call_cdecl(*this, gva::SndFree, entry, {load32(bank + kBankSlots)});
    }
    for (GuestVa block = load32(bank + kBankBlocks); block != 0; block = load32(next)) {
        store32(next, load32(block + kBlockNext));
        guest::call_cdecl(*this, gva::SndFree, entry, {block});
    }
    for (GuestVa block = load32(bank + kBankBlocks2); block != 0; block = load32(next)) {
        store32(next, load32(block + kBlock2Next));
        guest::call_cdecl(*this, gva::SndFree, entry, {block});
    }
    guest::call_cdecl(*this, gva::SndBankUnregister, entry, {bank});
    if (load32(kMainBank) == bank) store32(kMainBank, 0);
    guest::call_cdecl(*this, gva::SndFree, entry, {bank});
    frame_leave();
    ret();
}

// SndBankUnregister(bank): the bank's entry removed, later ones moved down; the vacated last
// entry is cleared so that no scan of both entries meets a destroyed bank.
GUEST_FUNCTION(SndBankUnregister, 0x025768) {
    frame_enter();
    const GuestVa entry = gva::SndBankUnregister;
    const uint32_t count = load32(kBankCount);
    uint32_t i = 0;
    while (i < count && load32(kBankTable + 4 * i) != arg32(0)) ++i;
    if (i < count) {
        if (i + 1 < count)
            guest::call_cdecl(*this, gva::CrtMemmove, entry, {kBankTable + 4 * i, kBankTable + 4 * (i + 1), (count - 1 - i) * 4});
        store32(kBankCount, count - 1);
        store32(kBankTable + 4 * (count - 1), 0);
    }
    frame_leave();
    ret();
}

// SndBankSetFolder(bank, text): the prefix of sound file names; 0 or "" clears it. A text that
// does not fit the 256-byte prefix is refused and the prefix kept.
GUEST_FUNCTION(SndBankSetFolder, 0x0257F5) {
    frame_enter();
    const GuestVa entry = gva::SndBankSetFolder;
    if (arg32(1) != 0 && load8(arg32(1)) != 0) {
        if (guest::text_length(arg32(1), kBankFolderBytes) < kBankFolderBytes)
            guest::call_cdecl(*this, gva::CrtStrcpy, entry, {arg32(0) + kBankFolder, arg32(1)});
        else
            std::fprintf(stderr, "sound: folder prefix of %u or more characters refused\n", kBankFolderBytes);
    } else {
        store8(arg32(0) + kBankFolder, 0);
    }
    guest::answer(0);
}

// SndBankGetFolder(bank, buffer): the prefix copied out.
GUEST_FUNCTION(SndBankGetFolder, 0x02582E) {
    frame_enter();
    guest::call_cdecl(*this, gva::CrtStrcpy, gva::SndBankGetFolder, {arg32(1), arg32(0) + kBankFolder});
    guest::answer(0);
}

// SndInstanceInActiveList(instance): 1 when a registered bank's active list holds it.
GUEST_FUNCTION(SndInstanceInActiveList, 0x027221) {
    frame_enter();
    for (uint32_t i = 0; i < kBankTableEntries; ++i) {
        const GuestVa bank = load32(kBankTable + 4 * i);
        if (bank == 0) continue;
        for (GuestVa inst = load32(bank + kBankActive); inst != 0; inst = load32(inst + kInstNext))
            if (inst == arg32(0)) return guest::answer(1);
    }
    guest::answer(0);
}

// SndBankLoadEffectsImage(bank, path): reads the effects image whole and downloads it to the
// device; 0, or the system error or the library's answer as a failure code. A file whose size
// cannot be taken or allocated is refused as out of memory, never read to address 0.
GUEST_FUNCTION(SndBankLoadEffectsImage, 0x027291) {
    frame_enter(24);
    const GuestVa read = cpu.ebp - 4, location = cpu.ebp - 12, descriptor = cpu.ebp - 16, buffer = cpu.ebp - 20,
                  size = cpu.ebp - 24;
    const GuestVa entry = gva::SndBankLoadEffectsImage;
    uint32_t result = 0;
    store32(buffer, 0);
    const uint32_t file =
        guest::call_stdcall(*this, gva::SysCreateFile, entry, {arg32(1), 0x80000000u, 0, 0, 3, 0, 0});
    if (file == 0xFFFFFFFFu) result = guest::error_code(*this, entry);
    if (static_cast<int32_t>(result) >= 0) {
        store32(size, guest::call_stdcall(*this, gva::SysSetFilePointer, entry, {file, 0, 0, 2}));
        guest::call_stdcall(*this, gva::SysSetFilePointer, entry, {file, 0, 0, 0});
        store32(buffer, guest::call_cdecl(*this, gva::CrtOperatorNew, entry, {load32(size)}));
        if (load32(buffer) == 0) {
            result = 0x8007000Eu;
        } else if (guest::call_stdcall(*this, gva::SysReadFile, entry, {file, load32(buffer), load32(size), read, 0}) ==
                   0) {
            result = guest::error_code(*this, entry);
        }
    }
    if (static_cast<int32_t>(result) >= 0) {
        store32(location, 0);
        store32(location + 4, 1);
        result = guest::call_cdecl(*this, gva::SndDeviceDownloadEffects, entry,
                                  {load32(arg32(0) + kBankDevice), load32(buffer), load32(size), location, descriptor});
    }
    guest::call_cdecl(*this, gva::CrtOperatorDelete, entry, {load32(buffer)});
    if (file != 0xFFFFFFFFu) guest::call_stdcall(*this, gva::SysCloseHandle, entry, {file});
    guest::answer(result);
}
