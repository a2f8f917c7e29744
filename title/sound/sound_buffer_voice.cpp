// Buffer voices: one sound file held whole in one library buffer, loaded at creation, played
// once or looped, counted through one of the bank's 48 end-notification slots when it is to
// play a limited number of times, and duplicated with a buffer of its own for more instances.
#include "host/core/translated.h"
#include "title/console/audio/audio_names.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_voice.h"
#include "title/sound/sound_voice_steps.h"
#include "title/sound/wave_support.h"

using namespace snd;

// SndVoiceCreateBuffer(bank, name, option): a loaded buffer voice with its file closed, or 0
// with everything given back (the library buffer, its bytes and the counters too). A path
// that does not fit its 132 bytes is refused.
GUEST_FUNCTION(SndVoiceCreateBuffer, 0x02584A) {
    frame_enter(kVoicePathBytes + 4);
    const GuestVa path = cpu.ebp - kVoicePathBytes, voice_slot = cpu.ebp - kVoicePathBytes - 4;
    const GuestVa entry = gva::SndVoiceCreateBuffer;
    const GuestVa voice =
        guest::voice_open(*this, path, voice_slot, arg32(0), arg32(1), kBufferSuffix, arg32(2), entry);
    if (voice == 0) return guest::answer(0);
    if (static_cast<int32_t>(guest::call_cdecl(*this, gva::SndVoiceSetupBuffer, entry, {arg32(0), voice})) < 0 ||
        guest::call_cdecl(*this, gva::SndVoiceLoadBuffer, entry, {voice, 0}) != 0) {
        guest::voice_discard(*this, arg32(0), voice, kLiveBuffers, entry);
        return guest::answer(0);
    }
    guest::call_thiscall(*this, gva::WaveFileClose, load32(load32(voice + kVoiceHolder) + kHandleWave), entry);
    guest::voice_ready(voice, arg32(0));
    guest::answer(voice);
}

// SndVoiceSetupBuffer(bank, voice): a library buffer the size of the sound's data, mix bins
// 0..5 at full volume, the sizes, the duration and the slots reset; 0 or the library's answer.
// The counters are raised before the buffer is asked for.
GUEST_FUNCTION(SndVoiceSetupBuffer, 0x025CED) {
    frame_enter(kBinsLocal);
    const GuestVa desc = cpu.ebp - kDescLocal, bins = cpu.ebp - kBinsLocal;
    const GuestVa entry = gva::SndVoiceSetupBuffer;
    const GuestVa bank = arg32(0), voice = arg32(1);
    const GuestVa holder = load32(voice + kVoiceHolder);
    guest::voice_description(desc, kDescBufferFlags, 0, holder + kHandleFormat);
    guest::call_thiscall(*this, gva::WaveFileGetDataSize, load32(holder + kHandleWave), entry, {desc + 8});
    store32(voice + kVoiceBuffer, 0);
    guest::count_new_buffer(kLiveBuffers);
    const uint32_t r = guest::call_cdecl(*this, gva::SndDeviceCreateBuffer, entry,
                                        {load32(bank + kBankDevice), desc, voice + kVoiceBuffer, 0});
    if (r != 0) return guest::answer(r);
    guest::voice_default_bins(*this, load32(voice + kVoiceBuffer), bins, entry);
    store32(voice + kVoiceBufferBytes, load32(desc + 8));
    store32(voice + kVoiceDataBytes, load32(desc + 8));
    store32(bank + kBankBufferBytes, load32(bank + kBankBufferBytes) + load32(desc + 8));
    guest::voice_seconds(*this, voice, load32(desc + 8));
    store32(voice + kVoiceEnd, kEndNone);
    store32(voice + kVoiceProgress, 0);
    store32(voice + kVoiceLastPlay, 0);
    store32(voice + kVoiceLoopsFilled, 0);
    store32(voice + kVoiceEndSlot, 0xFFFFFFFFu);
    store32(voice + kVoiceStreamSlot, 0xFFFFFFFFu);
    store32(voice + kVoiceRate, load32(holder + kFormatRate));
    guest::answer(0);
}

// SndVoiceLoadBuffer(voice, offset): the whole buffer filled from the start of the data; 0,
// 1 without a buffer, 2 when the lock fails, 3 when the fill fails (the buffer stays locked).
GUEST_FUNCTION(SndVoiceLoadBuffer, 0x02598A) {
    frame_enter(8);
    const GuestVa region = cpu.ebp - 4, length = cpu.ebp - 8;
    const GuestVa voice = arg32(0);
    if (load32(voice + kVoiceBuffer) == 0) return guest::answer(1);
    guest::answer(guest::voice_fill_from_start(*this, voice, arg32(1), load32(voice + kVoiceBufferBytes), voice, 0, 0,
                                               region, length, gva::SndVoiceLoadBuffer));
}

// SndVoiceReserveEndSlot(bank, voice): the first free end slot, its event signalled at the
// buffer's last byte; 0, 2 when the library refuses, 3 when all 48 are taken.
GUEST_FUNCTION(SndVoiceReserveEndSlot, 0x025EB4) {
    frame_enter();
    const GuestVa entry = gva::SndVoiceReserveEndSlot;
    const GuestVa bank = arg32(0), voice = arg32(1);
    uint32_t i = 0;
    while (i < kEndSlots && load32(bank + kBankEndSlots + 4 * i) != 0) ++i;
    if (i == kEndSlots) return guest::answer(3);
    store32(voice + kVoiceNotes, load32(voice + kVoiceBufferBytes) - 1);
    store32(voice + kVoiceNotes + 4, load32(kEventTable + 4 * i));
    if (static_cast<int32_t>(guest::call_cdecl(*this, gva::SndBufferSetNotifications, entry,
                                              {load32(voice + kVoiceBuffer), 1, voice + kVoiceNotes})) < 0)
        return guest::answer(2);
    store32(bank + kBankEndSlots + 4 * i, voice);
    store32(voice + kVoiceEndSlot, i);
    guest::answer(0);
}

// SndVoicePlayBuffer(bank, voice), also SndVoiceResumeBuffer: plays from the buffer's position,
// looped when the voice loops; with a loop count above 1 only when an end slot was free.
GUEST_FUNCTION(SndVoicePlayBuffer, 0x026207, 0x02632A) {
    frame_enter();
    const GuestVa entry = gva::SndVoicePlayBuffer;
    const GuestVa bank = arg32(0), voice = arg32(1);
    if (load32(voice + kVoiceBuffer) == 0) return guest::answer(kNoBuffer);
    store32(voice + kVoiceEndSlot, 0xFFFFFFFFu);
    if (load_s32(voice + kVoiceLoops) > 1 && guest::call_cdecl(*this, gva::SndVoiceReserveEndSlot, entry, {bank, voice}) != 0)
        return guest::answer(1);
    const uint32_t r = guest::call_cdecl(*this, gva::SndBufferPlay, entry,
                                        {load32(voice + kVoiceBuffer), 0, 0, load32(voice + kVoiceFlags) & kVoiceLooping});
    guest::answer(static_cast<int32_t>(r) < 0 ? r : 0);
}

// SndVoiceStopBuffer(bank, voice): the buffer stopped and its end slot given back.
GUEST_FUNCTION(SndVoiceStopBuffer, 0x0262B0) {
    frame_enter(4);
    const GuestVa status = cpu.ebp - 4;
    const GuestVa entry = gva::SndVoiceStopBuffer;
    const GuestVa voice = arg32(1);
    if (load32(voice + kVoiceBuffer) != 0) {
        guest::call_cdecl(*this, gva::SndBufferGetStatus, entry, {load32(voice + kVoiceBuffer), status});
        guest::call_cdecl(*this, gva::SndBufferStop, entry, {load32(voice + kVoiceBuffer)});
    }
    guest::voice_free_slot(*this, arg32(0), voice, false, entry);
    guest::answer(0);
}

// SndVoiceDuplicateBuffer(bank, voice): a copy of the voice sharing its holder, with a buffer
// of its own holding the source's bytes; the source's play position is kept. 0 on failure.
GUEST_FUNCTION(SndVoiceDuplicateBuffer, 0x025F5E) {
    constexpr uint32_t kCopy = kBinsLocal + 4, kSaved = kCopy + 4, kSrcRegion = kSaved + 4, kSrcLength = kSrcRegion + 4,
                       kDstRegion = kSrcLength + 4, kDstLength = kDstRegion + 4;
    frame_enter(kDstLength);
    const GuestVa desc = cpu.ebp - kDescLocal, bins = cpu.ebp - kBinsLocal, copy_slot = cpu.ebp - kCopy,
                  saved = cpu.ebp - kSaved, src_region = cpu.ebp - kSrcRegion, src_length = cpu.ebp - kSrcLength,
                  dst_region = cpu.ebp - kDstRegion, dst_length = cpu.ebp - kDstLength;
    const GuestVa entry = gva::SndVoiceDuplicateBuffer;
    const GuestVa bank = arg32(0), voice = arg32(1);
    store32(copy_slot, guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kVoiceBytes}));
    const GuestVa copy = load32(copy_slot);
    if (copy == 0) return guest::answer(0);
    for (uint32_t o = 0; o < kVoiceBytes; o += 4) store32(copy + o, load32(voice + o));
    guest::voice_description(desc, kDescBufferFlags, load32(copy + kVoiceBufferBytes),
                             load32(copy + kVoiceHolder) + kHandleFormat);
    guest::count_new_buffer(kLiveBuffers);
    auto fail = [&] {
        guest::call_cdecl(*this, gva::SndVoiceFreeDuplicate, entry, {bank, copy});
        guest::answer(0);
    };
    if (static_cast<int32_t>(guest::call_stdcall(*this, gva::SndLibCreateBufferNoDevice, entry,
                                                     {desc, copy + kVoiceBuffer})) < 0) {
        store32(copy + kVoiceBuffer, 0);
        return fail();
    }
    guest::voice_default_bins(*this, load32(copy + kVoiceBuffer), bins, entry);
    guest::call_cdecl(*this, gva::SndBufferGetPosition, entry, {load32(voice + kVoiceBuffer), saved, 0});
    guest::call_cdecl(*this, gva::SndBufferSetPosition, entry, {load32(voice + kVoiceBuffer), 0});
    if (static_cast<int32_t>(guest::call_cdecl(*this, gva::SndBufferLock, entry,
                                              {load32(voice + kVoiceBuffer), 0, load32(voice + kVoiceBufferBytes),
                                               src_region, src_length, 0, 0, 0})) < 0)
        return fail();
    if (static_cast<int32_t>(guest::call_cdecl(*this, gva::SndBufferLock, entry,
                                              {load32(copy + kVoiceBuffer), 0, load32(copy + kVoiceBufferBytes),
                                               dst_region, dst_length, 0, 0, 0})) < 0)
        return fail();
    guest::call_cdecl(*this, gva::CrtMemcpy, entry, {load32(dst_region), load32(src_region), load32(src_length)});
    guest::call_cdecl(*this, gva::SndBufferUnlock, entry,
                     {load32(copy + kVoiceBuffer), load32(dst_region), load32(copy + kVoiceBufferBytes), 0, 0});
    guest::call_cdecl(*this, gva::SndBufferUnlock, entry,
                     {load32(voice + kVoiceBuffer), load32(src_region), load32(voice + kVoiceBufferBytes), 0, 0});
    guest::call_cdecl(*this, gva::SndBufferSetPosition, entry, {load32(voice + kVoiceBuffer), load32(saved)});
    store32(bank + kBankBufferBytes, load32(bank + kBankBufferBytes) + load32(copy + kVoiceBufferBytes));
    guest::answer(copy);
}

// SndVoiceFreeDuplicate(bank, voice): the copy's buffer and record given back; the holder
// stays with the source voice.
GUEST_FUNCTION(SndVoiceFreeDuplicate, 0x0261AC) {
    frame_enter();
    const GuestVa entry = gva::SndVoiceFreeDuplicate;
    const GuestVa bank = arg32(0), voice = arg32(1);
    store32(kLiveBuffers, load32(kLiveBuffers) - 1);
    store32(kLiveVoices, load32(kLiveVoices) - 1);
    if (load32(voice + kVoiceBuffer) != 0) guest::call_cdecl(*this, gva::SndBufferRelease, entry, {load32(voice + kVoiceBuffer)});
    store32(voice + kVoiceBuffer, 0);
    guest::bank_drop_bytes(bank, voice);
    guest::call_cdecl(*this, gva::SndFree, entry, {voice});
    frame_leave();
    ret();
}

// SndVoiceReleaseBuffer(bank, voice): the buffer stopped (waiting a bounded while for the
// library to say so) and given back, the reader's pending request cancelled, the end slot
// freed. The record and its holder stay.
GUEST_FUNCTION(SndVoiceReleaseBuffer, 0x0254A9) {
    frame_enter(4);
    const GuestVa status = cpu.ebp - 4;
    const GuestVa entry = gva::SndVoiceReleaseBuffer;
    guest::voice_release(*this, arg32(0), arg32(1), false, status, entry);
    frame_leave();
    ret();
}
